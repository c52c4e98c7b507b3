#pragma once

#include "core/instant.h"
#include "models/assistant/assistant_study_document.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace orvu {

// A study conversation as the home tab shows it.
struct HomeStudyConversation {
    QString id;
    // The conversation's own title, and the title it is listed under (its first question, else
    // its document's title, else its own title).
    QString title;
    QString displayTitle;
    Instant updatedAt;
    // The study document it belongs to, if any.
    std::optional<AssistantStudyDocument> studyDocument;

    bool operator==(const HomeStudyConversation&) const = default;
};

// Where the home tab reads the study history from and opens study documents: the assistant of the
// window, through an adapter. Emits changed() whenever the history changes.
class HomeStudyHistorySource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Study conversations that hold at least one message.
    [[nodiscard]] virtual QList<HomeStudyConversation> studyConversationHistory() const = 0;
    // Prepares the history for the signed-in account; called when the page takes the source.
    virtual void initialize() { }
    // Opens (or focuses) the study window of a document (StudyWindowManager::open).
    virtual void openStudyDocument(const AssistantStudyDocument& document) = 0;

Q_SIGNALS:
    void changed();
    // A study document could not be opened in a study window.
    void openFailed();
};

namespace home_study {

// The newest conversation of each distinct study document, newest first, at most three.
[[nodiscard]] QList<HomeStudyConversation> recentDocuments(const QList<HomeStudyConversation>& history);
// The two most recently updated conversations, newest first.
[[nodiscard]] QList<HomeStudyConversation> recentActivity(const QList<HomeStudyConversation>& history);
// "刚刚", "N 分钟前", "N 小时前", "N 天前", "N 周前", "N 个月前" or "N 年前".
[[nodiscard]] QString relativeTime(Instant time, Instant now);

} // namespace home_study

} // namespace orvu
