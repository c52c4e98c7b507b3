#pragma once

#include "core/clock.h"
#include "core/exceptions.h"
#include "core/instant.h"
#include "core/liveness.h"
#include "models/assistant/assistant_action.h"
#include "models/assistant/assistant_ta_course_intent.h"
#include "models/mail/mail_access_credentials.h"
#include "models/moodle/course_summary.h"
#include "models/moodle/quiz_answer_draft.h"
#include "models/moodle/quiz_attempt_snapshot.h"
#include "models/moodle/timeline_detail_data.h"
#include "models/moodle/timeline_item.h"
#include "models/moodle/upload_file_payload.h"
#include "state/mail_radar/mail_assistant_intent_controller.h"
#include "state/session/app_session_controller.h"
#include "state/shell/root_shell_controller.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace orvu {

class AssistantPresentationController;
class MailService;
class NativeActions;
class OrvuNavigator;
class TaCourseController;

// An assistant action failed or may not run; the message (possibly empty) is shown in the assistant.
class AiAssistantActionException : public OrvuError {
public:
    using OrvuError::OrvuError;
};

enum class AssistantActionPreparationStatus { ready, stale, unsupported };

enum class AssistantActionHandoffKind {
    none,
    appTab,
    officialPage,
    assignmentDetail,
    assignmentFileUpload,
    courseDetail,
    courseBatchDownload,
    mailDetail,
    mailAttachment,
    mailMutation,
    campusPlace,
    mailCompose,
    assignmentOnlineText,
    taCourseManager,
    localNotification,
    quizMutation,
};

// One labelled row shown before the user confirms.
struct AssistantActionPreviewField {
    QString name;
    QString label;
    QString value;

    bool operator==(const AssistantActionPreviewField&) const = default;
};

// An action checked against the live session and data, holding exactly what its hand-off needs.
struct PreparedAssistantAction {
    AssistantAction action;
    AssistantActionPreparationStatus status = AssistantActionPreparationStatus::stale;
    AssistantActionHandoffKind handoff = AssistantActionHandoffKind::none;
    QString notice;
    QString errorText;
    std::optional<AppSessionLease> lease;
    std::optional<MailAccessCredentials> credentials;
    QList<AssistantActionPreviewField> previewFields;
    QString recipient;
    QString subject;
    QString body;
    std::optional<TimelineItem> timelineItem;
    std::optional<TimelineDetailData> timelineDetail;
    QString onlineText;
    QList<UploadFilePayload> uploadFiles;
    std::optional<QUrl> pageUri;
    QString pageTitle;
    std::optional<CourseSummary> course;
    std::optional<AppTab> appTab;
    std::optional<AssistantMailIntent> mailIntent;
    QString placeQuery;
    std::optional<AssistantTaCourseIntent> taCourseIntent;
    QString reminderTitle;
    QString reminderBody;
    std::optional<Instant> reminderTime;
    std::optional<QuizAttemptSnapshot> quizSnapshot;
    QList<QuizAnswerDraft> quizDrafts;
};

// What the assignment page opened by a hand-off starts with.
struct AssistantTimelineDetailRequest {
    AppSessionController* session = nullptr;
    TimelineItem item;
    std::optional<TimelineDetailData> detail;
    QString initialOnlineText;
    bool openFilePicker = false;
    QList<UploadFilePayload> files;
};

struct AssistantCourseDetailRequest {
    AppSessionController* session = nullptr;
    CourseSummary course;
    bool automaticallySelectSafeFiles = false;
    AssistantCourseFileScope scope = AssistantCourseFileScope::all;
};

struct AssistantCampusPlaceRequest {
    QString placeQuery;
    QString owner;
};

// Pages of other features come through factories; a factory that is missing or gives no page
// leaves its hand-off refused with the page's "not open yet" text.
struct AiAssistantActionExecutorOptions {
    std::shared_ptr<Clock> clock; // none: the system clock
    std::function<QWidget*(const AssistantTimelineDetailRequest&)> timelineDetailPageFactory;
    std::function<QWidget*(const AssistantCourseDetailRequest&)> courseDetailPageFactory;
    std::function<QWidget*(const AssistantCampusPlaceRequest&)> campusNavigationPageFactory;
    std::function<QWidget*(TaCourseController*, std::shared_ptr<const AssistantTaCourseIntent>)>
        taCourseManagerPageFactory;
    // A new, unconnected mail service for each mail hand-off; none: the platform's.
    std::function<std::unique_ptr<MailService>()> mailServiceFactory;
    // Where opened attachments are cached and opened; none: the desktop's.
    std::shared_ptr<NativeActions> nativeActions;
};

// The only place where a confirmed assistant action takes effect: it checks the action again
// against the session and live data, then hands it to the page that lets the user finish it,
// or runs the reminder and quiz steps itself.
class AiAssistantActionExecutor {
public:
    using NavigatorProvider = std::function<OrvuNavigator*()>;

    static inline const QString kUnavailableMessage = QStringLiteral("当前页面暂时无法执行该操作。");
    static inline const QString kMustConfirmMessage = QStringLiteral("该操作必须先由用户确认。");
    static inline const QString kNoSessionMessage = QStringLiteral("当前登录状态无法执行该操作。");
    static inline const QString kExpiredMessage = QStringLiteral("这个Mirel操作已过期，请重新询问。");
    static inline const QString kNotOwnerMessage = QStringLiteral("这个Mirel操作不属于当前登录账号，已阻止执行。");
    static inline const QString kMailReferenceMessage = QStringLiteral("邮件引用已失效，请刷新邮箱后重试。");
    static inline const QString kReminderSetMessage = QStringLiteral("提醒已设置");

    AiAssistantActionExecutor(NavigatorProvider navigator, AppSessionController* session,
        AssistantPresentationController* presentation, TaCourseController* taCourses, RootShellController* shell,
        MailAssistantIntentController* mailIntent, AiAssistantActionExecutorOptions options = {});
    virtual ~AiAssistantActionExecutor();

    // Raises AiAssistantActionException or the registry's FormatException.
    [[nodiscard]] QCoro::Task<PreparedAssistantAction> prepare(AssistantAction action);
    // Confirmation, preparation again, then the hand-off; a session change at any wait ends it
    // without effect.
    [[nodiscard]] virtual QCoro::Task<> execute(AssistantAction action, bool userConfirmed);

    // "yyyy年M月d日 HH:mm" of the instant in local time.
    [[nodiscard]] static QString reminderTimeText(Instant time);
    // One local part of 1 to 64 of [a-z0-9._%+-] at the university's mail domain or below it.
    [[nodiscard]] static bool isOfficialAddress(const QString& address);

protected:
    // Tests and subclasses see the options the executor was built with.
    [[nodiscard]] const AiAssistantActionExecutorOptions& options() const { return _options; }

private:
    [[nodiscard]] QCoro::Task<PreparedAssistantAction> _prepareKind(AssistantAction action, AppSessionLease lease);
    [[nodiscard]] TimelineItem _requireTimelineItem(const AssistantAction& action) const;
    [[nodiscard]] CourseSummary _requireCourse(const AssistantAction& action) const;
    [[nodiscard]] QCoro::Task<> _handOff(PreparedAssistantAction prepared, QPointer<OrvuNavigator> navigator);
    [[nodiscard]] QCoro::Task<> _dismiss();
    [[nodiscard]] QCoro::Task<> _openMail(
        PreparedAssistantAction prepared, QPointer<OrvuNavigator> navigator, bool attachment);
    [[nodiscard]] QCoro::Task<> _compose(PreparedAssistantAction prepared, QPointer<OrvuNavigator> navigator);
    [[nodiscard]] QCoro::Task<> _runQuiz(PreparedAssistantAction prepared, QPointer<OrvuNavigator> navigator);
    [[nodiscard]] QCoro::Task<> _pushRoute(QPointer<OrvuNavigator> navigator, QWidget* page, const QString& routeName);
    void _toast(const QPointer<OrvuNavigator>& navigator, const QString& text) const;
    [[nodiscard]] std::unique_ptr<MailService> _newMailService() const;

    NavigatorProvider _navigator;
    QPointer<AppSessionController> _session;
    QPointer<AssistantPresentationController> _presentation;
    QPointer<TaCourseController> _taCourses;
    QPointer<RootShellController> _shell;
    QPointer<MailAssistantIntentController> _mailIntent;
    AiAssistantActionExecutorOptions _options;
    Liveness _alive;
};

} // namespace orvu
