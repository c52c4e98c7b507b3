#pragma once

#include "core/exceptions.h"
#include "core/json.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>

namespace orvu {

// Serves one channel: takes the method name and its JSON arguments, returns the JSON result or
// raises PlatformException(code, message); a method it does not serve raises MissingPluginException.
using MethodChannelHandler = std::function<QCoro::Task<Json>(QString method, Json arguments)>;

// The method channels of one window: named handlers that the window's code calls in-process.
class MethodChannelRegistry {
public:
    // Installs handler for channel, replacing any earlier one; an empty handler removes it.
    void setHandler(const QString& channel, MethodChannelHandler handler);
    void removeHandler(const QString& channel);
    [[nodiscard]] bool hasHandler(const QString& channel) const;

    // Calls method on channel; raises MissingPluginException when the channel has no handler.
    // The handler gets its own copy of the arguments.
    QCoro::Task<Json> invoke(QString channel, QString method, Json arguments = nullptr);

    // The exception a handler raises for a method it does not serve.
    [[nodiscard]] static MissingPluginException notImplemented(const QString& channel, const QString& method);

private:
    QHash<QString, MethodChannelHandler> _handlers;
};

} // namespace orvu
