#pragma once

#include "models/mail/mail_models.h"
#include "models/mail_radar/mail_radar_item.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace orvu {

class AiAssistantController;
class MailRadarController;

// The mail radar screen in place of the message list. This build has no radar analysis, so the
// view holds its inputs and shows nothing; the mail page never reaches it while no radar exists.
class MailRadarView : public QWidget {
    Q_OBJECT
public:
    using OpenMessage = std::function<void(const MailRadarItem&)>;
    using Reply = std::function<void(const MailMessageDetail&)>;

    MailRadarView(MailRadarController* controller, AiAssistantController* assistant, OpenMessage onOpenMessage,
        Reply onReply, QWidget* parent = nullptr);

    [[nodiscard]] MailRadarController* controller() const { return _controller; }

private:
    QPointer<MailRadarController> _controller;
    QPointer<AiAssistantController> _assistant;
    OpenMessage _onOpenMessage;
    Reply _onReply;
};

} // namespace orvu
