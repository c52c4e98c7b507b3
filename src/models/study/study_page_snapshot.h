#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace orvu {

// Makes the page's image as PNG bytes; none when no image can be made.
using StudyPageImageLoader = std::function<QCoro::Task<std::optional<QByteArray>>()>;

// One page of a study document as the assistant sees it; pages count from 1.
struct StudyPageSnapshot {
    QString documentTitle;
    int pageNumber = 1;
    int pageCount = 1;
    QString text;
    StudyPageImageLoader loadImage {}; // empty when the page has no image

    [[nodiscard]] bool hasImage() const { return static_cast<bool>(loadImage); }
    [[nodiscard]] QString pageLabel() const
    {
        return QStringLiteral("第 %1 页 / 共 %2 页").arg(pageNumber).arg(pageCount);
    }
};

// What a viewer offers its host: snapshots of any of its pages.
class StudyDocumentAccess {
public:
    virtual ~StudyDocumentAccess() = default;
    // None when the page does not exist or cannot be described.
    [[nodiscard]] virtual QCoro::Task<std::optional<StudyPageSnapshot>> loadPage(int pageNumber) = 0;
};

enum class StudyQuestionScope { currentPage, selectedPages, wholeDocument };

} // namespace orvu
