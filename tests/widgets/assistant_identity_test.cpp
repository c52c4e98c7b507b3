#include "kit_window.h"

#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "widgets/assistant_review_frame.h"
#include "widgets/mirel_logo.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::KitWindow;

namespace {

// Every colour the logo's opaque pixels have, drawn alone on a transparent image.
QSet<QRgb> opaqueColours(QWidget* logo)
{
    QImage drawn(logo->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    logo->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 255) {
                colours.insert(pixel);
            }
        }
    }
    return colours;
}

// A logo alone on a transparent background, so only its own pixels are opaque.
QWidget* logoAlone(KitWindow& w, MirelLogo* logo)
{
    auto* layout = new QHBoxLayout(w.page);
    layout->addWidget(logo);
    logo->setAutoFillBackground(false);
    QApplication::processEvents();
    return logo->findChild<QWidget*>(
        logo->isDarkVariant() ? QStringLiteral("mirel-logo-dark") : QStringLiteral("mirel-logo-light"));
}

// A page that records where it was asked to repaint.
class PaintRecorder final : public QWidget {
public:
    QList<QRegion> painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        painted.append(event->region());
        QPainter(this).fillRect(event->rect(), Qt::white);
    }
};

} // namespace

TEST(MirelLogo, VariantByBrightnessAndTintKeepsOnlyOpacity)
{
    struct Case {
        Brightness brightness;
        bool monochrome;
        const char* key;
    };
    for (const Case& c : { Case { Brightness::dark, true, "mirel-logo-dark" },
             Case { Brightness::light, true, "mirel-logo-light" }, Case { Brightness::dark, false, "mirel-logo-dark" },
             Case { Brightness::light, false, "mirel-logo-light" } }) {
        KitWindow w({ 300, 200 }, AppTheme::monochrome(c.brightness));
        auto* logo = new MirelLogo(76, c.monochrome);
        QWidget* picture = logoAlone(w, logo);
        ASSERT_NE(picture, nullptr) << c.key;
        EXPECT_EQ(picture->objectName(), QString::fromLatin1(c.key));
        EXPECT_EQ(logo->objectName(), QStringLiteral("mirel-logo-body"));
        EXPECT_EQ(logo->size(), QSize(76, 76));
        const QSet<QRgb> colours = opaqueColours(picture);
        ASSERT_FALSE(colours.isEmpty());
        if (c.monochrome) {
            const QRgb tint = c.brightness == Brightness::dark ? MirelLogo::kDarkTint : MirelLogo::kLightTint;
            EXPECT_EQ(colours, QSet<QRgb> { tint }) << c.key;
        } else {
            // The picture's own gradient: many colours, none of them the tint.
            EXPECT_GT(colours.size(), 20) << c.key;
            EXPECT_FALSE(colours.contains(MirelLogo::kDarkTint));
            EXPECT_FALSE(colours.contains(MirelLogo::kLightTint));
        }
    }
}

TEST(MirelLogo, AnnouncedOnceAsTheImageMirel)
{
    KitWindow w;
    auto* logo = new MirelLogo(54);
    (void)logoAlone(w, logo);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(logo);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Graphic);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Mirel"));
    EXPECT_EQ(node->childCount(), 0);
}

TEST(MirelLogo, FollowsALiveThemeSwitch)
{
    KitWindow w({ 300, 200 }, AppTheme::monochrome(Brightness::light));
    auto* logo = new MirelLogo(34, true);
    (void)logoAlone(w, logo);
    EXPECT_FALSE(logo->isDarkVariant());
    OrvuTheme::install(&w.window, std::make_shared<OrvuThemeData>(AppTheme::monochrome(Brightness::dark)));
    QApplication::processEvents();
    EXPECT_TRUE(logo->isDarkVariant());
    EXPECT_NE(logo->findChild<QWidget*>(QStringLiteral("mirel-logo-dark")), nullptr);
    EXPECT_EQ(opaqueColours(logo->findChild<QWidget*>(QStringLiteral("mirel-logo-dark"))),
        QSet<QRgb> { MirelLogo::kDarkTint });
}

TEST(MirelLogoScreenshots, BothVariants)
{
    for (const auto brightness : { Brightness::light, Brightness::dark }) {
        KitWindow w({ 320, 120 }, AppTheme::monochrome(brightness));
        auto* row = new QHBoxLayout(w.page);
        row->addWidget(new MirelLogo(54));
        row->addWidget(new MirelLogo(34, true));
        row->addWidget(new MirelLogo(76, true));
        row->addStretch();
        QApplication::processEvents();
        EXPECT_TRUE(w.window.grab().save(orvu::test::screenshotPath(QStringLiteral("assistant"),
            brightness == Brightness::dark ? QStringLiteral("logo-dark") : QStringLiteral("logo-light"))));
    }
}

TEST(AssistantReviewFrame, InactiveAddsNothingAndActiveLetsThePageWork)
{
    KitWindow w({ 400, 300 });
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* field = new QLineEdit;
    auto* send = new QPushButton(QStringLiteral("发送"));
    column->addWidget(field);
    column->addWidget(send);
    auto* frame = new AssistantReviewFrame(page);
    (new QVBoxLayout(w.page))->addWidget(frame);
    QApplication::processEvents();

    EXPECT_EQ(frame->findChild<QWidget*>(QStringLiteral("assistant-review-frame")), nullptr);
    EXPECT_FALSE(frame->isAnimating());

    frame->setActive(true);
    QApplication::processEvents();
    QWidget* layer = frame->findChild<QWidget*>(QStringLiteral("assistant-review-frame"));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->geometry(), frame->rect());
    EXPECT_TRUE(frame->isAnimating());

    int clicks = 0;
    QObject::connect(send, &QPushButton::clicked, [&] { ++clicks; });
    // Clicks enter through the window, as a person's do, and reach what lies under the layer.
    QWindow* window = w.window.windowHandle();
    QTest::mouseClick(window, Qt::LeftButton, {}, field->mapTo(&w.window, field->rect().center()));
    ASSERT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), "draft ok");
    EXPECT_EQ(field->text(), QStringLiteral("draft ok"));
    QTest::mouseClick(window, Qt::LeftButton, {}, send->mapTo(&w.window, send->rect().center()));
    EXPECT_EQ(clicks, 1);

    frame->setActive(false);
    EXPECT_EQ(frame->findChild<QWidget*>(QStringLiteral("assistant-review-frame")), nullptr);
    EXPECT_FALSE(frame->isAnimating());
}

TEST(AssistantReviewFrame, TurnsClockwiseAndRepaintsOnlyTheBorder)
{
    KitWindow w({ 400, 300 });
    auto* page = new PaintRecorder;
    auto* frame = new AssistantReviewFrame(page);
    (new QVBoxLayout(w.page))->addWidget(frame);
    frame->setFixedSize(200, 120);
    QApplication::processEvents();
    frame->setActive(true);
    QApplication::processEvents();

    // At the start the stops run clockwise from the right: the top edge (three quarters round) is
    // near the violet stop, the bottom edge (one quarter round) near the blue ones.
    const QImage start = frame->grab().toImage();
    const QColor top = start.pixelColor(100, 1);
    const QColor bottom = start.pixelColor(100, 118);
    EXPECT_GT(top.red(), bottom.red() + 40) << top.name().toStdString() << " " << bottom.name().toStdString();
    EXPECT_EQ(start.pixelColor(100, 60), QColor(Qt::white));
    EXPECT_EQ(start.pixelColor(4, 60), QColor(Qt::white));

    // Whatever showing the layer asked for is drawn; from here on only the turn repaints.
    QTest::qWait(20);
    // Pending paints are flushed however late the wait ended, so none is counted as the turn's.
    QApplication::processEvents();
    QApplication::processEvents();
    page->painted.clear();
    // The turn repaints within a few frames; waited for rather than assumed after a fixed time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->painted.isEmpty(); }, 2000));
    EXPECT_GT(frame->value(), 0.0);
    for (const QRegion& r : page->painted) {
        // Nothing of the page's inside was redrawn for the turning border.
        EXPECT_TRUE(r.intersected(QRect(3, 3, 194, 114)).isEmpty()) << QDebug::toString(r).toStdString();
    }

    // Switching it off and on starts the turn again from the beginning.
    frame->setActive(false);
    const double stoppedAt = frame->value();
    QTest::qWait(30);
    EXPECT_EQ(frame->value(), stoppedAt);
    frame->setActive(true);
    EXPECT_LT(frame->value(), stoppedAt);
}
