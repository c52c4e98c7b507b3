/*
 * Turns one mail message into a MailRadarItem with the help of a remote assistant. analyze first
 * settles the item's identity and answers recall notices by itself; other mail has its attachments
 * read by two workers, its text and links redacted, and one request sent. The JSON answer is then
 * checked field by field, with fallbacks for missing text and local rules that can override the
 * model's category, role and priority. Links are matched by position: the model sees a numbered,
 * redacted list and answers with numbers from it.
 */
#include "services/mail_radar/mail_radar_analyzer.h"

#include "core/exceptions.h"
#include "core/failure_text.h"
#include "core/whitespace.h"
#include "models/assistant/assistant_json.h"
#include "services/assistant/ai_assistant_exceptions.h"
#include "services/mail_radar/mail_radar_logging.h"
#include "services/net/html_document.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <cmath>
#include <exception>

namespace orvu {

namespace {

constexpr qsizetype kBodyExcerptLength = 7800;
// Shared by all attachments of a message, while the next limit holds for a single one. With three
// texts of 20000 characters the first two give 11996 each, which leaves 6008 for the third.
constexpr qsizetype kAttachmentTextBudget = 30000;
constexpr qsizetype kAttachmentExcerptLimit = 12000;
constexpr int kMaxLinks = 16;
constexpr int kMaxActionLinks = 4;
// The file with the extracted text counts as one of these, so beside it there is room for two
// more.
constexpr int kMaxSentAttachments = 3;

// A URL runs from its scheme to the first blank (in the web's sense), angle bracket or quote.
const QRegularExpression& urlPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("[Hh][Tt][Tt][Pp][Ss]?://"
                       "[^\\x{0009}-\\x{000D}\\x{0020}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
                       "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}<>\"']+"));
    return pattern;
}

// The word must be followed by ":" or "=", so "password: x" matches and "password reset" does not.
// The pattern is written in lower case and redactMailRadarText lowers the line before matching.
const QRegularExpression& secretLinePattern()
{
    static const QRegularExpression pattern = webRegularExpression(
        QStringLiteral("(^|\\b)(password|passcode|cookie|authorization|api[_ -]?key|access[_ -]?token|refresh[_ -]?"
                       "token)\\s*[:=]"));
    return pattern;
}

// Matches parts of names, so it errs towards hiding: "access_token" is caught, but so are
// "keyword" through "key" and "encoding" through "code".
bool isSecretKey(const QString& key)
{
    const QString lower = key.toLower();
    for (const char* word : { "token", "key", "auth", "signature", "sig", "code", "session", "ticket", "password" }) {
        if (lower.contains(QLatin1String(word))) {
            return true;
        }
    }
    return false;
}

// Form encoding: letters, digits and "-._~" stay, a blank becomes "+", the rest is percent-encoded.
QString formEncode(const QString& text)
{
    QString encoded;
    for (const char byte : text.toUtf8()) {
        // Unsigned, so that bytes above 0x7F print as two hex digits: the UTF-8 bytes of "é" come
        // out as "%C3%A9".
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~') {
            encoded += QLatin1Char(char(c));
        } else if (c == ' ') {
            encoded += QLatin1Char('+');
        } else {
            encoded += QStringLiteral("%%1").arg(int(c), 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    return encoded;
}

QString formDecode(QString text)
{
    // Has to run before percent decoding; the other way round a "+" that was sent as "%2B" would
    // turn into a blank.
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// Accepts 3 and "3" alike, since a model may write a number as text. A fraction such as 3.0, or
// text that is not a whole number, gives nothing.
std::optional<qint64> sourceIndexOf(const Json& value)
{
    if (value.is_number_integer()) {
        return assistant_json::integerValue(value);
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 number = toQString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) {
            return number;
        }
    }
    return std::nullopt;
}

// A value's text form as the mapping compares it: text as it is, other scalars written out.
QString textForm(const Json* value)
{
    if (value == nullptr || value->is_null()) {
        return {};
    }
    if (value->is_string()) {
        return toQString(value->get<std::string>());
    }
    if (value->is_primitive()) {
        return toQString(value->dump());
    }
    return {};
}

// Text that is not blank after trimming, trimmed; else nothing.
std::optional<QString> nonBlankText(const Json& map, const char* key)
{
    // A value of another type counts as absent here, so callers fall back instead of failing.
    const Json* value = assistant_json::field(map, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const QString text = toQString(value->get<std::string>()).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// Only a JSON true counts; "true" as text, 1 and a missing field are all false.
bool isTrue(const Json& map, const char* key)
{
    const Json* value = assistant_json::field(map, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

struct SenderParts {
    QString name;
    QString email;
};

// Tries the form with a name before an address in angle brackets first. Failing that, the first
// address found anywhere is the email and the rest of the text is the name. A sender without an
// address becomes the name, with an empty email.
SenderParts senderParts(const QString& sender)
{
    static const QRegularExpression angled = webRegularExpression(QStringLiteral("^(.*?)\\s*<([^<>]+@[^<>]+)>$"));
    static const QRegularExpression address(QStringLiteral("[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+"));
    const QString trimmed = sender.trimmed();
    const QRegularExpressionMatch match = angled.match(trimmed);
    if (match.hasMatch()) {
        return { match.captured(1).trimmed(), match.captured(2) };
    }
    const QRegularExpressionMatch bare = address.match(sender);
    if (!bare.hasMatch()) {
        return { trimmed, {} };
    }
    QString name = sender;
    name.remove(bare.captured(0));
    return { name.trimmed(), bare.captured(0) };
}

// attachments are the files sent along; context is a short list with one line per attachment,
// telling the model what it did or did not get.
struct Payload {
    QList<AssistantInputAttachment> attachments;
    QString context;
};

// Joins the texts of all attachments into one file, so many documents use a single slot of
// kMaxSentAttachments. An empty list gives the context "无" (none).
Payload attachmentPayload(const QList<MailRadarPreparedAttachment>& prepared)
{
    if (prepared.isEmpty()) {
        return { {}, QStringLiteral("无") };
    }
    qsizetype budget = kAttachmentTextBudget;
    QStringList lines;
    QString written;
    QList<AssistantInputAttachment> images;
    for (const MailRadarPreparedAttachment& attachment : prepared) {
        // A note stands for a problem with the attachment, so its text is then not sent. Its
        // prepared files, if there are some, are still collected below.
        if (!attachment.note.isEmpty()) {
            lines.append(attachment.name + QStringLiteral("：") + attachment.note);
        } else {
            lines.append(attachment.name + QStringLiteral("：内容已随本次请求提供"));
            const QString text = attachment.text.trimmed();
            if (budget > 0 && !text.isEmpty()) {
                const QString excerpt = mailRadarBalancedExcerpt(text, std::min(budget, kAttachmentExcerptLimit));
                if (!excerpt.isEmpty()) {
                    written += QStringLiteral("附件：") + attachment.name + QLatin1Char('\n') + excerpt
                        + QStringLiteral("\n\n");
                    // Charged with the excerpt's real length, headings not counted. Once the
                    // budget is used up, later texts are left out although their lines stay in the
                    // context.
                    budget -= excerpt.size();
                }
            }
        }
        images.append(attachment.attachments);
    }
    Payload payload;
    if (!written.isEmpty()) {
        payload.attachments.append(AssistantInputAttachment {
            QStringLiteral("邮件附件提取文本.txt"), QStringLiteral("text/plain"), written.toUtf8() });
    }
    for (const AssistantInputAttachment& image : images) {
        // The text file was added first, so when there are too many files it is the later ones
        // that are dropped.
        if (payload.attachments.size() == kMaxSentAttachments) {
            break;
        }
        payload.attachments.append(image);
    }
    payload.context = lines.join(QLatin1Char('\n')).left(900);
    return payload;
}

// Two workers take the next attachment from one counter until none is left.
struct Preparation {
    std::shared_ptr<const MailRadarAttachmentProcessor> processor;
    QList<MailAttachment> pending;
    // Runs parallel to pending and must have its size before the workers start, because they write
    // by index.
    QList<MailRadarPreparedAttachment> results;
    qsizetype next = 0;
    // Once set, both workers stop before their next attachment; analyze rethrows it after they
    // have ended.
    std::exception_ptr cancellation;
    MailAccessCredentials credentials;
    AssistantOperationActive isActive;
    MailService* mailService = nullptr;
    MailMessageDetail message;
};

// The state is passed as a shared pointer by value, so each worker's coroutine frame keeps it
// alive during its waits.
QCoro::Task<> prepareWorker(std::shared_ptr<Preparation> state)
{
    while (!state->cancellation && state->next < state->pending.size()) {
        // No wait lies between the check and the increment, so the two coroutines cannot take the
        // same attachment. Waits come only after the index is claimed.
        const qsizetype index = state->next++;
        const MailAttachment attachment = state->pending[index];
        try {
            auto preparing = state->processor->prepare(
                attachment, state->credentials, state->isActive, state->mailService, state->message);
            MailRadarPreparedAttachment prepared = co_await std::move(preparing);
            state->results[index] = std::move(prepared);
        } catch (const AiAssistantOperationCancelledException&) {
            state->cancellation = std::current_exception();
        } catch (const std::exception& error) {
            qCInfo(lcMailRadar) << "an attachment could not be read on the device:" << failureText(error);
            // One unreadable attachment does not end the analysis; the user and the model see it
            // as skipped.
            state->results[index]
                = MailRadarPreparedAttachment::skipped(attachment.name, QStringLiteral("本机读取失败"));
        }
    }
}

// Reads the model's choice of links as numbers from 1 to linkCount, the position in the list it
// was sent. With three links, the answers 2, 2, 0 and 5 give a single action link, number 2.
QList<MailRadarActionLink> actionLinksOf(const Json& result, qsizetype linkCount)
{
    QList<MailRadarActionLink> links;
    const Json* value = assistant_json::field(result, "action_links");
    if (value == nullptr || !value->is_array() || linkCount == 0) {
        return links;
    }
    QSet<qint64> used;
    for (const Json& entry : *value) {
        // Rejected entries do not count towards the limit, so good ones after them still get in.
        if (links.size() == kMaxActionLinks) {
            break;
        }
        if (!entry.is_object()) {
            continue;
        }
        const Json* index = assistant_json::field(entry, "source_index");
        const std::optional<qint64> number = index ? sourceIndexOf(*index) : std::nullopt;
        if (!number || *number < 1 || *number > linkCount || used.contains(*number)) {
            continue;
        }
        used.insert(*number);
        // A missing or blank label gets a general one; the link itself is kept.
        const QString label = nonBlankText(entry, "label").value_or(QStringLiteral("打开相关链接")).left(60);
        links.append(MailRadarActionLink { label, *number });
    }
    return links;
}

// Builds the lines shown to the user in the order of the attachments, not of the answer. The
// model's summaries are accepted only for names whose content it was given, so a summary for an
// attachment it could not read is dropped.
QStringList attachmentNotesOf(const Json& result, const QList<MailRadarPreparedAttachment>& prepared)
{
    QSet<QString> usable;
    for (const MailRadarPreparedAttachment& attachment : prepared) {
        if (!attachment.text.trimmed().isEmpty() || !attachment.attachments.isEmpty()) {
            usable.insert(attachment.name);
        }
    }
    QHash<QString, QString> summaries;
    const Json* value = assistant_json::field(result, "attachment_notes");
    if (value != nullptr && value->is_array()) {
        for (const Json& entry : *value) {
            if (!entry.is_object()) {
                continue;
            }
            const QString name = textForm(assistant_json::field(entry, "name")).trimmed();
            const QString summary = textForm(assistant_json::field(entry, "summary_zh")).trimmed();
            // The first summary for a name wins. Attachments that share a name therefore show the
            // same summary.
            if (usable.contains(name) && !summary.isEmpty() && !summaries.contains(name)) {
                summaries.insert(name, summary.left(500));
            }
        }
    }
    QStringList notes;
    for (const MailRadarPreparedAttachment& attachment : prepared) {
        // The local note goes before whatever the model wrote about that attachment. One with
        // neither note nor summary gets no line.
        if (!attachment.note.isEmpty()) {
            notes.append(attachment.name + QStringLiteral("：") + attachment.note);
        } else if (summaries.contains(attachment.name)) {
            notes.append(attachment.name + QStringLiteral("：") + summaries.value(attachment.name));
        }
    }
    return notes;
}

} // namespace

// Keeps about 70 percent from the start and the rest from the end, where closing remarks and dates
// often stand. The result is at most limit characters long.
QString mailRadarBalancedExcerpt(const QString& text, qsizetype limit)
{
    if (limit < 1) {
        return {};
    }
    if (text.size() <= limit) {
        return text;
    }
    // A short limit leaves no room for a tail: at 50 the tail's length would be 50 - 35 - 18 = -3.
    // Such text is simply cut.
    if (limit < 80) {
        return text.left(limit);
    }
    const auto head = qsizetype(std::floor(double(limit) * 0.7));
    // Sets 18 characters aside for the marker, which has 14. A limit of 100 gives 70 + 14 + 12 =
    // 96.
    return text.left(head) + QStringLiteral("\n...[中间省略]...\n") + text.right(limit - head - 18);
}

// Strips a run of reply and forward prefixes, so "Re: Fwd: Budget" and "budget" share one thread
// key. Only re, fw and fwd with an ASCII colon are known; other prefixes stay part of the key.
QString normalizedMailRadarSubject(const QString& subject)
{
    static const QRegularExpression prefixes = webRegularExpression(QStringLiteral("^(\\s*(re|fw|fwd)\\s*:\\s*)+"));
    QString lower = subject.toLower();
    lower.remove(prefixes);
    return collapseWhitespace(lower);
}

// Keeps the address readable but hides the values of suspicious query keys. "?id=5&token=abc#top"
// becomes "?id=5&token=%5BREDACTED%5D#": the fragment's text is dropped and the result ends in a
// bare "#", whether or not there was a fragment.
QString redactMailRadarUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    // What cannot be parsed cannot be split into keys either, so all of it is replaced.
    if (!parsed.isValid()) {
        return QStringLiteral("[REDACTED URL]");
    }
    const qsizetype hash = url.indexOf(QLatin1Char('#'));
    const QString withoutFragment = hash < 0 ? url : url.left(hash);
    const qsizetype question = withoutFragment.indexOf(QLatin1Char('?'));
    if (question < 0) {
        return withoutFragment + QLatin1Char('#');
    }
    QStringList keys;
    QHash<QString, QString> values;
    for (const QString& pair : withoutFragment.mid(question + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString key = formDecode(equals < 0 ? pair : pair.left(equals));
        const QString value = equals < 0 ? QString() : formDecode(pair.mid(equals + 1));
        // A repeated key keeps its first place but takes its last value: "a=1&b=2&a=3" comes out
        // as "a=3&b=2".
        if (!values.contains(key)) {
            keys.append(key);
        }
        values.insert(key, value);
    }
    if (keys.isEmpty()) {
        return withoutFragment + QLatin1Char('#');
    }
    QStringList pairs;
    for (const QString& key : keys) {
        // Harmless values are cut to 120 characters. The marker goes through formEncode too, which
        // is why its brackets appear as %5B and %5D.
        const QString value = isSecretKey(key) ? QStringLiteral("[REDACTED]") : values.value(key).left(120);
        pairs.append(value.isEmpty() ? formEncode(key) : formEncode(key) + QLatin1Char('=') + formEncode(value));
    }
    return withoutFragment.left(question + 1) + pairs.join(QLatin1Char('&')) + QLatin1Char('#');
}

// A line that matches secretLinePattern is dropped whole, since the secret may stand anywhere on
// it. In the remaining lines the URLs are replaced one by one and the text between them is copied
// unchanged. CRLF becomes LF.
QString redactMailRadarText(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
    QStringList kept;
    for (const QString& line : text.split(lineBreak)) {
        if (secretLinePattern().match(line.toLower()).hasMatch()) {
            continue;
        }
        QString redacted;
        qsizetype from = 0;
        QRegularExpressionMatchIterator matches = urlPattern().globalMatch(line);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            redacted += line.mid(from, match.capturedStart() - from);
            redacted += redactMailRadarUrl(match.captured(0));
            from = match.capturedEnd();
        }
        redacted += line.mid(from);
        kept.append(redacted);
    }
    return kept.join(QLatin1Char('\n'));
}

// Collects links from the plain text first and then from the HTML anchors, without duplicates and
// up to kMaxLinks. The order matters: an action link's number is a position in this list, counted
// from 1.
QStringList extractMailRadarHttpLinks(const MailMessageDetail& message)
{
    QStringList candidates;
    QRegularExpressionMatchIterator matches = urlPattern().globalMatch(message.plainText);
    while (matches.hasNext()) {
        candidates.append(matches.next().captured(0));
    }
    const QString html = message.renderableHtml.value_or(QString());
    if (!html.trimmed().isEmpty()) {
        try {
            const HtmlDocument document = HtmlDocument::parseFragment(html);
            for (const HtmlElement& anchor : document.querySelectorAll(QStringLiteral("a[href]"))) {
                candidates.append(anchor.attribute(u"href"));
            }
        } catch (const FormatException& error) {
            // Broken HTML costs only the links of the HTML body; those found in the plain text
            // remain.
            qCInfo(lcMailRadar) << "the HTML body's links were left out:" << error.message();
        }
    }
    // urlPattern runs on to the next blank, so a link at the end of a sentence or in parentheses
    // brings its punctuation along. Anchors go through the same step.
    static const QRegularExpression trailing = webRegularExpression(QStringLiteral("[\\)\\]\\}\\.,;:!?]+$"));
    QStringList links;
    QSet<QString> seen;
    for (QString candidate : candidates) {
        candidate = candidate.trimmed();
        candidate.remove(trailing);
        const QUrl url(candidate, QUrl::TolerantMode);
        const QString scheme = url.scheme().toLower();
        // Relative anchors have no host and fall out here, as do mailto links. User information
        // before the host is refused because it can make a link look as if it led to another site.
        if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()
            || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
            continue;
        }
        // Compared in encoded form, so two spellings of one URL that encode alike count once.
        const QString form = url.toString(QUrl::FullyEncoded);
        if (seen.contains(form)) {
            continue;
        }
        seen.insert(form);
        links.append(form);
        if (links.size() == kMaxLinks) {
            break;
        }
    }
    return links;
}

// The assistant is not owned and may be null; analyze then still handles recall subjects and
// refuses other mail. A null processor is replaced by a default one, so later code need not check
// it.
MirelMailRadarAnalyzer::MirelMailRadarAnalyzer(
    AiAssistantService* assistant, std::shared_ptr<const MailRadarAttachmentProcessor> processor)
    : _assistant(assistant)
    , _processor(processor ? std::move(processor) : std::make_shared<const MailRadarAttachmentProcessor>())
{
}

// Parameters are taken by value because they must live in the coroutine frame across the waits.
// Throws when the mail has no UIDVALIDITY or the assistant is missing or switched off.
QCoro::Task<MailRadarItem> MirelMailRadarAnalyzer::analyze(QString analysisRequestId, MailAccessCredentials credentials,
    MailMessageDetail message, AssistantOperationActive isActive, MailService* mailService, MailMessageSummary listRow,
    QString username) const
{
    // Copied before the first wait: the analyzer may be gone when this resumes.
    AiAssistantService* const assistant = _assistant;
    const std::shared_ptr<const MailRadarAttachmentProcessor> processor = _processor;

    // The message's own time goes first, then that of the list row, and the current time only when
    // both are missing.
    const MailRadarTime receivedAt = message.receivedAt ? MailRadarTime::fromDateTime(*message.receivedAt)
        : listRow.receivedAt                            ? MailRadarTime::fromDateTime(*listRow.receivedAt)
                                                        : MailRadarTime::nowLocal();
    const std::optional<qint64> uidValidity
        = message.mailboxUidValidity ? message.mailboxUidValidity : listRow.mailboxUidValidity;
    // A UID identifies a message only together with its mailbox's UIDVALIDITY. Without it, the key
    // could later match a different message.
    if (!uidValidity) {
        throw FormatException(QStringLiteral("邮件缺少 UIDVALIDITY，无法安全缓存分析结果。"));
    }

    MailRadarItem item;
    item.key = MailRadarItem::keyFor(*uidValidity, message.uid);
    item.uid = message.uid;
    item.mailboxUidValidity = *uidValidity;
    item.subject = message.subject;
    item.sender = message.sender;
    item.receivedAt = receivedAt;
    item.analysisRequestId = analysisRequestId;

    // Decided from the subject alone, before the assistant is looked at, so recall notices get an
    // item even when the assistant is off. Nothing is sent for them.
    if (looksLikeMailRecallSubject(message.subject)) {
        item.summaryZh = QStringLiteral("发件人已撤回");
        item.priority = MailRadarPriority::normal;
        item.category = MailRadarCategory::notice;
        item.senderRole = MailRadarSenderRole::system;
        item.relatedThreadKey = normalizedMailRadarSubject(message.subject);
        item.analyzedAt = MailRadarTime::nowLocal();
        item.isRecallNotice = true;
        co_return item;
    }

    if (!assistant) {
        throw MailServiceException(QStringLiteral("请先在“我的”中开启Mirel，再使用邮件雷达。"));
    }
    auto isEnabledTask = assistant->isEnabled(username);
    const bool enabled = co_await std::move(isEnabledTask);
    if (!enabled) {
        throw MailServiceException(QStringLiteral("请先在“我的”中开启Mirel，再使用邮件雷达。"));
    }

    auto preparation = std::make_shared<Preparation>();
    bool hasInlineImages = false;
    for (const MailAttachment& attachment : message.attachments) {
        // Inline images are neither read nor sent, only recorded in a flag on the item.
        if (looksLikeInlineImageAttachment(attachment.name, attachment.mimeType)) {
            hasInlineImages = true;
        } else {
            preparation->pending.append(attachment);
        }
    }
    preparation->processor = processor;
    preparation->credentials = credentials;
    preparation->isActive = isActive;
    preparation->mailService = mailService;
    preparation->message = message;
    // Fills one slot per pending attachment, already marked as failed and carrying its name. The
    // workers overwrite the slots.
    for (const MailAttachment& attachment : std::as_const(preparation->pending)) {
        preparation->results.append(
            MailRadarPreparedAttachment::skipped(attachment.name, QStringLiteral("本机读取失败")));
    }
    if (!preparation->pending.isEmpty()) {
        // A QCoro task starts running when it is called, so both workers are under way before the
        // first co_await. The second is started only when there is more than one attachment to
        // read.
        QCoro::Task<> first = prepareWorker(preparation);
        if (preparation->pending.size() > 1) {
            QCoro::Task<> second = prepareWorker(preparation);
            co_await std::move(second);
        }
        co_await std::move(first);
    }
    // Checked after both workers have ended, so no preparation is still running when the
    // cancellation leaves this coroutine.
    if (preparation->cancellation) {
        std::rethrow_exception(preparation->cancellation);
    }
    const QList<MailRadarPreparedAttachment> prepared = preparation->results;
    const Payload payload = attachmentPayload(prepared);

    const SenderParts parts = senderParts(message.sender);
    // The body is cut first and redacted afterwards. The same redacted excerpt serves the request,
    // the promotion check and the fallback for a missing translation.
    const QString bodyExcerpt = redactMailRadarText(message.plainText.left(kBodyExcerptLength));
    const QStringList links = extractMailRadarHttpLinks(message);

    MailRadarRemoteRequest request;
    request.analysisRequestId = analysisRequestId;
    request.uid = message.uid;
    request.mailboxUidValidity = *uidValidity;
    request.senderName = parts.name.left(160);
    request.senderEmail = parts.email.left(254);
    request.subject = message.subject.left(300);
    request.receivedAt = receivedAt.instant;
    request.bodyExcerpt = bodyExcerpt;
    // For these header fields redaction comes before the cut, so a URL is still whole when its
    // query is examined.
    request.recipients = redactMailRadarText(message.recipients).left(500);
    request.cc = redactMailRadarText(message.cc.value_or(QString())).left(500);
    request.listId = redactMailRadarText(message.listId.value_or(QString())).left(160);
    request.precedence = redactMailRadarText(message.precedence.value_or(QString())).left(80);
    request.replyHeaders = redactMailRadarText(
        message.inReplyTo.value_or(QString()) + QLatin1Char(' ') + message.references.value_or(QString()))
                               .left(320);
    request.attachmentContext = payload.context.left(2000);
    // One redacted entry per link, in the same order and none left out, or the numbers in the
    // answer would point at the wrong link.
    for (const QString& link : links) {
        request.sourceLinks.append(redactMailRadarUrl(link));
    }
    request.attachments = payload.attachments;

    auto analyzeMailRadarTask = assistant->analyzeMailRadar(isActive, request, username);
    const MailRadarRemoteAnalysis analysis = co_await std::move(analyzeMailRadarTask);
    const Json& result = analysis.result;

    const bool isDirect = isTrue(result, "is_direct_correspondence");
    const bool needsTranslation = isTrue(result, "needs_translation");
    // Either side may call it a recall: the model from the content, or the local check from the
    // subject.
    const bool recall = isTrue(result, "is_recall_notice") || looksLikeMailRecallSubject(message.subject);
    // Mail the model sees as direct correspondence is never downgraded as a promotion.
    const bool promotion
        = !isDirect && looksLikeOptionalBroadcastPromotion(bodyExcerpt, message.sender, message.subject);
    // A present value of another kind is a broken answer, not a fallback.
    const QString priorityName = assistant_json::castText(result, "priority").value_or(QString());
    const QString categoryName = assistant_json::castText(result, "category").value_or(QString());
    const QString roleName = assistant_json::castText(result, "sender_role").value_or(QString());

    MailRadarCategory category = MailRadarCategory::notice;
    // A "direct" in the category field is not accepted by itself; it takes
    // is_direct_correspondence. The name "notice" needs no handling because it is the default, and
    // unknown names end there as well.
    if (const auto named = mailRadarCategoryNamed(categoryName);
        named && *named != MailRadarCategory::direct && *named != MailRadarCategory::notice) {
        category = *named;
    }
    if (isDirect) {
        category = MailRadarCategory::direct;
    } else if (promotion) {
        category = MailRadarCategory::notice;
    }
    MailRadarSenderRole role = MailRadarSenderRole::unknown;
    if (const auto named = mailRadarSenderRoleNamed(roleName); named && *named != MailRadarSenderRole::unknown) {
        role = *named;
    }
    // Direct mail whose role the model did not name is taken to come from a person.
    if (isDirect && role == MailRadarSenderRole::unknown) {
        role = MailRadarSenderRole::personal;
    }
    MailRadarPriority priority = MailRadarPriority::normal;
    // Direct mail, recalls and promotions stay at normal priority whatever the model says. For the
    // rest an unknown or missing name also means normal.
    if (!isDirect && !recall && !promotion) {
        priority = mailRadarPriorityNamed(priorityName).value_or(MailRadarPriority::normal);
    }

    item.priority = priority;
    item.category = category;
    item.senderRole = role;
    item.isRecallNotice = recall;
    // For a recalled mail the model's summary, actions, links and notes are not taken over, so the
    // item does not ask the user to act on it.
    if (recall) {
        item.summaryZh = QStringLiteral("发件人已撤回");
    } else {
        item.summaryZh = nonBlankText(result, "summary_zh").value_or(QStringLiteral("Mirel未生成摘要"));
        if (needsTranslation) {
            // When a translation is needed but missing, the redacted original is shown in its
            // place.
            item.translationZh = nonBlankText(result, "translation_zh").value_or(bodyExcerpt);
        }
        item.actionZh = nonBlankText(result, "action_zh").value_or(QString());
        item.deadlineText
            = normalizeMailRadarDeadlineTimezone(nonBlankText(result, "deadline_text").value_or(QString()));
        // Given the count of the links that were sent, so that a number beyond the list is
        // rejected.
        item.actionLinks = actionLinksOf(result, links.size());
        item.attachmentNotes = attachmentNotesOf(result, prepared);
        item.hasInlineImages = hasInlineImages;
    }
    item.relatedThreadKey
        = nonBlankText(result, "related_thread_key").value_or(normalizedMailRadarSubject(message.subject));
    item.analyzedAt = MailRadarTime::nowLocal();
    item.toolUses = analysis.toolUses;
    item.memorySuggestions = analysis.memorySuggestions;
    co_return item;
}

} // namespace orvu
