/*
 * Takes one position fix for the assistant and turns failures into messages fit for the user.
 * currentLocation() hands the work to locate(), which checks the service, then the permission, and
 * only then asks the provider for the position. What locate() raises itself passes through
 * unchanged, while errors from the provider are logged and mapped to one of the same texts.
 */
#include "services/assistant/assistant_location_service.h"

#include "core/failure_text.h"
#include "models/assistant/assistant_logging.h"

namespace orvu {

namespace {

const char* const kServiceOff = "请先在系统设置中开启定位服务。";
const char* const kDenied = "未获得定位权限，无法查看当前位置。";
const char* const kDeniedForever = "定位权限已被永久拒绝，请在系统设置中开启。";
const char* const kUnavailable = "暂时无法读取当前位置，请稍后重试。";

[[noreturn]] void fail(const char* message) { throw AssistantLocationException(QString::fromUtf8(message)); }

QCoro::Task<AssistantCurrentLocationContext> locate(std::shared_ptr<LocationProvider> provider)
{
    const bool enabled = co_await provider->isServiceEnabled();
    if (!enabled) {
        fail(kServiceOff);
    }
    LocationPermission permission = co_await provider->checkPermission();
    if (permission == LocationPermission::denied) {
        // Asked only on a plain denial: a permanent one skips the request and ends in
        // kDeniedForever below, as does a request answered that way.
        permission = co_await provider->requestPermission();
    }
    if (permission == LocationPermission::denied) {
        fail(kDenied);
    }
    if (permission == LocationPermission::deniedForever) {
        fail(kDeniedForever);
    }
    const std::chrono::milliseconds limit = DeviceAssistantLocationService::fixTimeLimit;
    const LocationFix fix = co_await provider->currentPosition(limit);
    AssistantCurrentLocationContext location;
    location.latitude = fix.latitude;
    location.longitude = fix.longitude;
    // A negative accuracy is stored as 0: -1 becomes 0, while 35 stays 35.
    location.accuracyMeters = fix.accuracyMeters < 0 ? 0 : fix.accuracyMeters;
    location.observedAt = fix.timestamp;
    co_return location;
}

} // namespace

DeviceAssistantLocationService::DeviceAssistantLocationService(std::shared_ptr<LocationProvider> provider)
    : _provider(provider ? std::move(provider) : LocationProvider::system())
{
}

QCoro::Task<AssistantCurrentLocationContext> DeviceAssistantLocationService::currentLocation()
{
    // Held in the coroutine frame, so the provider outlives the suspensions even if this service
    // is destroyed meanwhile; nothing after this line touches a member.
    const std::shared_ptr<LocationProvider> provider = _provider;
    try {
        AssistantCurrentLocationContext location = co_await locate(provider);
        co_return location;
    } catch (const AssistantLocationException&) {
        throw;
    } catch (const LocationProviderException& error) {
        // The position source's own account, which holds no position.
        qCInfo(lcAssistant) << "no position fix:" << failureText(error);
        // No case needs a break, because fail() does not return.
        switch (error.kind()) {
        case LocationProviderException::Kind::serviceDisabled:
            fail(kServiceOff);
        case LocationProviderException::Kind::permissionDenied:
            fail(kDenied);
        default:
            fail(kUnavailable);
        }
    } catch (const std::exception& error) {
        qCInfo(lcAssistant) << "no position fix:" << failureText(error);
        fail(kUnavailable);
    }
}

} // namespace orvu
