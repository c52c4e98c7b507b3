#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

namespace orvu {

// The page that can open its document in a study window right now, if any: the main window's
// one record, read by the assistant launcher.
class StudyModeController : public QObject {
    Q_OBJECT
public:
    using OpenOperation = std::function<QCoro::Task<>()>;
    // Compared by identity: a page keeps one operation object for its whole life.
    using SharedOpenOperation = std::shared_ptr<const OpenOperation>;

    using QObject::QObject;

    // Registers owner with its operation; notifies only when either differs from the current ones.
    void activate(const void* owner, SharedOpenOperation onOpen);
    // Clears the record when owner is the registered one; anyone else changes nothing.
    void deactivate(const void* owner);
    // Runs the registered operation; completes at once without one.
    [[nodiscard]] QCoro::Task<> open();

    [[nodiscard]] const void* owner() const { return _owner; }
    [[nodiscard]] bool isActive() const { return _owner != nullptr; }

Q_SIGNALS:
    void changed();

private:
    const void* _owner = nullptr;
    SharedOpenOperation _onOpen;
};

} // namespace orvu
