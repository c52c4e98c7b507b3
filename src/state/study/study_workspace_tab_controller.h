#pragma once

#include "models/assistant/assistant_study_document.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace orvu {

// The documents of one study window as tabs, in order, with the active one. Keys are unique.
class StudyWorkspaceTabController : public QObject {
    Q_OBJECT
public:
    // The first document is active; documents whose key is already listed are left out.
    explicit StudyWorkspaceTabController(QList<AssistantStudyDocument> documents = {}, QObject* parent = nullptr);

    [[nodiscard]] QList<AssistantStudyDocument> documents() const { return _documents; }
    [[nodiscard]] const std::optional<QString>& activeKey() const { return _activeKey; }
    [[nodiscard]] bool contains(const QString& key) const;
    [[nodiscard]] bool isEmpty() const { return _documents.isEmpty(); }

    // Appends an unknown document, then makes it active; nothing when it is there and active.
    void add(const AssistantStudyDocument& document);
    // Removes the tab; the active one passes to the tab now in its place, else the last.
    void remove(const QString& key);
    // Puts key's tab immediately before target's.
    void moveBefore(const QString& key, const QString& targetKey);
    void activate(const QString& key);

    void dispose();

Q_SIGNALS:
    void changed();

private:
    [[nodiscard]] qsizetype _indexOf(const QString& key) const;

    QList<AssistantStudyDocument> _documents;
    std::optional<QString> _activeKey;
    bool _disposed = false;
};

} // namespace orvu
