#include "platform/window_manager.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

// A window's first size and place on screens of several sizes: the size it asks for where it fits,
// the screen's free area where it does not, never under its minimum; and its title bar always on
// the screen.
TEST(QtWindowManagerPlacement, TheWindowFitsTheScreenAndKeepsItsTitleBarOnIt)
{
    const QSizeF wanted(1440, 900);
    const QSizeF minimum(980, 680);
    const struct {
        const char* screen;
        QRect available;
        QSize size;
        QPoint position;
    } cases[] = {
        { "large", QRect(0, 0, 1920, 1050), QSize(1440, 900), QPoint(240, 75) },
        { "laptop", QRect(0, 32, 1366, 736), QSize(1366, 736), QPoint(0, 32) },
        { "second screen on the left", QRect(-1280, 0, 1280, 860), QSize(1280, 860), QPoint(-1280, 0) },
        { "smaller than the minimum", QRect(0, 0, 800, 600), QSize(980, 680), QPoint(0, 0) },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.screen);
        const QSize size = QtWindowManager::fittedSize(wanted, minimum, testCase.available);
        EXPECT_EQ(size, testCase.size);
        EXPECT_EQ(QtWindowManager::centeredPosition(size, testCase.available), testCase.position);
    }
}

} // namespace
} // namespace orvu
