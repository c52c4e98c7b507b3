/*
 * Runs assistant actions through the executor and checks the page, tab, toast or service call they
 * end in. The fixture replaces the executor's mail factory with one that scripts replies and
 * counts closes. A test prepares the fake site if it needs to, calls make(), and then start()
 * launches one execution, which stays in running until finish() pops the pages and returns the
 * refusal text. The factory's lambdas read the fixture's fields when they are called, so a test
 * can still change those after make().
 */
#include "action_executor_test_support.h"

#include "fakes/scripted_mail_service.h"
#include "pages/mail/compose_mail_page.h"
#include "pages/mail/mail_detail_page.h"
#include "pages/mail/mail_page.h"
#include "services/mail/mail_sender_avatar_service.h"
#include "state/mail_radar/mail_radar_background_coordinator.h"
#include "widgets/orvu_text.h"

using namespace orvu;
using namespace orvu::test;

namespace {

using Type = AssistantActionType;

// Ownership of each mail service goes to the executor; the fixture keeps only a weak pointer, so
// that a test can look at the calls without keeping the service alive.
class ActionExecutionTest : public ActionExecutorTest {
protected:
    AiAssistantActionExecutorOptions executorOptions() override
    {
        AiAssistantActionExecutorOptions options = ActionExecutorTest::executorOptions();
        options.mailServiceFactory = [this]() -> std::unique_ptr<MailService> {
            auto service = std::make_unique<ScriptedMailService>();
            // Answers with the fixture's message under the uid and folder that were asked for. The
            // validity is the test's override if set, else the requested one, else 0: a request
            // for 900 with an override of 901 gets 901, and the reply no longer fits the
            // reference.
            service->onReadMessage = [this](const ScriptedMailService::Call& call) {
                MailMessageDetail detail = message;
                detail.uid = call.uids.value(0);
                detail.folder = call.folder;
                detail.mailboxUidValidity = readUidValidity.value_or(call.uidValidity.value_or(0));
                return detail;
            };
            // Other operations are ignored here; the count lets a test see that a service was
            // closed once and not twice.
            service->onOther = [this](const ScriptedMailService::Call& call) {
                if (call.operation == u"close") {
                    ++closes;
                }
            };
            // Read when the service is made, so a test has to set the delay before it starts its
            // action.
            if (readDelay.count() > 0) {
                service->delayNext(QStringLiteral("readMessage"), readDelay);
            }
            services.append(service.get());
            return service;
        };
        return options;
    }

    // Shows the assistant page, as it is when the user confirms an action in it.
    void showAssistant()
    {
        presenting.emplace(presentation.presentAssistant(navigator.get(), [] {
            auto* page = new QLabel(QStringLiteral("Mirel"));
            page->setProperty("routeName", QStringLiteral("ai-assistant"));
            return page;
        }));
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(waitUntil([&] { return presentation.isAssistantShown(); }));
    }

    // Starts the action; it runs until the page it opens is closed.
    void start(const AssistantAction& a, bool confirmed = true)
    {
        running.emplace(executor->execute(a, confirmed));
        // Gives the execution a short turn of the event loop. Tests that need a certain page still
        // wait for it with waitUntil.
        spin(std::chrono::milliseconds(20));
    }

    // Closes what the hand-off opened and waits for the execution to end; the refusal, if any.
    QString finish()
    {
        // An execution that lasts as long as its page cannot end while the page is open, so the
        // pages go before the await.
        while (navigator->canPop()) {
            navigator->pop();
        }
        QString error;
        try {
            // Needs a start() before it, since running is dereferenced without a test. An
            // OrvuError becomes the returned text, and an empty string means that the execution
            // ended without one.
            await(std::move(*running));
        } catch (const OrvuError& failure) {
            error = failure.message();
        }
        running.reset();
        return error;
    }

    // Starts and finishes in one go, for actions whose open page need not be looked at. An empty
    // result means that the action was not refused.
    QString refusal(const AssistantAction& a, bool confirmed = true)
    {
        start(a, confirmed);
        return finish();
    }

    // The mail that scripted reads return. Its one attachment is part 2, which matters to the test
    // that asks for part 3.
    MailMessageDetail message = [] {
        MailMessageDetail detail;
        detail.subject = QStringLiteral("选课通知");
        detail.sender = QStringLiteral("教务处 <jwc@mail.campus.test>");
        detail.recipients = QStringLiteral("20230001@mail.campus.test");
        detail.plainText = QStringLiteral("请于本周内完成选课。");
        detail.attachments = { MailAttachment {
            QStringLiteral("课表.pdf"), 2048, QStringLiteral("application/pdf"), QStringLiteral("2") } };
        return detail;
    }();
    std::optional<qint64> readUidValidity;
    std::chrono::milliseconds readDelay { 0 };
    QList<QPointer<ScriptedMailService>> services; // gone once their last user lets go
    int closes = 0;
    std::optional<QCoro::Task<>> presenting;
    // The execution in progress; empty from finish() until the next start().
    std::optional<QCoro::Task<>> running;
};

// Takes actions past one obstacle after another. The selected tab shows that the unconfirmed call
// had no effect and that the last call, with nothing in its way, does switch it.
TEST_F(ActionExecutionTest, ConfirmationAndNavigatorComeFirst)
{
    make();
    AssistantAction tab = action(Type::openAppTab);
    tab.targetId = QStringLiteral("schedule");
    tab.requiresConfirmation = true; // low risk, but declared
    EXPECT_EQ(refusal(tab, false), AiAssistantActionExecutor::kMustConfirmMessage);
    EXPECT_EQ(shell.selectedTab(), AppTab::home);

    AssistantAction undeclared = mailAction(Type::deleteMail, QStringLiteral("inbox"));
    undeclared.requiresConfirmation = false;
    // The user's confirmation is not enough here: a deletion has to declare by itself that it
    // needs one, so the flag set to false blocks it.
    EXPECT_EQ(refusal(undeclared, true), QStringLiteral("Mirel返回了未声明确认要求的操作，已阻止执行。"));

    // The same tab action, now confirmed, is refused only because of navigatorGone; with that put
    // back it passes below.
    navigatorGone = true;
    EXPECT_EQ(refusal(tab, true), AiAssistantActionExecutor::kUnavailableMessage);
    navigatorGone = false;

    showAssistant();
    EXPECT_EQ(refusal(tab, true), QString());
    EXPECT_EQ(shell.selectedTab(), AppTab::schedule);
    EXPECT_FALSE(presentation.isAssistantShown()) << "the tab is switched on the root, below the assistant";
}

// Each row pairs an action with the route it must open and a check of the request recorded for
// that page. The assistant is shown again for every row because a successful hand-off dismisses
// it.
TEST_F(ActionExecutionTest, EachHandOffOpensItsPageWithThePreparedArguments)
{
    make();
    struct HandOff {
        const char* name;
        AssistantAction action;
        QString route;
        std::function<void(const RequestedPage&)> check;
    };
    AssistantAction batch = courseAction(Type::batchDownloadCourseFiles);
    batch.courseFileScope = AssistantCourseFileScope::documents;
    AssistantAction place = action(Type::showCampusPlace);
    // The spaces around the query are there for a reason: the row's check expects the text without
    // them.
    place.placeQuery = QStringLiteral(" 图书馆 ");
    const QList<HandOff> table {
        { "open_assignment", timelineAction(Type::openAssignment, 501), QStringLiteral("TimelineDetailPage"),
            [](const RequestedPage& page) {
                ASSERT_TRUE(page.timeline);
                EXPECT_EQ(page.timeline->item.id, 501);
                // A plain opening carries no detail, text or files, unlike the upload and submit
                // actions in the next test.
                EXPECT_FALSE(page.timeline->detail);
                EXPECT_TRUE(page.timeline->initialOnlineText.isEmpty());
                EXPECT_FALSE(page.timeline->openFilePicker);
                EXPECT_TRUE(page.timeline->files.isEmpty());
            } },
        { "open_course", courseAction(Type::openCourse), QStringLiteral("CourseDetailPage"),
            [](const RequestedPage& page) {
                ASSERT_TRUE(page.course);
                EXPECT_EQ(page.course->course.id, 7);
                EXPECT_FALSE(page.course->automaticallySelectSafeFiles);
                EXPECT_EQ(page.course->scope, AssistantCourseFileScope::all);
            } },
        { "batch_download_course_files", batch, QStringLiteral("CourseDetailPage"),
            [](const RequestedPage& page) {
                // The page is the same as for open_course; the automatic selection and the scope
                // tell the two requests apart.
                ASSERT_TRUE(page.course);
                EXPECT_TRUE(page.course->automaticallySelectSafeFiles);
                EXPECT_EQ(page.course->scope, AssistantCourseFileScope::documents);
            } },
        { "show_campus_place", place, QStringLiteral("CampusNavigationPage"),
            [](const RequestedPage& page) {
                ASSERT_TRUE(page.place);
                EXPECT_EQ(page.place->placeQuery, QStringLiteral("图书馆"));
                EXPECT_EQ(page.place->owner, kUser);
            } },
        { "open_ta_course_manager", action(Type::openTaCourseManager), QStringLiteral("TaCourseManagerPage"),
            [](const RequestedPage& page) {
                ASSERT_TRUE(page.taIntent);
                EXPECT_EQ(page.taIntent->kind, AssistantTaCourseIntentKind::open);
            } },
    };
    for (const HandOff& row : table) {
        SCOPED_TRACE(row.name);
        requests.clear();
        showAssistant();
        start(row.action);
        // The wait accepts the route anywhere in the list, and the comparison after it then fails
        // if the assistant is still there beside the page.
        ASSERT_TRUE(waitUntil([&] { return routes().contains(row.route); }));
        EXPECT_EQ(routes(), QStringList { row.route }) << "the assistant is dismissed first";
        ASSERT_EQ(requests.size(), 1);
        row.check(requests.front());
        EXPECT_FALSE(running->isReady()) << "the execution lasts as long as the page";
        EXPECT_EQ(finish(), QString());
    }

    // Opening a web page is checked by its route alone, so it stands outside the table.
    AssistantAction page = action(Type::openPage);
    page.url = QStringLiteral("https://www.campus.test/news/1");
    page.title = QStringLiteral("新闻");
    start(page);
    ASSERT_TRUE(waitUntil([&] { return routes() == QStringList { u"OfficialWebPage"_qs }; }));
    EXPECT_EQ(finish(), QString());
}

// The assignment is added to the fake site before make(). All three requests then carry a detail,
// and they differ in what the page is given to start with: a file picker, files or text.
TEST_F(ActionExecutionTest, AssignmentHandOffsCarryTheDetailTheyWereCheckedAgainst)
{
    addAssignment(site);
    make();
    // Runs one hand-off to its end and returns the request recorded for its page. EXPECT is used
    // because ASSERT cannot leave a lambda that returns a value, and a missing request becomes an
    // empty one, so the checks that follow report the failure instead of crashing.
    const auto opened = [&](const AssistantAction& a) {
        requests.clear();
        start(a);
        EXPECT_TRUE(waitUntil([&] { return routes() == QStringList { u"TimelineDetailPage"_qs }; }));
        const RequestedPage page = requests.value(0);
        EXPECT_EQ(finish(), QString());
        return page.timeline.value_or(AssistantTimelineDetailRequest {});
    };
    AssistantAction upload = timelineAction(Type::uploadAssignmentFile, 501);
    const AssistantTimelineDetailRequest picker = opened(upload);
    ASSERT_TRUE(picker.detail);
    EXPECT_EQ(picker.detail->instanceId, 31);
    EXPECT_TRUE(picker.openFilePicker) << "no files: the page asks for them";
    EXPECT_TRUE(picker.files.isEmpty());

    // The same action with a file attached: the page receives the file and has no reason to open
    // its picker.
    upload.localAttachments = { localFile(u"报告.pdf"_qs, 100) };
    const AssistantTimelineDetailRequest files = opened(upload);
    EXPECT_FALSE(files.openFilePicker);
    ASSERT_EQ(files.files.size(), 1);
    EXPECT_EQ(files.files.front().name, QStringLiteral("报告.pdf"));

    // Submitting text fills the online text and leaves both the files and the picker alone.
    AssistantAction online = timelineAction(Type::submitAssignment, 501);
    online.body = QStringLiteral("我的答案");
    const AssistantTimelineDetailRequest text = opened(online);
    EXPECT_TRUE(text.detail);
    EXPECT_EQ(text.initialOnlineText, QStringLiteral("我的答案"));
    EXPECT_TRUE(text.files.isEmpty());
    EXPECT_FALSE(text.openFilePicker);
}

// Preparing a pack ends on the same course page as openCourse; what sets it apart here is the
// notice, which is read while that page is still open.
TEST_F(ActionExecutionTest, CoursePackToastsItsNoticeBeforeTheCoursePage)
{
    make();
    showAssistant();
    start(courseAction(Type::prepareCoursePack));
    ASSERT_TRUE(waitUntil([&] { return routes().contains(u"CourseDetailPage"_qs); }));
    EXPECT_EQ(toastText(), QStringLiteral("Mirel只会打开课程资料清单，不会自动批量下载。"));
    EXPECT_EQ(finish(), QString());
}

// With factoriesGiveNone set, each action must fail with the message for its own page. The
// assistant is shown once, before the loop, and has to outlast every refusal in the table.
TEST_F(ActionExecutionTest, AMissingPageIsAnErrorAndLeavesTheAssistantOpen)
{
    make();
    factoriesGiveNone = true;
    AssistantAction place = action(Type::showCampusPlace);
    place.placeQuery = QStringLiteral("图书馆");
    const QList<std::pair<AssistantAction, QString>> table {
        { timelineAction(Type::openAssignment, 501), QStringLiteral("作业详情页面暂未开放，敬请期待") },
        { courseAction(Type::prepareCoursePack), QStringLiteral("课程详情页面暂未开放，敬请期待") },
        { place, QStringLiteral("校园导航页面暂未开放，敬请期待") },
        { action(Type::openTaCourseManager), QStringLiteral("TA课管理页面暂未开放，敬请期待") },
    };
    showAssistant();
    for (const auto& [a, text] : table) {
        start(a);
        // Awaited here and not through finish(), which would pop the pages first and keep only the
        // text, while this test also needs the exception type and the assistant still open.
        const auto error = errorOf<AiAssistantActionException>(std::move(*running));
        running.reset();
        ASSERT_TRUE(error) << text.toStdString();
        EXPECT_EQ(error->message(), text);
        EXPECT_TRUE(presentation.isAssistantShown());
        // The course pack row gives this check its point, since that action does toast when its
        // page can be opened.
        EXPECT_EQ(toastText(), QString()) << "no notice for what did not happen";
    }
}

// A mutation opens no page of its own. It dismisses the assistant, switches to the mail tab and
// leaves an intent there, in which uid 31 and validity 900 must arrive unchanged.
TEST_F(ActionExecutionTest, MailMutationGoesToTheMailTab)
{
    make();
    showAssistant();
    EXPECT_EQ(refusal(mailAction(Type::deleteMail, QStringLiteral("inbox"), 31, 900)), QString());
    EXPECT_FALSE(presentation.isAssistantShown());
    EXPECT_EQ(shell.selectedTab(), AppTab::mail);
    const std::optional<AssistantMailIntent> intent = mailIntent.takePendingIntent();
    ASSERT_TRUE(intent);
    EXPECT_EQ(intent->kind, AssistantMailIntentKind::deleteMail);
    EXPECT_EQ(intent->uid, 31);
    EXPECT_EQ(intent->mailboxUidValidity, 900);
}

// Answers every portrait request with none and without suspending, so the mail page under test
// never waits for a picture.
class SilentPortraits final : public MailSenderAvatarService {
public:
    QCoro::Task<std::optional<QByteArray>> loadThumbnail(QString) override { co_return std::nullopt; }
};

// Follows the intent one step further, into a real MailPage that shares mailIntent with the
// executor. The page has a mailbox service of its own, separate from the fixture's factory, so the
// counted operations are those on the page's mailbox.
TEST_F(ActionExecutionTest, AMailMutationReachesTheMailboxPageWhichAsksBeforeActing)
{
    make();
    auto mailbox = std::make_shared<ScriptedMailService>();
    // The snapshot is given no messages, so the subject in the question has to come from reading
    // the mail.
    mailbox->onFetchFolder = [](const ScriptedMailService::Call& call) {
        MailFolderSnapshot snapshot;
        snapshot.folder = call.folder;
        snapshot.mailboxUidValidity = 900;
        return snapshot;
    };
    mailbox->onReadMessage = [this](const ScriptedMailService::Call& call) {
        MailMessageDetail detail = message;
        detail.uid = call.uids.value(0);
        detail.folder = call.folder;
        // The same validity as in the folder snapshot and in the action, so the reference still
        // fits when the mail is read.
        detail.mailboxUidValidity = 900;
        return detail;
    };
    MailPageOptions options;
    options.createMailService = [mailbox] { return mailbox; };
    options.createAvatarService = [] { return std::make_shared<SilentPortraits>(); };
    options.loadCredentials = []() -> QCoro::Task<std::optional<MailAccessCredentials>> {
        co_return MailAccessCredentials::fromUserId(kUser, kPassword);
    };
    MailRadarBackgroundCoordinator noRadar { nullptr, nullptr };
    auto* mailPage = new MailPage(nullptr, &mailIntent, nullptr, &noRadar, std::move(options));
    auto showing = navigator->push(mailPage);
    // The first load is over before the action runs, so the reads counted below are not mixed up
    // with a page that is still starting.
    ASSERT_TRUE(waitUntil([&] { return !mailPage->state().loading; }));

    // Can be awaited directly, because the execution ends once the intent is delivered. The page
    // puts its question afterwards, hence the wait below.
    await(executor->execute(mailAction(Type::deleteMail, QStringLiteral("inbox"), 12, 900), true));
    EXPECT_EQ(shell.selectedTab(), AppTab::mail);
    OrvuText* question = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        question = navigator->findChild<OrvuText*>(QStringLiteral("mail-confirm-text"));
        return question && question->isVisible();
    }));
    EXPECT_EQ(question->text(), QStringLiteral("删除“选课通知”？"));
    EXPECT_EQ(mailbox->operations().count(QStringLiteral("readMessage")), 1) << "read again before asking";
    EXPECT_EQ(mailbox->operations().count(QStringLiteral("deleteMessages")), 0) << "nothing before the answer";
}

// Follows one mail from the action to its page and on to a reply, and checks that a single service
// carries all of it.
TEST_F(ActionExecutionTest, OpenMailReadsWithItsOwnServiceAndClosesIt)
{
    make();
    showAssistant();
    start(mailAction(Type::openMail, QStringLiteral("inbox"), 12, 900));
    ASSERT_TRUE(waitUntil([&] { return routes() == QStringList { u"MailDetailPage"_qs }; }));
    ASSERT_EQ(services.size(), 1);
    // The first call on the service must already be the read, with the uid and validity of the
    // action and the account of the signed-in user.
    const ScriptedMailService::Call read = services.front()->calls().front();
    EXPECT_EQ(read.operation, QStringLiteral("readMessage"));
    EXPECT_EQ(read.uids, QList<qint64> { 12 });
    EXPECT_EQ(read.uidValidity, 900);
    EXPECT_EQ(read.credentials.userId, kUser);
    auto* page = navigator->findChild<MailDetailPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->detail()->subject, QStringLiteral("选课通知"));

    // Reply goes over the same service, from the detail page.
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("mail-detail-reply")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return routes().contains(u"ComposeMailPage"_qs); }));
    EXPECT_EQ(services.size(), 1);
    // The service stays open while the detail and compose pages may use it; finish() pops both,
    // and only then does the one close come.
    EXPECT_EQ(closes, 0);

    EXPECT_EQ(finish(), QString());
    EXPECT_EQ(closes, 1);
}

// Covers two ways for a reference to go stale: the mailbox has another validity, or the mail is
// the same but its attachment is not. The service made for the check is closed in both cases,
// though no page ever took it over.
TEST_F(ActionExecutionTest, AMessageThatIsNoLongerTheSameOpensNothing)
{
    make();
    readUidValidity = 901; // the mailbox was rebuilt meanwhile
    // The action refers to 900 and the reply says 901. A uid holds only within one validity, so
    // uid 12 may now mean another mail.
    EXPECT_EQ(refusal(mailAction(Type::openMail, QStringLiteral("inbox"), 12, 900)),
        AiAssistantActionExecutor::kMailReferenceMessage);
    EXPECT_EQ(routes(), QStringList());
    ASSERT_EQ(services.size(), 1);
    EXPECT_EQ(closes, 1);

    // Without the override the reply repeats the requested validity, which leaves the attachment
    // as the only difference.
    readUidValidity.reset();
    AssistantAction attachment = mailAction(Type::downloadAttachment, QStringLiteral("inbox"));
    // The message has part 2 under this same file name, so a matching name must not be enough.
    attachment.mailPartId = QStringLiteral("3");
    attachment.attachmentName = QStringLiteral("课表.pdf");
    // Built for part 3 as well, so the action agrees with itself and only the mail that was read
    // disagrees with it.
    attachment.targetIdentity = AssistantActionRuntime::mailAttachmentIdentity(u"inbox"_qs, 12, 900, u"3"_qs);
    EXPECT_EQ(refusal(attachment), QStringLiteral("附件已变化，请重新打开邮件后再试。"));
    EXPECT_EQ(closes, 2);
}

// The delay of 300 ms keeps the read open long enough for the logout to fall in the middle of it.
// It is set before start(), as the service takes it over when it is made.
TEST_F(ActionExecutionTest, SigningOutWhileTheMailIsReadClosesTheServiceAndOpensNothing)
{
    make();
    readDelay = std::chrono::milliseconds(300);
    start(mailAction(Type::openMail, QStringLiteral("inbox"), 12, 900));
    // Signing out earlier would test something else: a running call shows that the read has really
    // begun.
    ASSERT_TRUE(waitUntil([&] { return !services.isEmpty() && services.front()->running() > 0; }));
    await(controller->logout());
    EXPECT_EQ(finish(), QString()) << "a session change ends the hand-off silently";
    EXPECT_EQ(routes(), QStringList());
    EXPECT_EQ(closes, 1);
}

// Here the read is over and the page is up. The routes are checked before finish(), which would
// pop the page anyway and hide a logout that left it open.
TEST_F(ActionExecutionTest, SigningOutWhileTheMailIsShownClosesIt)
{
    make();
    start(mailAction(Type::openMail, QStringLiteral("inbox"), 12, 900));
    ASSERT_TRUE(waitUntil([&] { return routes() == QStringList { u"MailDetailPage"_qs }; }));
    await(controller->logout());
    ASSERT_TRUE(waitUntil([&] { return routes().isEmpty(); }));
    EXPECT_EQ(finish(), QString());
    EXPECT_EQ(closes, 1);
}

// The draft opens with its review active and with the recipient and subject of the action filled
// in.
TEST_F(ActionExecutionTest, ComposeOpensAnAssistantDraftThatOwnsItsService)
{
    make();
    AssistantAction compose = action(Type::composeEmail);
    compose.recipient = QStringLiteral("jwc@mail.campus.test");
    compose.subject = QStringLiteral("请假");
    compose.body = QStringLiteral("老师您好");
    showAssistant();
    start(compose);
    ASSERT_TRUE(waitUntil([&] { return routes() == QStringList { u"ComposeMailPage"_qs }; }));
    auto* page = navigator->findChild<ComposeMailPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isReviewActive());
    EXPECT_EQ(page->composeData().to, QStringLiteral("jwc@mail.campus.test"));
    EXPECT_EQ(page->composeData().subject, QStringLiteral("请假"));
    EXPECT_EQ(finish(), QString());
    // Waited for, unlike the closes in the reading tests, because the page does the closing and
    // may get to it only after the execution has ended.
    ASSERT_TRUE(waitUntil([&] { return closes == 1; })) << "the page closes the service it owns";
}

// Sets the same reminder twice, first with permission and then without. The first try ends in a
// toast, the second in a refusal whose exact words are left to the scheduler.
TEST_F(ActionExecutionTest, RemindersAreSetByTheExecutor)
{
    make();
    // The fixture's clock is moved to the present because the reminder time is counted from the
    // real one; an hour ahead has to be in the future for both.
    clock->set(Instant::now());
    AssistantAction reminder = action(Type::scheduleNotification);
    reminder.notificationTitle = QStringLiteral("交作业");
    reminder.notificationBody = QStringLiteral("高数作业今晚截止");
    reminder.notificationAt = Instant::now().addSeconds(3600);
    EXPECT_EQ(refusal(reminder), QString());
    EXPECT_EQ(toastText(), AiAssistantActionExecutor::kReminderSetMessage);

    OrvuToast::hide(navigator.get());
    notifications->permissionAnswer = false;
    const QString refused = refusal(reminder);
    EXPECT_FALSE(refused.isEmpty()) << "the scheduler's own text is raised";
    EXPECT_NE(refused, AiAssistantActionExecutor::kReminderSetMessage);
}

// Takes one quiz through saving, submitting and starting again. The open attempt is put on the
// fake site before make(), and the calls that reach the site are counted, so a step that only
// toasted would fail.
TEST_F(ActionExecutionTest, QuizStepsRunAfterConfirmationWithTheirToasts)
{
    addOpenQuizAttempt(site);
    make();
    AssistantAction save = timelineAction(Type::saveQuizAnswers, 601);
    save.quizAttemptId = 14;
    save.quizResponses = { AssistantQuizResponse { 2, u"q7:2_answer"_qs, u"1"_qs } };
    EXPECT_EQ(refusal(save), QString());
    EXPECT_EQ(toastText(), QStringLiteral("Quiz 答案已保存，尚未交卷"));
    ASSERT_EQ(site.calls(QStringLiteral("mod_quiz_save_attempt")).size(), 1);

    // Keeps the attempt and the answers of the saved action and changes only the type, so the two
    // calls differ in the step alone.
    AssistantAction submit = save;
    submit.type = Type::submitQuizAttempt;
    EXPECT_EQ(refusal(submit), QString());
    EXPECT_EQ(toastText(), QStringLiteral("Quiz 已最终提交"));
    const QList<FakeWsCall> finished = site.calls(QStringLiteral("mod_quiz_process_attempt"));
    ASSERT_EQ(finished.size(), 1);
    // Processing an attempt hands it in for good only with this field set to 1.
    EXPECT_EQ(finished.front().field(QStringLiteral("finishattempt")), QStringLiteral("1"));

    site.quizAttempts.insert(5, Json::array()); // the attempt is over: a new one may start
    EXPECT_EQ(refusal(timelineAction(Type::startQuizAttempt, 601)), QString());
    EXPECT_EQ(toastText(), QStringLiteral("Quiz 已开始，可继续让Mirel读取题目"));
    EXPECT_EQ(site.calls(QStringLiteral("mod_quiz_start_attempt")).size(), 1);
    EXPECT_EQ(routes(), QStringList()) << "quiz steps open no page";
}

} // namespace
