#include "kit_window.h"

#include "pages/assistant/thinking_effort_control.h"
#include "widgets/orvu_expandable_card.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_switch.h"
#include "widgets/orvu_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace orvu;
using orvu::test::KitWindow;

namespace {

// A key held down: the first press, then the keyboard's repeats.
void holdKey(QWidget* target, Qt::Key key, int repeats = 3)
{
    QTest::sendKeyEvent(QTest::KeyAction::Press, target, key, QString(), Qt::NoModifier);
    for (int i = 0; i < repeats; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(target, &repeat);
    }
    QTest::sendKeyEvent(QTest::KeyAction::Release, target, key, QString(), Qt::NoModifier);
    QApplication::processEvents();
}

} // namespace

// The kit's own tappable controls answer Enter, Return and Space alike, and a held key acts once.
TEST(KitKeyActivation, EnterReturnAndSpaceActOnceOnEveryTappableControl)
{
    struct Control {
        const char* name;
        // Builds the control on the page; gives what to place, what to focus and how often what the
        // user sees has changed.
        std::function<std::tuple<QWidget*, QWidget*, std::function<int()>>(QWidget* page)> build;
    };
    const Control controls[] = {
        { "switch",
            [](QWidget* page) {
                auto* toggle = new OrvuSwitch(page);
                QObject::connect(toggle, &OrvuSwitch::toggledByUser, toggle, [toggle](bool on) { toggle->setOn(on); });
                // Each change of what the switch shows.
                auto* flips = new int(0);
                QObject::connect(toggle, &QAbstractButton::toggled, toggle, [flips] { ++*flips; });
                QObject::connect(toggle, &QObject::destroyed, [flips] { delete flips; });
                return std::tuple<QWidget*, QWidget*, std::function<int()>>(toggle, toggle, [flips] { return *flips; });
            } },
        { "expandable card head",
            [](QWidget* page) {
                auto* card = new OrvuExpandableCard(QStringLiteral("第一章"), QStringLiteral("1 个活动"),
                    new OrvuText(QStringLiteral("活动")), false, page);
                auto* shown = new int(0);
                QObject::connect(card, &OrvuExpandableCard::expandedChanged, card, [shown] { ++*shown; });
                QObject::connect(card, &QObject::destroyed, [shown] { delete shown; });
                return std::tuple<QWidget*, QWidget*, std::function<int()>>(
                    card, card->head(), [shown] { return *shown; });
            } },
        { "tappable card",
            [](QWidget* page) {
                auto* taps = new int(0);
                auto* card = new OrvuSurfaceCard(
                    new OrvuText(QStringLiteral("可点卡片")), { .onTap = [taps] { ++*taps; } }, page);
                QObject::connect(card, &QObject::destroyed, [taps] { delete taps; });
                return std::tuple<QWidget*, QWidget*, std::function<int()>>(card, card, [taps] { return *taps; });
            } },
    };
    for (const Control& control : controls) {
        for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space }) {
            SCOPED_TRACE(testing::Message() << control.name << " key " << QKeySequence(key).toString().toStdString());
            KitWindow w(QSize(480, 320));
            auto* layout = new QVBoxLayout(w.page);
            auto [placed, target, changes] = control.build(w.page);
            layout->addWidget(placed);
            layout->addStretch(1);
            QApplication::processEvents();
            target->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(target->hasFocus());
            holdKey(target, key);
            EXPECT_EQ(changes(), 1);
            QTest::keyClick(target, key);
            EXPECT_EQ(changes(), 2);
        }
    }
}

// The composer's thinking-mode button opens its menu from the keyboard as a tap does.
TEST(KitKeyActivation, TheThinkingModeButtonOpensItsMenuOnEnter)
{
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space }) {
        KitWindow w(QSize(640, 420), AppTheme::monochrome(Brightness::light));
        auto* column = new QVBoxLayout(w.page);
        column->addStretch();
        auto* control = new ThinkingEffortControl(
            AssistantThinkingMode::medium, true, [](AssistantThinkingMode) {}, w.page);
        column->addWidget(control);
        QApplication::processEvents();
        control->button()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control->button(), key);
        QApplication::processEvents();
        EXPECT_TRUE(control->isMenuOpen()) << QKeySequence(key).toString().toStdString();
    }
}

namespace {

// A form that takes Enter itself when the focused control lets it go (as a page that submits).
class EnterCountingForm final : public QWidget {
public:
    int enters = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            ++enters;
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

} // namespace

// Across the application a focused push or tool button takes Enter and Return as Space, once per
// press and before the page around it; other controls leave the key to the page.
TEST(KitKeyActivation, EnterPressesTheFocusedPlainButtonBeforeThePageAroundIt)
{
    activateFocusedButtonsOnEnter();
    activateFocusedButtonsOnEnter(); // a second call adds nothing
    KitWindow w(QSize(640, 420));
    auto* form = new EnterCountingForm;
    auto* column = new QVBoxLayout(form);
    auto* push = new QPushButton(QStringLiteral("保存"));
    auto* tool = new QToolButton;
    tool->setText(QStringLiteral("更多"));
    auto* own = new QPushButton(QStringLiteral("登录"));
    activateOnEnter(own);
    auto* check = new QCheckBox(QStringLiteral("记住我"));
    auto* field = new QLineEdit;
    for (QWidget* control : std::initializer_list<QWidget*> { push, tool, own, check, field }) {
        column->addWidget(control);
    }
    (new QVBoxLayout(w.page))->addWidget(form);
    QApplication::processEvents();

    const struct {
        QWidget* control;
        QAbstractButton* button; // the button the key should press, if any
    } cases[] = { { push, push }, { tool, tool }, { own, own }, { check, nullptr }, { field, nullptr } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control->metaObject()->className());
        for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter }) {
            int clicks = 0;
            QMetaObject::Connection counting;
            if (c.button) {
                counting = QObject::connect(c.button, &QAbstractButton::clicked, [&] { ++clicks; });
            }
            const int entersBefore = form->enters;
            c.control->setFocus(Qt::TabFocusReason);
            holdKey(c.control, key);
            QObject::disconnect(counting);
            EXPECT_EQ(clicks, c.button ? 1 : 0);
            EXPECT_EQ(form->enters - entersBefore, c.button ? 0 : 4) << "the page takes what no button took";
        }
    }
    EXPECT_FALSE(check->isChecked());
}
