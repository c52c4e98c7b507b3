#pragma once

#include "core/shared_task.h"

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace orvu {

class OrvuNavigator;
class Preferences;

// How the assistant is shown, application-wide: whether its page is on screen, where the floating
// launcher sits (a relative anchor kept in the preferences), its replying and new-reply badges,
// and whether some screen asked to hide the launcher.
class AssistantPresentationController : public QObject {
    Q_OBJECT
public:
    using RouteBuilder = std::function<QWidget*()>;
    using Release = std::function<void()>;

    static inline const QString kAnchorKey = QStringLiteral("assistant.floating_anchor.v1");

    explicit AssistantPresentationController(std::shared_ptr<Preferences> preferences = {}, QObject* parent = nullptr);
    ~AssistantPresentationController() override;

    // Pushes the assistant route built by builder, or joins the presentation already shown. Completes
    // when the route is popped. Clears the new-reply badge.
    [[nodiscard]] QCoro::Task<> presentAssistant(OrvuNavigator* navigator, RouteBuilder builder);
    // Removes the shown assistant route; completes once it is gone.
    [[nodiscard]] QCoro::Task<> dismissAssistant();
    // The assistant's running state for the launcher's badges; completedTurnCount counts the turns
    // that ended with a reply.
    void synchronizeAssistantRuntime(bool signedIn, bool sending, std::optional<QString> owner, int completedTurnCount);

    // Reads the stored anchor; one read at a time, and a move made meanwhile wins.
    [[nodiscard]] QCoro::Task<> restoreFloatingAnchor();
    // Non-finite coordinates keep the current ones; the rest are clamped to 0..1.
    void updateFloatingAnchor(QPointF anchor);
    // Stores the anchor; a failed write is ignored.
    [[nodiscard]] QCoro::Task<> persistFloatingAnchor();

    // Hides the launcher until the returned function is called (its first call only counts).
    [[nodiscard]] Release suppressFloatingOverlay();
    // The launcher lays itself out or paints: changes of visibility raised meanwhile are told on the
    // next turn of the event loop.
    void setFrameInProgress(bool inProgress) { _frameInProgress = inProgress; }

    void dispose();

    [[nodiscard]] bool isAssistantShown() const { return _route != nullptr; }
    [[nodiscard]] QWidget* shownRoute() const { return _route; }
    [[nodiscard]] const std::optional<QString>& launcherOwner() const { return _owner; }
    [[nodiscard]] bool busy() const { return _busy; }
    [[nodiscard]] bool hasNewReply() const { return _newReply; }
    [[nodiscard]] QPointF floatingAnchor() const { return _anchor; }
    [[nodiscard]] int anchorGeneration() const { return _anchorGeneration; }
    [[nodiscard]] int suppressionCount() const { return _suppressions; }
    [[nodiscard]] bool isDisposed() const { return _disposed; }

Q_SIGNALS:
    void changed();

private:
    [[nodiscard]] QCoro::Task<> _presentation(QPointer<OrvuNavigator> navigator, QPointer<QWidget> route);
    [[nodiscard]] QCoro::Task<> _restore();
    void _notify();
    void _announceVisibility();

    std::shared_ptr<Preferences> _preferences;
    QPointer<QWidget> _route;
    QPointer<OrvuNavigator> _navigator;
    SharedTask<void> _shown;
    SharedTask<void> _restoring;
    std::optional<QString> _owner;
    bool _lastSending = false;
    int _lastCompleted = 0;
    bool _busy = false;
    bool _newReply = false;
    QPointF _anchor { 1.0, 1.0 };
    int _anchorGeneration = 0;
    int _suppressions = 0;
    bool _frameInProgress = false;
    bool _disposed = false;
};

// The application's presentation controller as the assistant context scope above context carries it.
[[nodiscard]] AssistantPresentationController* maybePresentationControllerOf(const QWidget* context);

} // namespace orvu
