/*
 * Runs the home tab's study panel over a real assistant controller and a signed-in session.
 * askAbout() creates a study conversation, AssistantHomeStudyHistory turns the assistant's
 * conversations into the list the page shows, and showHome() puts that page in a window. One test
 * follows a question from the assistant to the tile; the other clicks the tile when no study
 * window can be made. The assistant must have its capabilities before a question is asked, so both
 * tests wait for them first.
 */
#include "assistant/ai_assistant_controller_test_support.h"
#include "pages/home/assistant_home_study_history.h"
#include "pages/home/home_page.h"
#include "platform/window_hub.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QTest>

namespace orvu {
namespace {

using namespace orvu::test;

// The base fixture supplies the clock, the session and the assistant; the helpers here add the
// study conversation and the page.
class HomeAssistantStudyHistoryTest : public AssistantControllerTest {
protected:
    // One question asked in the study workspace about `document`, on page `page`.
    void askAbout(AiAssistantController& a, const AssistantStudyDocument& document, int page, const QString& question)
    {
        // The conversation has to exist before the question is sent, because its id goes into the
        // send options. A failed ASSERT leaves only this helper, which is why the callers wrap it
        // in ASSERT_NO_FATAL_FAILURE.
        const std::optional<QString> id = a.ensureStudyConversation(document);
        ASSERT_TRUE(id);
        AiAssistantController::SendOptions options;
        options.conversationId = *id;
        options.studyContext = AssistantStudyMessageContext { AssistantStudyEntryType::question, { page },
            QStringLiteral("第%1页").arg(page) };
        await(a.send(question, options));
        // Runs the event loop a little longer, so that work queued by the finished answer is done
        // before the caller looks at the history or the page.
        spin(std::chrono::milliseconds(30));
    }

    // The home tab of the session with this study history, shown in its own navigator.
    static HomePage* showHome(
        OrvuNavigator& navigator, AppSessionController& session, AssistantHomeStudyHistory& history)
    {
        // Installed before the page is built, so the theme is already there when its widgets are
        // created.
        OrvuTheme::install(&navigator, std::make_shared<OrvuThemeData>(AppTheme::light()));
        HomePage* page = HomePage::forShell(&session, nullptr, &history);
        navigator.setRootPage(page);
        navigator.resize(1280, 900);
        navigator.show();
        return page;
    }
};

TEST_F(HomeAssistantStudyHistoryTest, TheStudyPanelListsTheAccountsStudyDocuments)
{
    // The page keeps the real time: so does the assistant here.
    clock->set(Instant::now());
    AppSessionController& session = signedIn();
    AiAssistantController& a = makeAssistant(&session);
    // Declared before the navigator and therefore destroyed after it, as the page is given a plain
    // pointer to this history.
    AssistantHomeStudyHistory history(&a, nullptr);

    OrvuNavigator navigator;
    HomePage* page = showHome(navigator, session, history);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    // Taking the source initialised the assistant for the account.
    ASSERT_TRUE(waitUntil([&] { return a.capabilities().has_value(); }));
    // With no question asked yet the panel shows its empty state; this also proves that the tile
    // found below came from the question.
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("home-study-documents-empty")), nullptr);

    const AssistantStudyDocument handout { QString(64, QLatin1Char('c')), QStringLiteral("线性代数讲义"),
        QStringLiteral("https://lms.campus.test/la.pdf") };
    ASSERT_NO_FATAL_FAILURE(askAbout(a, handout, 3, QStringLiteral("第三页的定理怎么证明")));

    const QList<HomeStudyConversation> listed = history.studyConversationHistory();
    // A fatal check, because first() on an empty list is not allowed.
    ASSERT_EQ(listed.size(), 1);
    // The conversation takes its title from the question, while the tile below shows the
    // document's title.
    EXPECT_EQ(listed.first().displayTitle, QStringLiteral("第三页的定理怎么证明"));
    EXPECT_EQ(listed.first().studyDocument, handout);
    auto* tile = page->findChild<QWidget*>(QStringLiteral("home-study-document-0"));
    ASSERT_NE(tile, nullptr);
    auto* title = tile->findChild<OrvuText*>(QStringLiteral("home-study-document-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("线性代数讲义"));
    EXPECT_TRUE(navigator.grab().save(screenshotPath(QStringLiteral("home"), QStringLiteral("study-panel-assistant"))));
}

// A study window that cannot be opened says so on the home tab instead of doing nothing.
TEST_F(HomeAssistantStudyHistoryTest, AStudyWindowThatCannotOpenSaysSo)
{
    clock->set(Instant::now());
    AppSessionController& session = signedIn();
    AiAssistantController& a = makeAssistant(&session);
    // No page exists yet to initialise the assistant, so a short-lived history does it; the
    // capabilities stay with the assistant after the history is gone.
    AssistantHomeStudyHistory(&a, nullptr).initialize();
    ASSERT_TRUE(waitUntil([&] { return a.capabilities().has_value(); }));
    const AssistantStudyDocument handout { QString(64, QLatin1Char('d')), QStringLiteral("概率论讲义"),
        QStringLiteral("https://lms.campus.test/p.pdf") };
    ASSERT_NO_FATAL_FAILURE(askAbout(a, handout, 1, QStringLiteral("大数定律是什么")));
    // Makes sure there is a conversation to click on, so a missing tile in the loop cannot be
    // blamed on the question.
    ASSERT_EQ(AssistantHomeStudyHistory(&a, nullptr).studyConversationHistory().size(), 1);

    // A hub without the study workspace's window factory cannot create a window.
    for (std::shared_ptr<WindowHub> hub :
        { std::shared_ptr<WindowHub>(), std::shared_ptr<WindowHub>(std::make_shared<InProcessWindowHub>()) }) {
        // A new history, navigator and page for each hub, so a toast left from the first round
        // cannot satisfy the second.
        AssistantHomeStudyHistory history(&a, hub);
        OrvuNavigator navigator;
        HomePage* page = showHome(navigator, session, history);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
        QWidget* tile = nullptr;
        // The assignment inside the condition keeps the tile that ended the wait; a null pointer
        // means the panel is not filled yet and the wait goes on.
        ASSERT_TRUE(
            waitUntil([&] { return (tile = page->findChild<QWidget*>(QStringLiteral("home-study-document-0"))); }));
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        // Looks up the current toast afresh at each poll. The cast gives null while there is none,
        // and the empty string then returned does not match the message.
        const auto shown = [&] {
            auto* card = qobject_cast<OrvuToastCard*>(OrvuToast::current(page));
            return card ? card->message() : QString();
        };
        // Both cases must give the same message; the text after the check tells which hub failed.
        EXPECT_TRUE(waitUntil([&] { return shown() == QStringLiteral("学业窗口暂时无法打开，请重试。"); }))
            << (hub ? "without a window factory" : "without a hub");
    }
}

} // namespace
} // namespace orvu
