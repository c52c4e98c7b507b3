/*
 * Checks how study windows are found, opened and addressed, and how the study mode and assistant
 * context objects announce their changes. The window tests that open documents run one chain:
 * StudyWindowManager::open asks the windows of an InProcessWindowHub whether they hold a document,
 * then focuses the holder or has the hub create a window from an encoded argument.
 * FakeStudyWindows stands at the far end, decodes that argument and logs the calls it gets.
 * Coroutines are driven to their end with await, so the checks that follow see a settled state.
 */
#include "core/exceptions.h"
#include "platform/window_hub.h"
#include "services/study/study_window_manager.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "state/study/study_mode_controller.h"
#include "support/async_test.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QWidget>

#include <algorithm>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using test::await;

// The title also ends the source URL, while the key is the caller's choice, so two documents can
// share a title and still differ.
AssistantStudyDocument document(const QString& key, const QString& title = QStringLiteral("课件.pdf"))
{
    return AssistantStudyDocument { key, title, QStringLiteral("https://lms.campus.test/pluginfile.php/1/") + title };
}

TEST(StudyModeControllerTest, NotifiesOnlyWhenOwnerOrOperationChanges)
{
    StudyModeController controller;
    QSignalSpy changes(&controller, &StudyModeController::changed);
    int opened = 0;
    const auto operation = std::make_shared<const StudyModeController::OpenOperation>([&opened]() -> QCoro::Task<> {
        ++opened;
        co_return;
    });
    // Both hold 0; only their addresses count, as the identity of an owner.
    const int page = 0;
    const int otherPage = 0;

    await(controller.open()); // nothing registered: completes at once
    controller.activate(&page, operation);
    controller.activate(&page, operation);
    EXPECT_EQ(changes.count(), 1);
    // The same callable behind a new pointer counts as another operation. Repeating the very same
    // owner and pointer, as above, stays silent.
    controller.activate(&page, std::make_shared<const StudyModeController::OpenOperation>(*operation));
    EXPECT_EQ(changes.count(), 2);
    await(controller.open());
    EXPECT_EQ(opened, 1);

    // Only the current owner can end its registration, so a late deactivate from another page
    // changes nothing.
    controller.deactivate(&otherPage);
    EXPECT_EQ(controller.owner(), &page);
    EXPECT_EQ(changes.count(), 2);
    controller.deactivate(&page);
    EXPECT_FALSE(controller.isActive());
    EXPECT_EQ(changes.count(), 3);
    controller.deactivate(&page);
    EXPECT_EQ(changes.count(), 3);
    await(controller.open());
    EXPECT_EQ(opened, 1);
}

TEST(AssistantContextTest, RegistrationsAndScopeLookup)
{
    AssistantContextCoordinator coordinator;
    QSignalSpy changes(&coordinator, &AssistantContextCoordinator::changed);
    // The contribution lives as long as its registration: dispose ends it, and so does destroying
    // the object, so the caller has to keep what is returned.
    auto first = coordinator.registerContribution({ [] {
        return AssistantCurrentPageContext { "course", "A", "1", "A" };
    } });
    auto second = coordinator.registerContribution({ [] {
        return AssistantCurrentPageContext { "mail", "B", "2", "B" };
    } });
    EXPECT_EQ(first->number(), 1);
    EXPECT_EQ(second->number(), 2);
    EXPECT_EQ(changes.count(), 2);
    // The latest registration still alive supplies the page: B hides A until second is disposed
    // of.
    EXPECT_EQ(coordinator.currentPage()->title, "B");
    second->dispose();
    // Disposing twice counts once: two registrations and one disposal make 3 signals, not 4.
    second->dispose();
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(coordinator.currentPage()->title, "A");
    first.reset(); // a registration that goes releases its contribution
    EXPECT_TRUE(coordinator.contributions().isEmpty());

    // Declared before root, so it is destroyed after the widgets whose scope was given its
    // address.
    StudyModeController studyMode;
    QWidget root;
    auto* middle = new QWidget(&root);
    auto* leaf = new QWidget(middle);
    EXPECT_EQ(AssistantContextScope::maybeOf(leaf), nullptr);
    AssistantContextScope::install(&root, &coordinator, &studyMode);
    EXPECT_EQ(AssistantContextScope::maybeOf(leaf), &coordinator);
    EXPECT_EQ(AssistantContextScope::maybeStudyModeControllerOf(leaf), &studyMode);
    AssistantContextScope::install(middle, &coordinator, nullptr); // the nearest scope wins
    // The inner scope's null controller is the answer for leaf; the lookup does not climb on to
    // root's scope for one that is set.
    EXPECT_EQ(AssistantContextScope::maybeStudyModeControllerOf(leaf), nullptr);
    EXPECT_EQ(AssistantContextScope::maybeStudyModeControllerOf(middle->parentWidget()), &studyMode);
}

TEST(StudyWindowManagerTest, DecodesOnlyStudyArguments)
{
    const QList<AssistantStudyDocument> two = { document(QString(64, QLatin1Char('a')), QStringLiteral("A.pdf")),
        document(QString(64, QLatin1Char('b')), QStringLiteral("B.pptx")) };
    const QString encoded = StudyWindowManager::encodeArgument(two);
    // Pins the order of the members as well as their names: kind comes first, then documents,
    // whose entries start with the key.
    EXPECT_TRUE(encoded.startsWith(QStringLiteral("{\"kind\":\"study\",\"documents\":[{\"key\":")));
    EXPECT_EQ(StudyWindowManager::decodeDocuments(encoded), two);

    // One bad detail refuses the whole argument: text that is no JSON object, a missing or empty
    // document list, another kind, no source_url, a title of blanks, an entry that is no object.
    // The result is nullopt, not an empty or partial list.
    for (const char* bad : { "", "not json", "[]", R"({"kind":"study","documents":[]})",
             R"({"kind":"other","documents":[{"key":"k","title":"t","source_url":"u"}]})",
             R"({"kind":"study","documents":[{"key":"k","title":"t"}]})",
             R"({"kind":"study","documents":[{"key":"k","title":"  ","source_url":"u"}]})",
             R"({"kind":"study","documents":["k"]})", R"({"kind":"study"})" }) {
        EXPECT_EQ(StudyWindowManager::decodeDocuments(QString::fromUtf8(bad)), std::nullopt) << bad;
    }
    EXPECT_EQ(StudyWindowManager::decodeDocuments(std::nullopt), std::nullopt);
    // Only the kind is looked at here; decodeDocuments refuses this same text because it has no
    // documents.
    EXPECT_TRUE(StudyWindowManager::isStudyWindow({ 1, QStringLiteral(R"({"kind":"study"})") }));
    EXPECT_FALSE(StudyWindowManager::isStudyWindow({ 0, QString() }));
}

// A study window of the in-process hub that holds some documents and records what it is asked.
struct FakeStudyWindows {
    // The factory and the handlers keep a bare pointer to this object, so it has to live as long
    // as the hub may call them.
    explicit FakeStudyWindows(std::shared_ptr<InProcessWindowHub> hub)
        : hub(std::move(hub))
    {
        this->hub->setWindowFactory([this](WindowId id, const QString& argument) {
            auto* window = new QWidget;
            created.append(argument);
            const auto documents = StudyWindowManager::decodeDocuments(argument);
            // Failure is settled at creation: with failingWindows at 1 the first window throws on
            // every call and later ones work.
            const bool broken = failingWindows > 0;
            failingWindows -= broken ? 1 : 0;
            this->hub->setMethodHandler(
                id, [this, id, documents, broken](QString method, Json argument) -> QCoro::Task<Json> {
                    // Logged before the throw, so calls also shows the windows that were asked and
                    // failed.
                    calls.append(QString::number(id) + QLatin1Char(' ') + method);
                    if (broken) {
                        throw PlatformException(QStringLiteral("busy"), QStringLiteral("busy"));
                    }
                    if (method == QLatin1String("study.containsDocument")) {
                        const QString key = jsonString(argument).value_or(QString());
                        co_return Json(std::any_of(documents->cbegin(), documents->cend(),
                            [&](const AssistantStudyDocument& d) { return d.key == key; }));
                    }
                    co_return Json(true);
                });
            return window;
        });
    }

    std::shared_ptr<InProcessWindowHub> hub;
    QStringList created;
    QStringList calls;
    int failingWindows = 0;
};

TEST(StudyWindowManagerTest, FocusesTheHolderOrCreatesAWindow)
{
    auto hub = std::make_shared<InProcessWindowHub>();
    FakeStudyWindows windows(hub);
    const StudyWindowManager manager(hub);
    // Same title as a, so only the key can tell the two apart.
    const AssistantStudyDocument a = document(QString(64, QLatin1Char('a')));
    const AssistantStudyDocument b = document(QString(64, QLatin1Char('b')));

    await(manager.open(a));
    ASSERT_EQ(windows.created.size(), 1);
    EXPECT_EQ(StudyWindowManager::decodeDocuments(windows.created.first()), QList<AssistantStudyDocument> { a });
    ASSERT_NE(hub->windowWidget(1), nullptr);
    EXPECT_TRUE(hub->windowWidget(1)->isVisible());

    // Window 1 holds a by now, so it is asked, answers true and is focused instead of a second
    // window being created.
    await(manager.open(a));
    EXPECT_EQ(windows.created.size(), 1);
    // The main window serves no methods and is not asked.
    EXPECT_EQ(windows.calls, (QStringList { "1 study.containsDocument", "1 study.focus" }));

    windows.calls.clear();
    await(manager.open(b));
    // Window 1 answers false for b and is not focused; window 2 is created.
    EXPECT_EQ(windows.created.size(), 2);
    EXPECT_EQ(windows.calls, (QStringList { "1 study.containsDocument" }));

    // A closed window is gone from the list.
    hub->windowWidget(1)->close();
    // Deferred deletes normally wait for the event loop; sending them by hand removes the closed
    // widget before the count. The 2 left are the main window and window 2.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(hub->windows().size(), 2);
}

TEST(StudyWindowManagerTest, AWindowThatFailsToAnswerIsSkipped)
{
    auto hub = std::make_shared<InProcessWindowHub>();
    FakeStudyWindows windows(hub);
    const StudyWindowManager manager(hub);
    const AssistantStudyDocument a = document(QString(64, QLatin1Char('a')));
    // Window 1 will throw. The second open gets no usable answer from it and creates window 2; the
    // third asks again, finds a in window 2 and focuses that, so the count stays at 2.
    windows.failingWindows = 1;
    await(manager.open(a));
    await(manager.open(a));
    EXPECT_EQ(windows.created.size(), 2);
    await(manager.open(a));
    EXPECT_EQ(windows.created.size(), 2);
    EXPECT_TRUE(windows.calls.endsWith(QStringLiteral("2 study.focus")));
}

TEST(StudyWindowManagerTest, WithoutWindowContentCreatingFails)
{
    // No window factory is set on this hub, so open has to report the failure by throwing instead
    // of returning quietly.
    const StudyWindowManager manager(std::make_shared<InProcessWindowHub>());
    try {
        await(manager.open(document(QStringLiteral("k"))));
        // Reached only when nothing was thrown; without it the test would pass in that case.
        ADD_FAILURE() << "a window was created";
    } catch (const PlatformException& error) {
        EXPECT_EQ(error.code(), "window_unavailable");
    }
}

TEST(InProcessWindowHubTest, MethodsAreQueuedWithTheirOwnCopy)
{
    InProcessWindowHub hub;
    Json seen;
    bool ran = false;
    hub.setMethodHandler(InProcessWindowHub::mainWindowId, [&](QString, Json argument) -> QCoro::Task<Json> {
        ran = true;
        // Changes the handler's argument to prove that the caller's value is a separate one: the
        // answer carries the new member, sent does not.
        argument["changed"] = true;
        seen = argument;
        co_return argument;
    });
    Json sent { { "x", 1 } };
    QCoro::Task<Json> call = hub.invokeMethod(InProcessWindowHub::mainWindowId, QStringLiteral("m"), sent);
    EXPECT_FALSE(ran); // not inside the caller's turn
    const Json answer = await(std::move(call));
    EXPECT_TRUE(ran);
    EXPECT_EQ(answer["changed"], true);
    EXPECT_FALSE(sent.contains("changed"));

    hub.setMethodHandler(InProcessWindowHub::mainWindowId, {});
    // A window whose handler was taken away and an id that no window has fail in the same way.
    EXPECT_THROW(await(hub.invokeMethod(InProcessWindowHub::mainWindowId, QStringLiteral("m"), nullptr)),
        MissingPluginException);
    EXPECT_THROW(await(hub.invokeMethod(42, QStringLiteral("m"), nullptr)), MissingPluginException);
}

} // namespace
} // namespace orvu
