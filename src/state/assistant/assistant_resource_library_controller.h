#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

namespace orvu {

class AppSessionController;

// The signed-in account's assistant resource library. This build has no library store: the
// library is always empty, and initialising only records that it ran.
class AssistantResourceLibraryController : public QObject {
    Q_OBJECT
public:
    explicit AssistantResourceLibraryController(AppSessionController* session, QObject* parent = nullptr);

    [[nodiscard]] virtual QCoro::Task<> initialize();
    virtual void dispose();
    [[nodiscard]] bool isInitialized() const { return _initialized; }

Q_SIGNALS:
    void changed();

private:
    QPointer<AppSessionController> _session;
    bool _initialized = false;
    bool _disposed = false;
};

} // namespace orvu
