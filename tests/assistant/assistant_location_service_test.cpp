/*
 * Drives the location service through a scripted provider and checks which message or which
 * position one request ends in. The script sets the system switch, the permission and the outcome
 * of the fix, and it counts permission requests and fixes, so a test can tell how far the service
 * got. One table goes through the outcomes, and a second test checks the values of successful
 * fixes.
 */
#include "services/assistant/assistant_location_service.h"

#include "support/async_test.h"
#include "support/error_message.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using Kind = LocationProviderException::Kind;

// The desktop's position source as a test sets it up; remembers what it was asked.
class ScriptedLocationProvider final : public LocationProvider {
public:
    bool enabled = true;
    // permission answers a check and afterAsking answers a request. Asking does not change
    // permission, so a later check reports the old state again.
    LocationPermission permission = LocationPermission::granted;
    LocationPermission afterAsking = LocationPermission::granted;
    std::optional<Kind> failure;
    double accuracy = 12.5;
    int asked = 0;
    int fixes = 0;
    std::optional<std::chrono::milliseconds> limit;

    QCoro::Task<bool> isServiceEnabled() override { co_return enabled; }
    QCoro::Task<LocationPermission> checkPermission() override { co_return permission; }
    QCoro::Task<LocationPermission> requestPermission() override
    {
        ++asked;
        co_return afterAsking;
    }
    QCoro::Task<LocationFix> currentPosition(std::chrono::milliseconds timeLimit) override
    {
        // Counted and recorded before the possible throw, so a failed fix still shows as one
        // attempt with its limit.
        ++fixes;
        limit = timeLimit;
        if (failure) {
            throw LocationProviderException(*failure, QStringLiteral("scripted"));
        }
        // The LL suffix makes the multiplication 64 bits wide, as the microsecond count is far
        // beyond 32 bits.
        co_return LocationFix { 22.28, 114.15, accuracy, Instant::fromMicroseconds(1794969000LL * 1000000) };
    }
};

TEST(AssistantLocationService, OutcomesOfOneFix)
{
    // fixes is 0 where the switch or the permission stops the service before it requests a
    // position, and 1 even where the fix itself fails.
    struct Case {
        const char* what;
        std::function<void(ScriptedLocationProvider&)> setUp;
        QString expected;
        int fixes;
    } cases[] = {
        { "service off", [](auto& p) { p.enabled = false; }, QStringLiteral("请先在系统设置中开启定位服务。"), 0 },
        { "denied", [](auto& p) { p.permission = p.afterAsking = LocationPermission::denied; },
            QStringLiteral("未获得定位权限，无法查看当前位置。"), 0 },
        { "denied for good", [](auto& p) { p.permission = p.afterAsking = LocationPermission::deniedForever; },
            QStringLiteral("定位权限已被永久拒绝，请在系统设置中开启。"), 0 },
        { "granted when asked", [](auto& p) { p.permission = LocationPermission::denied; },
            QStringLiteral("<no error>"), 1 },
        { "no fix in time", [](auto& p) { p.failure = Kind::timeout; },
            QStringLiteral("暂时无法读取当前位置，请稍后重试。"), 1 },
        { "refused while fixing", [](auto& p) { p.failure = Kind::permissionDenied; },
            QStringLiteral("未获得定位权限，无法查看当前位置。"), 1 },
        { "source closed while fixing", [](auto& p) { p.failure = Kind::serviceDisabled; },
            QStringLiteral("请先在系统设置中开启定位服务。"), 1 },
    };
    for (const Case& c : cases) {
        auto provider = std::make_shared<ScriptedLocationProvider>();
        c.setUp(*provider);
        DeviceAssistantLocationService service(provider);
        // The expected type is AssistantLocationException, so a LocationProviderException from the
        // fix has to be translated on its way out.
        EXPECT_EQ(
            test::errorMessageOf<AssistantLocationException>([&] { (void)test::await(service.currentLocation()); }),
            c.expected)
            << c.what;
        EXPECT_EQ(provider->fixes, c.fixes) << c.what;
        if (c.fixes > 0) {
            EXPECT_EQ(provider->limit, std::chrono::milliseconds(12s)) << c.what;
        }
    }
}

TEST(AssistantLocationService, AFixAndANegativeAccuracy)
{
    auto provider = std::make_shared<ScriptedLocationProvider>();
    DeviceAssistantLocationService service(provider);
    const AssistantCurrentLocationContext here = test::await(service.currentLocation());
    EXPECT_EQ(here.latitude, 22.28);
    EXPECT_EQ(here.longitude, 114.15);
    EXPECT_EQ(here.accuracyMeters, 12.5);
    EXPECT_EQ(here.observedAt.toIso8601(), QStringLiteral("2026-11-18T02:30:00.000Z"));
    // A negative accuracy does not spoil the fix; it is reported as 0.
    provider->accuracy = -1;
    EXPECT_EQ(test::await(service.currentLocation()).accuracyMeters, 0);
    // The check already said granted, so neither of the two requests asked for permission.
    EXPECT_EQ(provider->asked, 0);
}

} // namespace
} // namespace orvu
