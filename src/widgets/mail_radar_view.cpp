#include "widgets/mail_radar_view.h"

#include "state/assistant/ai_assistant_controller.h"
#include "state/mail_radar/mail_radar_controller.h"

namespace orvu {

MailRadarView::MailRadarView(MailRadarController* controller, AiAssistantController* assistant,
    OpenMessage onOpenMessage, Reply onReply, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _assistant(assistant)
    , _onOpenMessage(std::move(onOpenMessage))
    , _onReply(std::move(onReply))
{
    setObjectName(QStringLiteral("mail-radar-view"));
}

} // namespace orvu
