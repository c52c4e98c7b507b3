/*
 * Pins down what StudyModeSkill puts into a request: the prompt text, the page images attached to
 * it, and the errors raised when it cannot be built. Snapshots made by page() go into answerPages
 * or organize with optional image loaders, and await yields the finished request for inspection.
 * Time comes from a ManualDelay handed to the skill, so the timeout test moves the clock by hand
 * instead of waiting. Chinese prompt text is compared literally, which means a change of wording
 * in the skill has to be repeated here.
 */
#include "manual_delay.h"
#include "services/study/study_mode_skill.h"
#include "support/async_test.h"
#include "support/error_message.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using test::await;

QByteArray pngOf(QSize size, QColor color = Qt::darkCyan)
{
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the fill is what makes the picture the same on each
    // run.
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

StudyPageImageLoader loaderOf(QByteArray bytes)
{
    // The bytes live in the lambda object and not in the coroutine it starts, so the loader has to
    // outlive a task that is still running.
    return [bytes]() -> QCoro::Task<std::optional<QByteArray>> { co_return bytes; };
}

// Without a loader the snapshot stands for a page whose image is not available. The document name
// is fixed and turns up again in the expected prompts.
StudyPageSnapshot page(int number, int count, QString text, StudyPageImageLoader loader = {})
{
    return StudyPageSnapshot { QStringLiteral("物理.pptx"), number, count, std::move(text), std::move(loader) };
}

QStringList attachmentNames(const StudySkillRequest& request)
{
    QStringList names;
    for (const AssistantInputAttachment& attachment : request.attachments) {
        names.append(attachment.name);
    }
    return names;
}

TEST(StudyModeSkillTest, QuestionPromptIsExact)
{
    const StudyModeSkill skill(std::make_shared<test::ManualDelay>());
    // The blanks around the question and the text of page 2 must be gone from the prompt. Page 3
    // has only white space and no loader: it gets the placeholder line and no attachment, and does
    // not fail the request because page 2 does bring an image.
    const StudySkillRequest request = await(skill.answerPages(QStringLiteral("zh-CN"),
        { page(2, 5, QStringLiteral(" 热力学第二定律 "), loaderOf(pngOf(QSize(40, 30)))),
            page(3, 5, QStringLiteral("  \n")) },
        QStringLiteral(" 这张图说明了什么？ "), StudyQuestionScope::selectedPages));
    const QString expected = QStringLiteral("你正在调用“本页教学问答”技能。问题：")
        + QStringLiteral("这张图说明了什么？\n问答范围：所选页面。只依据提供的页面回答，使用 zh-CN")
        + QStringLiteral(
            "。先给直接答案，再按需要解释页面中的概念、图表、公式或因果关系，并在跨页引用时标注页码。\n可以进行有助于教"
            "学的推理，但必须标为“推断”；页面没有答案时应明确说明，不得借用其他页面或虚构细节。\n")
        + QStringLiteral("\n文档：物理.pptx\n提供页数：2\n页面图像附件：study-page-2."
                         "jpg。必须实际读取这些图像，并与对应页文字共同完成任务。\n"
                         "页面内容：\n第 2 页 / 共 5 页\n热力学第二定律\n\n第 3 页 / 共 5 "
                         "页\n（本页没有可提取文字，请读取随附页面图像。）");
    EXPECT_EQ(request.prompt, expected);
    ASSERT_EQ(request.attachments.size(), 1);
    EXPECT_EQ(request.attachments[0].name, QStringLiteral("study-page-2.jpg"));
    EXPECT_EQ(request.attachments[0].mimeType, QStringLiteral("image/jpeg"));
    // The PNG arrives as a JPEG, and a picture this small keeps its 40 x 30 pixels.
    EXPECT_EQ(QImage::fromData(request.attachments[0].bytes, "JPEG").size(), QSize(40, 30));
}

TEST(StudyModeSkillTest, PageTextsShareOneBudget)
{
    const StudyModeSkill skill(std::make_shared<test::ManualDelay>());
    // The pages share 12,000 characters: page 1 takes 11,000, which leaves 1,000 for page 2. That
    // is exactly its run of b, so the 2,000 c after it are cut and nothing remains for page 3.
    const QString first(11'000, QLatin1Char('a'));
    const QString second = QString(1'000, QLatin1Char('b')) + QString(2'000, QLatin1Char('c'));
    const StudySkillRequest request = await(skill.answerPages(QStringLiteral("en"),
        { page(1, 3, first, loaderOf(pngOf(QSize(8, 8)))), page(2, 3, second), page(3, 3, QStringLiteral("later")) },
        QStringLiteral("q"), StudyQuestionScope::wholeDocument));
    EXPECT_TRUE(request.prompt.contains(QStringLiteral("第 1 页 / 共 3 页\n") + first + QStringLiteral("\n\n")));
    EXPECT_TRUE(request.prompt.contains(
        QStringLiteral("第 2 页 / 共 3 页\n") + QString(1'000, QLatin1Char('b')) + QStringLiteral("\n\n")));
    // This works because the fixed wording, the file names and the language code used here contain
    // no letter c of their own.
    EXPECT_FALSE(request.prompt.contains(QLatin1Char('c')));
    // Page 3 does have text, but with the budget spent it is treated like a page without any.
    EXPECT_TRUE(
        request.prompt.endsWith(QStringLiteral("第 3 页 / 共 3 页\n（本页没有可提取文字，请读取随附页面图像。）")));
    EXPECT_TRUE(request.prompt.contains(QStringLiteral("问答范围：全文件。")));
}

TEST(StudyModeSkillTest, ImagesSpreadOverManyPages)
{
    const StudyModeSkill skill(std::make_shared<test::ManualDelay>());
    const QByteArray png = pngOf(QSize(8, 8));
    // Builds a document of the given length with an image on each page and returns the names of
    // the images the skill chose.
    const auto names = [&](int count) {
        QList<StudyPageSnapshot> pages;
        for (int n = 1; n <= count; ++n) {
            pages.append(page(n, count, QStringLiteral("p"), loaderOf(png)));
        }
        return attachmentNames(await(
            skill.answerPages(QStringLiteral("en"), pages, QStringLiteral("q"), StudyQuestionScope::wholeDocument)));
    };
    const auto expected = [](QList<int> numbers) {
        QStringList out;
        for (int n : numbers) {
            out.append(QStringLiteral("study-page-%1.jpg").arg(n));
        }
        return out;
    };
    EXPECT_EQ(names(3), expected({ 1, 2, 3 }));
    // At most eight images are attached, first and last page included. The numbers fit evenly
    // spaced steps rounded to whole pages: for 9 pages the step is 8/7, so the offsets 0, 1.14,
    // 2.29, 3.43, 4.57, 5.71, 6.86 and 8 give 1, 2, 3, 4, 6, 7, 8 and 9.
    EXPECT_EQ(names(9), expected({ 1, 2, 3, 4, 6, 7, 8, 9 }));
    EXPECT_EQ(names(20), expected({ 1, 4, 6, 9, 12, 15, 17, 20 }));
}

TEST(StudyModeSkillTest, LargeImagesShrinkToTheLongestSide)
{
    const StudyModeSkill skill(std::make_shared<test::ManualDelay>());
    // The longest side is limited to 1600 and the proportions are kept: 900 x 2000 is scaled by
    // 0.8 to 720 x 1600. A side of exactly 1600 is left as it is, however flat the picture.
    for (const auto& [source, attached] : { std::pair { QSize(3200, 1800), QSize(1600, 900) },
             std::pair { QSize(900, 2000), QSize(720, 1600) }, std::pair { QSize(1600, 10), QSize(1600, 10) } }) {
        const StudySkillRequest request = await(skill.organize(
            QStringLiteral("  "), QStringLiteral("zh-CN"), page(1, 1, QStringLiteral("x"), loaderOf(pngOf(source)))));
        ASSERT_EQ(request.attachments.size(), 1);
        EXPECT_EQ(QImage::fromData(request.attachments[0].bytes, "JPEG").size(), attached);
        EXPECT_LE(request.attachments[0].bytes.size(), StudyModeSkill::maxImageBytes);
    }
}

TEST(StudyModeSkillTest, OrganisationPromptAndItsExtraRequirement)
{
    const StudyModeSkill skill(std::make_shared<test::ManualDelay>());
    const StudyPageSnapshot one = page(4, 9, QStringLiteral("内容"), loaderOf(pngOf(QSize(8, 8))));
    // A requirement of blanks counts as none, while the one below is trimmed and added.
    const StudySkillRequest plain = await(skill.organize(QStringLiteral("  "), QStringLiteral("zh-CN"), one));
    const StudySkillRequest extra = await(skill.organize(QStringLiteral(" 用表格 "), QStringLiteral("zh-CN"), one));
    const QString head
        = QStringLiteral(
              "你正在调用“本页内容整理”技能。请只处理提供的这一页，不得混入文档其他页面。\n本功能的角色是“随页注释”，不"
              "是答案页。恢复本页结构，解释主题、术语、条件、论据、数据、公式、图示和流程，并保留重要术语的原文。\n如果"
              "本页是题目、测验或练习：按题目顺序逐题注释，逐个解释每一个选项在说什么、涉及什么概念或规则；不得设置“答"
              "案”“正确选项”“参考答案”等栏目，不得直接点名、加粗或暗示正确选项，也不得把页面颜色、高亮、勾选或其他答案"
              "标记抄成结论。即使页面已经显示答案，也只解释各选项。只有用户在右侧问答中明确索要答案时，才由问答功能回答"
              "。\n如果本页不是题目：按原有内容层次进行整理和少量必要注释，不套用固定模板。\n输出语言优先采用 ")
        + QStringLiteral("zh-CN")
        + QStringLiteral(
            "。翻译只是表达优化：仅在原文语言与输出语言不一致时自然转换，不要为了翻译破坏原结构。\n只在理解确有必要时加"
            "入少量注释，并明确标注“注”。看不清或无法从本页确认的内容直接说明，禁止补写。\n");
    // The head already ends in a line break, so without a requirement an empty line remains where
    // the requirement would stand.
    EXPECT_TRUE(plain.prompt.startsWith(
        head + QStringLiteral("\n\n文档：物理.pptx\n提供页数：1\n页面图像附件：study-page-4.jpg。")));
    EXPECT_FALSE(plain.prompt.contains(QStringLiteral("用户附加要求：")));
    EXPECT_TRUE(extra.prompt.startsWith(head + QStringLiteral("用户附加要求：用表格\n\n文档：")));
}

TEST(StudyModeSkillTest, PageImagesThatCannotBeHadFailTheRequest)
{
    const QByteArray png = pngOf(QSize(8, 8));
    // The loader gets a copy of this completer, and the test keeps the original to deliver the
    // image after the deadline.
    Completer<std::optional<QByteArray>> late;
    const auto neverArrives = [late]() -> QCoro::Task<std::optional<QByteArray>> {
        QCoro::Task<std::optional<QByteArray>> waiting = late.future();
        co_return co_await std::move(waiting);
    };
    const auto failing = []() -> QCoro::Task<std::optional<QByteArray>> {
        throw std::runtime_error("render failed");
        // Unreachable, but needed to make the lambda a coroutine, so that the failure is met when
        // the skill awaits the task.
        co_return std::nullopt;
    };
    const auto none = []() -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    const auto garbage = []() -> QCoro::Task<std::optional<QByteArray>> { co_return QByteArray("not an image"); };
    struct Case {
        const char* name;
        QList<StudyPageSnapshot> pages;
        QString message;
    };
    // When no page has a loader, the message names the first page. When a loader was given but
    // yields nothing usable, it names that page, and the whole request fails even if another page
    // has its image.
    const QList<Case> cases {
        { "no page with a loader (unsupported document)", { page(1, 1, {}) },
            QStringLiteral("第 1 页图像尚未准备好，请稍后重试。") },
        { "selected pages without the slide on screen",
            { page(2, 5, QStringLiteral("a")), page(4, 5, QStringLiteral("b")) },
            QStringLiteral("第 2 页图像尚未准备好，请稍后重试。") },
        { "a loader that fails", { page(1, 3, {}, loaderOf(png)), page(3, 3, {}, failing) },
            QStringLiteral("第 3 页图像尚未准备好，请稍后重试。") },
        { "a loader that has none", { page(2, 3, {}, none) }, QStringLiteral("第 2 页图像尚未准备好，请稍后重试。") },
        { "bytes that are no image", { page(2, 3, {}, garbage) },
            QStringLiteral("第 2 页图像尚未准备好，请稍后重试。") },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The delay of this skill is never advanced, so these failures must come without waiting
        // for the timeout.
        const StudyModeSkill skill(std::make_shared<test::ManualDelay>());
        const std::optional<StudyPageImageUnavailableException> error
            = test::errorOf<StudyPageImageUnavailableException>(skill.answerPages(
                QStringLiteral("en"), row.pages, QStringLiteral("q"), StudyQuestionScope::selectedPages));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), row.message);
    }

    // An image that never arrives fails after eight seconds of the skill's own time, not before.
    auto delay = std::make_shared<test::ManualDelay>();
    const StudyModeSkill skill(delay);
    std::optional<QString> failure;
    // The lambda captures nothing and takes what it needs as parameters, because those are kept in
    // the coroutine while it is suspended. The references point to locals of the test that outlive
    // it.
    auto asking = [](const StudyModeSkill& skill, QList<StudyPageSnapshot> pages,
                      std::optional<QString>& failure) -> QCoro::Task<> {
        try {
            QCoro::Task<StudySkillRequest> request = skill.answerPages(
                QStringLiteral("en"), std::move(pages), QStringLiteral("q"), StudyQuestionScope::currentPage);
            co_await std::move(request);
            // Marks a request that succeeded after all, so the comparison below fails with a clear
            // text instead of a timeout.
            failure = QStringLiteral("<no error>");
        } catch (const StudyPageImageUnavailableException& error) {
            failure = error.message();
        }
    };
    auto running = asking(skill, { page(7, 9, QStringLiteral("t"), neverArrives) }, failure);
    // Lets the request reach its wait before the clock is moved.
    test::spin(std::chrono::milliseconds(20));
    delay->advance(std::chrono::milliseconds(7999));
    // Gives a wrongly early failure the chance to arrive; without this the check below would prove
    // little.
    test::spin(std::chrono::milliseconds(20));
    EXPECT_FALSE(failure);
    // 7999 + 1 makes the full 8000 milliseconds, so the limit itself already counts as too late.
    delay->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(*failure, QStringLiteral("第 7 页图像尚未准备好，请稍后重试。"));
    late.complete(png); // too late: changes nothing
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(*failure, QStringLiteral("第 7 页图像尚未准备好，请稍后重试。"));
}

TEST(StudyModeSkillTest, NoPagesIsAnArgumentFailure)
{
    const StudyModeSkill skill(std::make_shared<test::ManualDelay>());
    // An empty page list is a mistake of the caller and has its own exception type, apart from the
    // one for missing images.
    const std::optional<ArgumentException> error = test::errorOf<ArgumentException>(
        skill.answerPages(QStringLiteral("en"), {}, QStringLiteral("q"), StudyQuestionScope::wholeDocument));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("页范围不能为空"));
}

} // namespace
} // namespace orvu
