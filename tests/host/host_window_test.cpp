/*
 * Drives MainHostWindow through its channels and window events, with a fake keyboard backend and a
 * temporary folder in place of the desktop's own. HostFixture builds the window and passes in the
 * fake, the widget container and a reload counter. The channel tests send requests by channel and
 * method name, then compare the replies with what reached the fake, the snapshot file and the
 * counter. Other tests cover showing, closing and reopening the window, and the handover between
 * two SingleInstance objects in one process.
 */
#include "host/main_host_window.h"
#include "host/single_instance.h"

#include "support/async_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orvu;
using namespace orvu::host;

namespace {

// A desktop input method that a test can watch.
class FakeInputSource final : public InputSourceBackend {
public:
    // Held by shared pointer because the window takes ownership of the backend: the test keeps its
    // own handle to read the selections and to change the answers midway.
    struct State {
        std::optional<QString> current = QStringLiteral("pinyin");
        bool acceptSelection = true;
        QStringList selections;
    };
    explicit FakeInputSource(std::shared_ptr<State> state)
        : _state(std::move(state))
    {
    }
    std::optional<QString> currentSource() override { return _state->current; }
    bool selectAsciiSource() override { return selectSource(QStringLiteral("ascii")); }
    bool selectSource(const QString& source) override
    {
        // Recorded before acceptance is looked at, so refused attempts appear in the list too.
        _state->selections.append(source);
        if (_state->acceptSelection) {
            _state->current = source;
        }
        return _state->acceptSelection;
    }

private:
    std::shared_ptr<State> _state;
};

// The window is declared last and so destroyed first, while the folder and the reload counter it
// was given still exist. The reload callback captures this, so a fixture must stay where it was
// built.
struct HostFixture {
    QTemporaryDir root;
    std::shared_ptr<FakeInputSource::State> keyboard = std::make_shared<FakeInputSource::State>();
    int reloads = 0;
    std::unique_ptr<MainHostWindow> window;

    explicit HostFixture(HostWindowKind kind = HostWindowKind::main, QString container = {})
    {
        MainHostWindow::Options options;
        options.kind = kind;
        options.inputSource = std::make_unique<FakeInputSource>(keyboard);
        // An empty container means "group" inside the temporary folder; a given path is used as it
        // is, which lets StoreFailures point the window at an unusable one.
        options.widgetContainer = container.isEmpty() ? root.filePath(QStringLiteral("group")) : container;
        options.reloadWidgets = [this] { ++reloads; };
        window = std::make_unique<MainHostWindow>(std::move(options));
    }

    // Waits for the reply and returns its JSON. An error reply surfaces here as an exception,
    // which errorCode and the EXPECT_THROW checks depend on.
    Json call(const char* channel, const char* method, Json arguments = nullptr)
    {
        return test::await(
            window->channels().invoke(QString::fromLatin1(channel), QString::fromLatin1(method), std::move(arguments)));
    }

    // Folds a PlatformException into "code|message" so that one comparison covers both; an empty
    // string means the call succeeded. Other exception types are not caught here.
    QString errorCode(const char* channel, const char* method, Json arguments = nullptr)
    {
        try {
            call(channel, method, std::move(arguments));
        } catch (const PlatformException& error) {
            return error.code() + QLatin1Char('|') + error.message();
        }
        return {};
    }

    QString snapshotPath() const { return window->widgetSnapshotStore()->snapshotPath(); }
    QByteArray snapshotBytes() const
    {
        // The marker keeps a file that cannot be opened apart from an empty one, which reads as an
        // empty array.
        QFile file(snapshotPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

// The text travels as a JSON string and is not parsed here: jsonArg("{}") sends an object whose
// "json" value is the two characters {}.
Json jsonArg(const char* text)
{
    Json arguments = Json::object();
    arguments["json"] = text;
    return arguments;
}

} // namespace

TEST(MainHostWindow, OpensWithItsTitleSizeAndMinimum)
{
    HostFixture host;
    host.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.window.get()));
    EXPECT_EQ(host.window->windowTitle(), QStringLiteral("掌上ORVU"));
    EXPECT_EQ(host.window->size(), QSize(1280, 800));
    EXPECT_EQ(host.window->minimumSize(), QSize(720, 600));
    // Both numbers are below the minimum of 720 by 600, so the window must stop at the minimum
    // instead of taking them.
    host.window->resize(400, 300);
    EXPECT_GE(host.window->width(), 720);
    EXPECT_GE(host.window->height(), 600);
}

// A page laid out like the login page (a picture beside a scroll area holding a narrow column
// with wrapped text) fits the window once laid out, but not at the sizes its widgets have before:
// its scroll bar is settled before the window first paints.
TEST(MainHostWindow, ShowsItsPageSettledForTheFirstFrame)
{
    // The plain show is the control: it proves that this page really does start with a scroll bar,
    // without which the settled case would prove nothing.
    for (const bool settled : { false, true }) {
        SCOPED_TRACE(settled ? "settled" : "plain show");
        HostFixture host;
        auto* page = new QWidget();
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        auto* picture = new QWidget();
        // With the horizontal hints ignored on both sides, the stretch factors 11 and 9 alone
        // divide the row: about 704 and 576 pixels of a 1280 pixel width.
        picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        row->addWidget(picture, 11);
        auto* scroll = new QScrollArea(page);
        scroll->setWidgetResizable(true);
        scroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        auto* content = new QWidget(scroll);
        auto* outer = new QHBoxLayout(content);
        outer->setContentsMargins(40, 40, 40, 40);
        auto* column = new QWidget();
        column->setMaximumWidth(480);
        auto* lines = new QVBoxLayout(column);
        lines->addStretch(1);
        auto* headline = new QLabel(QStringLiteral("连接你的校园生活"));
        QFont large = headline->font();
        large.setPixelSize(36);
        headline->setFont(large);
        // Wrapping ties the headline's height to its width, so the page needs more height while
        // its column is still narrow.
        headline->setWordWrap(true);
        lines->addWidget(headline);
        for (int i = 0; i < 6; ++i) {
            lines->addWidget(new QLineEdit());
        }
        lines->addStretch(1);
        outer->addWidget(column, 1);
        scroll->setWidget(content);
        row->addWidget(scroll, 9);
        host.window->setCentralWidget(page);
        // Built while the window is still hidden, as the login page is during the restore.
        QCoreApplication::processEvents();
        if (settled) {
            host.window->showSettled();
        } else {
            host.window->show();
        }
        // Read before any further events run, so it holds the state left by the show call itself.
        const bool barShownAtFirstPaint = scroll->verticalScrollBar()->isVisible();
        QCoreApplication::processEvents();
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        // A plain show leaves the bar on for a frame; the check above alone would pass late.
        EXPECT_EQ(barShownAtFirstPaint, !settled);
    }
}

TEST(MainHostWindow, CloseKeepsTheWindowForTheNextLaunch)
{
    HostFixture host;
    host.window->show();
    EXPECT_TRUE(host.call(kLoginInputSourceChannel, "activateEnglishKeyboard").get<bool>());
    host.window->close();
    EXPECT_FALSE(host.window->isVisible());
    // Closing handed the keyboard back to the source from before the login page.
    EXPECT_EQ(host.keyboard->current, QStringLiteral("pinyin"));
    host.window->reopen();
    EXPECT_TRUE(host.window->isVisible());

    // Closing with nothing saved changes no input source.
    host.keyboard->selections.clear();
    host.window->close();
    EXPECT_TRUE(host.keyboard->selections.isEmpty());
}

TEST(SingleInstance, ASecondLaunchHandsOverItsArguments)
{
    // The process id keeps test programs running at the same time from answering each other.
    const QString name = QStringLiteral("orvu-test-%1").arg(QCoreApplication::applicationPid());
    SingleInstance first(name);
    ASSERT_TRUE(first.listen());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    SingleInstance second(name);
    bool handedOver = false;
    // Queued so that it runs inside the wait below. QSignalSpy::wait looks for a new emission, so
    // a signal that came before it started would leave it waiting until the timeout.
    QTimer::singleShot(
        0, [&] { handedOver = second.notifyRunningInstance({ QStringLiteral("handsorvu-mac://widget") }); });
    ASSERT_TRUE(activations.wait(3000));
    // The signal can arrive before notifyRunningInstance has returned, and handedOver is set only
    // on its return.
    test::spin(std::chrono::milliseconds(50));
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(activations.first().first().toStringList(), QStringList { QStringLiteral("handsorvu-mac://widget") });

    // Nothing listens under this name, so the handover has to report false.
    SingleInstance nobody(name + QStringLiteral("-none"));
    EXPECT_FALSE(nobody.notifyRunningInstance({}, 200));
}

TEST(LoginInputSourceChannel, ActivationsAndRestores)
{
    HostFixture host;
    // Nothing saved: restore answers true and touches nothing.
    EXPECT_TRUE(host.call(kLoginInputSourceChannel, "restorePreviousKeyboard").get<bool>());
    EXPECT_TRUE(host.keyboard->selections.isEmpty());

    EXPECT_TRUE(host.call(kLoginInputSourceChannel, "activateEnglishKeyboard").get<bool>());
    // By now the current source is "ascii". If this second activation saved it again, the restore
    // below would return to "ascii" instead of "pinyin". The array argument must make no
    // difference.
    EXPECT_TRUE(host.call(kLoginInputSourceChannel, "activateEnglishKeyboard", Json::array({ 1 })).get<bool>());
    EXPECT_TRUE(host.call(kLoginInputSourceChannel, "restorePreviousKeyboard").get<bool>());
    EXPECT_EQ(host.keyboard->current, QStringLiteral("pinyin"));
    // The saved source was used up by the restore before, so this one answers true without a
    // selection: the list ends with three entries, not four.
    EXPECT_TRUE(host.call(kLoginInputSourceChannel, "restorePreviousKeyboard").get<bool>());
    EXPECT_EQ(host.keyboard->selections,
        (QStringList { QStringLiteral("ascii"), QStringLiteral("ascii"), QStringLiteral("pinyin") }));

    // A refused selection answers false; the saved source stays until a restore empties it.
    host.keyboard->acceptSelection = false;
    EXPECT_FALSE(host.call(kLoginInputSourceChannel, "activateEnglishKeyboard").get<bool>());
    EXPECT_TRUE(host.window->loginInputSourceController().hasSavedSource());
    EXPECT_FALSE(host.call(kLoginInputSourceChannel, "restorePreviousKeyboard").get<bool>());
    EXPECT_FALSE(host.window->loginInputSourceController().hasSavedSource());

    EXPECT_THROW(host.call(kLoginInputSourceChannel, "switchToPinyin"), MissingPluginException);
}

TEST(LoginInputSourceChannel, NoInputMethodAnswersFalseToActivation)
{
    HostFixture host;
    // With no current source there is nothing to save, so activation fails and the restore after
    // it has nothing to do, which counts as success.
    host.keyboard->current.reset();
    EXPECT_FALSE(host.call(kLoginInputSourceChannel, "activateEnglishKeyboard").get<bool>());
    EXPECT_TRUE(host.call(kLoginInputSourceChannel, "restorePreviousKeyboard").get<bool>());
}

TEST(WidgetSnapshotChannel, RefusesBadArguments)
{
    HostFixture host;
    // Covers no arguments, a list, an object without the "json" key, and a "json" value that is a
    // number or null. They all get the same error.
    const Json bad[] = { nullptr, Json::array({ "{}" }), Json::object({ { "text", "{}" } }),
        Json::object({ { "json", 12 } }), Json::object({ { "json", nullptr } }) };
    for (const Json& arguments : bad) {
        EXPECT_EQ(host.errorCode(kWidgetSnapshotChannel, "updateWidgetSnapshot", arguments),
            QStringLiteral("bad_args|Missing widget snapshot"))
            << arguments.dump();
    }
    // A refusal must come before any side effect: no file is written and no reload is asked for.
    EXPECT_EQ(host.snapshotBytes(), QByteArray("<missing>"));
    EXPECT_EQ(host.reloads, 0);
}

TEST(WidgetSnapshotChannel, WritesAndClearsTheSharedFile)
{
    HostFixture host;
    EXPECT_TRUE(
        host.call(kWidgetSnapshotChannel, "updateWidgetSnapshot", jsonArg("{\"schemaVersion\":1}")).get<bool>());
    EXPECT_EQ(host.snapshotBytes(), QByteArray("{\"schemaVersion\":1}"));
    // In QFileDevice's flags, 0x0077 covers read, write and execute for the group and for others,
    // so zero means that only the owner has access.
    EXPECT_EQ(QFileInfo(host.snapshotPath()).permissions() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(host.root.filePath(QStringLiteral("group"))).permissions() & 0x0077, 0);
    EXPECT_EQ(host.reloads, 1);

    // An empty string is still a string: it is accepted and leaves an empty file, unlike a missing
    // value, which is refused, or a clear, which removes the file.
    EXPECT_TRUE(host.call(kWidgetSnapshotChannel, "updateWidgetSnapshot", jsonArg("")).get<bool>());
    EXPECT_EQ(host.snapshotBytes(), QByteArray());

    EXPECT_TRUE(host.call(kWidgetSnapshotChannel, "clearWidgetSnapshot", Json::array({ "ignored" })).get<bool>());
    EXPECT_FALSE(QFile::exists(host.snapshotPath()));
    // No file: still true, and the widgets still reload.
    EXPECT_TRUE(host.call(kWidgetSnapshotChannel, "clearWidgetSnapshot").get<bool>());
    // Two updates and two clears make four reloads, the clear that found no file included.
    EXPECT_EQ(host.reloads, 4);
    EXPECT_THROW(host.call(kWidgetSnapshotChannel, "refresh"), MissingPluginException);
}

TEST(WidgetSnapshotChannel, RepliesInArrivalOrder)
{
    HostFixture host;
    auto& channels = host.window->channels();
    const QString channel = QString::fromLatin1(kWidgetSnapshotChannel);
    // All three requests are sent before any reply is awaited. Should the clear run last, the file
    // would be gone, and should the first update run last, it would hold "one"; "two" is left only
    // when the last request also finishes last.
    auto first = channels.invoke(channel, QStringLiteral("updateWidgetSnapshot"), jsonArg("one"));
    auto clear = channels.invoke(channel, QStringLiteral("clearWidgetSnapshot"));
    auto last = channels.invoke(channel, QStringLiteral("updateWidgetSnapshot"), jsonArg("two"));
    EXPECT_TRUE(test::await(std::move(first)).get<bool>());
    EXPECT_TRUE(test::await(std::move(clear)).get<bool>());
    EXPECT_TRUE(test::await(std::move(last)).get<bool>());
    EXPECT_EQ(host.snapshotBytes(), QByteArray("two"));

    // The same check with the clear at the end: an update that finished late would bring the file
    // back.
    auto update = channels.invoke(channel, QStringLiteral("updateWidgetSnapshot"), jsonArg("three"));
    auto finalClear = channels.invoke(channel, QStringLiteral("clearWidgetSnapshot"));
    test::await(std::move(update));
    test::await(std::move(finalClear));
    EXPECT_FALSE(QFile::exists(host.snapshotPath()));
}

TEST(WidgetSnapshotChannel, StoreFailures)
{
    {
        // The container path is taken by a file: every method, served or not, is refused first.
        QTemporaryDir root;
        QFile blocker(root.filePath(QStringLiteral("group")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        HostFixture host(HostWindowKind::main, blocker.fileName());
        for (const char* method : { "updateWidgetSnapshot", "clearWidgetSnapshot", "unknownMethod" }) {
            EXPECT_EQ(host.errorCode(kWidgetSnapshotChannel, method, jsonArg("{}")),
                QStringLiteral("widget_store_unavailable|Unable to open the shared widget container"))
                << method;
        }
    }
    {
        HostFixture host;
        // Succeeds while the path is free, so the failures below come from the folder placed
        // there.
        EXPECT_TRUE(host.call(kWidgetSnapshotChannel, "clearWidgetSnapshot").get<bool>());
        // A folder where the file should be: neither a write nor a removal can succeed.
        ASSERT_TRUE(QDir().mkpath(host.snapshotPath() + QStringLiteral("/inside")));
        // Taken after the successful clear, which counts as a reload; the two failed calls must
        // add none.
        const int reloads = host.reloads;
        EXPECT_EQ(host.errorCode(kWidgetSnapshotChannel, "updateWidgetSnapshot", jsonArg("{}")),
            QStringLiteral("widget_store_write_failed|Unable to save the shared widget snapshot"));
        EXPECT_EQ(host.errorCode(kWidgetSnapshotChannel, "clearWidgetSnapshot"),
            QStringLiteral("widget_store_clear_failed|Unable to clear the shared widget snapshot"));
        EXPECT_EQ(host.reloads, reloads);
    }
}

TEST(HostChannels, AGoneWindowAnswersFalseAndStudyWindowsHaveNone)
{
    HostFixture host;
    // This shared handle keeps the channels callable after the window is destroyed, so a late
    // request gets a reply instead of reaching a dead window.
    const auto channels = host.window->sharedChannels();
    host.window.reset();
    for (const char* channel : { kLoginInputSourceChannel, kWidgetSnapshotChannel }) {
        // The login channel gets a widget method here, and it too answers false instead of
        // throwing: the missing window is noticed before the method name matters.
        const Json reply = test::await(
            channels->invoke(QString::fromLatin1(channel), QStringLiteral("updateWidgetSnapshot"), jsonArg("x")));
        EXPECT_EQ(reply, Json(false)) << channel;
    }

    // The same calls succeed on a main window, so the exceptions come from the window kind.
    HostFixture study(HostWindowKind::study);
    EXPECT_THROW(study.call(kLoginInputSourceChannel, "activateEnglishKeyboard"), MissingPluginException);
    EXPECT_THROW(study.call(kWidgetSnapshotChannel, "clearWidgetSnapshot"), MissingPluginException);
}
