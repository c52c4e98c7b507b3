#pragma once

#include "models/mail/mail_models.h"
#include "models/mail_radar/mail_radar_item.h"
#include "services/assistant/ai_assistant_service.h"
#include "services/mail_radar/mail_radar_attachment_processor.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>

namespace orvu {

class MailService;

// The message's http(s) links, plain text first, then the HTML body's anchors: without trailing
// punctuation, without user information, each once, at most 16. Action links point into this list.
[[nodiscard]] QStringList extractMailRadarHttpLinks(const MailMessageDetail& message);

// What leaves the device is redacted: lines that set a password, cookie, key or token are dropped,
// and every URL loses its fragment and the values of secret-like query keys.
[[nodiscard]] QString redactMailRadarText(const QString& text);
[[nodiscard]] QString redactMailRadarUrl(const QString& url);
// Head and tail of a long text with "...[中间省略]..." between them, 4 characters under the limit.
[[nodiscard]] QString mailRadarBalancedExcerpt(const QString& text, qsizetype limit);
// Lower case, without leading "Re:", "Fw:" and "Fwd:", blanks collapsed.
[[nodiscard]] QString normalizedMailRadarSubject(const QString& subject);

// Turns one opened inbox message into one radar record: recall notices locally, everything else
// through the assistant after the attachments were read on the device. Keeps nothing between calls.
class MirelMailRadarAnalyzer {
public:
    // The service answers both whether the assistant is enabled and the analysis itself; it must
    // outlive every analysis.
    MirelMailRadarAnalyzer(
        AiAssistantService* assistant, std::shared_ptr<const MailRadarAttachmentProcessor> processor);
    virtual ~MirelMailRadarAnalyzer() = default;

    // Fails with FormatException without UIDVALIDITY, MailServiceException while the assistant is
    // off, AiAssistantOperationCancelledException once isActive answers false, and the analysis
    // client's own errors.
    // Virtual so the radar's own tests can script analyses.
    [[nodiscard]] virtual QCoro::Task<MailRadarItem> analyze(QString analysisRequestId,
        MailAccessCredentials credentials, MailMessageDetail message, AssistantOperationActive isActive,
        MailService* mailService, MailMessageSummary listRow, QString username) const;

private:
    AiAssistantService* _assistant;
    std::shared_ptr<const MailRadarAttachmentProcessor> _processor;
};

} // namespace orvu
