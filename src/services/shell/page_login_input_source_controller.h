#pragma once

#include "platform/method_channel_registry.h"

#include <QCoroTask>

#include <memory>

namespace orvu {

inline constexpr const char* loginInputSourceChannel = "ivelta/login_input_source";

// Asks the host to switch the keyboard to an ASCII-capable input source and back. The host keeps
// the source to return to; this side keeps no state.
class PageLoginInputSourceController {
public:
    // Without channels every call answers false.
    explicit PageLoginInputSourceController(std::shared_ptr<MethodChannelRegistry> channels);

    // The host's answer; false for an empty answer, a missing handler or a platform error.
    // Any other error reaches the caller.
    [[nodiscard]] QCoro::Task<bool> activateEnglishKeyboard() const;
    [[nodiscard]] QCoro::Task<bool> restorePreviousKeyboard() const;

private:
    [[nodiscard]] QCoro::Task<bool> _invoke(QString method) const;

    std::shared_ptr<MethodChannelRegistry> _channels;
};

} // namespace orvu
