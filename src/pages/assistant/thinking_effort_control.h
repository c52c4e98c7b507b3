#pragma once

#include "models/assistant/assistant_enums.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPropertyAnimation;

namespace orvu {

class ThinkingEffortTrack;

// How much effort the assistant spends on the next turns: a compact button in the composer that
// shows the mode and opens a small menu with a three-stop track.
class ThinkingEffortControl : public QWidget {
    Q_OBJECT
public:
    using ModeCallback = std::function<void(AssistantThinkingMode)>;

    ThinkingEffortControl(AssistantThinkingMode mode, bool enabled, ModeCallback onChanged, QWidget* parent = nullptr);
    ~ThinkingEffortControl() override;

    // The mode shown always comes from the assistant: the page sets it once the controller took it.
    void setMode(AssistantThinkingMode mode);
    [[nodiscard]] AssistantThinkingMode mode() const { return _mode; }
    void setControlEnabled(bool enabled);
    [[nodiscard]] bool isControlEnabled() const { return _enabled; }

    [[nodiscard]] QAbstractButton* button() const { return _button; }
    [[nodiscard]] bool isMenuOpen() const;
    // The open menu, or null.
    [[nodiscard]] QWidget* menu() const;
    void toggleMenu();
    // Closes the menu, then hands the mode on.
    void selectMode(AssistantThinkingMode mode);

private:
    void _openMenu();
    void _closeMenu();

    AssistantThinkingMode _mode;
    bool _enabled;
    ModeCallback _onChanged;
    QAbstractButton* _button;
    QPointer<QFrame> _menu;
    QPointer<ThinkingEffortTrack> _track;
};

// The three stops. Taps and drags pick a stop; a drag previews the stop under the pointer until it
// ends; Left, Right, Home and End move the selection when they change it.
class ThinkingEffortTrack : public QWidget {
    Q_OBJECT
public:
    using ModeCallback = ThinkingEffortControl::ModeCallback;

    static constexpr int kHeight = 44;
    static constexpr int kThumb = 22;
    static constexpr int kThumbMilliseconds = 180;

    ThinkingEffortTrack(AssistantThinkingMode mode, ModeCallback onSelected, QWidget* parent = nullptr);

    [[nodiscard]] static int indexForPosition(double x, double width);
    [[nodiscard]] int currentIndex() const;
    [[nodiscard]] std::optional<int> previewIndex() const { return _preview; }
    // The thumb's left edge for a stop at the current width.
    [[nodiscard]] double thumbLeftFor(int index) const;
    [[nodiscard]] QWidget* thumb() const { return _thumb; }

    void commitIndex(int index);
    void previewDrag(double x, double width);
    void cancelDrag();
    // Key-down events only; true when the key moved the selection.
    bool handleKey(QKeyEvent* event);

    [[nodiscard]] QSize sizeHint() const override { return { 196, kHeight }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _placeThumb(bool animate);
    void _layoutChildren();

    AssistantThinkingMode _mode;
    ModeCallback _onSelected;
    std::optional<int> _preview;
    QWidget* _rail;
    QWidget* _thumb;
    QList<QWidget*> _stops;
    QWidget* _dragTarget;
    QPropertyAnimation* _thumbMove;
    std::optional<QPoint> _pressAt;
    bool _dragging = false;
};

} // namespace orvu
