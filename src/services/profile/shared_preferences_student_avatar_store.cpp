/*
 * Keeps avatars as JSON text in the preferences and reads them back leniently. Both load and save
 * turn the owner into a key first, so an invalid owner stops them before the preferences are
 * opened. Saving hands its work to the write chain, while loading drains that chain and then opens
 * the preferences itself. Unreadable text ends as nullopt with an info log line, but preferences
 * that cannot be opened raise an exception.
 */
#include "services/profile/shared_preferences_student_avatar_store.h"

#include "core/owner_digest.h"
#include "platform/shared_preferences.h"
#include "services/profile/profile_logging.h"

namespace orvu {

namespace {

QCoro::Task<std::shared_ptr<Preferences>> openSharedPreferences() { co_return sharedPreferences(); }

// A missing store is a failure of the platform, never an empty avatar.
QCoro::Task<std::shared_ptr<Preferences>> openOrThrow(SharedPreferencesStudentAvatarStore::PreferencesOpener open)
{
    auto opening = open();
    std::shared_ptr<Preferences> preferences = co_await std::move(opening);
    if (!preferences) {
        throw PlatformException(QStringLiteral("preferences_unavailable"), QStringLiteral("无法读取设置。"));
    }
    co_return preferences;
}

} // namespace

// An empty std::function tests false, so the default opener takes its place and _open can be
// called without a check.
SharedPreferencesStudentAvatarStore::SharedPreferencesStudentAvatarStore(PreferencesOpener open)
    : _open(open ? std::move(open) : PreferencesOpener(&openSharedPreferences))
{
}

QString SharedPreferencesStudentAvatarStore::normalizedOwner(const QString& owner)
{
    const QString normalized = owner.trimmed().toLower();
    // The length is measured after trimming: 320 units with spaces around them pass, 321 throw.
    if (normalized.isEmpty() || normalized.size() > kMaxOwnerLength) {
        throw ArgumentException(QStringLiteral("Invalid avatar owner"));
    }
    return normalized;
}

QString SharedPreferencesStudentAvatarStore::keyFor(const QString& normalizedOwner)
{
    return kKeyPrefix + ownerDigest(normalizedOwner);
}

QCoro::Task<std::optional<StudentAvatarProfile>> SharedPreferencesStudentAvatarStore::load(QString owner)
{
    const QString key = keyFor(normalizedOwner(owner));
    // The store may be gone when the wait ends: nothing of it is touched afterwards.
    const PreferencesOpener open = _open;
    auto drained = _writes.drain();
    co_await std::move(drained);
    auto opening = openOrThrow(open);
    const std::shared_ptr<Preferences> preferences = co_await std::move(opening);
    const std::optional<QString> text = preferences->getString(key);
    // Empty text counts as nothing stored, so it gives nullopt without a log line.
    if (!text || text->isEmpty()) {
        co_return std::nullopt;
    }
    const std::optional<Json> json = tryParseJson(text->toUtf8());
    if (!json || !json->is_object()) {
        qCInfo(orvuProfileLog, "stored avatar is not a JSON object; the default avatar is shown");
        co_return std::nullopt;
    }
    try {
        co_return StudentAvatarProfile::fromJson(*json);
    } catch (const FormatException& error) {
        // Only FormatException is turned into nullopt; another exception type from fromJson would
        // fail the task.
        qCInfo(orvuProfileLog, "stored avatar is not readable (%s); the default avatar is shown", error.what());
        co_return std::nullopt;
    }
}

QCoro::Task<> SharedPreferencesStudentAvatarStore::save(const QString& owner, const StudentAvatarProfile& profile)
{
    const QString key = keyFor(normalizedOwner(owner));
    // The text is made before queueing, so the queued write does not depend on the caller's
    // profile reference.
    const QString text = dumpJsonText(profile.toJson());
    PreferencesOpener open = _open;
    // The coroutine body reads its captures through the closure, so the closure must live until
    // the task ends.
    return _writes.enqueue([open, key, text]() -> QCoro::Task<> {
        auto opening = openOrThrow(open);
        const std::shared_ptr<Preferences> preferences = co_await std::move(opening);
        if (!preferences->setString(key, text)) {
            throw StudentAvatarStorageException(QStringLiteral("Unable to persist student avatar"));
        }
    });
}

} // namespace orvu
