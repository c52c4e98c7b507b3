#pragma once

#include "core/clock.h"
#include "core/exceptions.h"
#include "models/assistant/assistant_models.h"
#include "models/study/study_page_snapshot.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace orvu {

struct StudySkillRequest {
    QString prompt;
    QList<AssistantInputAttachment> attachments; // JPEG page images
};

class StudyPageImageUnavailableException : public OrvuError {
public:
    explicit StudyPageImageUnavailableException(int pageNumber)
        : OrvuError(QStringLiteral("第 %1 页图像尚未准备好，请稍后重试。").arg(pageNumber))
        , _pageNumber(pageNumber)
    {
    }
    [[nodiscard]] int pageNumber() const noexcept { return _pageNumber; }
    [[nodiscard]] QString toString() const { return message(); }

private:
    int _pageNumber;
};

// Turns pages of a study document into one request for the assistant: the task, the page texts
// within a shared budget and up to eight page images as JPEG attachments. Sends nothing itself.
class StudyModeSkill {
public:
    static constexpr int pageTextBudget = 12'000;
    static constexpr int maxImages = 8;
    static constexpr std::chrono::milliseconds imageTimeLimit { 8000 };
    static constexpr int maxImageSide = 1600;
    static constexpr qsizetype maxImageBytes = 983'040;

    explicit StudyModeSkill(std::shared_ptr<Delay> delay = Delay::real());

    // Throws ArgumentException for no pages and StudyPageImageUnavailableException when a page
    // image cannot be had.
    [[nodiscard]] QCoro::Task<StudySkillRequest> answerPages(
        QString languageTag, QList<StudyPageSnapshot> pages, QString question, StudyQuestionScope scope) const;
    [[nodiscard]] QCoro::Task<StudySkillRequest> organize(
        QString extraRequirement, QString languageTag, StudyPageSnapshot page) const;

private:
    [[nodiscard]] QCoro::Task<StudySkillRequest> _request(StudyPageSnapshot page, QString instruction) const;
    [[nodiscard]] QCoro::Task<StudySkillRequest> _pagesRequest(
        QList<StudyPageSnapshot> pages, QString instruction) const;
    // Decodes, turns upright, scales and encodes on a worker thread; none when it cannot.
    [[nodiscard]] static QCoro::Task<std::optional<QByteArray>> _preparePageImage(QByteArray bytes);
    [[nodiscard]] static QList<StudyPageSnapshot> _representativeVisualPages(const QList<StudyPageSnapshot>& pages);

    std::shared_ptr<Delay> _delay;
};

} // namespace orvu
