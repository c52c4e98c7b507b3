#pragma once

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScreen;

namespace orvu {

// How a window first appears: its size in logical points, whether it is centred on its screen,
// its minimum size, its background and title.
struct WindowOptions {
    QSizeF size;
    bool centered = false;
    QSizeF minimumSize;
    QColor backgroundColor;
    QString title;
};

// The window manager of one window, in logical points and screen coordinates. Every operation on
// a window that is gone does nothing.
class WindowManager {
public:
    virtual ~WindowManager() = default;

    // Completes when the window can take options.
    [[nodiscard]] virtual QCoro::Task<> prepare() = 0;
    // Applies the options, then runs whenReady once the window can be shown and waits for it.
    [[nodiscard]] virtual QCoro::Task<> waitUntilReadyToShow(
        WindowOptions options, std::function<QCoro::Task<>()> whenReady)
        = 0;

    // Whether the platform tells where windows are on the screen (Wayland does not).
    [[nodiscard]] virtual bool hasGlobalPositions() const = 0;
    // The outer frame in screen coordinates (left, top, right, bottom); none without global
    // positions or once the window is gone.
    [[nodiscard]] virtual std::optional<QRectF> frame() const = 0;
    // The window's own size, also where global positions are unknown.
    [[nodiscard]] virtual QSizeF size() const = 0;

    virtual void setTitle(const QString& title) = 0;
    virtual void setSize(QSizeF size) = 0;
    virtual void setMinimumSize(QSizeF size) = 0;
    // Centres the window on the screen it is on (the primary screen before it is shown).
    virtual void center() = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void close() = 0;
};

// The window manager of a top-level Qt widget.
class QtWindowManager final : public WindowManager {
public:
    explicit QtWindowManager(QWidget* window);

    [[nodiscard]] QCoro::Task<> prepare() override;
    [[nodiscard]] QCoro::Task<> waitUntilReadyToShow(
        WindowOptions options, std::function<QCoro::Task<>()> whenReady) override;
    [[nodiscard]] bool hasGlobalPositions() const override;
    [[nodiscard]] std::optional<QRectF> frame() const override;
    [[nodiscard]] QSizeF size() const override;
    void setTitle(const QString& title) override;
    void setSize(QSizeF size) override;
    void setMinimumSize(QSizeF size) override;
    void center() override;
    void show() override;
    void focus() override;
    void close() override;

    // Whether a platform of this name reports global window positions.
    [[nodiscard]] static bool platformHasGlobalPositions(const QString& platformName);
    // The size a window asks for, within the screen's free area (a 1440 x 900 window on a laptop's
    // 1366 x 768 screen would reach past it), never under the window's minimum.
    [[nodiscard]] static QSize fittedSize(QSizeF wanted, QSizeF minimum, QRect available);
    // Where a window of this frame size sits centred on the free area; one larger than the area
    // keeps its top left corner, title bar included, on the screen.
    [[nodiscard]] static QPoint centeredPosition(QSize frame, QRect available);

private:
    [[nodiscard]] QScreen* _screen() const;

    QPointer<QWidget> _window;
};

} // namespace orvu
