#include "services/study/study_mode_skill.h"

#include "core/completer.h"
#include "core/detach.h"
#include "models/study/study_logging.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QStringList>
#include <QtConcurrent>

#include <cmath>

namespace orvu {

namespace {

// Decoded page images above this many pixels are refused before they are read.
constexpr qint64 maxDecodedPixels = 64'000'000;
constexpr int decoderAllocationLimitMb = 128;

QString scopeLabel(StudyQuestionScope scope)
{
    switch (scope) {
    case StudyQuestionScope::currentPage:
        return QStringLiteral("本页");
    case StudyQuestionScope::selectedPages:
        return QStringLiteral("所选页面");
    case StudyQuestionScope::wholeDocument:
        return QStringLiteral("全文件");
    }
    return {};
}

struct ImageOutcome {
    std::optional<QByteArray> bytes;
    bool finished = false; // false: the time limit came first, or the loader failed
};

QCoro::Task<> runLoader(StudyPageImageLoader loader, std::shared_ptr<Completer<ImageOutcome>> race, int page)
{
    ImageOutcome outcome;
    try {
        QCoro::Task<std::optional<QByteArray>> loading = loader();
        outcome.bytes = co_await std::move(loading);
        outcome.finished = true;
    } catch (const std::exception& error) {
        qCWarning(lcStudy) << "image of page" << page << "failed:" << error.what();
    }
    race->complete(std::move(outcome));
}

QCoro::Task<> runTimeLimit(
    std::shared_ptr<Delay> delay, std::chrono::milliseconds limit, std::shared_ptr<Completer<ImageOutcome>> race)
{
    QCoro::Task<> waiting = delay->wait(limit);
    co_await std::move(waiting);
    race->complete(ImageOutcome {});
}

std::optional<QByteArray> prepareImage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize announced = reader.size();
    if (announced.isValid() && qint64(announced.width()) * announced.height() > maxDecodedPixels) {
        qCInfo(lcStudy) << "page image too large to decode:" << announced;
        return std::nullopt;
    }
    QImage image = reader.read();
    if (image.isNull() || image.width() == 0 || image.height() == 0) {
        return std::nullopt;
    }
    const int longer = std::max(image.width(), image.height());
    if (longer > StudyModeSkill::maxImageSide) {
        const int width = int(std::lround(double(image.width()) * StudyModeSkill::maxImageSide / longer));
        const int height = int(std::lround(double(image.height()) * StudyModeSkill::maxImageSide / longer));
        // Qt's smooth scaling averages the covered source pixels when it shrinks.
        image = image.scaled(std::max(1, width), std::max(1, height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // JPEG has no transparency: paper underneath, as the page would show.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    for (const int quality : { 92, 84, 76 }) {
        QByteArray jpeg;
        QBuffer out(&jpeg);
        out.open(QIODevice::WriteOnly);
        if (flat.save(&out, "JPEG", quality) && !jpeg.isEmpty() && jpeg.size() <= StudyModeSkill::maxImageBytes) {
            return jpeg;
        }
    }
    return std::nullopt;
}

} // namespace

StudyModeSkill::StudyModeSkill(std::shared_ptr<Delay> delay)
    : _delay(std::move(delay))
{
}

QCoro::Task<StudySkillRequest> StudyModeSkill::answerPages(
    QString languageTag, QList<StudyPageSnapshot> pages, QString question, StudyQuestionScope scope) const
{
    if (pages.isEmpty()) {
        throw ArgumentException(QStringLiteral("页范围不能为空"));
    }
    const QString instruction = QStringLiteral("你正在调用“本页教学问答”技能。问题：") + question.trimmed()
        + QStringLiteral("\n问答范围：") + scopeLabel(scope) + QStringLiteral("。只依据提供的页面回答，使用 ")
        + languageTag
        + QStringLiteral(
            "。先给直接答案，再按需要解释页面中的概念、图表、公式或因果关系，并在跨页引用时标注页码。\n可以进行有助于教"
            "学的推理，但必须标为“推断”；页面没有答案时应明确说明，不得借用其他页面或虚构细节。\n");
    QCoro::Task<StudySkillRequest> request = _pagesRequest(std::move(pages), instruction);
    co_return co_await std::move(request);
}

QCoro::Task<StudySkillRequest> StudyModeSkill::organize(
    QString extraRequirement, QString languageTag, StudyPageSnapshot page) const
{
    QString instruction
        = QStringLiteral(
              "你正在调用“本页内容整理”技能。请只处理提供的这一页，不得混入文档其他页面。\n本功能的角色是“随页注释”，不"
              "是答案页。恢复本页结构，解释主题、术语、条件、论据、数据、公式、图示和流程，并保留重要术语的原文。\n如果"
              "本页是题目、测验或练习：按题目顺序逐题注释，逐个解释每一个选项在说什么、涉及什么概念或规则；不得设置“答"
              "案”“正确选项”“参考答案”等栏目，不得直接点名、加粗或暗示正确选项，也不得把页面颜色、高亮、勾选或其他答案"
              "标记抄成结论。即使页面已经显示答案，也只解释各选项。只有用户在右侧问答中明确索要答案时，才由问答功能回答"
              "。\n如果本页不是题目：按原有内容层次进行整理和少量必要注释，不套用固定模板。\n输出语言优先采用 ")
        + languageTag
        + QStringLiteral(
            "。翻译只是表达优化：仅在原文语言与输出语言不一致时自然转换，不要为了翻译破坏原结构。\n只在理解确有必要时加"
            "入少量注释，并明确标注“注”。看不清或无法从本页确认的内容直接说明，禁止补写。\n");
    const QString extra = extraRequirement.trimmed();
    if (!extra.isEmpty()) {
        instruction += QStringLiteral("用户附加要求：") + extra;
    }
    instruction += QLatin1Char('\n');
    QCoro::Task<StudySkillRequest> request = _request(std::move(page), instruction);
    co_return co_await std::move(request);
}

QCoro::Task<StudySkillRequest> StudyModeSkill::_request(StudyPageSnapshot page, QString instruction) const
{
    QCoro::Task<StudySkillRequest> request = _pagesRequest({ std::move(page) }, std::move(instruction));
    co_return co_await std::move(request);
}

QCoro::Task<StudySkillRequest> StudyModeSkill::_pagesRequest(QList<StudyPageSnapshot> pages, QString instruction) const
{
    if (pages.isEmpty()) {
        throw ArgumentException(QStringLiteral("页范围不能为空"));
    }
    QStringList blocks;
    qsizetype remaining = pageTextBudget;
    for (const StudyPageSnapshot& page : pages) {
        const QString text = page.text.trimmed();
        const QString excerpt = text.left(std::min(text.size(), remaining));
        remaining -= excerpt.size();
        blocks.append(page.pageLabel() + QLatin1Char('\n')
            + (excerpt.isEmpty() ? QStringLiteral("（本页没有可提取文字，请读取随附页面图像。）") : excerpt));
    }

    QList<StudyPageSnapshot> withImages;
    for (const StudyPageSnapshot& page : pages) {
        if (page.hasImage()) {
            withImages.append(page);
        }
    }
    const QList<StudyPageSnapshot> imagePages = _representativeVisualPages(withImages);
    if (imagePages.isEmpty()) {
        throw StudyPageImageUnavailableException(pages.first().pageNumber);
    }

    QList<AssistantInputAttachment> attachments;
    QStringList names;
    for (const StudyPageSnapshot& page : imagePages) {
        // One after the other: each image waits its own eight seconds at most.
        auto race = std::make_shared<Completer<ImageOutcome>>();
        detach(runLoader(page.loadImage, race, page.pageNumber));
        detach(runTimeLimit(_delay, imageTimeLimit, race));
        QCoro::Task<ImageOutcome> outcomeTask = race->future();
        const ImageOutcome outcome = co_await std::move(outcomeTask);
        if (!outcome.finished || !outcome.bytes) {
            throw StudyPageImageUnavailableException(page.pageNumber);
        }
        QCoro::Task<std::optional<QByteArray>> preparing = _preparePageImage(*outcome.bytes);
        const std::optional<QByteArray> jpeg = co_await std::move(preparing);
        if (!jpeg) {
            throw StudyPageImageUnavailableException(page.pageNumber);
        }
        const QString name = QStringLiteral("study-page-%1.jpg").arg(page.pageNumber);
        names.append(name);
        attachments.append(AssistantInputAttachment { name, QStringLiteral("image/jpeg"), *jpeg });
    }

    const QString prompt = instruction + QStringLiteral("\n文档：") + pages.first().documentTitle
        + QStringLiteral("\n提供页数：") + QString::number(pages.size()) + QStringLiteral("\n页面图像附件：")
        + names.join(QStringLiteral("、"))
        + QStringLiteral("。必须实际读取这些图像，并与对应页文字共同完成任务。\n页面内容：\n")
        + blocks.join(QStringLiteral("\n\n"));
    co_return StudySkillRequest { prompt, attachments };
}

QCoro::Task<std::optional<QByteArray>> StudyModeSkill::_preparePageImage(QByteArray bytes)
{
    QImageReader::setAllocationLimit(decoderAllocationLimitMb);
    QFuture<std::optional<QByteArray>> preparing
        = QtConcurrent::run([bytes = std::move(bytes)] { return prepareImage(bytes); });
    co_return co_await preparing;
}

QList<StudyPageSnapshot> StudyModeSkill::_representativeVisualPages(const QList<StudyPageSnapshot>& pages)
{
    if (pages.size() <= maxImages) {
        return pages;
    }
    QList<StudyPageSnapshot> chosen;
    const double last = double(pages.size() - 1);
    for (int i = 0; i < maxImages; ++i) {
        // std::round rounds halves away from zero.
        chosen.append(pages[qsizetype(std::round(last * i / (maxImages - 1)))]);
    }
    return chosen;
}

} // namespace orvu
