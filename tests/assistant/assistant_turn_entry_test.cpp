/*
 * Checks the steps that turn a user's input into an assistant turn. Attachments are split into
 * files to read and assignment files, and that split feeds the default prompt and the refusal
 * check. The service's capabilities bear on refusal, on the route and on which sources and actions
 * are offered. Further checks cover the note that names the assignment files and the history
 * chosen for a turn.
 */
#include "state/assistant/assistant_turn_entry.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

AssistantInputAttachment toRead(const char* name)
{
    return AssistantInputAttachment { QString::fromUtf8(name), QStringLiteral("text/plain"), QByteArray("abcd") };
}

// The local path is what makes this an assignment file; its bytes stay empty. Passing nullopt for
// the size lets a test have the count come from another field.
AssistantInputAttachment assignmentFile(const char* name, std::optional<qint64> localBytes = 2048)
{
    AssistantInputAttachment file { QString::fromUtf8(name), QStringLiteral("application/pdf"), {} };
    file.localFilePath = QStringLiteral("/home/s/") + file.name;
    file.localByteCount = localBytes;
    return file;
}

AssistantCapabilities capabilities(qint64 protocol, bool available = true)
{
    AssistantCapabilities offered;
    offered.available = available;
    offered.agentProtocolVersion = protocol;
    return offered;
}

TEST(AssistantTurnEntryTest, AttachmentsSplitAndGiveTheDefaultPrompts)
{
    AssistantInputAttachment blankPath = toRead("b.txt");
    // A path of blanks counts as no path, so this file joins a.txt: one assignment file and two to
    // read.
    blankPath.localFilePath = QStringLiteral("  ");
    const AssistantTurnAttachments split
        = splitAssistantTurnAttachments({ toRead("a.txt"), assignmentFile("hw.pdf"), blankPath });
    EXPECT_EQ(split.assignmentFiles.size(), 1);
    EXPECT_EQ(split.toRead.size(), 2);

    EXPECT_EQ(assistantTurnPrompt(QStringLiteral("  问题  "), split), QStringLiteral("问题"));
    // The split holds both kinds here and the submission prompt wins; the reading prompt appears
    // when there are only files to read. With neither kind, a blank question stays empty.
    EXPECT_EQ(assistantTurnPrompt(QStringLiteral(" "), split), QStringLiteral("请帮我提交已选择的作业文件。"));
    EXPECT_EQ(assistantTurnPrompt(QString(), splitAssistantTurnAttachments({ toRead("a.txt") })),
        QStringLiteral("请查看我附上的文件。"));
    EXPECT_EQ(assistantTurnPrompt(QStringLiteral("  "), {}), QString());

    EXPECT_EQ(assistantUserMessageContent(
                  QStringLiteral("请查看我附上的文件。"), { toRead("a.txt"), toRead("b.txt") }, false),
        QStringLiteral("请查看我附上的文件。\n\n附件：a.txt、b.txt"));
    // With the last argument true, the attachment names are left out even though a file is
    // attached.
    EXPECT_EQ(assistantUserMessageContent(QStringLiteral("问"), { toRead("a.txt") }, true), QStringLiteral("问"));
    EXPECT_EQ(assistantUserMessageContent(QStringLiteral("问"), {}, false), QStringLiteral("问"));
}

TEST(AssistantTurnEntryTest, RefusalsBeforeATurnStarts)
{
    const auto files = splitAssistantTurnAttachments({ assignmentFile("hw.pdf") });
    const auto mixed = splitAssistantTurnAttachments({ assignmentFile("hw.pdf"), toRead("a.txt") });
    // Each refused row breaks a single rule, so the table does not settle which text wins when
    // several apply. Assignment files pass with protocol 1 and are refused with 0 and 2, while
    // protocol 2 without files is accepted. A nullopt means no refusal.
    struct Case {
        AssistantCapabilities offered;
        AssistantTurnAttachments attachments;
        bool study;
        std::optional<QString> expected;
    } cases[] = {
        { capabilities(1, false), {}, false, QStringLiteral("Mirel暂未配置完成。") },
        { capabilities(2), {}, false, std::nullopt },
        { capabilities(1), mixed, false, QStringLiteral("作业提交文件需要单独发送，不能与供Mirel阅读的附件混合。") },
        { capabilities(1), files, true, QStringLiteral("请在普通对话中发送待提交的作业文件。") },
        { capabilities(2), files, false, QStringLiteral("当前Mirel服务暂不支持从对话准备作业文件提交。") },
        { capabilities(0), files, false, QStringLiteral("当前Mirel服务暂不支持从对话准备作业文件提交。") },
        { capabilities(1), files, false, std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assistantTurnRefusal(c.offered, c.attachments, c.study), c.expected);
    }
}

TEST(AssistantTurnEntryTest, TheAssignmentNoteNamesEachFileWithItsBytes)
{
    // The three files have their size in different fields: 2048 from localByteCount, 77 from
    // resourceByteCount and 5 from the length of bytes. The first two have empty bytes, so that
    // length must not win as a size of 0.
    AssistantInputAttachment resource = assignmentFile("b.docx", std::nullopt);
    resource.resourceByteCount = 77;
    AssistantInputAttachment inline_ = assignmentFile("c.txt", std::nullopt);
    inline_.bytes = QByteArray(5, 'x');
    EXPECT_EQ(assistantAgentQuestion(QStringLiteral("交作业"), { assignmentFile("a.pdf"), resource, inline_ }),
        QStringLiteral("交作业\n\n本机已选择待提交作业文件：a.pdf（2048 字节）、b.docx（77 字节）、c.txt（5 "
                       "字节）。这些文件仅作为本机提交引用，请定位唯一作业后生成 upload_assignment_file "
                       "动作；不要声称已读取文件内容，也不要声称已完成提交。"));
    EXPECT_EQ(assistantAgentQuestion(QStringLiteral("问"), {}), QStringLiteral("问"));
}

TEST(AssistantTurnEntryTest, HistoryLeavesOutNoticesAndOtherStudyEntries)
{
    const auto message = [](const char* role, const char* content, bool error = false,
                             std::optional<AssistantStudyEntryType> study = std::nullopt) {
        AssistantStoredMessage stored;
        stored.role = QString::fromLatin1(role);
        stored.content = QString::fromUtf8(content);
        stored.isError = error;
        if (study) {
            stored.studyContext = AssistantStudyMessageContext { *study, { 1 }, QStringLiteral("page") };
        }
        return stored;
    };
    using E = AssistantStudyEntryType;
    const QList<AssistantStoredMessage> messages { message("user", "一", false, E::question),
        message("assistant", "失败", true, E::question), message("user", "二", false, E::organization),
        message("assistant", "三", false, E::question), message("user", "四") };
    // Without a study context, everything but the error notice stays, study entries of both types
    // included.
    EXPECT_EQ(assistantTurnHistory(messages, std::nullopt),
        (QList<AssistantConversationMessage> { { QStringLiteral("user"), QStringLiteral("一") },
            { QStringLiteral("user"), QStringLiteral("二") }, { QStringLiteral("assistant"), QStringLiteral("三") },
            { QStringLiteral("user"), QStringLiteral("四") } }));
    // This context differs from the stored ones in its second and third values, yet 一 and 三 are
    // kept, so the entry type alone is matched. 二 has the other type and 四 has no study context,
    // so both drop out.
    EXPECT_EQ(assistantTurnHistory(messages, AssistantStudyMessageContext { E::question, { 2 }, QStringLiteral("p") }),
        (QList<AssistantConversationMessage> {
            { QStringLiteral("user"), QStringLiteral("一") }, { QStringLiteral("assistant"), QStringLiteral("三") } }));
}

TEST(AssistantTurnEntryTest, RouteAndOffers)
{
    using R = AssistantTurnRoute;
    // A true last argument selects study, and a true middle one selects planned even at protocol
    // 3. With both false the protocol decides: 0 gives planned, 1 and 4 give agent.
    EXPECT_EQ(assistantTurnRoute(capabilities(1), false, true), R::study);
    EXPECT_EQ(assistantTurnRoute(capabilities(3), true, false), R::planned);
    EXPECT_EQ(assistantTurnRoute(capabilities(0), false, false), R::planned);
    EXPECT_EQ(assistantTurnRoute(capabilities(1), false, false), R::agent);
    EXPECT_EQ(assistantTurnRoute(capabilities(4), false, false), R::agent);

    AssistantCapabilities offered = capabilities(1);
    offered.contextSources = { QStringLiteral("schedule"), QStringLiteral("weather"), QStringLiteral("courses") };
    offered.actions = { QStringLiteral("open_course"), QStringLiteral("compose_email") };
    // The result has an order of its own, not the service's: schedule was offered first and comes
    // out second. The name weather matches no source and is skipped. The actions below are
    // reordered in the same way.
    EXPECT_EQ(assistantOfferedSources(offered),
        (QList<AssistantContextSource> { AssistantContextSource::courses, AssistantContextSource::schedule }));
    EXPECT_EQ(assistantOfferedActions(offered),
        (QList<AssistantActionType> { AssistantActionType::composeEmail, AssistantActionType::openCourse }));

    EXPECT_EQ(assistantStudyProgressLine({ AssistantStudyEntryType::organization, { 1 }, QStringLiteral("p") }),
        QStringLiteral("Mirel正在调用学业整理技能"));
    EXPECT_EQ(assistantStudyProgressLine({ AssistantStudyEntryType::question, { 1 }, QStringLiteral("p") }),
        QStringLiteral("Mirel正在调用课件问答技能"));
}

} // namespace
} // namespace orvu
