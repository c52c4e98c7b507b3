#pragma once

#include "models/unisys/portal_account_profile.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace orvu {

class AppSessionController;

// What the user tab reads of the session and asks of it. In the application this is the session
// controller (AppSessionUserSource); emits changed() on every change of the session's state.
class UserSessionSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The learning-site session's display name; none while there is no session.
    [[nodiscard]] virtual std::optional<QString> sessionDisplayName() const = 0;
    [[nodiscard]] bool hasSession() const { return sessionDisplayName().has_value(); }
    // The account name typed at sign-in (empty when none).
    [[nodiscard]] virtual QString accountName() const = 0;
    [[nodiscard]] virtual std::optional<PortalAccountProfile> portalProfile() const = 0;
    [[nodiscard]] virtual bool isLoadingPortalProfile() const = 0;
    [[nodiscard]] virtual std::optional<QString> errorMessage() const = 0;
    [[nodiscard]] virtual std::optional<QString> usageDataSharingNotice() const = 0;

    [[nodiscard]] virtual bool deadlineRemindersEnabled() const = 0;
    [[nodiscard]] virtual bool isLoadingDeadlineReminderPreference() const = 0;
    [[nodiscard]] virtual bool isUpdatingDeadlineReminders() const = 0;
    // A refusal or failure text, or none when it was done.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> setDeadlineReminderEnabled(bool enabled) = 0;

    [[nodiscard]] virtual bool usageDataSharingEnabled() const = 0;
    [[nodiscard]] virtual bool isLoadingUsageDataSharingPreference() const = 0;
    [[nodiscard]] virtual bool isUpdatingUsageDataSharing() const = 0;
    [[nodiscard]] virtual QCoro::Task<> setUsageDataSharingEnabled(bool enabled) = 0;

    // Signing in or out, restoring, or refreshing the timeline, courses, recent courses or timetable.
    [[nodiscard]] virtual bool isBusy() const = 0;
    [[nodiscard]] virtual QCoro::Task<> logout() = 0;

Q_SIGNALS:
    void changed();
};

// The session controller as the user tab's source (not owned).
class AppSessionUserSource final : public UserSessionSource {
    Q_OBJECT
public:
    explicit AppSessionUserSource(AppSessionController* controller, QObject* parent = nullptr);

    [[nodiscard]] std::optional<QString> sessionDisplayName() const override;
    [[nodiscard]] QString accountName() const override;
    [[nodiscard]] std::optional<PortalAccountProfile> portalProfile() const override;
    [[nodiscard]] bool isLoadingPortalProfile() const override;
    [[nodiscard]] std::optional<QString> errorMessage() const override;
    [[nodiscard]] std::optional<QString> usageDataSharingNotice() const override;
    [[nodiscard]] bool deadlineRemindersEnabled() const override;
    [[nodiscard]] bool isLoadingDeadlineReminderPreference() const override;
    [[nodiscard]] bool isUpdatingDeadlineReminders() const override;
    [[nodiscard]] QCoro::Task<std::optional<QString>> setDeadlineReminderEnabled(bool enabled) override;
    [[nodiscard]] bool usageDataSharingEnabled() const override;
    [[nodiscard]] bool isLoadingUsageDataSharingPreference() const override;
    [[nodiscard]] bool isUpdatingUsageDataSharing() const override;
    [[nodiscard]] QCoro::Task<> setUsageDataSharingEnabled(bool enabled) override;
    [[nodiscard]] bool isBusy() const override;
    [[nodiscard]] QCoro::Task<> logout() override;

private:
    QPointer<AppSessionController> _controller;
};

} // namespace orvu
