/*
 * Adds a resource-library item to the waiting attachments, either chosen in the selecting dialog
 * or handed over by the caller. Both ways end in attachResource(), where the library builds the
 * reference and addAttachments() applies the limits.
 */
#include "pages/assistant/assistant_composer_attachments.h"

#include "pages/assistant/assistant_resource_library_dialog.h"
#include "state/assistant/ai_assistant_controller.h"
#include "state/assistant/assistant_resource_library_controller.h"

namespace orvu {

QCoro::Task<> AssistantComposerAttachments::pickResourceAttachment()
{
    QPointer<AssistantComposerAttachments> self(this);
    QPointer<AiAssistantController> controller = _controller;
    QPointer<QWidget> host = _host;
    if (!host) {
        co_return;
    }
    AssistantResourceLibraryDialogRequest request;
    request.library = _resourceLibrary;
    request.selecting = true;
    // Holds the controller through a QPointer, since it may go while the dialog is open.
    request.reportError = [controller](const QString& message) {
        if (controller) {
            controller->reportError(message);
        }
    };
    auto showing = showAssistantResourceLibraryDialog(host, std::move(request));
    const std::optional<AssistantResourceItem> item = co_await std::move(showing);
    // No item means nothing was chosen. self is tested before _mounted(), because this object may
    // be gone after the wait.
    if (!item || !self || !self->_mounted()) {
        co_return;
    }
    self->attachResource(*item);
}

void AssistantComposerAttachments::attachResource(const AssistantResourceItem& item)
{
    if (!_resourceLibrary) {
        _report(QStringLiteral("Mirel资源库暂不可用。"));
        return;
    }
    try {
        // The library refuses an item it no longer lists.
        addAttachments({ _resourceLibrary->createReferenceAttachment(item) });
    } catch (const std::exception& error) {
        _report(error);
    }
}

} // namespace orvu
