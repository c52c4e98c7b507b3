#pragma once

#include <functional>

class QAbstractButton;
class QKeyEvent;

namespace orvu {

// Enter and Return press a focused button as Space does (the platform's buttons take only Space,
// the application's cards and tiles take all three). True when the key pressed it.
bool pressOnEnter(QAbstractButton* button, QKeyEvent* event);

// Makes Enter and Return press this button as Space does, for buttons that keep Qt's own key
// handling. A held key presses once.
void activateOnEnter(QAbstractButton* button);

// From now on, in this application, Enter and Return press a focused push or tool button that leaves
// them unhandled, as Space does, before anything around it takes the key. Once per process.
void activateFocusedButtonsOnEnter();

// Enter, Return or Space with no modifier but the keypad's: the keys that tap a focused tile.
[[nodiscard]] bool isTapKey(const QKeyEvent* event);

// For a tap key, runs `tap` once per press (a held key does not tap again) and gives true; false
// for any other key. `tap` may close what holds the tile: nothing of it is touched afterwards.
bool tapOnKey(QKeyEvent* event, const std::function<void()>& tap);

} // namespace orvu
