/*
 * Drives the avatar editor through real clicks, keys and wheel events, and checks what it shows
 * and what reaches storage. Most tests open it through OpenEditor, which signs in an owner, shows
 * the modal and gives access to its parts by object name. A choice travels from the button to the
 * controller, which updates the preview at once and queues a save through the gated preferences.
 * Tests hold the gate to look at the editor during a save, or wait for isSaving() to fall before
 * reading the stored text.
 */
#include "pages/profile/student_avatar_editor.h"
#include "profile/gated_preferences.h"
#include "state/profile/student_avatar_controller.h"
#include "support/async_test.h"
#include "support/fixed_system_appearance.h"
#include "support/screenshots.h"
#include "widgets/kit_window.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/student_avatar_painter.h"
#include "widgets/student_avatar_stage.h"
#include "widgets/student_avatar_vector_fallback.h"

#include <QCryptographicHash>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::GatedPreferences;
using test::KitWindow;

// Must follow the store's key format: prefix plus the SHA-256 of the owner in hex. The owner has
// to be given in its normalised form, such as "alice".
QString keyOf(const char* owner)
{
    return QStringLiteral("orvu.student_avatar.v1.")
        + QString::fromLatin1(QCryptographicHash::hash(owner, QCryptographicHash::Sha256).toHex());
}

QString stored(const StudentAvatarProfile& profile) { return dumpJsonText(profile.toJson()); }

// The editor opened over a window for a signed-in owner whose store the test gates.
struct OpenEditor {
    test::FixedSystemAppearance appearance { SystemColorScheme::light, false };
    GatedPreferences gate;
    StudentAvatarController controller { gate.opener() };
    KitWindow window;
    // The task of the open editor, which finishes when the editor is closed. It is optional
    // because it can only start in the constructor body, after the owner has been loaded.
    std::optional<QCoro::Task<>> closed;

    explicit OpenEditor(QSize size = { 1100, 860 }, OrvuThemeData theme = AppTheme::light())
        : window(size, std::move(theme))
    {
        // Awaited before the editor opens, so no load is left to mix with the saves a test counts
        // or holds.
        test::await(controller.switchOwner(QStringLiteral("alice")));
        closed.emplace(showStudentAvatarEditor(window.page, &controller));
        QApplication::processEvents();
    }
    // Null when nothing is open or the top route is of another type.
    [[nodiscard]] OrvuModalRoute* route() const { return qobject_cast<OrvuModalRoute*>(window.navigator->topRoute()); }
    [[nodiscard]] StudentAvatarEditor* editor() const { return window.window.findChild<StudentAvatarEditor*>(); }
    // Looks a button up by object name and gives null if none of that type has it. Naming the
    // concrete type gives access to what the base class lacks, such as isSelected().
    template <typename T = QAbstractButton> T* button(const char* name) const
    {
        return window.window.findChild<T*>(QLatin1String(name));
    }
    void tap(const char* name)
    {
        QAbstractButton* target = button(name);
        // A fatal assertion leaves only the function it stands in: the calling test is marked as
        // failed but carries on after tap().
        ASSERT_NE(target, nullptr) << name;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    }
    // Reads the stored values directly and not through the opener, so it neither waits at a held
    // gate nor counts as an open.
    [[nodiscard]] QString storedText() const { return gate.preferences->values().value(keyOf("alice")); }
};

TEST(StudentAvatarEditor, OpensAsADialogOrASheetByWindowWidth)
{
    struct Case {
        QSize window;
        OrvuAdaptiveModalPresentation presentation;
        bool wide;
    };
    const Case cases[] = {
        { { 1100, 860 }, OrvuAdaptiveModalPresentation::dialog, true },
        { { 760, 860 }, OrvuAdaptiveModalPresentation::dialog, false }, // the dialog is narrower than 720
        { { 600, 900 }, OrvuAdaptiveModalPresentation::bottomSheet, false },
    };
    for (const Case& c : cases) {
        OpenEditor e(c.window);
        ASSERT_NE(e.route(), nullptr);
        EXPECT_EQ(e.route()->presentation(), c.presentation) << c.window.width();
        QWidget* content = e.route()->wrapper();
        EXPECT_EQ(content->objectName(), QStringLiteral("student-avatar-editor-modal"));
        EXPECT_EQ(content->accessibleName(), QStringLiteral("虚拟形象"));
        EXPECT_EQ(e.route()->dragHandle(), nullptr);
        ASSERT_NE(e.editor(), nullptr);
        EXPECT_EQ(e.editor()->isWideLayout(), c.wide) << c.window.width();
        EXPECT_EQ(e.editor()->stage()->editButton(), nullptr) << "the preview has no edit button";
        if (c.presentation == OrvuAdaptiveModalPresentation::dialog) {
            // At most 760 high, and 48 less than the window when that is smaller. Both dialog
            // cases have a window of 860, which leaves 812, so the limit of 760 applies.
            EXPECT_EQ(e.route()->surface()->height(), std::min(760, c.window.height() - 48));
        }
        e.tap("student-avatar-editor-close");
        // The task has to finish within the time limit, which shows that the close button ends the
        // whole modal and not just its display.
        test::await(std::move(*e.closed), 2s);
        EXPECT_EQ(e.window.navigator->depth(), 0);
    }
}

// Places the editor straight into a plain widget, without a modal, so its width can be set to the
// exact pixel on either side of the threshold.
TEST(StudentAvatarEditor, LayoutSwitchesAt720)
{
    struct Case {
        int width;
        bool wide;
        int stageHeight;
    };
    // The wide case leaves the stage height at 0 because it is not compared: there the height
    // follows from the header.
    const Case cases[] = { { 719, false, 310 }, { 720, true, 0 } };
    for (const Case& c : cases) {
        GatedPreferences gate;
        StudentAvatarController controller(gate.opener());
        // Declared after the controller, so it is destroyed first and takes the editor, its child,
        // with it.
        QWidget host;
        OrvuTheme::install(&host, std::make_shared<OrvuThemeData>(AppTheme::light()));
        auto* editor = new StudentAvatarEditor(&controller, nullptr, &host);
        host.resize(c.width, 760);
        editor->resize(c.width, 760);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QApplication::processEvents();
        EXPECT_EQ(editor->isWideLayout(), c.wide) << c.width;
        if (!c.wide) {
            // The list's width less 16 on each side.
            EXPECT_EQ(editor->stage()->width(), editor->scrollArea()->viewport()->width() - 32);
            EXPECT_EQ(editor->stage()->height(), c.stageHeight);
            EXPECT_TRUE(editor->scrollArea()->widget()->isAncestorOf(editor->stage())) << "one list with the stage";
        } else {
            EXPECT_EQ(editor->stage()->width(), 320);
            // As tall as the body: below the header, 24 above the bottom edge.
            const QWidget* header = editor->findChild<QWidget*>(QStringLiteral("student-avatar-editor-header"));
            EXPECT_EQ(editor->stage()->height(), 760 - header->height() - 24);
            EXPECT_FALSE(editor->scrollArea()->widget()->isAncestorOf(editor->stage()));
        }
    }
}

TEST(StudentAvatarEditor, EveryTapIsShownAtOnceAndStored)
{
    OpenEditor e;
    StudentAvatarStage* stage = e.editor()->stage();
    // Without the hold the save could end before the checks below look at the editor.
    e.gate.hold();
    e.tap("student-avatar-mood-happy");
    // Before the save ends: the preview raises its arms, the chip is marked, reset waits.
    EXPECT_TRUE(e.controller.isSaving());
    EXPECT_EQ(stage->profile().mood, StudentAvatarMood::happy);
    ASSERT_NE(stage->vectorFallback(), nullptr);
    const StudentAvatarFigureGeometry g = stage->vectorFallback()->painter().geometry(QSizeF(stage->size()));
    EXPECT_TRUE(g.arcEyes);
    // y grows downwards, so a hand with a smaller y than its shoulder is raised above it.
    EXPECT_LT(g.leftHand.y(), g.leftShoulder.y());
    EXPECT_LT(g.rightHand.y(), g.rightShoulder.y());
    EXPECT_TRUE(e.button<AvatarChoiceChip>("student-avatar-mood-happy")->isSelected());
    EXPECT_FALSE(e.button<AvatarChoiceChip>("student-avatar-mood-calm")->isSelected());
    EXPECT_FALSE(e.editor()->resetButton()->isEnabled());
    e.gate.releaseAll();
    ASSERT_TRUE(test::waitUntil([&] { return !e.controller.isSaving(); }));
    EXPECT_TRUE(e.editor()->resetButton()->isEnabled());
    const StudentAvatarProfile happy
        = StudentAvatarProfile::defaultProfile().copyWith({ .mood = StudentAvatarMood::happy });
    EXPECT_EQ(e.storedText(), stored(happy));

    // A swatch changes only its own field.
    e.tap("student-avatar-hairColor-chestnut");
    // The click sets the saving flag before it returns, as the first tap showed, so waiting for
    // the flag to fall really waits for this save.
    ASSERT_TRUE(test::waitUntil([&] { return !e.controller.isSaving(); }));
    EXPECT_EQ(e.storedText(), stored(happy.copyWith({ .hairColor = StudentAvatarHairColor::chestnut })));
    EXPECT_TRUE(e.button<AvatarColorSwatch>("student-avatar-hairColor-chestnut")->isSelected());
    EXPECT_FALSE(e.button<AvatarColorSwatch>("student-avatar-hairColor-ink")->isSelected());

    // The chip already chosen stores the same profile once more.
    const int writes = e.gate.preferences->writeCount();
    e.tap("student-avatar-hairColor-chestnut");
    ASSERT_TRUE(test::waitUntil([&] { return e.gate.preferences->writeCount() == writes + 1; }));
    EXPECT_TRUE(e.button<AvatarColorSwatch>("student-avatar-hairColor-chestnut")->isSelected());
}

// From the keyboard a chip and a swatch are chosen with Return, Enter or Space alike.
TEST(StudentAvatarEditor, ChipsAndSwatchesTakeReturnEnterAndSpace)
{
    OpenEditor e;
    struct Press {
        const char* name;
        Qt::Key key;
        const char* other; // marked before, unmarked after
    };
    // The rows depend on their order. The first starts from the default calm mood and the second
    // undoes it; the hair colours go from ink to chestnut and back in the same way.
    const Press presses[] = {
        { "student-avatar-mood-happy", Qt::Key_Return, "student-avatar-mood-calm" },
        { "student-avatar-mood-calm", Qt::Key_Enter, "student-avatar-mood-happy" },
        { "student-avatar-hairColor-chestnut", Qt::Key_Return, "student-avatar-hairColor-ink" },
        { "student-avatar-hairColor-ink", Qt::Key_Space, "student-avatar-hairColor-chestnut" },
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.name);
        QAbstractButton* target = e.button(press.name);
        ASSERT_NE(target, nullptr);
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, press.key);
        ASSERT_TRUE(test::waitUntil([&] { return !e.controller.isSaving(); }));
        // The checked state belongs to QAbstractButton, so the same two lines serve chips and
        // swatches.
        EXPECT_TRUE(e.button(press.name)->isChecked());
        EXPECT_FALSE(e.button(press.other)->isChecked());
    }
}

TEST(StudentAvatarEditor, ResetIsDisabledExactlyWhileASaveRuns)
{
    OpenEditor e;
    // A choice other than the default first, so the reset has something to change both on screen
    // and in storage.
    e.tap("student-avatar-top-winterCoat");
    ASSERT_TRUE(test::waitUntil([&] { return !e.controller.isSaving(); }));
    e.gate.hold();
    e.tap("student-avatar-editor-reset");
    // The default shows at once, with its save still held at the gate.
    EXPECT_EQ(e.controller.profile(), StudentAvatarProfile::defaultProfile());
    EXPECT_FALSE(e.editor()->resetButton()->isEnabled());
    e.tap("student-avatar-editor-reset"); // disabled: nothing more is queued
    ASSERT_TRUE(test::waitUntil([&] { return e.gate.waiting() == 1; }));
    e.gate.releaseAll();
    ASSERT_TRUE(test::waitUntil([&] { return e.editor()->resetButton()->isEnabled(); }));
    EXPECT_EQ(e.storedText(), stored(StudentAvatarProfile::defaultProfile()));
    EXPECT_TRUE(e.button<AvatarChoiceChip>("student-avatar-top-campusHoodie")->isSelected());

    // A refused save still ends: reset comes back and the choice stays on screen.
    e.gate.preferences->setFailWrites(true);
    e.tap("student-avatar-shoes-highTops");
    ASSERT_TRUE(test::waitUntil([&] { return e.editor()->resetButton()->isEnabled(); }));
    EXPECT_TRUE(e.button<AvatarChoiceChip>("student-avatar-shoes-highTops")->isSelected());
}

TEST(StudentAvatarEditor, TheSheetTakesTheListsScrollingFirst)
{
    // A window 600 wide gets the bottom sheet, the only presentation with an extent to test.
    OpenEditor e({ 600, 900 });
    auto* sheet = e.window.window.findChild<StudentAvatarEditorSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_DOUBLE_EQ(sheet->extent(), 0.92);
    QScrollArea* list = e.editor()->scrollArea();
    QScrollBar* bar = list->verticalScrollBar();
    // Sends a wheel step straight to the list's viewport. Negative pixels move towards the end of
    // the list, positive ones back to its top.
    auto wheel = [&](int pixels) {
        QWheelEvent event(QPointF(50, 50), list->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(0, pixels),
            QPoint(0, pixels), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &event);
        QApplication::processEvents();
    };
    // Towards the end: the sheet grows to 98 %, then the list scrolls.
    for (int i = 0; i < 10; ++i) {
        wheel(-40);
    }
    EXPECT_DOUBLE_EQ(sheet->extent(), 0.98);
    EXPECT_GT(bar->value(), 0);
    // Back up: the list returns to its top, then the sheet shrinks, never below 72 %.
    for (int i = 0; i < 200; ++i) {
        wheel(40);
    }
    EXPECT_EQ(bar->value(), 0);
    EXPECT_DOUBLE_EQ(sheet->extent(), 0.72);
    EXPECT_EQ(e.window.navigator->depth(), 1) << "the sheet stays open";
}

TEST(StudentAvatarEditor, WithoutAnOwnerChoicesStayInMemory)
{
    // Set up by hand, because OpenEditor signs in an owner and this test needs a controller that
    // has none.
    test::FixedSystemAppearance appearance(SystemColorScheme::light, false);
    GatedPreferences gate;
    StudentAvatarController controller(gate.opener());
    KitWindow window({ 1100, 860 });
    auto closed = showStudentAvatarEditor(window.page, &controller);
    QApplication::processEvents();
    auto* chip = window.window.findChild<QAbstractButton*>(QStringLiteral("student-avatar-accessory-scarf"));
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    EXPECT_EQ(controller.profile().accessory, StudentAvatarAccessory::scarf);
    EXPECT_EQ(gate.preferences->writeCount(), 0);
    // Closed through the navigator this time instead of the close button; the editor's task must
    // finish all the same.
    window.navigator->pop();
    test::await(std::move(closed), 2s);
}

// Writes pictures for people to look at. The test fails if an image can't be saved, but compares
// no pixels.
TEST(StudentAvatarEditor, Screenshots)
{
    struct Case {
        const char* name;
        QSize window;
        bool dark;
    };
    const Case cases[] = {
        { "avatar_editor_dialog", { 1100, 860 }, false },
        { "avatar_editor_dialog_dark", { 1100, 860 }, true },
        { "avatar_editor_sheet", { 420, 860 }, false },
    };
    for (const Case& c : cases) {
        OpenEditor e(c.window, c.dark ? AppTheme::dark() : AppTheme::light());
        e.tap("student-avatar-hairStyle-bun");
        e.tap("student-avatar-skinTone-warm");
        // One wait covers both taps, because the flag falls only with the latest save.
        ASSERT_TRUE(test::waitUntil([&] { return !e.controller.isSaving(); }));
        // Gives running animations time to settle before the window is captured.
        test::spin(200ms);
        EXPECT_TRUE(
            e.window.window.grab().save(test::screenshotPath(QStringLiteral("profile"), QLatin1String(c.name))));
    }
}

} // namespace
} // namespace orvu
