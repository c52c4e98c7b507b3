/*
 * Draws the study panel with an empty history and measures, from the pixels, whether its two
 * placeholder texts sit in the vertical middle of their columns. The test maps a text's rectangle
 * into the grabbed image, and inkRows reports the first and last rows drawn there.
 */
#include "pages/home/home_study_mode_panel.h"
#include "support/screenshots.h"
#include "widgets/orvu_text.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace orvu {
namespace {

// The rows of `area` (in the panel's image) where something other than the background is drawn.
std::optional<std::pair<int, int>> inkRows(const QImage& image, const QRect& area)
{
    const QRgb background = image.pixel(area.topLeft());
    std::optional<std::pair<int, int>> rows;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != background) {
                // The first drawn row sets both ends and later ones move only the second: ink in
                // rows 40, 41 and 55 gives (40, 55).
                rows = rows ? std::make_pair(rows->first, y) : std::make_pair(y, y);
                break;
            }
        }
    }
    return rows;
}

TEST(HomeStudyPanel, emptyTextsSitInTheMiddleOfTheirColumns)
{
    HomeStudyModePanel panel([](const AssistantStudyDocument&) {});
    panel.setHistory({}, Instant::fromMicroseconds(0));
    panel.resize(1100, HomeStudyModePanel::heightFor(1.0));
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const QImage image = panel.grab().toImage();
    image.save(test::screenshotPath(QStringLiteral("home"), QStringLiteral("study-panel-empty")));

    for (const char* key : { "home-study-documents-empty", "home-study-activity-empty" }) {
        auto* text = panel.findChild<OrvuText*>(QString::fromLatin1(key));
        ASSERT_TRUE(text) << key;
        // The text fills the space under its column's header and rule.
        const QRect area(text->mapTo(&panel, QPoint(0, 0)), text->size());
        // Text that nearly filled its area would look centred however it was aligned, so the area
        // must be over twice the text's height.
        EXPECT_GT(area.height(), 2 * text->heightForWidth(area.width())) << key;
        const auto rows = inkRows(image, area);
        ASSERT_TRUE(rows) << key;
        const double inkMiddle = (rows->first + rows->second) / 2.0;
        EXPECT_NEAR(inkMiddle, area.center().y(), 3.0)
            << key << " drawn at rows " << rows->first << ".." << rows->second;
    }
}

} // namespace
} // namespace orvu
