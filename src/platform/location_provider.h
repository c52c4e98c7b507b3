#pragma once

#include "core/exceptions.h"
#include "core/instant.h"

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace orvu {

struct LocationFix {
    double latitude = 0;
    double longitude = 0;
    double accuracyMeters = 0; // as reported; may be negative when the source does not know
    Instant timestamp;
};

enum class LocationPermission { granted, denied, deniedForever };

// Why a fix could not be taken; the message is for logs only.
class LocationProviderException : public OrvuError {
public:
    enum class Kind { serviceDisabled, permissionDenied, timeout, unavailable };
    LocationProviderException(Kind kind, QString message)
        : OrvuError(std::move(message))
        , _kind(kind)
    {
    }
    [[nodiscard]] Kind kind() const noexcept { return _kind; }

private:
    Kind _kind;
};

// The desktop's geolocation facility: whether it is on, the permission, and one fix.
class LocationProvider {
public:
    virtual ~LocationProvider() = default;

    [[nodiscard]] virtual QCoro::Task<bool> isServiceEnabled() = 0;
    [[nodiscard]] virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    // Shows the desktop's own question where there is one.
    [[nodiscard]] virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // One fix with the best accuracy, within timeLimit; a LocationProviderException otherwise.
    [[nodiscard]] virtual QCoro::Task<LocationFix> currentPosition(std::chrono::milliseconds timeLimit) = 0;

    // Qt Positioning: the default position source of the desktop (GeoClue where it runs).
    [[nodiscard]] static std::shared_ptr<LocationProvider> system();
};

} // namespace orvu
