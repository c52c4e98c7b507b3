#include "services/shell/page_login_input_source_controller.h"

#include "core/exceptions.h"

namespace orvu {

PageLoginInputSourceController::PageLoginInputSourceController(std::shared_ptr<MethodChannelRegistry> channels)
    : _channels(std::move(channels))
{
}

QCoro::Task<bool> PageLoginInputSourceController::activateEnglishKeyboard() const
{
    return _invoke(QStringLiteral("activateEnglishKeyboard"));
}

QCoro::Task<bool> PageLoginInputSourceController::restorePreviousKeyboard() const
{
    return _invoke(QStringLiteral("restorePreviousKeyboard"));
}

QCoro::Task<bool> PageLoginInputSourceController::_invoke(QString method) const
{
    // The registry outlives this call even when the controller goes first.
    const std::shared_ptr<MethodChannelRegistry> channels = _channels;
    if (!channels) {
        co_return false;
    }
    Json answer;
    try {
        answer = co_await channels->invoke(QString::fromLatin1(loginInputSourceChannel), method);
    } catch (const MissingPluginException&) {
        co_return false;
    } catch (const PlatformException&) {
        co_return false;
    }
    co_return answer.is_boolean() && answer.get<bool>();
}

} // namespace orvu
