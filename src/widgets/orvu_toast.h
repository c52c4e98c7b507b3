#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <chrono>

class QGraphicsOpacityEffect;
class QTimer;
class QVariantAnimation;

namespace orvu {

class OrvuIconButton;
class OrvuNavigator;
class OrvuText;

enum class OrvuToastKind { info, success, warning, danger };

// Transient results: one toast per window overlay, at the top, replaced at once by the next.
class OrvuToast {
public:
    static constexpr std::chrono::milliseconds kDefaultDuration { 4000 };
    static constexpr int kEnterMs = 220;
    static constexpr int kExitMs = 150;

    // Shows in the root overlay of the context; nothing when there is none or the message is blank.
    static void show(const QWidget* context, const QString& message, OrvuToastKind kind = OrvuToastKind::info,
        std::chrono::milliseconds duration = kDefaultDuration);
    static void showInOverlay(OrvuNavigator* overlay, const QString& message, OrvuToastKind kind = OrvuToastKind::info,
        std::chrono::milliseconds duration = kDefaultDuration);
    // Dismisses the current toast of the context's root overlay with its exit animation.
    static void hide(const QWidget* context);
    // The card shown now in that overlay, if any (for tests and for focus handling).
    [[nodiscard]] static QWidget* current(const QWidget* context);
};

// The card of one toast (key "orvu-notice"): accent stripe, glyph, message, close button.
class OrvuToastCard : public QWidget {
    Q_OBJECT
public:
    OrvuToastCard(const QString& message, OrvuToastKind kind, QWidget* parent = nullptr);

    [[nodiscard]] OrvuToastKind kind() const { return _kind; }
    [[nodiscard]] QString message() const;
    [[nodiscard]] OrvuText* messageText() const { return _message; }
    [[nodiscard]] OrvuIconButton* closeButton() const { return _close; }

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OrvuToastKind _kind;
    OrvuText* _message;
    OrvuIconButton* _close;
};

// The positioned entry around a card: placement, enter and exit animation and the auto-dismiss timer.
class OrvuToastEntry : public QWidget {
    Q_OBJECT
public:
    OrvuToastEntry(
        OrvuNavigator* overlay, const QString& message, OrvuToastKind kind, std::chrono::milliseconds duration);

    [[nodiscard]] OrvuToastCard* card() const { return _card; }
    // Only the first call acts; the exit animation ends with dismissed().
    void dismiss();
    [[nodiscard]] bool isDismissing() const { return _dismissing; }
    // The card's rectangle in the overlay when at rest.
    [[nodiscard]] QRect restingCardGeometry() const;
    [[nodiscard]] int exitCount() const { return _exitCount; }

Q_SIGNALS:
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _place();
    void _apply(double value);

    OrvuNavigator* _overlay;
    OrvuToastCard* _card;
    QGraphicsOpacityEffect* _opacity;
    QVariantAnimation* _animation;
    QTimer* _timer;
    QImage _shadow;
    bool _dismissing = false;
    int _exitCount = 0;
};

} // namespace orvu
