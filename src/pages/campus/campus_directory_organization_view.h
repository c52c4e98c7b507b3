#pragma once

#include "core/liveness.h"
#include "models/campus/campus_directory_organization.h"
#include "pages/campus/campus_directory_actions.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace orvu {

class AppSessionController;
class DirectoryCardGrid;
class OrvuText;
class RemoteCampusDirectoryService;

// The teachers of one organisation: its embedded staff, else the teachers endpoint's pages for its
// teacher unit, with "加载更多" while fewer are shown than there are.
class TeacherDirectorySection : public QWidget {
    Q_OBJECT
public:
    TeacherDirectorySection(AppSessionController* session, CampusDirectoryOrganization organization,
        std::shared_ptr<RemoteCampusDirectoryService> service, DirectoryComposeCallback compose,
        QWidget* parent = nullptr);

    [[nodiscard]] const QList<OfficialTeacherProfile>& teachers() const { return _teachers; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool isLoadingMore() const { return _loadingMore; }
    [[nodiscard]] const std::optional<QString>& errorText() const { return _error; }
    [[nodiscard]] qint64 total() const { return _total; }
    // Null unless shown.
    [[nodiscard]] QPushButton* loadMoreButton() const { return _loadMore; }
    [[nodiscard]] QPushButton* retryButton() const { return _retry; }

Q_SIGNALS:
    void stateChanged();

private:
    [[nodiscard]] QCoro::Task<> _load(bool reset);
    void _rebuild();
    void _returnFocus();

    QPointer<AppSessionController> _session;
    CampusDirectoryOrganization _organization;
    std::shared_ptr<RemoteCampusDirectoryService> _service;
    DirectoryComposeCallback _compose;
    QList<OfficialTeacherProfile> _teachers;
    bool _loading = true;
    bool _loadingMore = false;
    std::optional<QString> _error;
    qint64 _total = 0;
    int _generation = 0;
    OrvuText* _count = nullptr;
    QVBoxLayout* _bodyLayout = nullptr;
    QWidget* _body = nullptr;
    QPushButton* _loadMore = nullptr;
    QPushButton* _retry = nullptr;
    // The control that had the keyboard focus when the body was rebuilt, by name, and where the
    // focus fell meanwhile; the first teacher the last load added.
    QString _focusName;
    bool _focusPending = false;
    QPointer<QWidget> _focusFallback;
    int _firstNewTeacher = 0;
    Liveness _alive;
};

// One organisation with its contact points, duties, teachers and sub-offices, in a scrolling column.
// Standalone (a page of its own) it has a title bar with the organisation's name.
class CampusDirectoryOrganizationView : public QWidget {
    Q_OBJECT
public:
    CampusDirectoryOrganizationView(AppSessionController* session, CampusDirectoryOrganization organization,
        std::shared_ptr<RemoteCampusDirectoryService> service, bool standalone, DirectoryComposeCallback compose,
        QWidget* parent = nullptr);

    [[nodiscard]] const CampusDirectoryOrganization& organization() const { return _organization; }
    [[nodiscard]] TeacherDirectorySection* teacherSection() const { return _teachers; }
    [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }

private:
    QWidget* _contactChips(const QString& office, const QStringList& phones, const QStringList& emails);

    QPointer<AppSessionController> _session;
    CampusDirectoryOrganization _organization;
    DirectoryComposeCallback _compose;
    TeacherDirectorySection* _teachers = nullptr;
    QScrollArea* _scroll = nullptr;
};

// Pushes the teacher detail page for a teacher found in the directory.
void openDirectoryTeacher(QWidget* context, AppSessionController* session, const OfficialTeacherProfile& teacher,
    DirectoryComposeCallback compose);

} // namespace orvu
