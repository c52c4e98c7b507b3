#pragma once

#include "models/study/study_page_snapshot.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace orvu {

// What the workspace keeps about one open document while it is a tab.
struct StudyDocumentRuntime {
    QString questionText; // the question being typed
    std::optional<StudyPageSnapshot> pageSnapshot; // the page last reported by the viewer
    StudyDocumentAccess* access = nullptr; // the viewer's page access, owned by the viewer
    QMap<int, QString> organizations; // organised in this window, by page number
    std::optional<QString> organizationError;
    bool organizing = false;
    bool showingHistory = false;
    StudyQuestionScope scope = StudyQuestionScope::currentPage;
    QList<int> selectedPages; // in the order they were chosen
    std::optional<QString> questionError;
    bool asking = false;
};

} // namespace orvu
