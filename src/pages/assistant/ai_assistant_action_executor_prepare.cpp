/*
 * Checks an assistant action against the live session and turns it into a PreparedAssistantAction,
 * without carrying it out. prepare() applies the rules common to all actions, namely confirmation,
 * session, expiry and owner, and _prepareKind() then checks the fields of the given type, reads
 * live data where needed and fills in what the hand-off will dereference. References are compared
 * with identities computed from current data, so an action made from older data is refused. A
 * session change during a wait gives a stale result, while bad input raises
 * AiAssistantActionException with a text for the user. Since execute() prepares again, this code
 * has to give a valid answer each time it runs.
 */
#include "pages/assistant/ai_assistant_action_executor.h"

#include "config/app_config.h"
#include "models/assistant/assistant_tool_registry.h"
#include "services/assistant/assistant_action_runtime.h"
#include "services/web/official_url_policy.h"
#include "state/ta_courses/ta_course_controller.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace orvu {

namespace {

using Kind = AssistantActionHandoffKind;
using Type = AssistantActionType;

[[noreturn]] void refuse(const QString& message) { throw AiAssistantActionException(message); }

// Trimmed, then the first n characters (never half of a surrogate pair).
QString limited(const std::optional<QString>& text, int n)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    // A character takes at least one UTF-16 unit, so a text of at most n units cannot hold more
    // than n characters.
    if (trimmed.size() <= n) {
        return trimmed;
    }
    // units counts UTF-16 units and characters counts what the limit is about. For n = 2 and a
    // text of "a", an emoji and "b" (4 units), the loop goes to 1 unit, then 3, and stops at two
    // characters; left(3) keeps the emoji whole. A high surrogate at the very end counts as one
    // unit, so units never passes the size.
    int units = 0;
    int characters = 0;
    while (units < trimmed.size() && characters < n) {
        units += trimmed.at(units).isHighSurrogate() && units + 1 < trimmed.size() ? 2 : 1;
        ++characters;
    }
    return trimmed.left(units);
}

// Reads a decimal id: " 42 " gives 42, while missing, empty, non-numeric and overflowing text
// gives nothing. Two failed reads compare equal, so a caller comparing results must know that one
// side is valid.
std::optional<qint64> integerId(const std::optional<QString>& text)
{
    bool ok = false;
    const qint64 value = text.value_or(QString()).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString trimmedIdentity(const AssistantAction& action) { return action.targetIdentity.value_or(QString()).trimmed(); }

// _openMail() resolves the folder again with a table of its own. A folder added only here would
// pass preparation and then be refused when the mail is opened.
std::optional<MailFolder> folderNamed(const std::optional<QString>& name)
{
    static const QHash<QString, MailFolder> folders { { QStringLiteral("inbox"), MailFolder::inbox },
        { QStringLiteral("sent"), MailFolder::sent }, { QStringLiteral("drafts"), MailFolder::drafts },
        { QStringLiteral("trash"), MailFolder::trash } };
    const auto found = folders.constFind(name.value_or(QString()).trimmed());
    return found == folders.constEnd() ? std::nullopt : std::optional<MailFolder>(*found);
}

// A mail reference whose fields have passed requireMailFields(). The trimmed folder text is kept
// beside the enum because the identity strings are computed from the text.
struct MailReference {
    MailFolder folder;
    QString folderName;
    qint64 uid;
    qint64 uidValidity;
};

// Checks presence and range only: UID and UIDVALIDITY must be above zero and the folder known.
// Attachment downloads use this directly, as their identity also covers the part id and is
// compared separately.
MailReference requireMailFields(const AssistantAction& action)
{
    const std::optional<MailFolder> folder = folderNamed(action.mailFolder);
    if (!action.mailUid || *action.mailUid <= 0 || !action.mailboxUidValidity || *action.mailboxUidValidity <= 0
        || !folder) {
        refuse(AiAssistantActionExecutor::kMailReferenceMessage);
    }
    return { *folder, action.mailFolder->trimmed(), *action.mailUid, *action.mailboxUidValidity };
}

// Adds the comparison for actions on a whole message: the identity sent with the action must equal
// the one computed from its own folder, UID and UIDVALIDITY. This shows that the fields belong
// together, not that the message still exists; that is found out when it is read.
MailReference requireMailIdentity(const AssistantAction& action)
{
    const MailReference mail = requireMailFields(action);
    const QString identity = trimmedIdentity(action);
    if (identity.isEmpty()
        || identity != AssistantActionRuntime::mailIdentity(mail.folderName, mail.uid, mail.uidValidity)) {
        refuse(AiAssistantActionExecutor::kMailReferenceMessage);
    }
    return mail;
}

// Fills what all ready results share. The caller must still set the optionals that its hand-off
// kind dereferences in _handOff().
PreparedAssistantAction ready(const AssistantAction& action, const AppSessionLease& lease, Kind handoff, QString notice)
{
    PreparedAssistantAction prepared;
    prepared.action = action;
    prepared.status = AssistantActionPreparationStatus::ready;
    prepared.handoff = handoff;
    prepared.notice = std::move(notice);
    prepared.lease = lease;
    return prepared;
}

// Carries no lease and keeps the hand-off kind at none. execute() ends quietly on this status.
PreparedAssistantAction stale(const AssistantAction& action)
{
    PreparedAssistantAction prepared;
    prepared.action = action;
    prepared.status = AssistantActionPreparationStatus::stale;
    return prepared;
}

// The registry's preview rows filled from the prepared values; rows without a value are left out.
QList<AssistantActionPreviewField> definitionPreview(
    const AssistantAction& action, const QHash<QString, QString>& values)
{
    // The order of the rows comes from the registry's schema, not from the hash, which has none. A
    // value whose name the schema does not list is not shown.
    QList<AssistantActionPreviewField> rows;
    for (const AssistantToolPreviewFieldSchema& schema :
        AssistantToolRegistry::definitionFor(action.type).previewFields) {
        const QString value = values.value(schema.name);
        if (!value.isEmpty()) {
            rows.append({ schema.name, schema.label, value });
        }
    }
    return rows;
}

const QString kDraftInvalid = QStringLiteral("Mirel返回的 TA 课草稿格式无效。");
// This text is for a changed list as a whole, the next one for a change to the single entry being
// edited or deleted.
const QString kCollectionChanged = QStringLiteral("TA 课列表已更新，请重新询问Mirel。");
const QString kEntryChanged = QStringLiteral("这条 TA 课已更新，请重新询问Mirel。");

// Builds an entry from the action's fields or refuses the whole draft. The id and revision come
// from the caller: a new id and 0 when adding, those of the stored entry when updating. A blank
// location is accepted, a blank title is not.
TaCourseEntry buildTaEntry(const AssistantAction& action, QString id, qint64 revision)
{
    TaCourseEntry entry;
    entry.id = std::move(id);
    entry.revision = revision;
    entry.title = limited(action.taTitle, 160);
    entry.location = limited(action.taLocation, 160);
    const QString repeat = action.taRepeatType.value_or(QString()).trimmed();
    // The defaults 0, -1 and -1 lie outside the accepted ranges, so a missing field fails the same
    // test as a wrong one.
    const qint64 weekday = action.taWeekday.value_or(0);
    const qint64 start = action.taStartMinutes.value_or(-1);
    const qint64 end = action.taEndMinutes.value_or(-1);
    const bool knownRepeat = repeat == u"weekly" || repeat == u"singleWeek";
    // Times are minutes of one day. Start 600 and end 690 pass as 10:00 to 11:30; an end of 1440,
    // midnight, passes, but a start of 1440 does not. An end equal to the start is refused, so an
    // entry cannot be empty or run past midnight. A single week needs its week start as well.
    const bool valid = !entry.title.isEmpty() && weekday >= 1 && weekday <= 7 && start >= 0 && start <= 1439
        && end > start && end <= 1440 && knownRepeat && (repeat != u"singleWeek" || action.taWeekStart);
    if (!valid) {
        refuse(kDraftInvalid);
    }
    // Narrowing to int loses nothing, as the value is known to be between 1 and 7.
    entry.weekday = int(weekday);
    entry.startMinutes = start;
    entry.endMinutes = end;
    if (repeat == u"singleWeek") {
        entry.repeatType = TaCourseRepeatType::singleWeek;
        // The week start can be dereferenced because the check above demands it for singleWeek.
        entry.weekStart = TaCourseEntry::normalizeWeekStart(action.taWeekStart->toLocalDateTime());
    } else {
        entry.repeatType = TaCourseRepeatType::weekly;
    }
    return entry;
}

// Unlike definitionPreview(), this returns all four rows even when a value is empty, so a blank
// location still appears to the user.
QList<AssistantActionPreviewField> taPreview(const TaCourseEntry& entry)
{
    const QString repeat = entry.repeatType == TaCourseRepeatType::singleWeek && entry.weekStart
        ? QStringLiteral("仅 ") + entry.weekStart->toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 这一周")
        : QStringLiteral("每周");
    return {
        { QStringLiteral("ta_title"), QStringLiteral("名称"), entry.displayTitle() },
        { QStringLiteral("ta_location"), QStringLiteral("地点"), entry.location.trimmed() },
        { QStringLiteral("ta_time"), QStringLiteral("时间"),
            QStringLiteral("星期") + QString::number(entry.weekday) + u' ' + entry.timeRangeLabel() },
        { QStringLiteral("ta_repeat_type"), QStringLiteral("重复方式"), repeat },
    };
}

} // namespace

// Does not change case itself and its local part accepts only lower case, so callers have to lower
// the address first, as composeEmail does.
bool AiAssistantActionExecutor::isOfficialAddress(const QString& address)
{
    const QStringList parts = address.split(u'@');
    // Splitting must give exactly two parts; no "@" or more than one is refused.
    if (parts.size() != 2) {
        return false;
    }
    static const QRegularExpression local(QStringLiteral("^[a-z0-9._%+-]{1,64}$"));
    const QString domain = AppConfig::orvuMailDomain().trimmed().toLower();
    // An empty configured domain has to be refused here: the suffix test below would shrink to a
    // single dot and accept any domain that ends in one.
    if (domain.isEmpty() || !local.match(parts[0]).hasMatch()) {
        return false;
    }
    return parts[1] == domain || parts[1].endsWith(u'.' + domain);
}

QString AiAssistantActionExecutor::reminderTimeText(Instant time)
{
    // Month and day are not padded, while hour and minute have two digits: five past nine reads
    // 09:05.
    return time.toLocalDateTime().toString(QStringLiteral("yyyy年M月d日 HH:mm"));
}

// Finds the item by id in the session's current timeline, then requires the action's identity to
// match the one computed from that item. The id alone is not enough, because an item can keep its
// id while its content changes. The result is a copy, so it stays usable when the timeline is
// refreshed during a later wait.
TimelineItem AiAssistantActionExecutor::_requireTimelineItem(const AssistantAction& action) const
{
    const std::optional<qint64> id = integerId(action.targetId);
    const TimelineItem* found = nullptr;
    // An unreadable id or a missing session is reported in the same way as an item that was not
    // found.
    if (id && _session) {
        for (const TimelineItem& item : _session->timeline()) {
            if (item.id == *id) {
                found = &item;
                break;
            }
        }
    }
    if (!found) {
        refuse(QStringLiteral("没有找到对应的 DDL 或作业。"));
    }
    const QString identity = trimmedIdentity(action);
    if (identity.isEmpty() || identity != AssistantActionRuntime::timelineIdentity(*found)) {
        refuse(QStringLiteral("这个 DDL 或作业已更新，请刷新后重试。"));
    }
    return *found;
}

// Works on the course list as _requireTimelineItem() does on the timeline: an unknown id and a
// changed identity are refused with different texts, and the caller gets a copy.
CourseSummary AiAssistantActionExecutor::_requireCourse(const AssistantAction& action) const
{
    const std::optional<qint64> id = integerId(action.targetId);
    const CourseSummary* found = nullptr;
    if (id && _session) {
        for (const CourseSummary& course : _session->courses()) {
            if (course.id == *id) {
                found = &course;
                break;
            }
        }
    }
    if (!found) {
        refuse(QStringLiteral("没有找到对应课程。"));
    }
    const QString identity = trimmedIdentity(action);
    if (identity.isEmpty() || identity != AssistantActionRuntime::courseIdentity(*found)) {
        refuse(QStringLiteral("这个课程引用已更新，请刷新后重试。"));
    }
    return *found;
}

// The tests run before any field of the action's type is looked at. None of them waits, so the
// lease captured here is still the one that was checked when _prepareKind() starts.
QCoro::Task<PreparedAssistantAction> AiAssistantActionExecutor::prepare(AssistantAction action)
{
    const AssistantToolDefinition& definition = AssistantToolRegistry::definitionFor(action.type);
    if (const std::optional<QString> refusal = AssistantToolRegistry::confirmationRefusal(action)) {
        refuse(*refusal);
    }
    // The lease ties the result to this one session. It is stored in the prepared action, and the
    // hand-off tests it again after its waits.
    const std::optional<AppSessionLease> lease = _session ? _session->captureSessionLease() : std::nullopt;
    if (!lease || !lease->isActive()) {
        refuse(kNoSessionMessage);
    }
    const Instant now = (_options.clock ? _options.clock : Clock::system())->now();
    if (AssistantActionRuntime::actionExpired(action, now)) {
        refuse(kExpiredMessage);
    }
    // The owner check keeps an action made under one account from running after another account
    // has signed in.
    if (!AssistantActionRuntime::actionBelongsToLease(action, *lease)) {
        refuse(kNotOwnerMessage);
    }
    // stale() serves as the base and its status is then overwritten. execute() turns this status
    // into a refusal with an empty text.
    if (definition.executionMode == AssistantToolExecutionMode::unsupported) {
        PreparedAssistantAction prepared = stale(action);
        prepared.status = AssistantActionPreparationStatus::unsupported;
        prepared.lease = lease;
        co_return prepared;
    }
    auto preparing = _prepareKind(std::move(action), *lease);
    PreparedAssistantAction prepared = co_await std::move(preparing);
    co_return prepared;
}

// Each case follows one pattern: check the action's own fields, wait for live data if needed, test
// current(), then compare with what was read and fill the result. Action and lease are taken by
// value, so they live in the coroutine's frame across the waits.
QCoro::Task<PreparedAssistantAction> AiAssistantActionExecutor::_prepareKind(
    AssistantAction action, AppSessionLease lease)
{
    const LivenessToken alive = _alive.token();
    // Used by the reminder limits, whose case has no wait before it, so the value is still fresh
    // there.
    const Instant now = (_options.clock ? _options.clock : Clock::system())->now();
    // After a wait: still this executor and still the same session.
    const auto current = [&] { return alive && _session && lease.isActive(); };

    switch (action.type) {
    case Type::composeEmail: {
        // Lowered before the check, because isOfficialAddress() accepts only lower case in the
        // local part.
        const QString recipient = action.recipient.value_or(QString()).trimmed().toLower();
        const QString subject = limited(action.subject, 300);
        const QString body = limited(action.body, 8000);
        if (!isOfficialAddress(recipient)) {
            refuse(QStringLiteral("邮件收件人需使用有效的 ORVU 官方邮箱。"));
        }
        if (subject.isEmpty() || body.isEmpty()) {
            refuse(QStringLiteral("邮件主题和正文不能为空。"));
        }
        // Loaded only after the fields have passed, so a malformed draft costs no access to the
        // credentials.
        auto loading = _session->loadMailAccessCredentials();
        const std::optional<MailAccessCredentials> credentials = co_await std::move(loading);
        // Tested before the credentials, so that a session that ended during the wait gives a
        // quiet stale result and not an error about missing credentials.
        if (!current()) {
            co_return stale(action);
        }
        if (!credentials) {
            refuse(QStringLiteral("当前登录状态无法发送邮件。"));
        }
        PreparedAssistantAction prepared
            = ready(action, lease, Kind::mailCompose, QStringLiteral("将在原生写邮件页面预填内容，由你最终发送。"));
        prepared.credentials = credentials;
        prepared.recipient = recipient;
        prepared.subject = subject;
        prepared.body = body;
        prepared.previewFields = definitionPreview(action,
            { { QStringLiteral("recipient"), recipient }, { QStringLiteral("subject"), subject },
                { QStringLiteral("body"), body } });
        co_return prepared;
    }
    case Type::submitAssignment:
    case Type::uploadAssignmentFile: {
        // The two types share the reading of the assignment and differ in what they require:
        // submitAssignment needs text in the body, uploadAssignmentFile may come without any
        // files.
        const bool onlineText = action.type == Type::submitAssignment;
        const QString text = onlineText ? limited(action.body, 8000) : QString();
        if (onlineText && text.isEmpty()) {
            refuse(QStringLiteral("作业提交内容不能为空。"));
        }
        // Looked up before the wait to have something to load, and again after it. The second call
        // refuses if the item has vanished or changed in the meantime, and its copy is the one
        // handed on.
        const TimelineItem first = _requireTimelineItem(action);
        auto loading = _session->loadTimelineDetail(first);
        const TimelineDetailData detail = co_await std::move(loading);
        if (!current()) {
            co_return stale(action);
        }
        // The timeline may have been refreshed meanwhile.
        const TimelineItem item = _requireTimelineItem(action);
        // Both ways of submitting need an editable assignment with an instance id above zero; each
        // then asks for its own kind of submission to be enabled.
        const bool accepts = detail.type == TimelineDetailType::assignment && detail.instanceId > 0 && detail.canEdit;
        if (onlineText) {
            if (!accepts || !detail.onlineTextEnabled) {
                refuse(QStringLiteral("该作业当前不支持在线文本提交。"));
            }
            PreparedAssistantAction prepared = ready(action, lease, Kind::assignmentOnlineText,
                QStringLiteral("将在原生作业页预填在线文本草稿，由你再次确认后提交。"));
            prepared.timelineItem = item;
            prepared.timelineDetail = detail;
            prepared.onlineText = text;
            prepared.previewFields = definitionPreview(action, { { QStringLiteral("body"), text } });
            co_return prepared;
        }
        if (!accepts || !detail.fileSubmissionEnabled) {
            refuse(QStringLiteral("该作业当前不支持文件提交。"));
        }
        QList<UploadFilePayload> files;
        QList<qint64> sizes;
        for (const AssistantInputAttachment& attachment : action.localAttachments) {
            // Attachments that do not refer to a local file are skipped, not refused, and count
            // toward neither limit.
            if (!attachment.isLocalFileReference()) {
                continue;
            }
            // Takes the first size that is known: the local byte count, then the resource's, then
            // the length of the bytes in memory. It is recorded before the usability test, so an
            // oversized file is refused even if its payload would have been left out.
            sizes.append(attachment.localByteCount.value_or(
                attachment.resourceByteCount.value_or(qint64(attachment.bytes.size()))));
            UploadFilePayload payload { attachment.name, attachment.localFilePath, std::nullopt };
            if (payload.hasUsableContent()) {
                files.append(std::move(payload));
            }
        }
        // A limit of zero means no limit here. With a limit of 3, three usable files pass and a
        // fourth is refused.
        if (detail.maxFiles > 0 && detail.maxFiles < files.size()) {
            refuse(QStringLiteral("该作业最多允许 ") + QString::number(detail.maxFiles) + QStringLiteral(" 个文件。"));
        }
        if (detail.maxBytes > 0) {
            // The limit holds for each file, not for their sum: with a limit of 10 bytes, two
            // files of 6 bytes pass and one of 11 is refused.
            for (const qint64 size : sizes) {
                if (size > detail.maxBytes) {
                    refuse(QStringLiteral("选择的文件超过该作业允许的单文件大小。"));
                }
            }
        }
        // An empty list is a valid result: _handOff() then asks the page to open its file picker,
        // which is what the first text announces.
        const QString notice = files.isEmpty()
            ? QStringLiteral("将在原生作业页重新校验状态并打开文件选择器，不会自动提交。")
            : QStringLiteral("已准备 ") + QString::number(files.size())
                + QStringLiteral(" 个本机文件；将在原生作业页再次由你确认提交。");
        PreparedAssistantAction prepared = ready(action, lease, Kind::assignmentFileUpload, notice);
        prepared.timelineItem = item;
        prepared.timelineDetail = detail;
        prepared.uploadFiles = std::move(files);
        co_return prepared;
    }
    case Type::openPage: {
        QUrl url;
        try {
            // The policy reports a bad address with FormatException, which is turned into a
            // refusal the assistant can show. Other exceptions pass through.
            url = OfficialUrlPolicy::requireOrvuUrl(action.url.value_or(QString()));
        } catch (const FormatException&) {
            refuse(QStringLiteral("Mirel返回的页面需为 ORVU 官方 HTTPS 页面。"));
        }
        QString title = limited(action.title, 80);
        if (title.isEmpty()) {
            title = QStringLiteral("ORVU 官网");
        }
        // The address itself is the notice, so the user sees where the page leads.
        PreparedAssistantAction prepared = ready(action, lease, Kind::officialPage, url.toString());
        prepared.pageUri = url;
        prepared.pageTitle = title;
        co_return prepared;
    }
    // Nothing is awaited here, so a single lookup is enough. The detail is not loaded, and
    // _handOff() passes none on for this kind.
    case Type::openAssignment: {
        const TimelineItem item = _requireTimelineItem(action);
        PreparedAssistantAction prepared = ready(action, lease, Kind::assignmentDetail, item.name.trimmed());
        prepared.timelineItem = item;
        co_return prepared;
    }
    case Type::openCourse:
    case Type::prepareCoursePack:
    case Type::batchDownloadCourseFiles: {
        const CourseSummary course = _requireCourse(action);
        PreparedAssistantAction prepared;
        if (action.type == Type::openCourse) {
            prepared = ready(action, lease, Kind::courseDetail, course.fullName);
        } else if (action.type == Type::prepareCoursePack) {
            // Uses the same kind as openCourse. _handOff() recognises this type by the action and
            // shows this notice as a toast, so the text has to make sense on its own.
            prepared = ready(
                action, lease, Kind::courseDetail, QStringLiteral("Mirel只会打开课程资料清单，不会自动批量下载。"));
        } else {
            // A missing scope means all files. _handOff() applies the same default when it builds
            // the page's request, and the two must agree or the notice would promise another
            // selection than the page makes.
            const AssistantCourseFileScope scope = action.courseFileScope.value_or(AssistantCourseFileScope::all);
            prepared = ready(action, lease, Kind::courseBatchDownload,
                course.fullName + QStringLiteral(" · 将重新读取真实文件清单，预选安全范围内的") + displayLabel(scope)
                    + QStringLiteral("，确认实际数量与大小后在本机生成 ZIP。"));
        }
        prepared.course = course;
        co_return prepared;
    }
    case Type::openMail: {
        // Called for its refusals; the result is not needed, because _openMail() reads the fields
        // from the action again.
        requireMailIdentity(action);
        co_return ready(
            action, lease, Kind::mailDetail, QStringLiteral("将按 mailbox、UID 和 UIDVALIDITY 重新读取邮件。"));
    }
    case Type::showCampusPlace: {
        const QString query = limited(action.placeQuery, 160);
        if (query.isEmpty()) {
            refuse(QStringLiteral("Mirel没有提供要打开的校园地点。"));
        }
        PreparedAssistantAction prepared = ready(action, lease, Kind::campusPlace, query);
        prepared.placeQuery = query;
        co_return prepared;
    }
    case Type::downloadAttachment: {
        const MailReference mail = requireMailFields(action);
        const QString partId = limited(action.mailPartId, 160);
        const QString name = limited(action.attachmentName, 255);
        if (partId.isEmpty() || name.isEmpty()) {
            refuse(QStringLiteral("附件引用不完整，请重新打开邮件后再试。"));
        }
        // The identity covers folder, UID, UIDVALIDITY and part id, but not the file name. The
        // name is compared in _openMail(), once the message has been read.
        if (trimmedIdentity(action)
            != AssistantActionRuntime::mailAttachmentIdentity(mail.folderName, mail.uid, mail.uidValidity, partId)) {
            refuse(QStringLiteral("附件引用已失效，请重新打开邮件后再试。"));
        }
        PreparedAssistantAction prepared = ready(action, lease, Kind::mailAttachment, name);
        prepared.previewFields = definitionPreview(action, { { QStringLiteral("attachment_name"), name } });
        co_return prepared;
    }
    case Type::startQuizAttempt:
    case Type::saveQuizAnswers:
    case Type::submitQuizAttempt: {
        const TimelineItem item = _requireTimelineItem(action);
        // The quiz is read afresh at each preparation, so the rules below are applied to its
        // present state and not to what the assistant saw earlier.
        auto loading = _session->loadQuizAttempt(item);
        const QuizAttemptSnapshot snapshot = co_await std::move(loading);
        if (!current()) {
            co_return stale(action);
        }
        // Compared as numbers, so spaces around an id make no difference. The action's side is
        // known to be valid, since _requireTimelineItem() found an item with it; an unreadable id
        // in the snapshot therefore counts as a mismatch.
        if (integerId(snapshot.itemId) != integerId(action.targetId)) {
            refuse(QStringLiteral("Quiz 活动标识已变化，请重新读取题目。"));
        }
        // Starting needs no answers, so this branch ends before the checks on drafts. An attempt
        // already in progress is refused even when canStart is set.
        if (action.type == Type::startQuizAttempt) {
            if (!snapshot.canStart || snapshot.hasActiveAttempt()) {
                refuse(QStringLiteral("Quiz 已经开始或当前无法开始。"));
            }
            PreparedAssistantAction prepared = ready(
                action, lease, Kind::quizMutation, QStringLiteral("确认后将创建新的作答 attempt；不会自动交卷。"));
            prepared.timelineItem = item;
            prepared.quizSnapshot = snapshot;
            co_return prepared;
        }
        const bool save = action.type == Type::saveQuizAnswers;
        // The answers were written for one attempt. If another one is active by now, they are
        // refused and not carried over.
        if (!snapshot.hasActiveAttempt() || !action.quizAttemptId || *action.quizAttemptId != snapshot.attemptId) {
            refuse(QStringLiteral("Quiz attempt 已变化，请重新生成答案。"));
        }
        if (save ? !snapshot.canSave : !snapshot.canFinish) {
            refuse(QStringLiteral("Quiz 当前不允许执行该操作。"));
        }
        // This holds for submitting as well: an attempt is not finished here without at least one
        // answer.
        if (action.quizResponses.isEmpty()) {
            refuse(QStringLiteral("没有可处理的 Quiz 答案。"));
        }
        // The pointers lead into snapshot.questions, so the snapshot must stay unchanged while the
        // map is in use. If a slot appears twice, the first question wins.
        QHash<qint64, const QuizQuestionData*> questions;
        for (const QuizQuestionData& question : snapshot.questions) {
            if (!questions.contains(question.slot)) {
                questions.insert(question.slot, &question);
            }
        }
        QSet<QString> seen;
        QList<QuizAnswerDraft> drafts;
        QList<AssistantActionPreviewField> rows;
        for (const AssistantQuizResponse& response : action.quizResponses) {
            const QuizQuestionData* question = questions.value(response.slot);
            // Slot and field name together identify an answer: slot 2 with field "a" gives "2:a".
            // The slot is a plain number, so the first colon always ends it and two different
            // pairs cannot give the same key.
            const QString key = QString::number(response.slot) + u':' + response.fieldName;
            if (!question || seen.contains(key)) {
                refuse(QStringLiteral("Quiz 答案包含失效或重复字段。"));
            }
            seen.insert(key);
            const QuizAnswerField* field = nullptr;
            // The field must occur exactly once in the question. With none the answer has no
            // target, and with two it would be unclear which one is meant.
            int matches = 0;
            for (const QuizAnswerField& candidate : question->fields) {
                if (candidate.name == response.fieldName) {
                    field = &candidate;
                    ++matches;
                }
            }
            if (matches != 1) {
                refuse(QStringLiteral("Quiz 答案字段已变化，请重新生成答案。"));
            }
            const QuizAnswerOption* option = nullptr;
            for (const QuizAnswerOption& candidate : field->options) {
                if (candidate.value == response.value) {
                    option = &candidate;
                    break;
                }
            }
            // A maximum length of zero means no limit, and the length is counted in UTF-16 units.
            // A field with options accepts only one of the listed values, while a field without
            // options takes free text.
            const bool tooLong = field->maxLength > 0 && response.value.size() > field->maxLength;
            if (tooLong || (!field->options.isEmpty() && !option)) {
                refuse(QStringLiteral("Quiz 答案值不在当前允许范围内。"));
            }
            // The draft keeps the raw value that the quiz expects. The preview row below shows the
            // option's label instead, which is what the user can recognise.
            drafts.append({ response.slot, response.fieldName, response.value });
            // The question's own number is preferred because it is meant for display; the slot
            // stands in when it is blank.
            const QString number
                = question->number.trimmed().isEmpty() ? QString::number(response.slot) : question->number.trimmed();
            const QString answer = option ? option->label : response.value;
            const QString text = question->text.trimmed();
            rows.append({ QStringLiteral("quiz_") + QString::number(response.slot) + u'_' + response.fieldName,
                QStringLiteral("第 ") + number + QStringLiteral(" 题"),
                text.isEmpty() ? answer : text + QStringLiteral("\n答案：") + answer });
        }
        PreparedAssistantAction prepared = ready(action, lease, Kind::quizMutation,
            save ? QStringLiteral("确认后只保存答案，保留 attempt，不会交卷。")
                 : QStringLiteral("确认后将结束 attempt 并最终交卷，此操作不可撤回。"));
        prepared.timelineItem = item;
        prepared.quizSnapshot = snapshot;
        prepared.quizDrafts = std::move(drafts);
        prepared.previewFields = std::move(rows);
        co_return prepared;
    }
    case Type::deleteMail:
    case Type::restoreMail: {
        const MailReference mail = requireMailIdentity(action);
        const bool restore = action.type == Type::restoreMail;
        // The two actions split the folders between them: restoring works only from the trash,
        // deleting only outside it. Deleting from the trash is refused, as that would remove the
        // mail for good.
        if (restore && mail.folder != MailFolder::trash) {
            refuse(QStringLiteral("只有已删除邮箱中的邮件可以恢复。"));
        }
        if (!restore && mail.folder == MailFolder::trash) {
            refuse(QStringLiteral("Mirel不能请求永久删除已删除邮箱中的邮件。"));
        }
        PreparedAssistantAction prepared = ready(
            action, lease, Kind::mailMutation, QStringLiteral("将在原生邮箱重新读取并校验邮件，由你最终确认。"));
        // Nothing is deleted or moved here. _handOff() passes this intent to the mail tab, with
        // the full reference so that the message can be found and compared again.
        prepared.mailIntent
            = AssistantMailIntent { restore ? AssistantMailIntentKind::restore : AssistantMailIntentKind::deleteMail,
                  mail.folder, mail.uid, mail.uidValidity, trimmedIdentity(action) };
        co_return prepared;
    }
    case Type::openAppTab: {
        static const QHash<QString, AppTab> tabs { { QStringLiteral("home"), AppTab::home },
            { QStringLiteral("mail"), AppTab::mail }, { QStringLiteral("ivelta"), AppTab::ivelta },
            { QStringLiteral("schedule"), AppTab::schedule }, { QStringLiteral("user"), AppTab::user } };
        // The names are matched exactly after trimming, so "Home" is refused. Being static, the
        // table is built once and has to be extended when a new tab should be reachable.
        const auto tab = tabs.constFind(action.targetId.value_or(QString()).trimmed());
        if (tab == tabs.constEnd()) {
            refuse(QStringLiteral("Mirel返回了无效的应用页面。"));
        }
        PreparedAssistantAction prepared = ready(action, lease, Kind::appTab, QStringLiteral("切换到应用内现有页面。"));
        prepared.appTab = *tab;
        co_return prepared;
    }
    case Type::openOfficialSystem: {
        const QString target = action.targetId.value_or(QString()).trimmed();
        // Only these two words are accepted, and the address then comes from the configuration and
        // not from the action.
        if (target != u"portal" && target != u"mis") {
            refuse(QStringLiteral("Mirel返回了无效的学校系统。"));
        }
        const bool portal = target == u"portal";
        const QString title = portal ? QStringLiteral("ORVU Portal") : QStringLiteral("ORVU MIS");
        QUrl url;
        try {
            // Reading the configured address can fail as well as the policy.
            const QString address = portal ? AppConfig::portalBaseUrl() : AppConfig::misBaseUrl();
            url = OfficialUrlPolicy::requireTrustedPageUrl(address);
        } catch (const FormatException&) {
            refuse(QStringLiteral("学校系统地址配置无效。"));
        }
        PreparedAssistantAction prepared
            = ready(action, lease, Kind::officialPage, QStringLiteral("将在 App 内安全打开并使用当前学校登录会话。"));
        prepared.pageUri = url;
        prepared.pageTitle = title;
        co_return prepared;
    }
    case Type::openTaCourseManager:
    case Type::addTaCourse:
    case Type::updateTaCourse:
    case Type::deleteTaCourse: {
        if (!_taCourses) {
            refuse(kUnavailableMessage);
        }
        // The revision works as an optimistic lock. If the list stands at 7 and the action was
        // made from 6, the entry the assistant described may no longer be what is stored, so the
        // action is refused.
        const qint64 revision = _taCourses->revision();
        const QString collection = AssistantActionRuntime::taCourseCollectionIdentity(revision);
        AssistantTaCourseIntent intent;
        intent.expectedCollectionRevision = revision;
        // Just opening the manager changes nothing, so it needs neither a matching revision nor an
        // entry.
        if (action.type == Type::openTaCourseManager) {
            intent.kind = AssistantTaCourseIntentKind::open;
            intent.targetIdentity = collection;
            PreparedAssistantAction prepared
                = ready(action, lease, Kind::taCourseManager, QStringLiteral("将在原生 TA 课管理页继续操作。"));
            prepared.taCourseIntent = intent;
            co_return prepared;
        }
        if (action.taExpectedCollectionRevision != revision) {
            refuse(kCollectionChanged);
        }
        TaCourseEntry entry;
        if (action.type == Type::addTaCourse) {
            // A new entry has no identity yet, so the action is tied to the list as a whole.
            if (trimmedIdentity(action) != collection) {
                refuse(kCollectionChanged);
            }
            // createId() is called at each preparation, and execute() prepares again. The id seen
            // in an earlier preview is therefore not the one to rely on later.
            entry = buildTaEntry(action, TaCourseEntry::createId(), 0);
            intent.kind = AssistantTaCourseIntentKind::add;
            intent.targetIdentity = collection;
        } else {
            const QString id = action.targetId.value_or(QString()).trimmed();
            const TaCourseEntry* existing = nullptr;
            // Exactly one entry must carry the id; a duplicate is refused, because the change
            // could hit the wrong one.
            int matches = 0;
            for (const TaCourseEntry& candidate : _taCourses->entries()) {
                if (candidate.id == id) {
                    existing = &candidate;
                    ++matches;
                }
            }
            if (id.isEmpty() || matches != 1) {
                refuse(QStringLiteral("没有找到对应的 TA 课。"));
            }
            const QString identity = AssistantActionRuntime::taCourseEntryIdentity(revision, *existing);
            // Both the entry's revision and its identity have to match. The identity is computed
            // from the stored entry together with the list's revision.
            if (action.taExpectedEntryRevision != existing->revision || trimmedIdentity(action) != identity) {
                refuse(kEntryChanged);
            }
            if (action.type == Type::deleteTaCourse) {
                // Taken from the stored entry, so the preview shows what will really be deleted,
                // whatever other fields the action carries.
                entry = *existing;
                intent.kind = AssistantTaCourseIntentKind::delete_;
            } else {
                // Keeps the stored id and revision and takes the remaining fields from the action.
                // A field missing there is not filled in from the stored entry.
                entry = buildTaEntry(action, existing->id, existing->revision);
                intent.kind = AssistantTaCourseIntentKind::update;
            }
            intent.expectedEntryRevision = existing->revision;
            intent.targetIdentity = identity;
        }
        intent.entry = entry;
        PreparedAssistantAction prepared = ready(action, lease, Kind::taCourseManager,
            entry.displayTitle() + QStringLiteral(" · ") + entry.timeRangeLabel());
        prepared.taCourseIntent = intent;
        prepared.previewFields = taPreview(entry);
        co_return prepared;
    }
    case Type::scheduleNotification: {
        const QString title = action.notificationTitle.value_or(QString()).trimmed();
        const QString body = action.notificationBody.value_or(QString()).trimmed();
        if (title.isEmpty() || body.isEmpty() || !action.notificationAt) {
            refuse(QStringLiteral("提醒信息不完整，请让Mirel重新生成。"));
        }
        // Long texts are refused here and not cut as in other cases, so a reminder never appears
        // with its end missing. Lengths are in UTF-16 units: a title of 160 passes, one of 161
        // does not.
        if (title.size() > 160 || body.size() > 1000) {
            refuse(QStringLiteral("提醒内容过长，请精简后重试。"));
        }
        const Instant time = *action.notificationAt;
        // Exactly 60 seconds ahead is still too early. Because execute() prepares again, the limit
        // also applies at confirmation: a reminder 90 seconds ahead that is confirmed 40 seconds
        // later has 50 left and is refused.
        if (time <= now.addSeconds(60)) {
            refuse(QStringLiteral("提醒时间必须至少晚于现在 1 分钟。"));
        }
        // 366 days of 86400 seconds make 31622400. A time exactly that far ahead passes, one
        // second more does not.
        if (time > now.addSeconds(31622400)) {
            refuse(QStringLiteral("提醒时间不能超过未来 366 天。"));
        }
        // One text serves both the notice and the preview row, so the two cannot show different
        // times.
        const QString when = reminderTimeText(time);
        PreparedAssistantAction prepared = ready(
            action, lease, Kind::localNotification, QStringLiteral("将在 ") + when + QStringLiteral(" 发送本地提醒"));
        prepared.reminderTitle = title;
        prepared.reminderBody = body;
        prepared.reminderTime = time;
        prepared.previewFields = definitionPreview(action,
            { { QStringLiteral("notification_title"), title }, { QStringLiteral("notification_body"), body },
                { QStringLiteral("notification_at"), when } });
        co_return prepared;
    }
    }
    // Reached by a type that has no case above. As refuse() does not return, control never runs
    // off the end of a coroutine that owes a value.
    refuse(kUnavailableMessage);
}

} // namespace orvu
