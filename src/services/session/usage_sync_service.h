#pragma once

#include "core/clock.h"
#include "platform/app_package_info.h"
#include "services/net/http_client.h"
#include "services/net/network_retry.h"
#include "services/session/usage_sync_store.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace orvu {

// The school address of a user name: the part before "@", lower-cased, in the university's mail
// domain. Raises UsageSyncException for a name that cannot be an address.
[[nodiscard]] QString schoolEmailForUsername(const QString& username);

// Enrols this installation with the makers' service after the user agreed to usage sharing,
// sends heartbeats, and deletes the remote data on request.
class RemoteUsageSyncService {
public:
    struct Options {
        std::shared_ptr<SecureUsageSyncStore> store;
        std::unique_ptr<HttpClient> client; // default: createAppHttpClient()
        std::function<AppPackageInfo()> packageInfo; // default: AppPackageInfo::current
        RetryDelay delay; // default: a timer
        std::function<QString()> newInstallationId; // default: createInstallationId
        std::chrono::milliseconds attemptTimeout = std::chrono::seconds(12);
    };

    // Reads SYNC_SERVICE_BASE_URL now: a malformed value raises its FormatException here.
    explicit RemoteUsageSyncService(Options options);
    ~RemoteUsageSyncService();
    RemoteUsageSyncService(const RemoteUsageSyncService&) = delete;
    RemoteUsageSyncService& operator=(const RemoteUsageSyncService&) = delete;

    [[nodiscard]] bool isSharingEnabled(const QString& username) const;
    void setSharingEnabled(const QString& username, bool enabled);

    QCoro::Task<> synchronize(QString username);
    QCoro::Task<> heartbeat(QString username);
    QCoro::Task<> deleteRemoteData(QString username);

    [[nodiscard]] const QString& baseUrl() const;
    // Closes the HTTP client: running and later calls end as failed, nothing more is sent.
    void dispose();

private:
    // Shared with running calls, so a call that outlives the service still ends safely.
    struct Impl;
    std::shared_ptr<Impl> _impl;
};

} // namespace orvu
