/*
 * Turns scrolling, taps and avatar drags into a reveal fraction and a mode flag, and calls
 * onChanged as they change. scrollUpdate() moves the reveal directly, while snap-backs and tapped
 * switches run through the single animation slot that advance() steps. A full pull is completed
 * from a queue that frame() empties. _transitioning is set before either kind of switch starts and
 * makes further switch requests return early.
 */
#include "pages/profile/user_reveal_machine.h"

#include <algorithm>
#include <cmath>

namespace orvu {

namespace {

double easeOutCubic(double t)
{
    const double u = 1 - t;
    return 1 - u * u * u;
}

} // namespace

UserRevealMachine::UserRevealMachine(std::function<bool()> reducedMotion)
    : _reducedMotion(std::move(reducedMotion))
{
}

// scrollUpdate() divides by the extent, so the floor of 1 rules out a division by zero.
void UserRevealMachine::setExtent(double extent) { _extent = std::max(extent, 1.0); }

void UserRevealMachine::_notify()
{
    if (onChanged) {
        onChanged();
    }
}

void UserRevealMachine::_setReveal(double reveal)
{
    if (_reveal != reveal) {
        _reveal = reveal;
        _notify();
    }
}

void UserRevealMachine::_animateTo(double target, int ms, std::function<void()> done)
{
    _animation.reset();
    // These cases finish synchronously: done runs before this call returns, so callers must set
    // their own state first.
    if (_reduced() || ms <= 0 || _reveal == target) {
        _setReveal(target);
        if (done) {
            done();
        }
        return;
    }
    _animation = Animation { _reveal, target, ms, 0, std::move(done) };
}

void UserRevealMachine::advance(int ms)
{
    if (!_animation || ms <= 0) {
        return;
    }
    _animation->elapsed = std::min(_animation->duration, _animation->elapsed + ms);
    // A snap-back from 0.4 is at t = 0.5 after 90 of 180 ms; the easing gives 0.875, so the reveal
    // is 0.05.
    const double t = double(_animation->elapsed) / _animation->duration;
    const double value = _animation->from + (_animation->to - _animation->from) * easeOutCubic(t);
    if (_animation->elapsed < _animation->duration) {
        _setReveal(value);
        return;
    }
    // The slot is emptied before any callback runs, so an animation started from onChanged or done
    // is not wiped here.
    std::function<void()> done = std::move(_animation->done);
    _animation.reset();
    _setReveal(value);
    if (done) {
        done();
    }
}

void UserRevealMachine::frame()
{
    std::vector<std::function<void()>> waiting;
    // Steps queued while these run land in the emptied member and wait for the next frame.
    waiting.swap(_afterFrame);
    for (auto& step : waiting) {
        step();
    }
}

void UserRevealMachine::scrollStart()
{
    _animation.reset();
    _dragOffset = _reveal * _extent;
}

void UserRevealMachine::scrollUpdate(double p, double dragDelta)
{
    const double pull = std::max(-p, 0.0);
    if (std::abs(_pullOffset - pull) > 0.1) {
        _pullOffset = pull;
        _notify();
    }
    if (p > 0 || dragDelta == 0) {
        return;
    }
    // With an extent of 400, an offset of 380 and a delta of 50 stop at 400, which gives a reveal
    // of exactly 1.
    _dragOffset = std::clamp(_dragOffset + dragDelta, 0.0, _extent);
    _animation.reset();
    _setReveal(_dragOffset / _extent);
    if (_reveal >= 1) {
        _completeRevealAfterFrame();
    }
}

void UserRevealMachine::scrollEnd()
{
    _dragOffset = 0;
    if (_transitioning || _avatarMode) {
        return;
    }
    _animateTo(0, kSnapBackMs);
}

void UserRevealMachine::_completeRevealAfterFrame()
{
    if (_transitioning || _avatarMode) {
        return;
    }
    _transitioning = true;
    _notify();
    _afterFrame.push_back([this] {
        if (!_shown) {
            return;
        }
        _avatarMode = true;
        _transitioning = false;
        _dragOffset = 0;
        _notify();
        _pullOffset = 0;
        _notify();
    });
}

void UserRevealMachine::setAvatarMode(bool target)
{
    if (_transitioning || target == _avatarMode) {
        return;
    }
    _transitioning = true;
    _notify();
    if (target) {
        _animateTo(1, kSwitchMs, [this] {
            if (!_shown) {
                return;
            }
            _avatarMode = true;
            _transitioning = false;
            _notify();
            _pullOffset = 0;
            _notify();
        });
        return;
    }
    // Leaving clears the mode before the animation, whereas entering sets it only at the end.
    if (_shown) {
        _avatarMode = false;
        _notify();
    }
    _animateTo(0, kSwitchMs, [this] {
        if (_shown) {
            _transitioning = false;
            _notify();
        }
    });
}

void UserRevealMachine::avatarDragStart() { _avatarDrag = 0; }

void UserRevealMachine::avatarDragEnd() { _avatarDrag = 0; }

void UserRevealMachine::avatarDragUpdate(double dragDelta)
{
    if (dragDelta >= 0 || _transitioning) {
        return;
    }
    // Upward deltas are negative: -40 and then -35 add up to 75, which passes 72.
    _avatarDrag += -dragDelta;
    if (_avatarDrag >= kLeaveDragDistance) {
        setAvatarMode(false);
    }
}

} // namespace orvu
