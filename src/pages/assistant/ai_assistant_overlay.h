#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace orvu {

class AppNavigationCoordinator;
class AssistantPresentationController;
class MirelLogo;
class SessionOwnerSource;
class StudyModeController;

// The floating launcher above every route: a round 56 × 56 button with the Mirel logo and a badge
// (replying, new reply), placed by its relative anchor inside the window's safe area, dragged
// anywhere there, opening the assistant (or the study mode of the page on screen) when tapped.
// It covers only the button: clicks beside it reach the page.
class AiAssistantOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButton = 56;
    // The badge sits 2 pixels outside the button's top-right corner.
    static constexpr int kBadgeOverhang = 2;
    static constexpr int kBadgeFadeMilliseconds = 180;

    enum class Badge { idle, loading, completion };

    struct Limits {
        double left = 0, right = 0, top = 0, bottom = 0;
    };

    AiAssistantOverlay(SessionOwnerSource* session, AssistantPresentationController* presentation,
        AppNavigationCoordinator* coordinator, StudyModeController* studyMode, QWidget* parent);

    // The movement rectangle of the button's top-left corner in an area of that size.
    [[nodiscard]] static Limits limitsFor(QSizeF area);
    [[nodiscard]] Limits limits() const { return _limits; }
    // The button's top-left corner in the overlay's parent.
    [[nodiscard]] QPointF buttonPosition() const;
    [[nodiscard]] bool isLauncherShown() const;
    [[nodiscard]] Badge badge() const { return _badge; }
    [[nodiscard]] bool isDragging() const { return _drag.has_value(); }

    // Replaces the presentation controller: the drag ends unstored and its anchor is restored.
    void setPresentationController(AssistantPresentationController* presentation);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _rebuild();
    void _place();
    void _endDrag();
    void _open();
    void _setBadge(Badge badge);

    QPointer<SessionOwnerSource> _session;
    QPointer<AssistantPresentationController> _presentation;
    QPointer<AppNavigationCoordinator> _coordinator;
    QPointer<StudyModeController> _studyMode;
    MirelLogo* _logo;
    QWidget* _badges[3];
    QVariantAnimation* _fade;
    Badge _badge = Badge::idle;
    Badge _previousBadge = Badge::idle;
    Limits _limits;
    std::optional<QPointF> _drag;
    std::optional<QPointF> _pressAt;
    QPointF _lastPointer;
    bool _dragging = false;
    QMetaObject::Connection _presentationListener;
};

} // namespace orvu
