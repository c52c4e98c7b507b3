#pragma once

#include "core/shared_task.h"
#include "models/campus/campus_directory_organization.h"
#include "models/campus/official_teacher_profile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace orvu {

class RemoteCampusDirectoryService;

enum class MailRecipientKind { organization, person };

struct MailRecipientSuggestion {
    QString email;
    QString displayName;
    QString subtitle;
    MailRecipientKind kind = MailRecipientKind::organization;
    QStringList searchValues;
    QStringList names;
};

// Address suggestions for the compose page's recipient fields: the directory's organisation
// mailboxes, contacts and staff (built once), and from two characters on its teacher search.
class MailRecipientDirectory {
public:
    // The directory's two sources; tests give their own.
    struct Sources {
        std::function<QCoro::Task<QList<CampusDirectoryOrganization>>()> loadOrganizations;
        // (limit, trimmed query); raises on failure.
        std::function<QCoro::Task<OfficialTeacherPage>(int, QString)> loadTeachers;
        std::function<void()> dispose; // runs once, from dispose(), when the directory is owned
    };

    MailRecipientDirectory(std::shared_ptr<RemoteCampusDirectoryService> directory, bool ownsDirectory);
    explicit MailRecipientDirectory(Sources sources);
    ~MailRecipientDirectory();
    MailRecipientDirectory(const MailRecipientDirectory&) = delete;
    MailRecipientDirectory& operator=(const MailRecipientDirectory&) = delete;

    // At most 18, best first.
    [[nodiscard]] QCoro::Task<QList<MailRecipientSuggestion>> search(QString query);
    void dispose();

    [[nodiscard]] static QString _normalize(const QString& text);
    [[nodiscard]] static int _score(const MailRecipientSuggestion& suggestion, const QString& normalizedQuery);
    [[nodiscard]] static MailRecipientSuggestion _teacherSuggestion(
        const OfficialTeacherProfile& profile, const QString& fallbackSubtitle, const QStringList& extraSearchValues);

private:
    [[nodiscard]] QCoro::Task<QList<MailRecipientSuggestion>> _loadOrganizationSuggestions();

    std::shared_ptr<Sources> _sources;
    bool _disposed = false;
    SharedTask<QList<MailRecipientSuggestion>> _organizations;
};

} // namespace orvu
