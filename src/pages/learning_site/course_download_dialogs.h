#pragma once

#include "pages/learning_site/course_download_plan.h"
#include "pages/learning_site/learning_site_modal_route.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace orvu {

class OrvuNavigator;

// The files a batch download takes, chosen by the user: starts from the scope's default
// selection; the known sizes of the chosen files stay within 512 MB. A tap outside does not
// close it.
class CourseFileSelectionDialog : public LearningSiteModalRoute {
    Q_OBJECT
public:
    CourseFileSelectionDialog(
        CourseDownloadPlan plan, AssistantCourseFileScope initialScope, QWidget* parent = nullptr);

    [[nodiscard]] const QList<CourseDownloadFile>& selected() const { return _selected; }
    [[nodiscard]] QString errorText() const;

    // The chosen files in plan order, or none when cancelled.
    [[nodiscard]] static QCoro::Task<std::optional<QList<CourseDownloadFile>>> ask(
        OrvuNavigator* navigator, CourseDownloadPlan plan, AssistantCourseFileScope initialScope);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dismiss() override { _close({}); }

private:
    void _toggle(const CourseDownloadFile& file, bool checked);
    void _refresh();
    void _close(const QVariant& result);
    [[nodiscard]] QList<CourseDownloadFile> _inPlanOrder() const;

    CourseDownloadPlan _plan;
    QList<CourseDownloadFile> _selected;
    QString _error;
    QWidget* _panel;
    QLabel* _count;
    QLabel* _errorLine;
    QPushButton* _next;
    QList<QCheckBox*> _boxes;
};

// "生成 ZIP" or not, after the files were chosen. A tap outside does not close it.
class CourseDownloadConfirmDialog : public LearningSiteModalRoute {
    Q_OBJECT
public:
    CourseDownloadConfirmDialog(const QList<CourseDownloadFile>& files, bool automaticallySelected,
        AssistantCourseFileScope scope, QWidget* parent = nullptr);

    // True only when "生成 ZIP" is pressed.
    [[nodiscard]] static QCoro::Task<bool> ask(OrvuNavigator* navigator, QList<CourseDownloadFile> files,
        bool automaticallySelected, AssistantCourseFileScope scope);

    [[nodiscard]] static QString titleFor(bool automaticallySelected);
    [[nodiscard]] static QString firstLineFor(
        const QList<CourseDownloadFile>& files, bool automaticallySelected, AssistantCourseFileScope scope);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dismiss() override { _close(false); }

private:
    void _close(bool confirmed);
    QWidget* _panel;
};

} // namespace orvu
