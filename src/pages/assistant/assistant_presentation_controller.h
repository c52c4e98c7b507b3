#pragma once

#include "core/shared_task.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace orvu {

class OrvuNavigator;

// Whether the assistant page is shown, and what the floating launcher shows: the account it
// belongs to, whether a turn is being sent and the replies that arrived while the page was closed.
class AssistantPresentationController : public QObject {
    Q_OBJECT
public:
    using RouteBuilder = std::function<QWidget*()>;

    using QObject::QObject;
    ~AssistantPresentationController() override;

    // Pushes the assistant route built by builder, or joins the presentation already shown. Completes
    // when the route is popped.
    [[nodiscard]] QCoro::Task<> presentAssistant(OrvuNavigator* navigator, RouteBuilder builder);
    // Removes the shown assistant route; completes once it is gone.
    [[nodiscard]] QCoro::Task<> dismissAssistant();
    void synchronizeAssistantRuntime(bool signedIn, bool sending, std::optional<QString> owner, int unreadReplyCount);
    void dispose();

    [[nodiscard]] bool isAssistantShown() const { return _route != nullptr; }
    [[nodiscard]] QWidget* shownRoute() const { return _route; }
    [[nodiscard]] const std::optional<QString>& launcherOwner() const { return _owner; }
    [[nodiscard]] bool launcherSending() const { return _sending; }
    [[nodiscard]] int unreadReplyCount() const { return _unread; }

Q_SIGNALS:
    void changed();

private:
    [[nodiscard]] QCoro::Task<> _presentation(QPointer<OrvuNavigator> navigator, QPointer<QWidget> route);

    QPointer<QWidget> _route;
    QPointer<OrvuNavigator> _navigator;
    SharedTask<void> _shown;
    std::optional<QString> _owner;
    bool _sending = false;
    int _unread = 0;
    bool _disposed = false;
};

} // namespace orvu
