#include "pages/assistant/assistant_composer_attachments.h"

namespace orvu {

// The resource library has no items to offer in this build: both ways in say so.
QCoro::Task<> AssistantComposerAttachments::pickResourceAttachment()
{
    _report(QStringLiteral("Mirel资源库暂不可用。"));
    co_return;
}

void AssistantComposerAttachments::attachResource(const AssistantResourceItem& item)
{
    Q_UNUSED(item);
    _report(QStringLiteral("Mirel资源库暂不可用。"));
}

} // namespace orvu
