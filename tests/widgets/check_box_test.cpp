#include "support/contrast.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace orvu {
namespace {

// The strongest contrast with `against` of anything drawn inside `area`.
double strongestContrast(const QImage& image, const QRect& area, QColor against)
{
    double best = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            best = std::max(best, test::contrastRatio(image.pixelColor(x, y), against));
        }
    }
    return best;
}

TEST(OrvuCheckBox, theBoxAndItsTickStandOutInBothThemes)
{
    struct Case {
        const char* name;
        OrvuThemeData theme;
    };
    for (const Case& c : { Case { "light", AppTheme::light() }, Case { "dark", AppTheme::dark() } }) {
        // As the application root installs its theme.
        OrvuTheme::installApplication(std::make_shared<OrvuThemeData>(c.theme));
        QWidget window;
        window.setAutoFillBackground(true);
        auto* box = new QCheckBox(QStringLiteral("我已阅读并接受"), &window);
        box->move(20, 40);
        box->adjustSize();
        // The focus rests elsewhere, as on the login page, where it starts in the user name.
        auto* field = new QLineEdit(&window);
        field->setGeometry(160, 80, 140, 30);
        window.resize(320, 120);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QRect inWindow = indicator.translated(box->pos());
        const QColor canvas = c.theme.canvasColor;

        const QImage unticked = window.grab().toImage();
        unticked.save(
            test::screenshotPath(QStringLiteral("widgets"), QStringLiteral("check-box-unticked-%1").arg(c.name)));
        // A user must find the box before ticking it: its outline stands out like any control's.
        EXPECT_GE(strongestContrast(unticked, inWindow, canvas), 3.0) << c.name;

        QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
        ASSERT_TRUE(box->isChecked()) << c.name;
        field->setFocus();
        const QImage ticked = window.grab().toImage();
        ticked.save(test::screenshotPath(QStringLiteral("widgets"), QStringLiteral("check-box-ticked-%1").arg(c.name)));
        // The tick, in the primary colour's foreground, shows on the filled box.
        EXPECT_GE(strongestContrast(ticked, inWindow, c.theme.colorScheme.primary), 3.0) << c.name;
        EXPECT_NE(ticked.copy(inWindow), unticked.copy(inWindow)) << c.name;
    }
    // Leave the process as other tests expect it: the light theme and no application style sheet.
    OrvuTheme::installApplication(std::make_shared<OrvuThemeData>(AppTheme::light()));
    qApp->setStyleSheet(QString());
}

} // namespace
} // namespace orvu
