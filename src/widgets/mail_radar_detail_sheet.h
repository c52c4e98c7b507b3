#pragma once

#include "models/mail/mail_models.h"
#include "models/mail_radar/mail_radar_item.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace orvu {

class AiAssistantController;
class MailRadarController;

// What the radar view hands its detail sheet: opening the message itself, and replying to the
// loaded message. Either may throw; the sheet reports it.
using MailRadarOpenMessage = std::function<QCoro::Task<>(MailRadarItem item)>;
using MailRadarReply = std::function<QCoro::Task<>(MailMessageDetail detail)>;

// Marks the item opened and shows its detail sheet above the view until it closes. The view is
// the context: its page's snack bar reports failures, the saves in progress are kept with it, and
// nothing is reported once it has gone. Saves, link openings and replies started from the sheet
// may finish after this task has.
[[nodiscard]] QCoro::Task<> showMailRadarItemDetail(MailRadarController* controller, MailRadarItem item,
    AiAssistantController* assistantController, MailRadarOpenMessage onOpenMessage, MailRadarReply onReply,
    QWidget* view);

} // namespace orvu
