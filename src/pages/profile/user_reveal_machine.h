#pragma once

#include <functional>
#include <optional>
#include <vector>

namespace orvu {

// The compact user page's two modes and the reveal between them (0: the settings surface under the
// header, 1: the avatar over the whole page). Pulling the list past its top reveals the avatar; a
// full pull enters avatar mode after the next frame, a shorter one snaps back. Card taps switch
// mode, an upward drag of 72 in avatar mode leaves it. While a switch runs, further requests and
// drags are ignored. Time is driven from outside (advance, frame), so the page feeds it its frame
// timer and tests virtual time.
class UserRevealMachine {
public:
    static constexpr int kSwitchMs = 220;
    static constexpr int kSnapBackMs = 180;
    static constexpr double kLeaveDragDistance = 72;

    explicit UserRevealMachine(std::function<bool()> reducedMotion = {});

    // Height from the header's bottom to the page's bottom, at least 1.
    void setExtent(double extent);
    [[nodiscard]] double extent() const { return _extent; }
    [[nodiscard]] double reveal() const { return _reveal; }
    [[nodiscard]] bool isAvatarMode() const { return _avatarMode; }
    [[nodiscard]] bool isTransitioning() const { return _transitioning; }
    [[nodiscard]] double pullOffset() const { return _pullOffset; }
    [[nodiscard]] bool isAnimating() const { return _animation.has_value(); }
    [[nodiscard]] bool hasFrameWork() const { return !_afterFrame.empty(); }
    // While false (the page is not shown) the steps that wait for the page do nothing.
    void setShown(bool shown) { _shown = shown; }

    // The list's scrolling: p is its position (negative while pulled past the top), dragDelta the
    // finger's or wheel's movement (positive downwards; 0 when the scroll has no drag).
    void scrollStart();
    void scrollUpdate(double p, double dragDelta);
    void scrollEnd();
    // A tap on the card.
    void setAvatarMode(bool target);
    void toggleMode() { setAvatarMode(!_avatarMode); }
    // Drags over the avatar.
    void avatarDragStart();
    void avatarDragUpdate(double dragDelta);
    void avatarDragEnd();

    void advance(int ms);
    // A frame was drawn: runs what waited for it.
    void frame();

    // Called after every change of what the page shows.
    std::function<void()> onChanged;

private:
    struct Animation {
        double from;
        double to;
        int duration;
        int elapsed = 0;
        std::function<void()> done;
    };
    void _animateTo(double target, int ms, std::function<void()> done = {});
    void _setReveal(double reveal);
    void _completeRevealAfterFrame();
    void _notify();
    [[nodiscard]] bool _reduced() const { return _reducedMotion && _reducedMotion(); }

    std::function<bool()> _reducedMotion;
    double _extent = 1;
    double _reveal = 0;
    bool _avatarMode = false;
    bool _transitioning = false;
    double _pullOffset = 0;
    double _dragOffset = 0;
    double _avatarDrag = 0;
    bool _shown = true;
    std::optional<Animation> _animation;
    std::vector<std::function<void()>> _afterFrame;
};

} // namespace orvu
