/*
 * Finds the window that already shows a study document, or makes a new one. The window argument
 * string ties the parts together: create writes it with encodeArgument, decodeDocuments reads it
 * back, and open uses it through isStudyWindow to choose which windows to ask. Those windows are
 * queried one after another, and create runs only when none of them could be focused.
 */
#include "services/study/study_window_manager.h"

namespace orvu {

namespace {

// Checks only the kind, so {"kind": "study"} without documents passes here and in isStudyWindow,
// while decodeDocuments still rejects it.
std::optional<Json> argumentObject(const QString& argument)
{
    std::optional<Json> json = tryParseJson(argument.toUtf8());
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    const auto kind = json->find("kind");
    if (kind == json->end() || jsonString(*kind) != QStringLiteral("study")) {
        return std::nullopt;
    }
    return json;
}

} // namespace

QCoro::Task<> StudyWindowManager::open(AssistantStudyDocument document) const
{
    // The local copy keeps the hub alive across the awaits below, so nothing after a suspension
    // reads a member of this object.
    const std::shared_ptr<WindowHub> hub = _hub;
    const QString containsMethod = QStringLiteral("study.containsDocument");
    const QString focusMethod = QStringLiteral("study.focus");
    const QList<WindowInfo> windows = hub->windows();
    for (const WindowInfo& window : windows) {
        if (!isStudyWindow(window)) {
            continue;
        }
        // A window that does not answer is one that does not hold the document.
        bool holds = false;
        try {
            QCoro::Task<Json> asking = hub->invokeMethod(window.id, containsMethod, toJson(document.key));
            const Json answer = co_await std::move(asking);
            holds = answer.is_boolean() && answer.get<bool>();
            if (holds) {
                QCoro::Task<Json> focusing = hub->invokeMethod(window.id, focusMethod, Json());
                co_await std::move(focusing);
            }
        } catch (const std::exception&) {
            // A failed focus call lands here too, after holds was already true; resetting it lets
            // the search go on instead of ending with no window in front.
            holds = false;
        }
        if (holds) {
            co_return;
        }
    }
    const StudyWindowManager manager(hub);
    QCoro::Task<WindowId> creating = manager.create(QList<AssistantStudyDocument> { document });
    co_await std::move(creating);
}

QCoro::Task<WindowId> StudyWindowManager::create(QList<AssistantStudyDocument> documents) const
{
    const std::shared_ptr<WindowHub> hub = _hub;
    QCoro::Task<WindowId> creating = hub->createWindow(encodeArgument(documents));
    const WindowId window = co_await std::move(creating);
    QCoro::Task<> showing = hub->showWindow(window);
    co_await std::move(showing);
    co_return window;
}

QString StudyWindowManager::encodeArgument(const QList<AssistantStudyDocument>& documents)
{
    Json list = Json::array();
    for (const AssistantStudyDocument& document : documents) {
        list.push_back(document.toJson());
    }
    return dumpJsonText(Json { { "kind", "study" }, { "documents", std::move(list) } });
}

std::optional<QList<AssistantStudyDocument>> StudyWindowManager::decodeDocuments(const std::optional<QString>& argument)
{
    if (!argument) {
        return std::nullopt;
    }
    const std::optional<Json> json = argumentObject(*argument);
    if (!json) {
        return std::nullopt;
    }
    const auto list = json->find("documents");
    if (list == json->end() || !list->is_array() || list->empty()) {
        return std::nullopt;
    }
    QList<AssistantStudyDocument> documents;
    // One element that cannot be read rejects the whole list, so a caller never gets part of the
    // documents.
    for (const Json& element : *list) {
        std::optional<AssistantStudyDocument> document = AssistantStudyDocument::tryFromJson(element);
        if (!document) {
            return std::nullopt;
        }
        documents.append(std::move(*document));
    }
    return documents;
}

bool StudyWindowManager::isStudyWindow(const WindowInfo& window) { return argumentObject(window.argument).has_value(); }

} // namespace orvu
