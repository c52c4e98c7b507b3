/*
 * Stands in for the signed-in session with plain public fields that the overriding getters hand
 * back unchanged. A test writes the fields and then calls notify(), since an assignment alone
 * emits nothing. The switch methods work the other way round: they append to requests, change the
 * fields themselves and emit changed(). A held reminder switch stays suspended on _release until
 * finishSwitches() completes it.
 */
#pragma once

#include "core/completer.h"
#include "pages/profile/user_session_source.h"

#include <QStringList>

namespace orvu::test {

// The session as the user tab sees it, set by hand. Switch requests are recorded and, while
// holdSwitches is set, wait for finishSwitches().
class FakeUserSession final : public UserSessionSource {
    Q_OBJECT
public:
    using UserSessionSource::UserSessionSource;

    std::optional<QString> displayName;
    QString account;
    std::optional<PortalAccountProfile> profile;
    bool loadingProfile = false;
    std::optional<QString> error;
    std::optional<QString> sharingNotice;
    bool reminders = false;
    bool loadingReminders = false;
    bool updatingReminders = false;
    // The refusal the next reminder switch returns; empty means the switch succeeds.
    std::optional<QString> reminderAnswer;
    bool sharing = false;
    bool loadingSharing = false;
    bool updatingSharing = false;
    bool busy = false;
    int logouts = 0;
    QStringList requests;
    bool holdSwitches = false;

    [[nodiscard]] std::optional<QString> sessionDisplayName() const override { return displayName; }
    [[nodiscard]] QString accountName() const override { return account; }
    [[nodiscard]] std::optional<PortalAccountProfile> portalProfile() const override { return profile; }
    [[nodiscard]] bool isLoadingPortalProfile() const override { return loadingProfile; }
    [[nodiscard]] std::optional<QString> errorMessage() const override { return error; }
    [[nodiscard]] std::optional<QString> usageDataSharingNotice() const override { return sharingNotice; }
    [[nodiscard]] bool deadlineRemindersEnabled() const override { return reminders; }
    [[nodiscard]] bool isLoadingDeadlineReminderPreference() const override { return loadingReminders; }
    [[nodiscard]] bool isUpdatingDeadlineReminders() const override { return updatingReminders; }
    [[nodiscard]] bool usageDataSharingEnabled() const override { return sharing; }
    [[nodiscard]] bool isLoadingUsageDataSharingPreference() const override { return loadingSharing; }
    [[nodiscard]] bool isUpdatingUsageDataSharing() const override { return updatingSharing; }
    [[nodiscard]] bool isBusy() const override { return busy; }

    // Like the controller: busy while it runs, then the new state, or the refusal unchanged.
    QCoro::Task<std::optional<QString>> setDeadlineReminderEnabled(bool enabled) override
    {
        // The bool is formatted as a number, so switching on is recorded as "reminders=1" and
        // switching off as "reminders=0".
        requests << QStringLiteral("reminders=%1").arg(enabled);
        updatingReminders = true;
        // Emitted before the wait, so listeners can show the updating state while the switch is
        // held.
        Q_EMIT changed();
        if (holdSwitches) {
            auto wait = _release.future();
            co_await std::move(wait);
        }
        updatingReminders = false;
        // Read after the wait, so a test may still decide on the refusal while the switch is held.
        // With an answer set, reminders keeps its old value and the caller gets the text back.
        const std::optional<QString> answer = reminderAnswer;
        if (!answer) {
            reminders = enabled;
        }
        Q_EMIT changed();
        co_return answer;
    }
    // Completes in one step: the new value is set and announced once, without consulting
    // holdSwitches or touching updatingSharing.
    QCoro::Task<> setUsageDataSharingEnabled(bool enabled) override
    {
        requests << QStringLiteral("sharing=%1").arg(enabled);
        sharing = enabled;
        Q_EMIT changed();
        co_return;
    }
    QCoro::Task<> logout() override
    {
        ++logouts;
        co_return;
    }
    void finishSwitches()
    {
        _release.complete(true);
        // A completed completer has served its purpose; a fresh one makes the next held switch
        // wait for another call.
        _release = Completer<bool>();
    }
    void notify() { Q_EMIT changed(); }

private:
    Completer<bool> _release;
};

} // namespace orvu::test
