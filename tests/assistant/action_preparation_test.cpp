/*
 * Checks what prepare() decides before an action is carried out: it either refuses with a message
 * or returns the data for the handoff. The tables start from a valid or nearly complete action,
 * change a detail per row and compare the result of outcome(); further checks then look into the
 * prepared data. Stale references are produced by computing an identity from an altered copy of
 * live data, or by changing the action after its identity was set. Since the messages are compared
 * word for word, rewording one in the executor breaks these tests.
 */
#include "action_executor_test_support.h"

using namespace orvu;
using namespace orvu::test;

namespace {

using Type = AssistantActionType;
using Kind = AssistantActionHandoffKind;

// `name` labels the row in a failure message. A null `change` runs the base action as it stands.
struct Case {
    const char* name;
    std::function<void(AssistantAction&)> change;
    QString expected; // a refusal's message, or "ready"
};

class ActionPreparationTest : public ActionExecutorTest {
protected:
    void runTable(const AssistantAction& base, const QList<Case>& cases)
    {
        for (const Case& c : cases) {
            // Each row gets a fresh copy, so a change cannot leak into the next row.
            AssistantAction a = base;
            // Calling an empty std::function would throw, hence the check.
            if (c.change) {
                c.change(a);
            }
            // EXPECT lets the remaining rows run after a mismatch, so one run shows each row that
            // is off.
            EXPECT_EQ(outcome(a), c.expected) << c.name;
        }
    }
};

TEST_F(ActionPreparationTest, EveryKindIsBoundToTheLiveSignedInAccount)
{
    make();
    const AssistantAction tab = [] {
        AssistantAction a = action(Type::openAppTab);
        a.targetId = QStringLiteral("mail");
        return a;
    }();
    // The owner is compared after trimming, and a blank, missing or foreign owner gives the same
    // message. An action is valid while its expiry lies strictly after the clock: 02:30:00 itself
    // is already too late, one microsecond more is accepted.
    runTable(tab,
        {
            { "bound to the account", nullptr, QStringLiteral("ready") },
            { "owner in other case and blanks", [](AssistantAction& a) { a.sessionOwner = u"  20230001 "_qs; },
                QStringLiteral("ready") },
            { "blank owner", [](AssistantAction& a) { a.sessionOwner = u"  "_qs; },
                AiAssistantActionExecutor::kNotOwnerMessage },
            { "no owner", [](AssistantAction& a) { a.sessionOwner.reset(); },
                AiAssistantActionExecutor::kNotOwnerMessage },
            { "another account", [](AssistantAction& a) { a.sessionOwner = u"20239999"_qs; },
                AiAssistantActionExecutor::kNotOwnerMessage },
            { "expiring exactly now", [](AssistantAction& a) { a.expiresAt = executorNow(); },
                AiAssistantActionExecutor::kExpiredMessage },
            { "expiring a microsecond later",
                [](AssistantAction& a) { a.expiresAt = executorNow().addMicroseconds(1); }, QStringLiteral("ready") },
        });

    // This action names no mail at all, yet the refusal is about confirmation, so that check comes
    // before the mail reference is looked at.
    AssistantAction undeclared = action(Type::deleteMail);
    undeclared.requiresConfirmation = false;
    EXPECT_EQ(outcome(undeclared), QStringLiteral("Mirel返回了未声明确认要求的操作，已阻止执行。"));

    // Must come last, as it ends the session the rows above rely on. The same action was accepted
    // before, so the missing session alone explains the refusal.
    await(controller->logout());
    EXPECT_EQ(outcome(tab), AiAssistantActionExecutor::kNoSessionMessage);
}

TEST_F(ActionPreparationTest, TimelineCourseAndPageTargets)
{
    make();
    // The lookup by id comes before the identity check: an unknown or non-numeric id reports that
    // nothing was found, even though the identity would not fit either. A missing identity is
    // treated like an outdated one.
    runTable(timelineAction(Type::openAssignment, 501),
        {
            { "the item as it is", nullptr, QStringLiteral("ready") },
            { "unknown id", [](AssistantAction& a) { a.targetId = u"502"_qs; }, u"没有找到对应的 DDL 或作业。"_qs },
            { "not a number", [](AssistantAction& a) { a.targetId = u"作业"_qs; }, u"没有找到对应的 DDL 或作业。"_qs },
            { "no identity", [](AssistantAction& a) { a.targetIdentity.reset(); },
                u"这个 DDL 或作业已更新，请刷新后重试。"_qs },
            { "due time changed since",
                [this](AssistantAction& a) {
                    // A copy of the live item moved one hour earlier stands for what the assistant
                    // saw before a change. The id still matches, so the due time has to be part of
                    // the identity for this row to be refused.
                    TimelineItem older = controller->timeline().front();
                    older.time = older.time->addSeconds(-3600);
                    a.targetIdentity = AssistantActionRuntime::timelineIdentity(older);
                },
                u"这个 DDL 或作业已更新，请刷新后重试。"_qs },
        });
    // Relies on item 501 being at the front of the timeline, as the row with the changed due time
    // does too.
    EXPECT_EQ(
        prepared(timelineAction(Type::openAssignment, 501)).notice, controller->timeline().front().name.trimmed());

    runTable(courseAction(Type::openCourse),
        {
            { "the course as it is", nullptr, QStringLiteral("ready") },
            { "unknown course", [](AssistantAction& a) { a.targetId = u"8"_qs; }, u"没有找到对应课程。"_qs },
            { "renamed since",
                [this](AssistantAction& a) {
                    // Id 7 still exists, so the old full name is caught through the identity and
                    // not through the lookup.
                    CourseSummary older = controller->courses().front();
                    older.fullName = u"高等数学（旧）"_qs;
                    a.targetIdentity = AssistantActionRuntime::courseIdentity(older);
                },
                u"这个课程引用已更新，请刷新后重试。"_qs },
        });
    // Preparation names no files here. The notice says that the real list is read again later, and
    // the chosen scope shows up in its wording.
    AssistantAction batch = courseAction(Type::batchDownloadCourseFiles);
    batch.courseFileScope = AssistantCourseFileScope::presentationsAndPdf;
    const PreparedAssistantAction batchReady = prepared(batch);
    EXPECT_EQ(batchReady.handoff, Kind::courseBatchDownload);
    EXPECT_EQ(batchReady.notice,
        QStringLiteral("高等数学 · 将重新读取真实文件清单，预选安全范围内的演示文稿与 PDF "
                       "课件，确认实际数量与大小后在本机生成 ZIP。"));

    const QString notOfficial = QStringLiteral("Mirel返回的页面需为 ORVU 官方 HTTPS 页面。");
    AssistantAction page = action(Type::openPage);
    // The base action has no url, so the row without a change covers a missing address. The row
    // for another site begins with the official domain but belongs to example.com, so comparing
    // the start of the host would wrongly accept it.
    runTable(page,
        {
            { "a university page", [](AssistantAction& a) { a.url = u"https://www.campus.test/news/1"_qs; },
                QStringLiteral("ready") },
            { "plain http", [](AssistantAction& a) { a.url = u"http://www.campus.test/news/1"_qs; }, notOfficial },
            { "another site", [](AssistantAction& a) { a.url = u"https://campus.test.example.com/"_qs; }, notOfficial },
            { "no address", nullptr, notOfficial },
        });
    page.url = QStringLiteral("https://www.campus.test/news/1");
    // A title of blanks counts as missing and is replaced by a default, while the notice shows the
    // full address the user is about to open.
    page.title = QStringLiteral("  ");
    const PreparedAssistantAction pageReady = prepared(page);
    EXPECT_EQ(pageReady.pageTitle, QStringLiteral("ORVU 官网"));
    EXPECT_EQ(pageReady.notice, QStringLiteral("https://www.campus.test/news/1"));

    // The tab name is trimmed before it is matched, so " schedule " is accepted. An unknown name
    // and a missing one give the same message.
    runTable(action(Type::openAppTab),
        {
            { "home", [](AssistantAction& a) { a.targetId = u"home"_qs; }, QStringLiteral("ready") },
            { "schedule", [](AssistantAction& a) { a.targetId = u" schedule "_qs; }, QStringLiteral("ready") },
            { "a tab that is not one", [](AssistantAction& a) { a.targetId = u"settings"_qs; },
                u"Mirel返回了无效的应用页面。"_qs },
            { "none", nullptr, u"Mirel返回了无效的应用页面。"_qs },
        });
    // The outcome "ready" alone would not show which tab was chosen, so the resolved enum value is
    // checked here.
    AssistantAction user = action(Type::openAppTab);
    user.targetId = QStringLiteral("user");
    EXPECT_EQ(prepared(user).appTab, AppTab::user);

    runTable(action(Type::openOfficialSystem),
        {
            { "portal", [](AssistantAction& a) { a.targetId = u"portal"_qs; }, QStringLiteral("ready") },
            { "mis", [](AssistantAction& a) { a.targetId = u"mis"_qs; }, QStringLiteral("ready") },
            { "another system", [](AssistantAction& a) { a.targetId = u"library"_qs; },
                u"Mirel返回了无效的学校系统。"_qs },
        });
    // The action carries just the name of a system. The address comes from the configuration, here
    // the misBaseUrl that the fixture sets.
    AssistantAction mis = action(Type::openOfficialSystem);
    mis.targetId = QStringLiteral("mis");
    const PreparedAssistantAction misReady = prepared(mis);
    EXPECT_EQ(misReady.pageTitle, QStringLiteral("ORVU MIS"));
    EXPECT_EQ(misReady.pageUri->host(), QStringLiteral("mis.campus.test"));
    {
        // The braces limit the broken address to this one check. The configured portal address is
        // held to HTTPS as well, and the message blames the configuration and not the assistant.
        const ScopedAppConfig broken(
            [](AppConfigValues& values) { values.portalBaseUrl = QStringLiteral("http://portal.campus.test"); });
        AssistantAction portal = action(Type::openOfficialSystem);
        portal.targetId = QStringLiteral("portal");
        EXPECT_EQ(outcome(portal), QStringLiteral("学校系统地址配置无效。"));
    }

    AssistantAction place = action(Type::showCampusPlace);
    // The surrounding blanks are removed before the length is cut, so 200 characters become 160
    // and none of the 160 is a blank. The long query is shortened, not refused.
    place.placeQuery = QStringLiteral("  ") + QString(200, u'图') + QStringLiteral(" ");
    EXPECT_EQ(prepared(place).placeQuery, QString(160, u'图'));
    // Trimming leaves nothing, which counts as no place at all.
    place.placeQuery = QStringLiteral("   ");
    EXPECT_EQ(outcome(place), QStringLiteral("Mirel没有提供要打开的校园地点。"));
}

TEST_F(ActionPreparationTest, ComposeGoesOnlyToOfficialAddresses)
{
    make();
    AssistantAction compose = action(Type::composeEmail);
    compose.subject = QStringLiteral("请假申请");
    compose.body = QStringLiteral("老师您好");
    const QString notOfficial = QStringLiteral("邮件收件人需使用有效的 ORVU 官方邮箱。");
    // Subdomains of the mail domain are accepted, but "evilmail.campus.test" is not: it ends in
    // the same letters without a dot in front of them, so a plain suffix comparison would let it
    // through. The local part of 65 characters is one over the 64 that mail standards allow.
    runTable(compose,
        {
            { "the mail domain", [](AssistantAction& a) { a.recipient = u"  Teacher.Li@MAIL.campus.test "_qs; },
                QStringLiteral("ready") },
            { "below the mail domain", [](AssistantAction& a) { a.recipient = u"office@dept.mail.campus.test"_qs; },
                QStringLiteral("ready") },
            { "a look-alike domain", [](AssistantAction& a) { a.recipient = u"office@evilmail.campus.test"_qs; },
                notOfficial },
            { "outside mail", [](AssistantAction& a) { a.recipient = u"someone@example.com"_qs; }, notOfficial },
            { "two at signs", [](AssistantAction& a) { a.recipient = u"a@b@mail.campus.test"_qs; }, notOfficial },
            { "a blank in the local part", [](AssistantAction& a) { a.recipient = u"a b@mail.campus.test"_qs; },
                notOfficial },
            { "a local part of 65",
                [](AssistantAction& a) { a.recipient = QString(65, u'a') + u"@mail.campus.test"_qs; }, notOfficial },
            { "no recipient", nullptr, notOfficial },
            { "blank subject",
                [](AssistantAction& a) {
                    // The base has no recipient and would already be refused for that. A good one
                    // is set here so that the blank subject is the sole reason.
                    a.recipient = u"office@mail.campus.test"_qs;
                    a.subject = u"  "_qs;
                },
                u"邮件主题和正文不能为空。"_qs },
        });
    // The recipient is trimmed and lowercased in the prepared data, so the page that takes over
    // gets one normal form.
    compose.recipient = QStringLiteral(" Office@Mail.Campus.Test ");
    // An overlong body is cut from 9000 to 8000 characters, unlike an overlong reminder title,
    // which is refused.
    compose.body = QString(9000, u'字');
    const PreparedAssistantAction ready = prepared(compose);
    EXPECT_EQ(ready.handoff, Kind::mailCompose);
    EXPECT_EQ(ready.recipient, QStringLiteral("office@mail.campus.test"));
    EXPECT_EQ(ready.body.size(), 8000);
    // The account is resolved during preparation and travels with the result, so the compose page
    // is tied to the user the action was checked for.
    ASSERT_TRUE(ready.credentials);
    EXPECT_EQ(ready.credentials->userId, kUser);
    EXPECT_EQ(ready.previewFields.size(), 3);
    EXPECT_EQ(ready.previewFields.front().label, QStringLiteral("收件人"));
}

TEST_F(ActionPreparationTest, MailReferencesAndMutations)
{
    make();
    const QString stale = AiAssistantActionExecutor::kMailReferenceMessage;
    // The identity in the base covers inbox, uid 12 and UIDVALIDITY 900. Changing uid to 13 leaves
    // the old identity behind, so the two no longer agree. The broken references share one
    // message, whichever part is wrong.
    runTable(mailAction(Type::openMail, QStringLiteral("inbox")),
        {
            { "as the context named it", nullptr, QStringLiteral("ready") },
            { "another uid", [](AssistantAction& a) { a.mailUid = 13; }, stale },
            { "no UIDVALIDITY", [](AssistantAction& a) { a.mailboxUidValidity.reset(); }, stale },
            { "a folder that is not one", [](AssistantAction& a) { a.mailFolder = u"INBOX.Archive"_qs; }, stale },
            { "no identity", [](AssistantAction& a) { a.targetIdentity = u" "_qs; }, stale },
        });

    // This reference is consistent in itself; restoring is refused because the folder is not the
    // trash.
    runTable(mailAction(Type::restoreMail, QStringLiteral("inbox")),
        { { "restore outside the trash", nullptr, u"只有已删除邮箱中的邮件可以恢复。"_qs } });
    // The opposite case: deleting a mail that is already in the trash would remove it for good, so
    // the assistant may not request it.
    runTable(mailAction(Type::deleteMail, QStringLiteral("trash")),
        { { "delete inside the trash", nullptr, u"Mirel不能请求永久删除已删除邮箱中的邮件。"_qs } });
    // The values 5 and 77 differ from the helper's defaults of 12 and 900, so the checks below
    // prove that the intent takes its numbers from the action.
    const PreparedAssistantAction restore = prepared(mailAction(Type::restoreMail, QStringLiteral("trash"), 5, 77));
    ASSERT_TRUE(restore.mailIntent);
    EXPECT_EQ(restore.mailIntent->kind, AssistantMailIntentKind::restore);
    EXPECT_EQ(restore.mailIntent->folder, MailFolder::trash);
    EXPECT_EQ(restore.mailIntent->uid, 5);
    EXPECT_EQ(restore.mailIntent->mailboxUidValidity, 77);
    EXPECT_EQ(restore.mailIntent->targetIdentity, AssistantActionRuntime::mailIdentity(u"trash"_qs, 5, 77));
    EXPECT_EQ(prepared(mailAction(Type::deleteMail, QStringLiteral("sent"))).mailIntent->kind,
        AssistantMailIntentKind::deleteMail);

    // The message identity set by mailAction() is not enough for an attachment and is replaced
    // below by one that also covers the part.
    AssistantAction attachment = mailAction(Type::downloadAttachment, QStringLiteral("inbox"));
    // The blanks are deliberate: the identity is computed for "2", so the part id has to be
    // trimmed before the two are compared.
    attachment.mailPartId = QStringLiteral(" 2 ");
    attachment.attachmentName = QStringLiteral("课表.pdf");
    attachment.targetIdentity = AssistantActionRuntime::mailAttachmentIdentity(u"inbox"_qs, 12, 900, u"2"_qs);
    runTable(attachment,
        {
            { "the attachment as named", nullptr, QStringLiteral("ready") },
            { "no part", [](AssistantAction& a) { a.mailPartId.reset(); },
                u"附件引用不完整，请重新打开邮件后再试。"_qs },
            { "the message's identity",
                [](AssistantAction& a) {
                    // A valid identity for the message that says nothing about the part. Accepting
                    // it would let an action switch to another attachment of the same mail.
                    a.targetIdentity = AssistantActionRuntime::mailIdentity(u"inbox"_qs, 12, 900);
                },
                u"附件引用已失效，请重新打开邮件后再试。"_qs },
        });
}

TEST_F(ActionPreparationTest, ReminderWindow)
{
    make();
    AssistantAction reminder = action(Type::scheduleNotification);
    reminder.notificationTitle = QStringLiteral("  交作业 ");
    reminder.notificationBody = QStringLiteral("高数作业今晚截止");
    // The base has no time, so the rows that test something else set one that is valid. The time
    // must lie more than 60 seconds ahead and at most 366 days, which is 366 × 86400 = 31622400
    // seconds: the minute itself is refused, the last second of the range is accepted.
    runTable(reminder,
        {
            { "no time", nullptr, u"提醒信息不完整，请让Mirel重新生成。"_qs },
            { "blank body",
                [](AssistantAction& a) {
                    a.notificationBody = u" "_qs;
                    a.notificationAt = executorNow().addSeconds(3600);
                },
                u"提醒信息不完整，请让Mirel重新生成。"_qs },
            { "title of 161",
                [](AssistantAction& a) {
                    // The length is counted in characters: 161 are too many, and the title is
                    // refused instead of being cut.
                    a.notificationTitle = QString(161, u'题');
                    a.notificationAt = executorNow().addSeconds(3600);
                },
                u"提醒内容过长，请精简后重试。"_qs },
            { "exactly a minute ahead", [](AssistantAction& a) { a.notificationAt = executorNow().addSeconds(60); },
                u"提醒时间必须至少晚于现在 1 分钟。"_qs },
            { "a minute and a microsecond",
                [](AssistantAction& a) { a.notificationAt = executorNow().addSeconds(60).addMicroseconds(1); },
                QStringLiteral("ready") },
            { "366 days ahead", [](AssistantAction& a) { a.notificationAt = executorNow().addSeconds(31622400); },
                QStringLiteral("ready") },
            { "a second past 366 days",
                [](AssistantAction& a) { a.notificationAt = executorNow().addSeconds(31622401); },
                u"提醒时间不能超过未来 366 天。"_qs },
        });
    reminder.notificationAt = executorNow().addSeconds(31622400);
    const PreparedAssistantAction ready = prepared(reminder);
    EXPECT_EQ(ready.handoff, Kind::localNotification);
    // The blanks around the title are gone, so the reminder shows the trimmed text.
    EXPECT_EQ(ready.reminderTitle, QStringLiteral("交作业"));
    // The notice uses local time, so the expected text is built through the same conversion and
    // holds in any time zone. On a machine set to UTC it reads 2031年1月2日 02:30; month and day have
    // no leading zero, the hour has one.
    const QDateTime local = executorNow().addSeconds(31622400).toLocalDateTime();
    EXPECT_EQ(ready.notice,
        QStringLiteral("将在 %1年%2月%3日 %4 发送本地提醒")
            .arg(local.date().year())
            .arg(local.date().month())
            .arg(local.date().day())
            .arg(local.time().toString(QStringLiteral("HH:mm"))));
}

// Slot and field name are separate arguments, so a test can make them contradict each other.
AssistantQuizResponse response(qint64 slot, const QString& field, const QString& value)
{
    return { slot, field, value };
}

TEST_F(ActionPreparationTest, SubmissionsFollowTheAssignmentAsTheSiteDescribesIt)
{
    // Seeded before make(), so the assignment is on the site before the session loads anything.
    addAssignment(site);
    make();
    AssistantAction online = timelineAction(Type::submitAssignment, 501);
    online.body = QStringLiteral("  我的答案  ");
    const PreparedAssistantAction text = prepared(online);
    EXPECT_EQ(text.handoff, Kind::assignmentOnlineText);
    EXPECT_EQ(text.onlineText, QStringLiteral("我的答案"));
    ASSERT_TRUE(text.timelineDetail);
    // Shows that event 501 was resolved to the assignment behind it, whose id is 31.
    EXPECT_EQ(text.timelineDetail->instanceId, 31);
    // The text is trimmed first, so blanks alone count as empty.
    online.body = QStringLiteral("   ");
    EXPECT_EQ(outcome(online), QStringLiteral("作业提交内容不能为空。"));

    AssistantAction upload = timelineAction(Type::uploadAssignmentFile, 501);
    // The limits are read from the prepared detail and not repeated here, so the rows follow the
    // site data. With a limit of zero, "one over" would say nothing about the boundary, hence the
    // two assertions.
    const qint64 limit = text.timelineDetail->maxBytes;
    const qint64 most = text.timelineDetail->maxFiles;
    ASSERT_GT(limit, 0);
    ASSERT_GT(most, 0);
    // The size limit applies to each file: one of 10 bytes next to one of exactly the limit is
    // accepted, although their sum is larger. Having no files is no mistake, as the user can still
    // pick some on the page.
    runTable(upload,
        {
            { "no files: the picker opens", nullptr, QStringLiteral("ready") },
            { "two files",
                [&](AssistantAction& a) {
                    a.localAttachments = { localFile(u"a.pdf"_qs, 10), localFile(u"b.pdf"_qs, limit) };
                },
                QStringLiteral("ready") },
            { "one byte over the size",
                [&](AssistantAction& a) { a.localAttachments = { localFile(u"a.pdf"_qs, limit + 1) }; },
                u"选择的文件超过该作业允许的单文件大小。"_qs },
            { "one file too many",
                [&](AssistantAction& a) {
                    // Running up to and including `most` gives one file more than allowed: with a
                    // limit of 5, the files 0.pdf to 5.pdf.
                    for (int i = 0; i <= most; ++i) {
                        a.localAttachments.append(localFile(QStringLiteral("%1.pdf").arg(i), 10));
                    }
                },
                QStringLiteral("该作业最多允许 %1 个文件。").arg(most) },
        });
    EXPECT_EQ(prepared(upload).notice, QStringLiteral("将在原生作业页重新校验状态并打开文件选择器，不会自动提交。"));
    upload.localAttachments = { localFile(u"a.pdf"_qs, 10), localFile(u"b.pdf"_qs, 20) };
    // This attachment holds its bytes in memory and has no local path, so it is left out: three
    // attachments give two upload files, and the notice counts two.
    upload.localAttachments.append(AssistantInputAttachment { u"截图.png"_qs, u"image/png"_qs, "png" });
    const PreparedAssistantAction files = prepared(upload);
    EXPECT_EQ(files.notice, QStringLiteral("已准备 2 个本机文件；将在原生作业页再次由你确认提交。"))
        << "only local file references are uploaded";
    ASSERT_EQ(files.uploadFiles.size(), 2);
    EXPECT_EQ(files.uploadFiles[0].path, QStringLiteral("/home/student/a.pdf"));
}

TEST_F(ActionPreparationTest, OnlineTextNeedsAnAssignmentThatTakesIt)
{
    // Without the online text plugin, an answer that is fine in itself is refused because of how
    // the assignment is set up.
    addAssignment(site, false);
    make();
    AssistantAction online = timelineAction(Type::submitAssignment, 501);
    online.body = QStringLiteral("我的答案");
    EXPECT_EQ(outcome(online), QStringLiteral("该作业当前不支持在线文本提交。"));
}

TEST_F(ActionPreparationTest, QuizDraftsMustFitTheAttemptAsItIsNow)
{
    addOpenQuizAttempt(site);
    make();
    AssistantAction save = timelineAction(Type::saveQuizAnswers, 601);
    // Has to name the attempt that is open on the site. The field names below belong to the slots
    // of that same attempt.
    save.quizAttemptId = 14;
    save.quizResponses = { response(1, u"q7:1_answer"_qs, u"映射"_qs), response(2, u"q7:2_answer"_qs, u"1"_qs) };
    const QString invalidField = QStringLiteral("Quiz 答案包含失效或重复字段。");
    // Drafts are checked against the live attempt. Slot 3 is not among its slots 1 and 2, and "2"
    // is not among the radio values 0 and 1. The maxlength of 10 is inclusive, so 10 characters
    // pass and 11 do not. One bad answer refuses the whole action, although the other still fits.
    runTable(save,
        {
            { "answers that fit", nullptr, QStringLiteral("ready") },
            { "another attempt", [](AssistantAction& a) { a.quizAttemptId = 15; },
                u"Quiz attempt 已变化，请重新生成答案。"_qs },
            { "no answers", [](AssistantAction& a) { a.quizResponses.clear(); }, u"没有可处理的 Quiz 答案。"_qs },
            { "a field twice", [](AssistantAction& a) { a.quizResponses.append(a.quizResponses.front()); },
                invalidField },
            { "a slot the attempt lacks", [](AssistantAction& a) { a.quizResponses[0].slot = 3; }, invalidField },
            { "an unknown field", [](AssistantAction& a) { a.quizResponses[0].fieldName = u"q7:1_other"_qs; },
                u"Quiz 答案字段已变化，请重新生成答案。"_qs },
            { "a value outside the options", [](AssistantAction& a) { a.quizResponses[1].value = u"2"_qs; },
                u"Quiz 答案值不在当前允许范围内。"_qs },
            { "over the maximum length", [](AssistantAction& a) { a.quizResponses[0].value = QString(11, u'长'); },
                u"Quiz 答案值不在当前允许范围内。"_qs },
            { "at the maximum length", [](AssistantAction& a) { a.quizResponses[0].value = QString(10, u'长'); },
                QStringLiteral("ready") },
        });

    const PreparedAssistantAction ready = prepared(save);
    EXPECT_EQ(ready.handoff, Kind::quizMutation);
    EXPECT_EQ(ready.notice, QStringLiteral("确认后只保存答案，保留 attempt，不会交卷。"));
    // The drafts keep the raw form values, since those are what gets saved on the site.
    EXPECT_EQ(ready.quizDrafts,
        (QList<QuizAnswerDraft> { { 1, u"q7:1_answer"_qs, u"映射"_qs }, { 2, u"q7:2_answer"_qs, u"1"_qs } }));
    // The preview is meant for reading: the choice saved as "1" is shown by its label 上海, next to
    // the question text. Slot and field name together form the key, so two fields of one slot
    // would stay apart.
    EXPECT_EQ(ready.previewFields,
        (QList<AssistantActionPreviewField> { { u"quiz_1_q7:1_answer"_qs, u"第 1 题"_qs, u"函数的定义\n答案：映射"_qs },
            { u"quiz_2_q7:2_answer"_qs, u"第 2 题"_qs, u"直辖市\n答案：上海"_qs } }));

    // Quiz 5 has an attempt in progress, and a second one may not be started beside it.
    AssistantAction start = timelineAction(Type::startQuizAttempt, 601);
    EXPECT_EQ(outcome(start), QStringLiteral("Quiz 已经开始或当前无法开始。")) << "an attempt is open";
}

TEST_F(ActionPreparationTest, TaDraftsAndRevisions)
{
    make();
    // Read after make() has loaded the store. It stays valid through the preparations below, as
    // preparing an action stores nothing.
    const qint64 revision = ta->revision();
    AssistantAction add = action(Type::addTaCourse);
    // Two guards protect against a changed list: the bare revision and an identity derived from
    // it. Both must match, and the rows break them one at a time.
    add.taExpectedCollectionRevision = revision;
    add.targetIdentity = AssistantActionRuntime::taCourseCollectionIdentity(revision);
    add.taTitle = QStringLiteral(" 线性代数习题课 ");
    add.taLocation = QStringLiteral("教学楼 201");
    add.taWeekday = 3;
    // Times are minutes since midnight: 600 is 10:00 and 690 is 11:30, which is how the notice and
    // the preview show them.
    add.taStartMinutes = 600;
    add.taEndMinutes = 690;
    add.taRepeatType = QStringLiteral("weekly");
    const QString badDraft = QStringLiteral("Mirel返回的 TA 课草稿格式无效。");
    const QString listChanged = QStringLiteral("TA 课列表已更新，请重新询问Mirel。");
    // The revision must match exactly, so one that is higher by 1 is refused as well. The end must
    // lie after the start and may reach 1440, which is midnight, but not 1441. Repeat "singleWeek"
    // is incomplete until a week is given.
    runTable(add,
        {
            { "a weekly class", nullptr, QStringLiteral("ready") },
            { "an older collection", [](AssistantAction& a) { *a.taExpectedCollectionRevision += 1; }, listChanged },
            { "no collection revision", [](AssistantAction& a) { a.taExpectedCollectionRevision.reset(); },
                listChanged },
            { "another collection identity",
                [](AssistantAction& a) { a.targetIdentity = AssistantActionRuntime::taCourseCollectionIdentity(99); },
                listChanged },
            { "blank title", [](AssistantAction& a) { a.taTitle = u"  "_qs; }, badDraft },
            { "weekday 8", [](AssistantAction& a) { a.taWeekday = 8; }, badDraft },
            { "ends as it starts", [](AssistantAction& a) { a.taEndMinutes = 600; }, badDraft },
            { "ends after midnight", [](AssistantAction& a) { a.taEndMinutes = 1441; }, badDraft },
            { "ends at midnight", [](AssistantAction& a) { a.taEndMinutes = 1440; }, QStringLiteral("ready") },
            { "an unknown repeat", [](AssistantAction& a) { a.taRepeatType = u"daily"_qs; }, badDraft },
            { "a single week without its week", [](AssistantAction& a) { a.taRepeatType = u"singleWeek"_qs; },
                badDraft },
        });
    const PreparedAssistantAction added = prepared(add);
    ASSERT_TRUE(added.taCourseIntent && added.taCourseIntent->entry);
    EXPECT_EQ(added.taCourseIntent->kind, AssistantTaCourseIntentKind::add);
    // The id is already assigned during preparation, while the revision stays 0 because the entry
    // has not been stored yet.
    EXPECT_FALSE(added.taCourseIntent->entry->id.isEmpty());
    EXPECT_EQ(added.taCourseIntent->entry->revision, 0);
    EXPECT_EQ(added.notice, QStringLiteral("线性代数习题课 · 10:00-11:30"));
    EXPECT_EQ(added.previewFields.size(), 4);
    EXPECT_EQ(added.previewFields[2].value, QStringLiteral("星期3 10:00-11:30"));

    // Completes the repeat type that the table refused for lack of a week.
    AssistantAction single = add;
    single.taRepeatType = QStringLiteral("singleWeek");
    single.taWeekStart = executorNow(); // a Tuesday
    const PreparedAssistantAction singleWeek = prepared(single);
    // Whatever day is given, the entry holds the normalised start of its week. The expected value
    // goes through local time, because the calendar day of a moment depends on the time zone.
    EXPECT_EQ(singleWeek.taCourseIntent->entry->weekStart,
        TaCourseEntry::normalizeWeekStart(executorNow().toLocalDateTime()));

    // An entry stored for real, then changed by the assistant against that state.
    const TaCourseEntry stored = [&] {
        // Takes the prepared entry through the real controller, so what comes back carries the id
        // and the revision that an update has to name.
        TaCourseEntry entry = *added.taCourseIntent->entry;
        const TaCourseMutationResult result = await(ta->addEntry(entry, revision));
        Q_UNUSED(result);
        return ta->entries().front();
    }();
    // Adding the entry moved the collection on, so actions from here on need this newer number.
    // The old `revision` is kept to build an outdated identity.
    const qint64 now = ta->revision();
    // Copies the complete draft, so the update carries title, weekday and times again and not just
    // the changed location.
    AssistantAction update = add;
    update.type = Type::updateTaCourse;
    update.targetId = stored.id;
    update.taExpectedCollectionRevision = now;
    // An update is bound to the list and also to the entry, so it needs both revisions as well as
    // an identity made from the two.
    update.taExpectedEntryRevision = stored.revision;
    update.targetIdentity = AssistantActionRuntime::taCourseEntryIdentity(now, stored);
    update.taLocation = QStringLiteral("教学楼 305");
    const QString entryChanged = QStringLiteral("这条 TA 课已更新，请重新询问Mirel。");
    // An unknown id is reported as not found before any revision is compared. An outdated entry
    // gets its own message, different from the one for a changed list.
    runTable(update,
        {
            { "the entry as stored", nullptr, QStringLiteral("ready") },
            { "an unknown entry", [](AssistantAction& a) { a.targetId = u"ta-missing"_qs; },
                u"没有找到对应的 TA 课。"_qs },
            { "an older entry revision", [](AssistantAction& a) { *a.taExpectedEntryRevision -= 1; }, entryChanged },
            { "an identity of the older list",
                [&](AssistantAction& a) {
                    // The entry is right but the list revision is the one from before it was
                    // added, so the identity alone gives the action away.
                    a.targetIdentity = AssistantActionRuntime::taCourseEntryIdentity(revision, stored);
                },
                entryChanged },
            { "a bad draft", [](AssistantAction& a) { a.taStartMinutes = 1500; }, badDraft },
        });
    const PreparedAssistantAction updated = prepared(update);
    EXPECT_EQ(updated.taCourseIntent->kind, AssistantTaCourseIntentKind::update);
    // The update keeps the stored id; a new one, as for an added entry, would no longer name the
    // entry to change.
    EXPECT_EQ(updated.taCourseIntent->entry->id, stored.id);
    EXPECT_EQ(updated.taCourseIntent->entry->location, QStringLiteral("教学楼 305"));
    // Handed on so that the change itself can be tied to the revision that was checked here.
    EXPECT_EQ(updated.taCourseIntent->expectedEntryRevision, stored.revision);

    AssistantAction remove = update;
    remove.type = Type::deleteTaCourse;
    // A blank title makes the draft of an added class invalid. A delete is accepted without a
    // title, so it does not depend on the draft being complete.
    remove.taTitle.reset();
    const PreparedAssistantAction removed = prepared(remove);
    EXPECT_EQ(removed.taCourseIntent->kind, AssistantTaCourseIntentKind::delete_);
    // The two differ in the location: the leftover draft says 教学楼 305, the stored entry 教学楼 201.
    EXPECT_EQ(removed.taCourseIntent->entry, stored) << "delete names the entry as stored, not the draft";

    // The action brings no revision of its own; the intent receives the identity of the list as it
    // stands now.
    const PreparedAssistantAction open = prepared(action(Type::openTaCourseManager));
    EXPECT_EQ(open.taCourseIntent->kind, AssistantTaCourseIntentKind::open);
    EXPECT_EQ(open.taCourseIntent->targetIdentity, AssistantActionRuntime::taCourseCollectionIdentity(now));
}

} // namespace
