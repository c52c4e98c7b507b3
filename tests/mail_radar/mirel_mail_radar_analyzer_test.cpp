/*
 * Drives MirelMailRadarAnalyzer from a MailMessageDetail to the MailRadarItem it returns, and
 * checks both that item and the JSON body posted on the way. The fixture tests follow one pattern:
 * edit message, attach() files, queue a reply with answer(), await analyze(), then inspect the
 * item or sent(). A reply has to be queued before the analysis that uses it, and a test that
 * expects a request calls enable() first. Within a test, message, parts and listRow are shared
 * state, so later steps see earlier edits. Redaction and link extraction are also tested directly,
 * without the fixture.
 */
#include "services/mail_radar/mail_radar_analyzer.h"

#include "mail_radar_fixtures.h"
#include "remote_assistant_fixture.h"
#include "services/assistant/ai_assistant_exceptions.h"

#include "fakes/scripted_mail_service.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

using test::await;
using test::FakeResponse;

const QString analysePath = QStringLiteral("/v1/assistant/mail-radar/analyze");

// The analyzer over the real backend client against the fake backend, with a scripted mailbox.
class MailRadarAnalyzerTest : public test::RemoteAssistantTest {
protected:
    // Defaults for every test: a reply with UID 42 in a mailbox with UIDVALIDITY 9, which gives
    // the item key 9_42. listRow stays without a UIDVALIDITY, so the one on message counts until a
    // test changes it.
    MailRadarAnalyzerTest()
    {
        // Looks parts up when the download happens, so files attached after construction are
        // found. A part id without an entry yields empty bytes.
        mail.onDownloadAttachment
            = [this](const test::ScriptedMailService::Call& call) { return parts.value(call.text); };
        message.uid = 42;
        message.mailboxUidValidity = 9;
        message.subject = QStringLiteral("Re: 关于期末项目");
        message.sender = QStringLiteral("王老师 <wang@orvu.test>");
        message.recipients = QStringLiteral("s2301@orvu.test");
        message.plainText = QStringLiteral("同学你好，项目见附件。");
        message.receivedAt = QDateTime::fromString(QStringLiteral("2026-12-01T08:30:00Z"), Qt::ISODate);
    }

    // Answers the next analysis with this result object.
    void answer(Json result, Json tools = Json::array())
    {
        // One queued reply serves one POST. Every reply carries the same single memory suggestion,
        // which is why the mapping test can expect exactly one per item whatever the result object
        // holds.
        backend.server().enqueue("POST", analysePath,
            FakeResponse::json(Json { { "result", std::move(result) }, { "tool_uses", std::move(tools) },
                { "memory_suggestions", Json::array({ Json { { "content", "选修了项目课" } } }) } }));
    }

    void attach(
        const QString& name, const QByteArray& bytes, const QString& mime = QStringLiteral("application/octet-stream"))
    {
        // Ids follow the attachment count: the first file gets part 2, the second part 3. The id
        // is stored in the attachment as well as in parts, so reordering the list later does not
        // separate a file from its bytes.
        const QString partId = QString::number(message.attachments.size() + 2);
        parts.insert(partId, bytes);
        message.attachments.append(MailAttachment { name, bytes.size(), mime, partId });
    }

    // Hands back the running task rather than its result, so a test can await it or pass it to
    // failureOf. With active left empty the analysis runs to its end.
    QCoro::Task<MailRadarItem> analyze(AssistantOperationActive active = {})
    {
        return analyzer.analyze(requestId, {}, message, std::move(active), &mail, listRow, test::assistantUser);
    }

    // Body of the latest analysis request, or a null value when none was posted. After several
    // analyses only the last one is visible here.
    Json sent()
    {
        const QList<test::FakeRequest> posts = backend.server().requestsTo(analysePath, "POST");
        return posts.isEmpty() ? Json() : posts.last().json();
    }

    const QString requestId = createAssistantClientRequestId();
    test::ScriptedMailService mail;
    QHash<QString, QByteArray> parts;
    MailMessageDetail message;
    MailMessageSummary listRow;
    MirelMailRadarAnalyzer analyzer { service.get(), std::make_shared<MailRadarAttachmentProcessor>() };
};

TEST_F(MailRadarAnalyzerTest, ARecallNoticeIsAnalysedOnTheDeviceEvenWhileTheAssistantIsOff)
{
    // The mixed case and repeated spaces matter: the thread key below must come out without the
    // reply prefix, in lower case and with single spaces.
    message.subject = QStringLiteral("RE:  Message recall:   期末  项目");
    // Added without an entry in parts. The attachment is there to show that a recall notice skips
    // attachments altogether, leaving no note and causing no download.
    message.attachments.append(
        MailAttachment { QStringLiteral("a.pdf"), 10, QStringLiteral("application/pdf"), QStringLiteral("2") });
    const MailRadarItem item = await(analyze());
    EXPECT_EQ(item.key, QStringLiteral("9_42"));
    EXPECT_TRUE(item.isRecallNotice);
    EXPECT_EQ(item.summaryZh, QStringLiteral("发件人已撤回"));
    EXPECT_EQ(item.senderRole, MailRadarSenderRole::system);
    EXPECT_EQ(item.category, MailRadarCategory::notice);
    EXPECT_EQ(item.relatedThreadKey, QStringLiteral("message recall: 期末 项目"));
    // 1796113800 is 2026-12-01T08:30:00Z, the receivedAt set by the fixture. The received time is
    // kept as UTC, while the analysis time below is a local one.
    EXPECT_EQ(item.receivedAt, MailRadarTime::utc(Instant::fromUnixSeconds(1796113800)));
    EXPECT_FALSE(item.analyzedAt.isUtc);
    EXPECT_EQ(item.analysisRequestId, requestId);
    EXPECT_TRUE(item.attachmentNotes.isEmpty());
    // No request of any kind may reach the backend, not just no analysis, and the mailbox must
    // stay untouched too. enable() was not called, so consent plays no part in this path.
    EXPECT_TRUE(backend.server().requests().isEmpty());
    EXPECT_TRUE(mail.calls().isEmpty());
}

TEST_F(MailRadarAnalyzerTest, RefusesWithoutUidValidityOrConsent)
{
    // Neither message nor listRow has a UIDVALIDITY now. The format error arrives although the
    // assistant is also off, so this check comes before the consent check.
    message.mailboxUidValidity.reset();
    EXPECT_EQ(
        test::failureOf<FormatException>(analyze()), QStringLiteral("邮件缺少 UIDVALIDITY，无法安全缓存分析结果。"));
    // The list row's value stands in for the one missing on message. That gets the analysis past
    // the first check and on to the refusal for lack of consent.
    listRow.mailboxUidValidity = 11;
    EXPECT_EQ(
        test::failureOf<MailServiceException>(analyze()), QStringLiteral("请先在“我的”中开启Mirel，再使用邮件雷达。"));
    EXPECT_TRUE(backend.server().requestsTo(analysePath, "POST").isEmpty());

    enable();
    answer(Json { { "summary_zh", "项目说明" } });
    const MailRadarItem item = await(analyze());
    // The fallback value 11 is used both for the item key and for the request, so the cached
    // result and the posted data refer to the same mailbox state.
    EXPECT_EQ(item.key, QStringLiteral("11_42"));
    EXPECT_EQ(sent()["mailbox_uid_validity"], 11);
}

TEST_F(MailRadarAnalyzerTest, TheAnswerIsMappedWithLocalSafeguards)
{
    enable();
    // Each row leaves out the summary and thread key, so the loop also checks their fallbacks.
    // Direct correspondence overrides the answer: urgent becomes normal, deadline becomes direct,
    // and boss becomes personal, while teacher is kept. Words are matched exactly, so URGENT falls
    // back to normal, and a category of direct without the flag becomes notice.
    struct Case {
        const char* what;
        Json result;
        MailRadarPriority priority;
        MailRadarCategory category;
        MailRadarSenderRole role;
    } cases[] = {
        { "direct correspondence",
            { { "is_direct_correspondence", true }, { "priority", "urgent" }, { "category", "deadline" },
                { "sender_role", "boss" } },
            MailRadarPriority::normal, MailRadarCategory::direct, MailRadarSenderRole::personal },
        { "direct from a teacher", { { "is_direct_correspondence", true }, { "sender_role", "teacher" } },
            MailRadarPriority::normal, MailRadarCategory::direct, MailRadarSenderRole::teacher },
        { "deadline", { { "priority", "high" }, { "category", "deadline" }, { "sender_role", "department" } },
            MailRadarPriority::high, MailRadarCategory::deadline, MailRadarSenderRole::department },
        { "unknown words", { { "priority", "URGENT" }, { "category", "direct" }, { "sender_role", "unknown" } },
            MailRadarPriority::normal, MailRadarCategory::notice, MailRadarSenderRole::unknown },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answer(c.result);
        const MailRadarItem item = await(analyze());
        EXPECT_EQ(item.priority, c.priority);
        EXPECT_EQ(item.category, c.category);
        EXPECT_EQ(item.senderRole, c.role);
        EXPECT_EQ(item.summaryZh, QStringLiteral("Mirel未生成摘要"));
        // Taken from the fixture's subject with its reply prefix removed, because the answer names
        // no thread.
        EXPECT_EQ(item.relatedThreadKey, QStringLiteral("关于期末项目"));
        EXPECT_EQ(item.memorySuggestions.size(), 1);
    }

    // A promotion is a plain notice; a translation falls back to the body; the answer's texts are trimmed.
    message.subject = QStringLiteral("【招聘】暑期实习");
    // The subject makes this a promotion, which outweighs the urgent event in the answer.
    // needs_translation is set with no translation given, so the body text is used. The deadline
    // gains a Beijing time suffix, and the answer's own thread key wins over the subject.
    answer(Json { { "priority", "urgent" }, { "category", "event" }, { "summary_zh", "  实习招聘 " },
        { "needs_translation", true }, { "action_zh", " 投递简历 " }, { "deadline_text", "周五 18:00" },
        { "related_thread_key", " 招聘 " } });
    const MailRadarItem promotion = await(analyze());
    EXPECT_EQ(promotion.priority, MailRadarPriority::normal);
    EXPECT_EQ(promotion.category, MailRadarCategory::notice);
    EXPECT_EQ(promotion.summaryZh, QStringLiteral("实习招聘"));
    EXPECT_EQ(promotion.translationZh, message.plainText);
    EXPECT_EQ(promotion.actionZh, QStringLiteral("投递简历"));
    EXPECT_EQ(promotion.deadlineText, QStringLiteral("周五 18:00（北京时间 UTC+8）"));
    EXPECT_EQ(promotion.relatedThreadKey, QStringLiteral("招聘"));

    // A recall the answer found clears what a recall has no use for.
    message.subject = QStringLiteral("关于期末项目");
    // This link makes source index 1 valid, and the image below would otherwise set
    // hasInlineImages. Without them the empty results would not prove that a recall clears these
    // fields.
    message.plainText = QStringLiteral("https://a.test/x");
    attach(QStringLiteral("poster.png"), "png", QStringLiteral("image/png"));
    answer(Json { { "is_recall_notice", true }, { "priority", "high" }, { "summary_zh", "撤回" },
        { "action_links", Json::array({ Json { { "label", "打开" }, { "source_index", 1 } } }) },
        { "deadline_text", "明天" } });
    const MailRadarItem recall = await(analyze());
    EXPECT_TRUE(recall.isRecallNotice);
    EXPECT_EQ(recall.summaryZh, QStringLiteral("发件人已撤回"));
    EXPECT_EQ(recall.priority, MailRadarPriority::normal);
    EXPECT_TRUE(recall.actionLinks.isEmpty());
    EXPECT_TRUE(recall.deadlineText.isEmpty());
    EXPECT_FALSE(recall.hasInlineImages);

    // A classification of the wrong kind is a broken answer.
    answer(Json { { "priority", 3 } });
    // An unknown word falls back to a default, but a number where a word belongs makes the whole
    // analysis fail.
    EXPECT_ANY_THROW((void)await(analyze()));
}

TEST(MailRadarRedaction, SecretLinesGoAndUrlsLoseWhatIdentifiesTheUser)
{
    // A line goes when a secret's name is followed by a colon or equals sign, with or without
    // spaces; the word passwords in running text stays. In URLs, secret parameters keep their name
    // but lose their value, other values are cut to 120 characters, and the fragment is emptied,
    // leaving a bare #. A repeated parameter keeps its first position and last value: q=a%20b
    // followed later by q=c gives one q=c in front. A URL that cannot be parsed is replaced whole.
    struct Case {
        QString text;
        QString expected;
    } cases[] = {
        { QStringLiteral("第一行\r\nAPI-Key: sk-123\r\n最后一行"), QStringLiteral("第一行\n最后一行") },
        { QStringLiteral("Password= hunter2\n请勿分享 passwords 给别人"), QStringLiteral("请勿分享 passwords 给别人") },
        { QStringLiteral("cookie : a=b\naccess_token=x\nRefresh Token: y\nauthorization:z\n保留"),
            QStringLiteral("保留") },
        { QStringLiteral("见 https://a.test/p?token=abc&page=2#frag 。"),
            QStringLiteral("见 https://a.test/p?token=%5BREDACTED%5D&page=2# 。") },
        { QStringLiteral("<https://a.test/x?q=a%20b&Session_Id=1&q=c&flag>"),
            QStringLiteral("<https://a.test/x?q=c&Session_Id=%5BREDACTED%5D&flag#>") },
        { QStringLiteral("HTTPS://a.test/path"), QStringLiteral("HTTPS://a.test/path#") },
        { QStringLiteral("http://a.test/?name=") + QString(130, QLatin1Char('x')),
            QStringLiteral("http://a.test/?name=") + QString(120, QLatin1Char('x')) + QLatin1Char('#') },
        { QStringLiteral("http://[broken"), QStringLiteral("[REDACTED URL]") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(redactMailRadarText(c.text), c.expected) << c.text.toStdString();
    }
}

TEST(MailRadarLinks, TextAndHtmlLinksAreExtractedOnceEach)
{
    MailMessageDetail message;
    message.plainText
        = QStringLiteral("作业说明见 https://a.test/x). 提交入口（https://b.test/y?id=1）\nftp://c.test/z");
    // Only the last link adds something new. The first repeats one from the text, and the mail
    // address, the relative path, the URL with user info and the anchor without href are all left
    // out.
    message.renderableHtml = QStringLiteral(
        "<p><a href=\"https://a.test/x\">说明</a> <a href=\"mailto:t@a.test\">写信</a> <a href=\"/relative\">r</a>"
        " <a href=\" https://user:pw@d.test/ \">u</a> <a>none</a> <a href=\"http://e.test/\">e</a></p>");
    // Text links come before HTML links. Trailing ASCII punctuation is trimmed from the first URL,
    // but the full-width bracket after id=1 counts as part of the second and is percent-encoded.
    EXPECT_EQ(extractMailRadarHttpLinks(message),
        (QStringList { QStringLiteral("https://a.test/x"), QStringLiteral("https://b.test/y?id=1%EF%BC%89"),
            QStringLiteral("http://e.test/") }));
    message.renderableHtml.reset();
    message.plainText.clear();
    // Twenty links with i % 18 give 18 different URLs, so removing duplicates alone would leave
    // 18; the expected 16 shows the cap.
    for (int i = 0; i < 20; ++i) {
        message.plainText += QStringLiteral("https://a.test/%1 ").arg(i % 18);
    }
    EXPECT_EQ(extractMailRadarHttpLinks(message).size(), 16);
}

TEST_F(MailRadarAnalyzerTest, TheRequestCarriesARedactedCutCopyOfTheMessage)
{
    enable();
    // The address sits in the middle of the name. Cutting it out leaves two spaces between the
    // halves, and only the outer spaces are trimmed.
    message.sender = QStringLiteral("  通知 notice@orvu.test 办公室 ");
    message.plainText
        = QStringLiteral("api_key=abc\n详情 https://a.test/p?ticket=9#top\n") + QString(8000, QLatin1Char('x'));
    // Redaction covers header fields as well as the body: the password line vanishes and only the
    // address is sent.
    message.cc = QStringLiteral("Password: x\nb@orvu.test");
    message.listId = QString(200, QLatin1Char('l'));
    message.inReplyTo = QStringLiteral("<a@orvu.test>");
    message.references = QStringLiteral("<r@orvu.test>");
    message.subject = QString(310, QLatin1Char('s'));
    answer(Json { { "summary_zh", "摘要" } });
    (void)await(analyze());
    const Json body = sent();
    EXPECT_EQ(body["sender_name"], "通知  办公室");
    EXPECT_EQ(body["sender_email"], "notice@orvu.test");
    EXPECT_EQ(toQString(body["subject"].get<std::string>()).size(), 300);
    const QString excerpt = toQString(body["body_excerpt"].get<std::string>());
    EXPECT_TRUE(excerpt.startsWith(QStringLiteral("详情 https://a.test/p?ticket=%5BREDACTED%5D#\n")));
    EXPECT_FALSE(excerpt.contains(QStringLiteral("abc")));
    EXPECT_EQ(body["cc"], "b@orvu.test");
    EXPECT_EQ(toQString(body["list_id"].get<std::string>()).size(), 160);
    EXPECT_EQ(body["reply_headers"], "<a@orvu.test> <r@orvu.test>");
    EXPECT_EQ(body["attachment_context"], "无");
    // The links listed for the answer to choose from are redacted like the body, so the ticket
    // value does not leak through this second path.
    EXPECT_EQ(body["source_links"][0]["display_url"], "https://a.test/p?ticket=%5BREDACTED%5D#");
    EXPECT_EQ(body["client_request_id"], requestId.toStdString());
    EXPECT_EQ(body["received_at"], "2026-12-01T08:30:00.000Z");
    // Without attachments the field is absent rather than an empty array.
    EXPECT_FALSE(body.contains("attachments"));
}

TEST_F(MailRadarAnalyzerTest, ActionLinksPointIntoTheMessagesOwnLinks)
{
    enable();
    for (int i = 1; i <= 6; ++i) {
        message.plainText += QStringLiteral(" https://a.test/%1").arg(i);
    }
    // source_index counts from 1 over the message's six links. A repeated index, 7, 0, the
    // floating-point 3.0 and the non-object entry are dropped, while the string " 1 " is accepted.
    // Dropped entries do not use up a place: 2, 1, 4 and 5 fill the four allowed, so 6 is left
    // out.
    answer(Json { { "action_links",
        Json::array({ Json { { "label", " 提交 " }, { "source_index", 2 } },
            Json { { "label", "重复" }, { "source_index", 2 } }, Json { { "label", " " }, { "source_index", " 1 " } },
            Json { { "label", "越界" }, { "source_index", 7 } }, Json { { "label", "零" }, { "source_index", 0 } },
            Json { { "label", "小数" }, { "source_index", 3.0 } }, "not an object",
            Json { { "label", QString(70, QChar(u'长')).toStdString() }, { "source_index", 4 } },
            Json { { "label", "第四个" }, { "source_index", 5 } },
            Json { { "label", "第五个" }, { "source_index", 6 } } }) } });
    const MailRadarItem item = await(analyze());
    ASSERT_EQ(item.actionLinks.size(), 4);
    EXPECT_EQ(item.actionLinks[0], (MailRadarActionLink { QStringLiteral("提交"), 2 }));
    // A blank label is replaced by a default text; the overlong one below is cut from 70 to 60
    // characters.
    EXPECT_EQ(item.actionLinks[1], (MailRadarActionLink { QStringLiteral("打开相关链接"), 1 }));
    EXPECT_EQ(item.actionLinks[2], (MailRadarActionLink { QString(60, QChar(u'长')), 4 }));
    EXPECT_EQ(item.actionLinks[3], (MailRadarActionLink { QStringLiteral("第四个"), 5 }));

    // With no links in the message, even index 1 is out of range.
    message.plainText = QStringLiteral("没有链接");
    answer(Json { { "action_links", Json::array({ Json { { "label", "x" }, { "source_index", 1 } } }) } });
    EXPECT_TRUE(await(analyze()).actionLinks.isEmpty());
}

TEST_F(MailRadarAnalyzerTest, AttachmentTextIsSentAsOneBalancedFile)
{
    enable();
    // 8400 + 8018 + 3582 = 20000 characters. The m block is exactly the part the excerpt must
    // omit, so a shifted cut would show up as a stray or missing letter.
    const QString first
        = QString(8400, QLatin1Char('a')) + QString(8018, QLatin1Char('m')) + QString(3582, QLatin1Char('z'));
    attach(QStringLiteral("一.txt"), first.toUtf8());
    attach(QStringLiteral("二.txt"), QString(20000, QLatin1Char('b')).toUtf8());
    attach(QStringLiteral("程序.exe"), "MZ");
    attach(QStringLiteral("照片.JPG"), "jpeg", QStringLiteral("image/jpeg"));
    // Fails just the next download, whichever file that is. The file named in the expected note is
    // therefore moved to the front before the analysis starts.
    mail.failNext(QStringLiteral("downloadAttachment"), MailServiceException(QStringLiteral("下载失败")));
    attach(QStringLiteral("坏.md"), "x");
    // The two workers share the queue: the failure lands on whichever download comes first.
    message.attachments.move(4, 0);
    // Covers how the answer's notes are merged: names are trimmed, the first note for a file wins,
    // an empty summary gives no note, and a file the device skipped keeps its local note.
    answer(Json { { "summary_zh", "附件" },
        { "attachment_notes",
            Json::array({ Json { { "name", " 一.txt " }, { "summary_zh", "第一份" } },
                Json { { "name", "一.txt" }, { "summary_zh", "又一份" } },
                Json { { "name", "程序.exe" }, { "summary_zh", "不该有" } },
                Json { { "name", "二.txt" }, { "summary_zh", "" } } }) } });
    const MailRadarItem item = await(analyze());
    EXPECT_EQ(item.attachmentNotes,
        (QStringList { QStringLiteral("坏.md：本机读取失败"), QStringLiteral("一.txt：第一份"),
            QStringLiteral("程序.exe：已跳过不安全或未知格式") }));
    // The picture appears in neither the notes nor the attachment context; this flag is its only
    // trace in the item.
    EXPECT_TRUE(item.hasInlineImages);

    const Json body = sent();
    EXPECT_EQ(body["attachment_context"],
        "坏.md：本机读取失败\n一.txt：内容已随本次请求提供\n二.txt：内容已随本次请求提供\n程序."
        "exe：已跳过不安全或未知格式");
    // Both texts travel in one generated file, each under a heading with its own name, so the
    // answer can still refer to them separately.
    ASSERT_EQ(body["attachments"].size(), 1u);
    EXPECT_EQ(body["attachments"][0]["name"], "邮件附件提取文本.txt");
    EXPECT_EQ(body["attachments"][0]["mime_type"], "text/plain");
    const QString text
        = QString::fromUtf8(QByteArray::fromBase64(QByteArray::fromStdString(body["attachments"][0]["data_base64"])));
    const QString marker = QStringLiteral("\n...[中间省略]...\n");
    const QString firstExcerpt = QString(8400, QLatin1Char('a')) + marker + QString(3582, QLatin1Char('z'));
    const QString secondExcerpt = QString(8400, QLatin1Char('b')) + marker + QString(3582, QLatin1Char('b'));
    // 8400 + 14 for the marker + 3582 = 11996.
    EXPECT_EQ(firstExcerpt.size(), 11996);
    EXPECT_EQ(text,
        QStringLiteral("附件：一.txt\n") + firstExcerpt + QStringLiteral("\n\n附件：二.txt\n") + secondExcerpt
            + QStringLiteral("\n\n"));
    // At a limit this small the excerpt is 79 plain characters with no marker, and a limit of 0
    // gives an empty string.
    EXPECT_EQ(mailRadarBalancedExcerpt(QString(100, QLatin1Char('x')), 79), QString(79, QLatin1Char('x')));
    EXPECT_EQ(mailRadarBalancedExcerpt(QStringLiteral("短"), 0), QString());
}

TEST_F(MailRadarAnalyzerTest, ImageOnlyAttachmentsSendTheirFirstThreeImages)
{
    enable();
    for (int i = 0; i < 3; ++i) {
        // Each presentation holds two pictures and no text, six pictures in all, each with its own
        // colour.
        QList<test::ZipFixtureEntry> entries;
        for (int j = 0; j < 2; ++j) {
            QImage picture(32, 32, QImage::Format_RGB32);
            picture.fill(QColor(i * 60, j * 60, 90));
            entries.append({ "ppt/media/p" + QByteArray::number(j) + ".png", test::encodedImage(picture, "PNG") });
        }
        attach(QStringLiteral("幻灯片%1.pptx").arg(i), test::zipFixture(entries));
    }
    answer(Json { { "summary_zh", "图片" } });
    (void)await(analyze());
    const Json body = sent();
    ASSERT_EQ(body["attachments"].size(), 3u);
    // The limit of three runs across files in attachment order: both pictures of the first, one of
    // the second, none of the third. The PNG sources are sent as JPEG, named after the file and
    // the picture.
    EXPECT_EQ(body["attachments"][0]["name"], "幻灯片0.pptx_p0.jpg");
    EXPECT_EQ(body["attachments"][1]["name"], "幻灯片0.pptx_p1.jpg");
    EXPECT_EQ(body["attachments"][2]["name"], "幻灯片1.pptx_p0.jpg");
    EXPECT_EQ(body["attachments"][2]["mime_type"], "image/jpeg");
}

TEST_F(MailRadarAnalyzerTest, CancellationEndsTheAnalysis)
{
    enable();
    for (int i = 0; i < 4; ++i) {
        attach(QStringLiteral("%1.txt").arg(i), "正文");
    }
    bool active = true;
    // Replaces the fixture's handler. The first download turns active false and still returns its
    // bytes, so the analyzer has to notice the cancellation itself afterwards.
    mail.onDownloadAttachment = [&](const test::ScriptedMailService::Call&) {
        active = false;
        return QByteArray("正文");
    };
    EXPECT_EQ(test::failureOf<AiAssistantOperationCancelledException>(analyze([&] { return active; })),
        QStringLiteral("本次Mirel请求已失效。"));
    EXPECT_TRUE(backend.server().requestsTo(analysePath, "POST").isEmpty());
    // Both workers stop: no download starts after the cancellation was seen.
    EXPECT_LE(mail.calls().size(), 2);
}

} // namespace
} // namespace orvu
