/*
 * Suggests mail recipients from two sources: an organisation list loaded once and turned into
 * suggestions, and a teacher search run per query. search filters the organisation entries by
 * _score, adds the teachers, merges entries with the same address, ranks them with _score again
 * and cuts the list. Lower scores are better throughout. The coroutines copy the shared sources
 * before they suspend and use only locals and static methods afterwards, so they can finish after
 * the directory object is gone.
 */
#include "services/mail/mail_recipient_directory.h"

#include "services/campus/directory_search.h"
#include "services/campus/remote_campus_directory_service.h"
#include "services/mail/mail_logging.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace orvu {

namespace {

constexpr int kMaxSuggestions = 18;

// Blank parts are dropped before joining, so no separator is left dangling: "X", "" and "Y" give
// "X · Y" with that separator.
QString joinedNonEmpty(const QStringList& parts, const QString& separator)
{
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.trimmed().isEmpty()) {
            kept.append(part.trimmed());
        }
    }
    return kept.join(separator);
}

// One "@", not first, with at least three characters after it.
bool isSuggestableAddress(const QString& address)
{
    const qsizetype at = address.indexOf(u'@');
    return at > 0 && address.count(u'@') == 1 && address.size() - at - 1 >= 3;
}

} // namespace

MailRecipientDirectory::MailRecipientDirectory(
    std::shared_ptr<RemoteCampusDirectoryService> directory, bool ownsDirectory)
{
    // Each function holds its own shared pointer to the service, which keeps it alive as long as
    // the sources are, even inside a running search.
    Sources sources;
    sources.loadOrganizations = [directory] { return directory->loadOrganizations(); };
    sources.loadTeachers = [directory](int limit, QString query) {
        TeacherQuery teacherQuery;
        teacherQuery.query = std::move(query);
        return directory->loadTeachers(limit, teacherQuery);
    };
    // A directory that is not owned gets no dispose function, so a service shared with others
    // stays usable.
    if (ownsDirectory) {
        sources.dispose = [directory] { directory->dispose(); };
    }
    _sources = std::make_shared<Sources>(std::move(sources));
}

MailRecipientDirectory::MailRecipientDirectory(Sources sources)
    : _sources(std::make_shared<Sources>(std::move(sources)))
{
}

MailRecipientDirectory::~MailRecipientDirectory() { dispose(); }

void MailRecipientDirectory::dispose()
{
    if (_disposed) {
        return;
    }
    // Set before the call, so that an explicit dispose followed by the destructor releases the
    // source once.
    _disposed = true;
    if (_sources->dispose) {
        _sources->dispose();
    }
}

QString MailRecipientDirectory::_normalize(const QString& text)
{
    static const QRegularExpression removed(QStringLiteral("[\\s·_\\-—（）()]+"));
    QString normalized = text.trimmed().toLower();
    normalized.remove(removed);
    return normalized;
}

MailRecipientSuggestion MailRecipientDirectory::_teacherSuggestion(
    const OfficialTeacherProfile& profile, const QString& fallbackSubtitle, const QStringList& extraSearchValues)
{
    MailRecipientSuggestion suggestion;
    suggestion.email = profile.email;
    suggestion.displayName = profile.displayName();
    const QString subtitle = joinedNonEmpty(
        QStringList(profile.unitNames) << profile.position << profile.title << profile.office, QStringLiteral(" · "));
    suggestion.subtitle = subtitle.isEmpty() ? fallbackSubtitle : subtitle;
    suggestion.kind = MailRecipientKind::person;
    // The search values also take in the caller's extras, which lets a staff member be found by
    // the organisation's name.
    suggestion.searchValues = QStringList { profile.name, profile.nameEn, profile.email, profile.title, profile.titleEn,
        profile.position, profile.office }
        + profile.unitNames + extraSearchValues;
    suggestion.names = { profile.name, profile.nameEn };
    return suggestion;
}

QCoro::Task<QList<MailRecipientSuggestion>> MailRecipientDirectory::_loadOrganizationSuggestions()
{
    std::shared_ptr<Sources> sources = _sources;
    const QList<CampusDirectoryOrganization> organizations = co_await sources->loadOrganizations();
    QList<MailRecipientSuggestion> suggestions;
    for (const CampusDirectoryOrganization& organization : organizations) {
        // Shared by the organisation's mailboxes, contacts and staff, so a query for the
        // organisation also finds its people.
        const QStringList base
            = QStringList { organization.nameCn, organization.nameEn, organization.shortName, organization.office }
            + organization.responsibilities;
        // One suggestion per address: an organisation with two mailboxes appears twice, told apart
        // by email.
        for (const QString& email : organization.emails) {
            MailRecipientSuggestion suggestion;
            suggestion.email = email;
            suggestion.displayName = organization.nameCn.isEmpty() ? organization.nameEn : organization.nameCn;
            suggestion.subtitle = organization.shortName.isEmpty() ? organization.office : organization.shortName;
            suggestion.kind = MailRecipientKind::organization;
            suggestion.searchValues = base + QStringList { email };
            suggestions.append(suggestion);
        }
        for (const CampusDirectoryContact& contact : organization.contacts) {
            for (const QString& email : contact.emails) {
                MailRecipientSuggestion suggestion;
                suggestion.email = email;
                // A contact without a name in either language appears under the organisation's
                // Chinese name.
                suggestion.displayName = !contact.nameCn.isEmpty() ? contact.nameCn
                    : !contact.nameEn.isEmpty()                    ? contact.nameEn
                                                                   : organization.nameCn;
                suggestion.subtitle = joinedNonEmpty({ organization.nameCn, contact.office }, QStringLiteral(" · "));
                suggestion.kind = MailRecipientKind::person;
                suggestion.searchValues = base + QStringList { contact.nameCn, contact.nameEn, contact.office }
                    + contact.responsibilities + QStringList { email };
                suggestion.names = { contact.nameCn, contact.nameEn };
                suggestions.append(suggestion);
            }
        }
        for (const OfficialTeacherProfile& staff : organization.staff) {
            if (!staff.email.trimmed().isEmpty()) {
                suggestions.append(_teacherSuggestion(staff, organization.nameCn, base));
            }
        }
    }
    co_return suggestions;
}

// The query must already have gone through _normalize, since it is compared with normalized
// values. Matches on the address come first (0 to 3), then those on the display name (4, 6, 8),
// then the directory's own scoring.
int MailRecipientDirectory::_score(const MailRecipientSuggestion& suggestion, const QString& query)
{
    // With nothing typed there is no match to rank, so organisations simply come before people.
    if (query.isEmpty()) {
        return suggestion.kind == MailRecipientKind::organization ? 2 : 4;
    }
    const QString email = _normalize(suggestion.email);
    // If there is no "@", indexOf gives -1 and left returns the whole string, so the local part is
    // then the full text.
    const QString local = email.left(email.indexOf(u'@'));
    const QString name = _normalize(suggestion.displayName);
    if (email == query) {
        return 0;
    }
    if (local == query) {
        return 1;
    }
    if (email.startsWith(query)) {
        return 2;
    }
    if (email.contains(query)) {
        return 3;
    }
    if (name == query) {
        return 4;
    }
    if (name.startsWith(query)) {
        return 6;
    }
    if (name.contains(query)) {
        return 8;
    }
    const int scored = DirectorySearch::score(query, suggestion.names, suggestion.searchValues);
    // The 10 puts a directory score of 0 behind the weakest name match, 8. From 1000 up the result
    // is 100, which the limit of 90 in search rejects.
    return scored >= 1000 ? 100 : scored + 10;
}

QCoro::Task<QList<MailRecipientSuggestion>> MailRecipientDirectory::search(QString query)
{
    const QString normalized = _normalize(query);
    // The task is stored before the first suspension, so searches that overlap wait for the same
    // load instead of starting another.
    if (!_organizations.isValid()) {
        _organizations = SharedTask<QList<MailRecipientSuggestion>>(_loadOrganizationSuggestions());
    }
    // Held by value: the directory may be gone when the teacher search returns.
    const SharedTask<QList<MailRecipientSuggestion>> organizationsTask = _organizations;
    std::shared_ptr<Sources> sources = _sources;
    const QList<MailRecipientSuggestion> organizations = co_await organizationsTask;
    QList<MailRecipientSuggestion> candidates;
    for (const MailRecipientSuggestion& suggestion : organizations) {
        // A directory score of 79 becomes 89 and stays; one of 80 becomes 90 and is dropped. An
        // empty query keeps every entry.
        if (normalized.isEmpty() || _score(suggestion, normalized) < 90) {
            candidates.append(suggestion);
        }
    }
    // Counts normalized characters, so "L-" is one and starts no teacher search, but the source
    // receives the text as typed, only trimmed.
    if (normalized.size() >= 2) {
        try {
            const OfficialTeacherPage page = co_await sources->loadTeachers(40, query.trimmed());
            for (const OfficialTeacherProfile& teacher : page.items) {
                if (!teacher.email.trimmed().isEmpty()) {
                    // Teachers skip the limit of 90 because the source has already matched them; a
                    // poor score here only ranks them lower.
                    candidates.append(_teacherSuggestion(teacher, teacher.unitNames.join(QStringLiteral(" · ")), {}));
                }
            }
        } catch (const OrvuError& error) {
            // Only this source may fail quietly. An error from the organisation load is not caught
            // and reaches the caller.
            qCInfo(lcMail) << "teacher search failed; suggesting organisations only:" << error.message();
        }
    }
    QList<MailRecipientSuggestion> unique;
    QHash<QString, qsizetype> indexByAddress;
    for (const MailRecipientSuggestion& suggestion : std::as_const(candidates)) {
        // Addresses that differ only in case or outer spaces count as one.
        const QString key = suggestion.email.trimmed().toLower();
        if (!isSuggestableAddress(key)) {
            continue;
        }
        const auto found = indexByAddress.constFind(key);
        if (found == indexByAddress.constEnd()) {
            indexByAddress.insert(key, unique.size());
            unique.append(suggestion);
        } else if (suggestion.kind == MailRecipientKind::person
            && unique[*found].kind == MailRecipientKind::organization) {
            // A person says more than the organisation's entry for the same address. Replacing it
            // in place keeps the stored index valid; in other cases the first entry stays.
            unique[*found] = suggestion;
        }
    }
    QList<std::pair<int, MailRecipientSuggestion>> scored;
    for (const MailRecipientSuggestion& suggestion : std::as_const(unique)) {
        scored.append({ _score(suggestion, normalized), suggestion });
    }
    // Ties in score put organisations before people, then go by display name; entries equal in all
    // three keep their candidate order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        if (a.second.kind != b.second.kind) {
            return a.second.kind == MailRecipientKind::organization;
        }
        return a.second.displayName < b.second.displayName;
    });
    QList<MailRecipientSuggestion> result;
    // The cut comes after ranking, so what falls away beyond 18 is the weakest.
    for (qsizetype i = 0; i < scored.size() && i < kMaxSuggestions; ++i) {
        result.append(scored[i].second);
    }
    co_return result;
}

} // namespace orvu
