/*
 * Runs a RemoteAiAssistantService against a fake backend whose address is put into the app
 * configuration, with storage, preferences, delay and clock held by the test. Tests drive the
 * service itself, or go around it by writing consent and device records straight into the stores
 * it was built on. Declaration order matters: the backend precedes the configuration that reads
 * its address, and the service comes last, so it is destroyed before what it uses.
 */
#pragma once

#include "services/assistant/remote_ai_assistant_service_impl.h"

#include "fakes/fake_assistant_backend.h"
#include "support/async_test.h"
#include "support/error_message.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_storage.h"
#include "support/recording_delay.h"
#include "support/scoped_app_config.h"

#include <gtest/gtest.h>

namespace orvu::test {

using namespace std::chrono_literals;
using Impl = RemoteAiAssistantService::Impl;

inline const QString assistantUser = QStringLiteral("S2301");
// Stored consent and device records are keyed by this address, while the service is called with
// assistantUser. It is the user name in lower case at the mailDomain configured below, and the two
// must stay in step.
inline const QString assistantEmail = QStringLiteral("s2301@orvu.test");

template <typename E = OrvuError, typename T> QString failureOf(QCoro::Task<T> task)
{
    return errorMessageOf<E>([&] { (void)await(std::move(task)); });
}

// A client over in-memory stores against the fake backend, with waits recorded.
class RemoteAssistantTest : public ::testing::Test {
protected:
    RemoteAssistantTest()
        : config([this](AppConfigValues& values) {
            values.syncServiceBaseUrl = backend.baseUrl();
            values.mailDomain = QStringLiteral("orvu.test");
        })
    {
        store = std::make_shared<SecureUsageSyncStore>(storage, preferences);
        service = makeService();
    }

    std::unique_ptr<RemoteAiAssistantService> makeService()
    {
        RemoteAiAssistantService::Options options;
        options.store = store;
        options.preferences = preferences;
        // Reads the member when called, so a test can change package after the service is built.
        options.packageInfo = [this] { return package; };
        options.delay = delay;
        options.clock = clock;
        return std::make_unique<RemoteAiAssistantService>(std::move(options));
    }

    void enable() { await(service->setEnabled(assistantUser, true)); }
    // Consent given earlier, without a device token yet.
    void consentOnly() { ASSERT_TRUE(preferences->setBool(Impl::consentKey(assistantEmail), true)); }
    std::optional<UsageSyncDeviceRecord> record() { return await(store->loadDevice(assistantEmail)); }
    // Writes past the service; std::nullopt as token leaves a device that has an id but no token.
    void putRecord(const QString& id, std::optional<QString> token)
    {
        await(store->saveDevice(assistantEmail, UsageSyncDeviceRecord { id, std::move(token) }));
    }
    int enrolments() { return backend.server().requestCount(QStringLiteral("/v1/enrollment"), "POST"); }
    QCoro::Task<AssistantHttpResponse> rawRequest(
        bool chatTransport, std::chrono::milliseconds timeout = 2s, QString path = QStringLiteral("/v1/raw"))
    {
        return Impl::request(service->impl(), "GET", path, std::nullopt, std::nullopt, chatTransport, timeout);
    }

    FakeAssistantBackend backend;
    ScopedAppConfig config;
    std::shared_ptr<InMemorySecureStorage> storage = std::make_shared<InMemorySecureStorage>();
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<SecureUsageSyncStore> store;
    std::shared_ptr<RecordingDelay> delay = std::make_shared<RecordingDelay>();
    // The LL suffix makes the product 64-bit: 1798761600 fits an int, 1798761600000000 does not.
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(Instant::fromMicroseconds(1798761600LL * 1000000));
    // The surrounding spaces are part of the data and reach the service untrimmed.
    AppPackageInfo package { QStringLiteral(" 1.4.0 "), QStringLiteral(" 58 ") };
    std::unique_ptr<RemoteAiAssistantService> service;
};

} // namespace orvu::test
