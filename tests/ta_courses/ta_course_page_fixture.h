/*
 * Sets up a signed-in account with two controllers over one scripted store, and gives tests the
 * means to open the manager page and operate it like a user. open() builds a navigator, pushes the
 * page onto it and lets the event loop run. The find, click, menu and text helpers then search
 * that navigator, so they need open() or a navigator set by the test first. File dialogs and the
 * clock are replaced by fakes, and toasts are recorded across the whole application.
 */
#pragma once

#include "scripted_ta_course_store.h"

#include "core/detach.h"
#include "core/exceptions.h"
#include "pages/ta_courses/ta_course_editor_sheet.h"
#include "pages/ta_courses/ta_course_manager_page.h"
#include "platform/file_dialogs.h"
#include "state/ta_courses/ta_course_controller.h"
#include "support/async_test.h"
#include "support/fake_session_owner_source.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace orvu::test {

using namespace std::chrono_literals;

// Save and open dialogs answered by the test; saving writes for real where the test says.
class FakeFileDialogs final : public FileDialogs {
public:
    std::optional<QString> savePath; // none: the user cancels
    std::optional<ChosenFile> picked; // none: the user cancels
    // Requests are recorded before the answer is given, so a cancelled save is listed as well.
    QList<FileSaveRequest> saves;
    QStringList pickTitles;

    QCoro::Task<std::optional<QString>> saveFile(QWidget*, FileSaveRequest request) override
    {
        saves.append(request);
        // Suspends even for a zero wait, so the answer arrives from the event loop, later than the
        // call, as with a real dialog.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!savePath) {
            co_return std::nullopt;
        }
        // An exception thrown here leaves through the task and reaches whoever awaits it, which is
        // how a test provokes a failed export.
        writeFileAtomically(*savePath, request.bytes);
        co_return savePath;
    }

    QCoro::Task<std::optional<ChosenFile>> pickFile(QWidget*, QString dialogTitle, QStringList) override
    {
        pickTitles.append(dialogTitle);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return picked;
    }
};

// Every toast card that came on screen, in order, even one replaced at once by the next.
class ToastRecorder : public QObject {
public:
    QStringList messages;
    // A filter on the application object sees the events of widgets the test has no pointer to,
    // such as toast cards made later.
    ToastRecorder() { qApp->installEventFilter(this); }
    ~ToastRecorder() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* card = qobject_cast<OrvuToastCard*>(watched)) {
                messages.append(card->message());
            }
        }
        // The event is only observed. Returning true would swallow it and the widget would not
        // handle being shown.
        return false;
    }
};

// A course of 50 minutes starting at the given minute of the day. The end is not wrapped at
// midnight, so a start of 1410 ends at 1460.
inline TaCourseEntry taCourse(const QString& id, int weekday, qint64 start, const QString& title,
    const QString& location = {}, TaCourseRepeatType repeat = TaCourseRepeatType::weekly,
    std::optional<QDate> week = std::nullopt)
{
    TaCourseEntry entry;
    entry.id = id;
    entry.title = title;
    entry.location = location;
    entry.weekday = weekday;
    entry.startMinutes = start;
    entry.endMinutes = start + 50;
    entry.repeatType = repeat;
    if (week) {
        // Noon is far from both ends of the day, so a clock shift of an hour cannot move the value
        // to another date.
        entry.weekStart = TaCourseEntry::normalizeWeekStart(QDateTime(*week, QTime(12, 0)));
    }
    return entry;
}

// Two windows of one account: `mine` drives the page, `other` changes the same store meanwhile.
class TaCoursePageTest : public ::testing::Test {
protected:
    // Both sessions sign in before loading, and under one name, so the two controllers read the
    // same stored courses. Tests can rely on a known revision from the start.
    void SetUp() override
    {
        mySession.signIn(QStringLiteral("alice"));
        otherSession.signIn(QStringLiteral("alice"));
        ASSERT_TRUE(await(mine.ensureLoaded()).isSuccess());
        ASSERT_TRUE(await(other.ensureLoaded()).isSuccess());
        ASSERT_TRUE(files.isValid());
    }

    void TearDown() override
    {
        // The page holds a plain pointer to `mine`, so it goes first. The short spin lets pending
        // work finish while the controllers and store still exist.
        navigator.reset();
        spin(20ms);
    }

    // The page pushed over a root page, as the schedule pushes it.
    TaCourseManagerPage& open(int width = 900, int height = 760,
        std::shared_ptr<const AssistantTaCourseIntent> intent = {}, double textScale = 1.0)
    {
        // Replaces the navigator of an earlier call, so a test may open the page again with
        // another size, intent or text scale.
        navigator = std::make_unique<OrvuNavigator>();
        OrvuTheme::install(navigator.get(), std::make_shared<OrvuThemeData>(AppTheme::light()));
        navigator->setRootPage(new QWidget());
        navigator->resize(width, height);
        navigator->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(navigator.get()));
        TaCourseManagerPageOptions options;
        options.files = dialogs;
        options.clock = clock;
        options.textScale = textScale;
        page = new TaCourseManagerPage(&mine, std::move(intent), options);
        // The pointers are passed as parameters because a coroutine copies those into its own
        // frame. Captures would live in the temporary lambda and be gone when the detached task
        // resumes.
        detach([](OrvuNavigator* stack, QWidget* pushed) -> QCoro::Task<> {
            auto pushing = stack->push(pushed);
            co_await std::move(pushing);
        }(navigator.get(), page));
        settle();
        return *page;
    }

    // Gives layouts, posted events and short animations 40 ms. Work without a fixed duration, such
    // as a save, needs waitUntil() first.
    void settle() { spin(40ms); }

    template <typename T = QWidget> T* find(const QString& name) const
    {
        // Searches all levels below the navigator, and gives null before one exists or when the
        // name belongs to another type.
        return navigator ? navigator->findChild<T*>(name) : nullptr;
    }

    void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        // A failed ASSERT ends this helper but not the calling test, which carries on and may
        // report further failures.
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    void click(const QString& name)
    {
        QWidget* widget = find(name);
        ASSERT_TRUE(widget) << name.toStdString();
        click(widget);
    }

    QMenu* openMenu(QWidget* button, const QString& popupName)
    {
        click(button);
        // A popup menu is a window of its own, so it is looked for among the top-level widgets.
        // The visibility check passes over a closed menu of the same name that has not been
        // deleted yet.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(top);
            if (menu && menu->isVisible() && menu->objectName() == popupName) {
                return menu;
            }
        }
        return nullptr;
    }
    QMenu* pageMenu()
    {
        return openMenu(find(QStringLiteral("ta-course-manager-menu")), QStringLiteral("ta-course-manager-menu-popup"));
    }
    QMenu* entryMenu(const QString& id)
    {
        QWidget* card = find(QStringLiteral("ta-course-card-") + id);
        return card ? openMenu(card->findChild<QWidget*>(QStringLiteral("ta-course-card-menu")),
                   QStringLiteral("ta-course-card-menu-popup"))
                    : nullptr;
    }
    static QAction* action(QMenu* menu, const QString& text)
    {
        for (QAction* candidate : menu->actions()) {
            if (candidate->text() == text) {
                return candidate;
            }
        }
        return nullptr;
    }
    void choose(QMenu* menu, const QString& text)
    {
        ASSERT_TRUE(menu);
        QAction* chosen = action(menu, text);
        ASSERT_TRUE(chosen) << text.toStdString();
        // Clicks the item where it is drawn, so a disabled item is tried the way a user would try
        // it.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        settle();
    }

    QString textOf(QWidget* scope, const QString& name) const
    {
        auto* text = scope ? scope->findChild<OrvuText*>(name) : nullptr;
        return text ? text->text() : QString();
    }
    QString textOf(const QString& name) const { return textOf(navigator.get(), name); }

    QString toastText() const
    {
        // The page pointer clears itself when the page is destroyed, and the result is then empty,
        // the same as with no toast.
        auto* card = page ? qobject_cast<OrvuToastCard*>(OrvuToast::current(page)) : nullptr;
        return card ? card->message() : QString();
    }

    // Chinese text goes in as the input method commits it.
    static void type(QWidget* field, const QString& text)
    {
        field->setFocus();
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(field, &event);
    }

    // Picks hour:minute in the open time picker and confirms.
    void pickTime(int hour, int minute)
    {
        auto* hours = find<QSpinBox>(QStringLiteral("ta-course-time-picker-hour"));
        auto* minutes = find<QSpinBox>(QStringLiteral("ta-course-time-picker-minute"));
        ASSERT_TRUE(hours && minutes);
        hours->setValue(hour);
        minutes->setValue(minute);
        click(QStringLiteral("ta-course-time-picker-confirm"));
    }

    void add(TaCourseController& controller, const TaCourseEntry& entry)
    {
        // Uses the controller's own current revision, so this fails if the store has moved on
        // since that controller loaded.
        const TaCourseMutationResult result = await(controller.addEntry(entry, controller.revision()));
        ASSERT_TRUE(result.isSuccess()) << result.errorText().toStdString();
    }

    // Loads the other window afresh, as a window opened now would see the store.
    void reload(FakeSessionOwnerSource& session, TaCourseController& controller)
    {
        // Signing out and in again drops what the controller had loaded. The session must be the
        // one that controller was built with.
        session.signOut();
        session.signIn(QStringLiteral("alice"));
        ASSERT_TRUE(await(controller.ensureLoaded()).isSuccess());
    }

    void shoot(const QString& name)
    {
        settle();
        const QString path = screenshotPath(QStringLiteral("ta_courses"), name);
        // Grabs the navigator and the widgets inside it. Menus are separate windows and do not
        // appear in the picture.
        EXPECT_TRUE(navigator->grab().save(path));
    }

    // The order matters: the controllers below are initialised from the sessions and the store,
    // and members are destroyed in reverse, so the controllers go before the sessions they point
    // to.
    FakeSessionOwnerSource mySession;
    FakeSessionOwnerSource otherSession;
    std::shared_ptr<ScriptedTaCourseStore> store = std::make_shared<ScriptedTaCourseStore>();
    TaCourseController mine { &mySession, store };
    TaCourseController other { &otherSession, store };
    std::shared_ptr<FakeFileDialogs> dialogs = std::make_shared<FakeFileDialogs>();
    // Wednesday 16 September 2026, noon UTC.
    std::shared_ptr<FixedClock> clock
        = std::make_shared<FixedClock>(Instant::fromDateTime(QDateTime(QDate(2026, 9, 16), QTime(12, 0), Qt::UTC)));
    QTemporaryDir files;
    std::unique_ptr<OrvuNavigator> navigator;
    QPointer<TaCourseManagerPage> page;
    ToastRecorder toasts;
};

} // namespace orvu::test
