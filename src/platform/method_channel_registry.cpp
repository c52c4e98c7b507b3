/*
 * Keeps one handler per channel name and forwards each call to it, handing back its JSON result.
 * Setting a second handler for a channel replaces the first.
 */
#include "platform/method_channel_registry.h"

namespace orvu {

void MethodChannelRegistry::setHandler(const QString& channel, MethodChannelHandler handler)
{
    // An empty handler unregisters the channel, so hasHandler does not report a channel that
    // cannot be called.
    if (!handler) {
        _handlers.remove(channel);
        return;
    }
    _handlers.insert(channel, std::move(handler));
}

void MethodChannelRegistry::removeHandler(const QString& channel) { _handlers.remove(channel); }

bool MethodChannelRegistry::hasHandler(const QString& channel) const { return _handlers.contains(channel); }

QCoro::Task<Json> MethodChannelRegistry::invoke(QString channel, QString method, Json arguments)
{
    const auto found = _handlers.constFind(channel);
    if (found == _handlers.constEnd()) {
        // Thrown inside the coroutine, so the caller meets it when awaiting the task.
        throw notImplemented(channel, method);
    }
    // A copy: the handler may replace or remove itself, or the registry may go, while it runs.
    const MethodChannelHandler handler = found.value();
    Json result = co_await handler(std::move(method), std::move(arguments));
    co_return result;
}

// Builds the exception without throwing it; that is left to the caller.
MissingPluginException MethodChannelRegistry::notImplemented(const QString& channel, const QString& method)
{
    return MissingPluginException(
        QStringLiteral("No implementation found for method ") + method + QStringLiteral(" on channel ") + channel);
}

} // namespace orvu
