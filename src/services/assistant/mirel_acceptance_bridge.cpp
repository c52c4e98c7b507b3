#include "services/assistant/mirel_acceptance_bridge.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace orvu {

std::optional<MirelAcceptanceBridgeConfig> MirelAcceptanceBridgeConfig::fromArguments(
    const QStringList& arguments, const QProcessEnvironment& environment)
{
    if (environment.value(QStringLiteral("MIREL_ACCEPTANCE_BRIDGE_ENABLED")) != QStringLiteral("1")) {
        return std::nullopt;
    }
    static const QString prefix = QStringLiteral("--mirel-acceptance-bridge=");
    QStringList options;
    for (const QString& argument : arguments) {
        if (argument.startsWith(prefix)) {
            const QString value = argument.mid(prefix.size()).trimmed();
            if (!value.isEmpty()) {
                options.append(value);
            }
        }
    }
    const QString fromEnvironment = environment.value(QStringLiteral("MIREL_ACCEPTANCE_DISCOVERY_FILE")).trimmed();
    QSet<QString> distinct(options.begin(), options.end());
    if (!fromEnvironment.isEmpty()) {
        distinct.insert(fromEnvironment);
    }
    if (options.size() > 1 || distinct.size() > 1) {
        return std::nullopt;
    }
    const QString path = distinct.isEmpty()
        ? QDir(QDir::tempPath()).filePath(QStringLiteral("orvu-mirel-acceptance.json"))
        : *distinct.begin();
    if (!QFileInfo(path).isAbsolute()) {
        return std::nullopt;
    }
    return MirelAcceptanceBridgeConfig { path };
}

QCoro::Task<> UnavailableAcceptanceBridge::start()
{
    throw MirelAcceptanceException(QStringLiteral("bridge_unavailable"),
        QStringLiteral("This build has no assistant for the acceptance bridge."), 503);
    co_return;
}

} // namespace orvu
