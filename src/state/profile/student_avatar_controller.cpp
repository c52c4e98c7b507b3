/*
 * Keeps one student's avatar profile in memory in step with a preference store and announces
 * changes through changed(). Switching the owner starts a new generation and loads that owner's
 * profile; an edit is shown first and saved afterwards. Both suspend on the store, so on return
 * they compare the generation, and a save also its sequence number, before touching the state, and
 * drop a stale result.
 */
#include "state/profile/student_avatar_controller.h"

#include "services/profile/profile_logging.h"

namespace orvu {

StudentAvatarController::StudentAvatarController(
    SharedPreferencesStudentAvatarStore::PreferencesOpener preferences, QObject* parent)
    : QObject(parent)
    , _store(std::move(preferences))
{
}

QCoro::Task<> StudentAvatarController::switchOwner(std::optional<QString> owner)
{
    // A blank owner counts as none: "  Ab1 " becomes "ab1", while "  " leaves next empty.
    std::optional<QString> next;
    if (owner) {
        const QString normalized = owner->trimmed().toLower();
        if (!normalized.isEmpty()) {
            next = normalized;
        }
    }
    if (next == _owner) {
        co_return;
    }
    const int generation = ++_ownerGeneration;
    _owner = next;
    _profile = StudentAvatarProfile::defaultProfile();
    // A save still running for the previous owner returns early once it sees the new generation,
    // so its flag has to be cleared here.
    _isSaving = false;
    _isRevealed = true;
    Q_EMIT changed();
    if (!next) {
        co_return;
    }

    const LivenessToken alive = _alive.token();
    std::optional<StudentAvatarProfile> loaded;
    try {
        auto loading = _store.load(*next);
        loaded = co_await std::move(loading);
    } catch (const OrvuError& error) {
        // The default avatar stays; an overlong owner ends here too.
        qCInfo(orvuProfileLog, "avatar could not be loaded: %s", error.what());
    }
    if (!alive || generation != _ownerGeneration) {
        co_return;
    }
    _profile = loaded.value_or(StudentAvatarProfile::defaultProfile());
    Q_EMIT changed();
}

QCoro::Task<> StudentAvatarController::update(StudentAvatarProfile profile)
{
    const std::optional<QString> owner = _owner;
    _profile = profile;
    Q_EMIT changed();
    if (!owner) {
        co_return;
    }
    const int generation = _ownerGeneration;
    const int sequence = ++_saveSequence;
    _isSaving = true;
    Q_EMIT changed();

    const LivenessToken alive = _alive.token();
    try {
        auto saving = _store.save(*owner, profile);
        co_await std::move(saving);
    } catch (const OrvuError& error) {
        // Nothing is shown: the edited avatar stays on screen for this session.
        qCInfo(orvuProfileLog, "avatar was not stored: %s", error.what());
    }
    // The controller may be gone, so alive is tested first. When saves 1 and 2 overlap, the end of
    // save 1 leaves the flag set and save 2 clears it.
    if (!alive || generation != _ownerGeneration || sequence != _saveSequence) {
        co_return;
    }
    _isSaving = false;
    Q_EMIT changed();
}

QCoro::Task<> StudentAvatarController::reset()
{
    auto updating = update(StudentAvatarProfile::defaultProfile());
    co_await std::move(updating);
}

void StudentAvatarController::toggleReveal()
{
    _isRevealed = !_isRevealed;
    Q_EMIT changed();
}

} // namespace orvu
