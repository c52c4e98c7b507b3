#pragma once

#include "core/clock.h"
#include "models/assistant/assistant_ta_course_intent.h"
#include "models/ta_courses/ta_course_entry.h"
#include "platform/file_dialogs.h"
#include "state/ta_courses/ta_course_controller.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace orvu {

class AssistantContextCoordinator;
class AssistantContextRegistration;
class OrvuIconButton;
class OrvuLoadingState;
class PageTopBar;
struct AssistantCurrentPageContext;

struct TaCourseManagerPageOptions {
    // The save and open dialogs; none means the desktop's.
    std::shared_ptr<FileDialogs> files {};
    // "This week" for a new single-week course.
    std::shared_ptr<Clock> clock = Clock::system();
    double textScale = 1.0;
};

// The list of the user's TA courses with add, edit and delete, export to a file and import from
// one, and the assistant's TA course requests carried out after the user confirms. Works on the
// controller it is given (not owned) and never writes storage itself.
class TaCourseManagerPage : public QWidget {
    Q_OBJECT
public:
    // Import files are read into memory whole; nothing a real export comes near.
    static constexpr qint64 kMaxImportBytes = 1024 * 1024;

    TaCourseManagerPage(TaCourseController* controller,
        std::shared_ptr<const AssistantTaCourseIntent> assistantIntent = {}, TaCourseManagerPageOptions options = {},
        QWidget* parent = nullptr);
    ~TaCourseManagerPage() override;

    [[nodiscard]] TaCourseController* controller() const { return _controller; }
    void setController(TaCourseController* controller);
    [[nodiscard]] const std::shared_ptr<const AssistantTaCourseIntent>& assistantIntent() const
    {
        return _assistantIntent;
    }
    // Another intent object is carried out once more, after the next frame.
    void setAssistantIntent(std::shared_ptr<const AssistantTaCourseIntent> intent);
    [[nodiscard]] AssistantCurrentPageContext pageContext() const;
    // Heading and "新增课程" in one row (else the button goes below).
    [[nodiscard]] bool headerSideBySide() const { return _builtSideBySide; }

    [[nodiscard]] QCoro::Task<> addEntry();
    [[nodiscard]] QCoro::Task<> editEntry(TaCourseEntry entry);
    [[nodiscard]] QCoro::Task<> deleteEntry(TaCourseEntry entry);
    [[nodiscard]] QCoro::Task<> exportEntries();
    [[nodiscard]] QCoro::Task<> importEntries();
    // The editor in the adaptive modal ("新增 TA 课" without an entry or when isNew, else
    // "编辑 TA 课"); none when it was closed without saving.
    [[nodiscard]] QCoro::Task<std::optional<TaCourseEntry>> openEditor(
        std::optional<TaCourseEntry> initial, bool isNew);

    // The bytes of "ta_courses.json" for these entries.
    [[nodiscard]] static QByteArray exportFileBytes(const QList<TaCourseEntry>& entries);
    // The entries of an export file or a bare array of entries; FormatException (or the entry
    // reader's error) for anything else.
    [[nodiscard]] static QList<TaCourseEntry> parseImportFile(const QByteArray& bytes);
    // At most kMaxImportBytes of a regular file; refused (FormatException) before reading when larger.
    [[nodiscard]] static QByteArray readImportFile(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _handleControllerChanged();
    void _rebuild();
    [[nodiscard]] QWidget* _buildHeader(bool sideBySide);
    [[nodiscard]] QWidget* _buildCard(const TaCourseEntry& entry, bool saving);
    [[nodiscard]] bool _wantsSideBySide() const;
    void _showPageMenu();
    void _showEntryMenu(QWidget* anchor, const TaCourseEntry& entry);
    void _showMutationResult(const TaCourseMutationResult& result, const QString& successText);
    void _registerWithAssistant();
    void _scheduleAssistantIntent();
    void _startAssistantIntent();
    [[nodiscard]] bool _assistantIntentIsCurrent(const AssistantTaCourseIntent& intent) const;
    [[nodiscard]] QCoro::Task<> _runAssistantIntent(std::shared_ptr<const AssistantTaCourseIntent> intent);
    [[nodiscard]] QCoro::Task<bool> _confirmDelete(TaCourseEntry entry);
    [[nodiscard]] QCoro::Task<bool> _confirmImportDiff(const TaCourseImportDiff& diff);

    QPointer<TaCourseController> _controller;
    std::shared_ptr<const AssistantTaCourseIntent> _assistantIntent;
    bool _assistantIntentHandled = false;
    TaCourseManagerPageOptions _options;
    QPointer<AssistantContextCoordinator> _assistantCoordinator;
    std::unique_ptr<AssistantContextRegistration> _assistantRegistration;

    PageTopBar* _topBar;
    OrvuIconButton* _menuButton;
    OrvuLoadingState* _loading;
    QWidget* _loadingHolder = nullptr;
    QScrollArea* _scroll;
    QWidget* _column;
    QVBoxLayout* _columnLayout;
    bool _builtSideBySide = true;
};

} // namespace orvu
