#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

namespace orvu {

// The mail radar of one signed-in account. This build has no radar analysis: the controller is
// never ready, names no account and its scan does nothing.
class MailRadarController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] virtual bool consented() const { return false; }
    [[nodiscard]] virtual bool enabled() const { return false; }
    // Consented and switched on: only then may the mail page start scans.
    [[nodiscard]] bool isReady() const { return consented() && enabled(); }
    [[nodiscard]] virtual QString username() const { return {}; }

    [[nodiscard]] virtual QCoro::Task<> scan() { co_return; }
    virtual void dispose() { }

Q_SIGNALS:
    void changed();
};

} // namespace orvu
