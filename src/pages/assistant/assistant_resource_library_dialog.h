#pragma once

#include "models/assistant/assistant_resource.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace orvu {

class AssistantResourceLibraryController;
class NativeActions;

// What the resource-library dialog works with; the page fills it from its own members.
struct AssistantResourceLibraryDialogRequest {
    // None: "Mirel资源库暂不可用。" is reported and nothing opens.
    AssistantResourceLibraryController* library = nullptr;
    // Picking one for the composer (tiles offer "添加到对话") rather than browsing ("打开", "删除").
    bool selecting = false;
    // Opens a stored file in the system's application; default: a NativeActions of our own.
    NativeActions* nativeActions = nullptr;
    // The assistant page's banner (AiAssistantController::reportError).
    std::function<void(const QString& message)> reportError;
};

// Opens "资源库" above the context ("assistant-resource-library-modal"): the count + " 项", a
// spinner while the library loads, one tile per resource ("assistant-resource-" + id), or
// "资源库为空" / the last load error. Follows the library while open. Gives the item chosen in
// selecting mode; none otherwise or when closed.
[[nodiscard]] QCoro::Task<std::optional<AssistantResourceItem>> showAssistantResourceLibraryDialog(
    QWidget* context, AssistantResourceLibraryDialogRequest request);

// Opens the item's stored file; a refusal is reported with its message or "无法打开这个资源。".
void openAssistantResource(
    QWidget* context, const AssistantResourceLibraryDialogRequest& request, const AssistantResourceItem& item);

// Asks "删除资源？" above the context, then deletes the item; a failure is reported.
[[nodiscard]] QCoro::Task<> deleteAssistantResource(
    QWidget* context, AssistantResourceLibraryDialogRequest request, AssistantResourceItem item);

} // namespace orvu
