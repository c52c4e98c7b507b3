/*
 * Checks the avatar stage widget, the choice it makes between a loaded animation and a drawn
 * figure, and the geometry of that figure. A fake runtime records what the stage sends it, so
 * tests can finish or fail a load by hand and compare the log of calls. Stage tests build a themed
 * window and let it settle before looking at what is shown. Painter tests need no window: they
 * compute the geometry for a profile, a phase t and a panel size, and compare numbers. The last
 * test writes pictures of several profiles in both brightnesses.
 */
#include "profile/fake_vector_animation_runtime.h"
#include "support/async_test.h"
#include "support/fixed_system_appearance.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/student_avatar_painter.h"
#include "widgets/student_avatar_rive_runtime.h"
#include "widgets/student_avatar_rive_view.h"
#include "widgets/student_avatar_stage.h"
#include "widgets/student_avatar_vector_fallback.h"

#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace orvu {
namespace {

using test::FakeVectorAnimationRuntime;

const StudentAvatarProfile kDefault = StudentAvatarProfile::defaultProfile();

// Names the fields that differ from the default; the rest keep their default values.
StudentAvatarProfile with(StudentAvatarProfile::Changes changes) { return kDefault.copyWith(changes); }

// A themed window holding one stage.
struct StageWindow {
    // The layout makes the stage a child of this window, which then deletes it. A test may delete
    // the stage earlier, since Qt removes a deleted child from its parent.
    QWidget window;
    StudentAvatarStage* stage;

    // The default size of 320 by 520 is the panel at which the figure has scale 1, so expected
    // coordinates can be written without scaling.
    explicit StageWindow(const StudentAvatarProfile& profile, std::function<void()> onEdit = {},
        QSize size = { 320, 520 }, bool dark = false)
        : stage(new StudentAvatarStage(profile, std::move(onEdit)))
    {
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stage);
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(dark ? AppTheme::dark() : AppTheme::light()));
        window.resize(size);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    // usesAnimation() is empty until the stage has chosen, so reading the result earlier would
    // test an undecided stage. The extra round of events lets work queued by that choice run.
    void settle()
    {
        EXPECT_TRUE(test::waitUntil([&] { return stage->usesAnimation().has_value(); }));
        QApplication::processEvents();
    }
};

TEST(StudentAvatarStage, TheRuntimeIsAskedOnlyWhenTheFileIsShipped)
{
    struct Case {
        const char* name;
        bool listed;
        bool ready;
        bool animation;
        int initializeCalls;
    };
    // In the first row the runtime would be ready, yet it must not be initialised because the file
    // is not listed. In the second it is asked once and declines.
    const Case cases[] = {
        { "not shipped", false, true, false, 0 },
        { "runtime not ready", true, false, false, 1 },
        { "both", true, true, true, 1 },
    };
    for (const Case& c : cases) {
        // A new fake for each row starts the counters from zero.
        FakeVectorAnimationRuntime runtime;
        runtime.ready = c.ready;
        StudentAvatarRiveRuntime::setAssetListedForTesting(c.listed);
        // Two stages share the one initialisation.
        StageWindow first(kDefault);
        // Created before the first stage has settled, so both can be waiting for the same answer;
        // the expected count is still one call, not two.
        StageWindow second(kDefault);
        first.settle();
        second.settle();
        EXPECT_EQ(first.stage->usesAnimation(), c.animation) << c.name;
        EXPECT_EQ(runtime.initializeCalls, c.initializeCalls) << c.name;
        // Initialisation is shared but loaders are not: two stages that animate make two.
        EXPECT_EQ(runtime.loaderCount, c.animation ? 2 : 0) << c.name;
        // Until the file has loaded the drawn figure shows either way.
        EXPECT_NE(first.stage->vectorFallback(), nullptr) << c.name;
        EXPECT_EQ(first.stage->findChild<QWidget*>(QStringLiteral("student-avatar-vector-fallback")),
            first.stage->vectorFallback());
    }
}

TEST(StudentAvatarStage, ThisPlatformAlwaysDrawsTheFigure)
{
    // Other tests change whether the asset is listed, so this one first returns to the real
    // setting.
    StudentAvatarRiveRuntime::resetForTesting();
    EXPECT_FALSE(StudentAvatarRiveRuntime::assetListed()) << "the file is not shipped";
    EXPECT_FALSE(test::await(StudentAvatarRiveRuntime::initialize()));
    StageWindow w(kDefault);
    w.settle();
    EXPECT_EQ(w.stage->usesAnimation(), false);
    EXPECT_NE(w.stage->vectorFallback(), nullptr);
}

TEST(StudentAvatarStage, TheLoadedFileReceivesTheProfileInOrder)
{
    FakeVectorAnimationRuntime runtime;
    StudentAvatarRiveRuntime::setAssetListedForTesting(true);
    // The second argument turns animations off, which later appears in the log as
    // reduceMotion=true.
    test::FixedSystemAppearance appearance(SystemColorScheme::light, false);
    // Three values differ from the default, so a stage that sent the default profile would not
    // match the log.
    const StudentAvatarProfile first = with({ .hairColor = StudentAvatarHairColor::blueBlack,
        .top = StudentAvatarTop::winterCoat,
        .mood = StudentAvatarMood::happy });
    StageWindow w(first);
    w.settle();
    // Stops the test here when there is no view, because the pointer is used below.
    ASSERT_NE(runtime.lastView, nullptr);
    EXPECT_EQ(runtime.loadedAssets, QStringList { QStringLiteral("assets/avatar/student_avatar.riv") });
    EXPECT_EQ(runtime.lastOptions.artboard, QStringLiteral("StudentAvatar"));
    EXPECT_EQ(runtime.lastOptions.stateMachine, QStringLiteral("AvatarState"));
    EXPECT_TRUE(runtime.lastOptions.autoBindViewModel);
    EXPECT_NE(w.stage->vectorFallback(), nullptr) << "still loading";

    // Loading ends only when the test says so, which allowed the check above to see the figure
    // while the file was still pending.
    runtime.lastView->finishLoading();
    // Nine profile values come first, each followed by an advance, then the two settings without
    // one: 9 * 2 + 2 = 20 entries. The order is part of the expectation.
    const QStringList applied { QStringLiteral("body=classic"), QStringLiteral("advance"),
        QStringLiteral("skinTone=light"), QStringLiteral("advance"), QStringLiteral("hairStyle=wave"),
        QStringLiteral("advance"), QStringLiteral("hairColor=blueBlack"), QStringLiteral("advance"),
        QStringLiteral("top=winterCoat"), QStringLiteral("advance"), QStringLiteral("bottom=blackCargo"),
        QStringLiteral("advance"), QStringLiteral("shoes=runners"), QStringLiteral("advance"),
        QStringLiteral("accessory=crossbody"), QStringLiteral("advance"), QStringLiteral("mood=happy"),
        QStringLiteral("advance"), QStringLiteral("reduceMotion=true"), QStringLiteral("accentColor=#FF1779C6") };
    EXPECT_EQ(runtime.log, applied);
    EXPECT_EQ(w.stage->vectorFallback(), nullptr) << "the animation shows";

    // The same profile again drives nothing; a changed one all nine values; a motion setting
    // change alone nothing.
    runtime.log.clear();
    w.stage->setProfile(first);
    // The new motion setting sends nothing by itself; it goes out with the next changed profile,
    // where reduceMotion=false is expected.
    appearance.setAnimationsEnabled(true);
    EXPECT_TRUE(runtime.log.isEmpty());
    w.stage->setProfile(first.copyWith({ .mood = StudentAvatarMood::thinking }));
    // Value i sits at index 2 * i, so mood, the ninth, is at 16 with its advance at 17. The motion
    // setting follows at 18 and the accent colour at 19.
    EXPECT_EQ(runtime.log.size(), 20);
    EXPECT_EQ(runtime.log.at(16), QStringLiteral("mood=thinking"));
    EXPECT_EQ(runtime.log.at(18), QStringLiteral("reduceMotion=false"));
    EXPECT_FALSE(runtime.log.join(QLatin1Char(' ')).contains(QStringLiteral("fire"))) << "triggers are never fired";

    // Handles go before the file.
    runtime.log.clear();
    // Deletes the stage while the window and the fake still exist, so the releases can be logged:
    // 14 entries and then the loader.
    delete w.stage;
    EXPECT_EQ(runtime.log.size(), 15);
    EXPECT_TRUE(runtime.log.first().startsWith(QStringLiteral("release ")));
    EXPECT_EQ(runtime.log.last(), QStringLiteral("release loader"));
}

TEST(StudentAvatarStage, FilesWithoutSomeInputsOrFailingToLoad)
{
    FakeVectorAnimationRuntime runtime;
    StudentAvatarRiveRuntime::setAssetListedForTesting(true);
    // An absent input is skipped together with its advance, leaving 8 of 9. With both trailing
    // settings absent too, the log ends on an advance.
    runtime.missing = { QStringLiteral("skinTone"), QStringLiteral("reduceMotion"), QStringLiteral("accentColor") };
    {
        StageWindow w(kDefault);
        w.settle();
        runtime.lastView->finishLoading();
        EXPECT_FALSE(runtime.log.contains(QStringLiteral("skinTone=light")));
        EXPECT_EQ(runtime.log.count(QStringLiteral("advance")), 8);
        EXPECT_EQ(runtime.log.last(), QStringLiteral("advance"));
    }
    // Cleared after the first window is gone, so that entries from its teardown do not count
    // against the empty log expected next.
    runtime.log.clear();
    {
        // No view-model instance: the file plays its own values.
        StageWindow w(kDefault);
        w.settle();
        // Nothing can be sent without an instance, yet the file did load, so the animation still
        // replaces the drawn figure.
        runtime.lastView->finishLoading(false);
        EXPECT_TRUE(runtime.log.isEmpty());
        EXPECT_EQ(w.stage->vectorFallback(), nullptr);
    }
    {
        StageWindow w(kDefault);
        w.settle();
        // Unlike the case above, the load itself fails, so the figure must stay.
        runtime.lastView->fail();
        EXPECT_NE(w.stage->vectorFallback(), nullptr) << "a file that fails to load leaves the drawn figure";
    }
}

TEST(StudentAvatarStage, ReducedMotionHoldsTheFigureAtTheMiddleOfItsMotion)
{
    test::FixedSystemAppearance appearance(SystemColorScheme::light, false);
    StageWindow w(kDefault);
    w.settle();
    StudentAvatarVectorFallback* fallback = w.stage->vectorFallback();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->animation().state(), QAbstractAnimation::Stopped);
    // With motion reduced the phase is held at the midpoint, not at either end.
    EXPECT_DOUBLE_EQ(fallback->painter().t(), 0.5);
    const StudentAvatarFigureGeometry g = fallback->painter().geometry(QSizeF(320, 520));
    // The vertical offset is 16 at t = 0 and 12 at t = 1, so 14 at the half: 254.8 + 14 = 268.8.
    EXPECT_DOUBLE_EQ(g.origin.y(), 0.49 * 520 + 14);
    // Halfway between 2.06 and 2.035, just as the right arm's 1.0925 lies halfway between 1.08 and
    // 1.105.
    EXPECT_NEAR(g.leftArmAngle, 2.0475, 1e-12);
    EXPECT_NEAR(g.rightArmAngle, 1.0925, 1e-12);

    // Animations back on: the figure breathes, eased, between its two ends.
    appearance.setAnimationsEnabled(true);
    EXPECT_EQ(fallback->animation().state(), QAbstractAnimation::Running);
    // The bounds start reversed, so the first sample replaces both unless it lies at an end of the
    // range.
    double lowest = 1;
    double highest = 0;
    // Samples for about 800 ms. Only some movement is required, not a given distance, so a slow
    // machine does not change the result.
    for (int i = 0; i < 40; ++i) {
        test::spin(std::chrono::milliseconds(20));
        lowest = std::min(lowest, fallback->painter().t());
        highest = std::max(highest, fallback->painter().t());
    }
    EXPECT_LT(lowest, highest) << "the phase moves";
    // Switching off in the middle of a cycle must return the phase to 0.5 rather than freeze it
    // where it was.
    appearance.setAnimationsEnabled(false);
    EXPECT_DOUBLE_EQ(fallback->painter().t(), 0.5);
}

TEST(StudentAvatarPainter, ScaleAndPlacementFollowThePanel)
{
    struct Case {
        QSizeF panel;
        double scale;
        double originX;
    };
    // The scale is the smaller of width / 320 and height / 520. For 640 by 520 that is min(2, 1) =
    // 1, and for 160 by 520 it is min(0.5, 1) = 0.5. The origin lies at half the panel's width in
    // each row.
    const Case cases[] = {
        { { 320, 520 }, 1.0, 160 },
        { { 640, 520 }, 1.0, 320 }, // the height limits, centred
        { { 160, 520 }, 0.5, 80 },
        { { 640, 1040 }, 2.0, 320 },
    };
    for (const Case& c : cases) {
        const StudentAvatarFigureGeometry g = StudentAvatarPainter(kDefault, 0.5).geometry(c.panel);
        EXPECT_DOUBLE_EQ(g.scale, c.scale) << c.panel.width() << "x" << c.panel.height();
        EXPECT_DOUBLE_EQ(g.origin.x(), c.originX);
    }
    // The bob: two pixels up and down over the phase.
    EXPECT_DOUBLE_EQ(StudentAvatarPainter(kDefault, 0).geometry({ 320, 520 }).origin.y(), 0.49 * 520 + 16);
    // As y grows downwards, the smaller offset at t = 1 puts the figure four units higher than at
    // t = 0.
    EXPECT_DOUBLE_EQ(StudentAvatarPainter(kDefault, 1).geometry({ 320, 520 }).origin.y(), 0.49 * 520 + 12);
}

TEST(StudentAvatarPainter, HairAndFaceFollowTheProfile)
{
    struct Case {
        StudentAvatarProfile profile;
        bool sideLocks;
        bool bun;
        bool arcEyes;
        double mouthY;
    };
    using H = StudentAvatarHairStyle;
    using M = StudentAvatarMood;
    // Each row changes either the hair or the mood, so a flag can be traced to one choice. Shag
    // and bob give side locks, bun gives the bun, and happy gives arc eyes. Focused alone moves
    // the mouth's control point, by five units from -82 to -87.
    const Case cases[] = {
        { with({ .hairStyle = H::crop }), false, false, false, -82 },
        { with({ .hairStyle = H::wave }), false, false, false, -82 },
        { with({ .hairStyle = H::shag }), true, false, false, -82 },
        { with({ .hairStyle = H::bob }), true, false, false, -82 },
        { with({ .hairStyle = H::bun }), false, true, false, -82 },
        { with({ .mood = M::focused }), false, false, false, -87 },
        { with({ .mood = M::happy }), false, false, true, -82 },
        { with({ .mood = M::thinking }), false, false, false, -82 },
    };
    for (const Case& c : cases) {
        const StudentAvatarFigureGeometry g = StudentAvatarPainter(c.profile, 0.3).geometry({ 320, 520 });
        // The whole profile as text labels a failure, since the rows have no names.
        const std::string name = dumpJsonText(c.profile.toJson()).toStdString();
        EXPECT_EQ(g.sideLocks, c.sideLocks) << name;
        EXPECT_EQ(g.bun, c.bun) << name;
        EXPECT_EQ(g.arcEyes, c.arcEyes) << name;
        EXPECT_DOUBLE_EQ(g.mouthControl.y(), c.mouthY) << name;
    }
}

TEST(StudentAvatarPainter, ArmsFollowTheMood)
{
    struct Case {
        StudentAvatarMood mood;
        double t;
        double left;
        double right;
        bool handsRaised; // both hands above the shoulders (y grows downwards)
    };
    // Angles are in radians with y growing downwards, so a negative sine lifts the arm. Happy
    // raises both hands. Thinking lifts the right arm, but the left hangs at 2.06, so the test for
    // both hands is false.
    const Case cases[] = {
        { StudentAvatarMood::happy, 0, -2.25, -0.89, true },
        { StudentAvatarMood::happy, 1, -2.30, -0.84, true },
        { StudentAvatarMood::thinking, 1, 2.06, -1.72, false },
        { StudentAvatarMood::calm, 0, 2.06, 1.08, false },
        { StudentAvatarMood::focused, 1, 2.035, 1.105, false },
    };
    for (const Case& c : cases) {
        const StudentAvatarFigureGeometry g
            = StudentAvatarPainter(with({ .mood = c.mood }), c.t).geometry({ 320, 520 });
        EXPECT_NEAR(g.leftArmAngle, c.left, 1e-12) << int(c.mood) << " t=" << c.t;
        EXPECT_NEAR(g.rightArmAngle, c.right, 1e-12) << int(c.mood) << " t=" << c.t;
        // Elbow 76 and hand a further 54 along the arm, from the shoulders at (±76, −15).
        EXPECT_NEAR(g.leftHand.x(), -76 + 130 * std::cos(c.left), 1e-9);
        // For happy at t = 0 the sine of -2.25 is about -0.778, which gives -15 - 101.1 = -116.1,
        // well above the shoulder. For calm at t = 0 the sine of 2.06 is about 0.883, giving about
        // 99.7, below it.
        EXPECT_NEAR(g.leftHand.y(), -15 + 130 * std::sin(c.left), 1e-9);
        EXPECT_NEAR(g.rightElbow.y(), -15 + 76 * std::sin(c.right), 1e-9);
        EXPECT_EQ(g.leftHand.y() < -15 && g.rightHand.y() < -15, c.handsRaised) << int(c.mood);
    }
}

TEST(StudentAvatarPainter, RepaintsOnlyForAnotherProfileOrPhase)
{
    // The old painter is passed to the new one. Equal profile and phase mean no repaint, even
    // though the two are separate objects; a phase step of 0.01 is enough to need one.
    const StudentAvatarPainter base(kDefault, 0.25);
    EXPECT_FALSE(StudentAvatarPainter(kDefault, 0.25).shouldRepaint(base));
    EXPECT_TRUE(StudentAvatarPainter(kDefault, 0.26).shouldRepaint(base));
    EXPECT_TRUE(StudentAvatarPainter(with({ .body = StudentAvatarBody::athletic }), 0.25).shouldRepaint(base));
    EXPECT_FALSE(AvatarStageBackdropPainter(true).shouldRepaint(AvatarStageBackdropPainter(true)));
    EXPECT_TRUE(AvatarStageBackdropPainter(true).shouldRepaint(AvatarStageBackdropPainter(false)));
}

TEST(StudentAvatarStage, DrawsAgainOnlyWhenSomethingShownChanges)
{
    // Animations are off because a moving phase would add paints of its own and spoil the counts.
    test::FixedSystemAppearance appearance(SystemColorScheme::light, false);
    StageWindow w(kDefault);
    w.settle();
    StudentAvatarVectorFallback* fallback = w.stage->vectorFallback();
    (void)w.window.grab();
    // Taken after the first grab, so the initial paint and backdrop belong to the baseline.
    const int paints = fallback->paintCount();
    const int backdrops = w.stage->backdropRenders();
    w.stage->setProfile(kDefault);
    // Delivers any queued update, so an unwanted repaint would show up in the count.
    QApplication::processEvents();
    EXPECT_EQ(fallback->paintCount(), paints) << "the same profile paints nothing";
    w.stage->setProfile(with({ .accessory = StudentAvatarAccessory::scarf }));
    (void)w.window.grab();
    EXPECT_GT(fallback->paintCount(), paints);
    // Changing the profile repaints the figure but reuses the backdrop, which does not depend on
    // the profile.
    EXPECT_EQ(w.stage->backdropRenders(), backdrops) << "the backdrop is kept";
    // Replaces the light theme on the same window; the count must rise by exactly one.
    OrvuTheme::install(&w.window, std::make_shared<OrvuThemeData>(AppTheme::dark()));
    (void)w.window.grab();
    EXPECT_EQ(w.stage->backdropRenders(), backdrops + 1) << "another brightness draws it anew";
}

TEST(StudentAvatarStage, TheEditButtonComesOnlyWithAnAction)
{
    StageWindow without(kDefault);
    // Without an action there is no button at all, rather than a hidden or disabled one.
    EXPECT_EQ(without.stage->editButton(), nullptr);
    EXPECT_EQ(without.stage->findChild<QAbstractButton*>(), nullptr);

    int edits = 0;
    // A width other than the default shows that the button follows the right edge.
    StageWindow w(kDefault, [&] { ++edits; }, { 400, 520 });
    AvatarEditButton* button = w.stage->editButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("编辑虚拟形象"));
    // The left edge is 400 - 12 - 48 = 340: a 48 by 48 button set 12 in from the right and from
    // the top.
    EXPECT_EQ(button->geometry(), QRect(400 - 12 - 48, 12, 48, 48));
    EXPECT_EQ(w.stage->accessibleName(), QStringLiteral("学生虚拟形象"));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(24, 24));
    EXPECT_EQ(edits, 1);
    // The point is inside the button's rectangle but about 31 from its centre at (24, 24), beyond
    // the radius of 24, so the count stays at 1.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 2)); // outside the circle
    EXPECT_EQ(edits, 1);
}

TEST(StudentAvatarStage, Screenshots)
{
    // Holding the phase at 0.5 keeps the drawn figure's pose independent of the moment of the
    // grab.
    test::FixedSystemAppearance appearance(SystemColorScheme::light, false);
    using S = StudentAvatarSkinTone;
    // Four profiles, a number that the strip's width below relies on. Fields left out keep their
    // defaults.
    const StudentAvatarProfile profiles[] = {
        kDefault,
        with({ .skinTone = S::deep,
            .hairStyle = StudentAvatarHairStyle::bob,
            .hairColor = StudentAvatarHairColor::ash,
            .top = StudentAvatarTop::varsityJacket,
            .bottom = StudentAvatarBottom::blueDenim,
            .shoes = StudentAvatarShoes::highTops,
            .accessory = StudentAvatarAccessory::headphones,
            .mood = StudentAvatarMood::happy }),
        with({ .skinTone = S::porcelain,
            .hairStyle = StudentAvatarHairStyle::bun,
            .hairColor = StudentAvatarHairColor::chestnut,
            .top = StudentAvatarTop::smartShirt,
            .bottom = StudentAvatarBottom::greyJoggers,
            .accessory = StudentAvatarAccessory::scarf,
            .mood = StudentAvatarMood::focused }),
        with({ .skinTone = S::tan,
            .hairStyle = StudentAvatarHairStyle::shag,
            .top = StudentAvatarTop::winterCoat,
            .shoes = StudentAvatarShoes::sneakers,
            .accessory = StudentAvatarAccessory::backpack,
            .mood = StudentAvatarMood::thinking }),
    };
    for (const bool dark : { false, true }) {
        QWidget strip;
        auto* row = new QHBoxLayout(&strip);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(16);
        bool first = true;
        for (const StudentAvatarProfile& profile : profiles) {
            // The first stage alone gets an action, so one picture shows the stage with and
            // without its edit button. The layout hands the stages to the strip, which deletes
            // them.
            row->addWidget(new StudentAvatarStage(profile, first ? std::function<void()>([] {}) : nullptr));
            first = false;
        }
        const OrvuThemeData theme = dark ? AppTheme::dark() : AppTheme::light();
        strip.setAutoFillBackground(true);
        QPalette palette = strip.palette();
        palette.setColor(QPalette::Window, theme.canvasColor);
        strip.setPalette(palette);
        OrvuTheme::install(&strip, std::make_shared<OrvuThemeData>(theme));
        // Four stages of 320 with three gaps and two side margins of 16 make 1360; the height is
        // 520 plus the margins above and below. Adding a profile means changing both factors.
        strip.resize(4 * 320 + 5 * 16, 520 + 32);
        strip.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
        test::spin(std::chrono::milliseconds(20));
        const QImage image = strip.grab().toImage();
        // Only saving is checked. The pictures are not compared with a reference, so a change in
        // looks does not fail here.
        EXPECT_TRUE(image.save(test::screenshotPath(QStringLiteral("profile"),
            dark ? QStringLiteral("avatar_stage_dark") : QStringLiteral("avatar_stage_light"))));
    }
}

} // namespace
} // namespace orvu
