/*
 * Sets up what a test needs to run the real executor: a session on the fake learning site, a
 * visible navigator, and page factories that log what they were asked for. A test seeds the site,
 * calls make() to sign in and build the executor, then creates actions with the helpers, which
 * compute target identities from the data the controller has loaded. outcome() and prepared() pass
 * such an action to prepare(), while routes(), toastText() and `requests` show what became
 * visible. The executor shares the clock and the fixture's objects, so a test can still flip the
 * flags after make(), and TearDown() has to release things in dependency order.
 */
#pragma once

#include "assistant_context_test_support.h"
#include "models/assistant/assistant_tool_registry.h"
#include "pages/assistant/ai_assistant_action_executor.h"
#include "pages/assistant/assistant_presentation_controller.h"
#include "services/assistant/assistant_action_runtime.h"
#include "shell/shell_test_support.h"
#include "state/mail_radar/mail_assistant_intent_controller.h"
#include "state/shell/root_shell_controller.h"
#include "state/ta_courses/ta_course_controller.h"
#include "support/scoped_app_config.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_toast.h"

#include <QLabel>

namespace orvu::test {

// 2030-01-01 02:30 UTC: ahead of the real clock, so reminders set for then lie in the future.
inline Instant executorNow() { return Instant::fromUnixSeconds(1893465000); }

// An open attempt of quiz 5 with a short-answer question (at most 10 characters) and a choice.
inline void addOpenQuizAttempt(FakeMoodleSite& site)
{
    // The tests address the filled-in fields as q7:1_answer and q7:2_answer. The maxlength of 10
    // is what makes a drafted value of 10 characters pass and one of 11 fail.
    const QString shortAnswer = QStringLiteral("<input type=\"text\" name=\"{prefix}answer\" maxlength=\"10\"/>");
    // Both radios share one name and so form a single field with the allowed values 0 and 1. A
    // draft carries the value, while the preview shows the label: value 1 reads as 上海.
    const QString choice = QStringLiteral(
        "<div class=\"answer\"><div class=\"r0\"><input type=\"radio\" name=\"{prefix}answer\" value=\"0\" "
        "id=\"{prefix}answer0\"/><label for=\"{prefix}answer0\">北京</label></div>"
        "<div class=\"r1\"><input type=\"radio\" name=\"{prefix}answer\" value=\"1\" id=\"{prefix}answer1\"/>"
        "<label for=\"{prefix}answer1\">上海</label></div></div>");
    // Stored under quiz 5, the same number SetUp() gives event 601. The layout "1,2,0" puts slots
    // 1 and 2 on one page, and the state "inprogress" is why starting another attempt is refused.
    site.quizAttempts.insert(5,
        Json::array({ Json { { "id", 14 }, { "quiz", 5 }, { "userid", 42 }, { "attempt", 1 }, { "uniqueid", 114 },
            { "layout", "1,2,0" }, { "currentpage", 0 }, { "preview", 0 }, { "state", "inprogress" },
            { "timestart", 1767225600 }, { "timefinish", 0 }, { "timemodified", 1767225600 },
            { "timemodifiedoffline", 0 }, { "timecheckstate", nullptr }, { "sumgrades", nullptr } } }));
    // Pages are stored under the attempt id 14, not the quiz id. The slots 1 and 2 must match the
    // layout above, and the question texts reappear in the preview of drafted answers.
    site.attemptPages.insert(14,
        { Json { { "questions",
            Json::array(
                { FakeMoodleSite::questionHtml(1, QStringLiteral("1"), QStringLiteral("函数的定义"), shortAnswer),
                    FakeMoodleSite::questionHtml(2, QString(), QStringLiteral("直辖市"), choice) }) } } });
}

// The assignment of event 501 as the site describes it: files (at most 5 of 10 MiB) and online text.
inline void addAssignment(FakeMoodleSite& site, bool onlineText = true)
{
    // The ids have to agree across the three records: module 71 of course 7 points to assignment
    // 31, and the submission status below is stored under 31 too. The tests read that number back
    // as the instanceId of the prepared detail.
    site.courseModules
        = { FakeMoodleSite::courseModule(71, QStringLiteral("assign"), 31, 7, QStringLiteral("作业一")) };
    site.assignments = { FakeMoodleSite::assignment(31, 71, 7, QStringLiteral("作业一")) };
    // File submission is offered in both variants. Leaving out the online text plugin is what
    // makes a submitAssignment action fail as unsupported.
    Json plugins = Json::array({ Json { { "type", "file" }, { "name", "文件提交" }, { "fileareas", Json::array() } } });
    if (onlineText) {
        plugins.push_back(Json { { "type", "onlinetext" }, { "name", "在线文本" },
            { "editorfields", Json::array({ Json { { "name", "onlinetext" }, { "text", "" }, { "format", 1 } } }) } });
    }
    // The submission is new, unlocked, ungraded and editable, so the state of the assignment gives
    // no ground for a refusal and the tests can vary the answer or the files alone.
    site.submissionStatus.insert(31,
        Json { { "lastattempt",
                   Json { { "submission",
                              Json { { "id", 5 }, { "userid", 42 }, { "status", "new" }, { "assignment", 31 },
                                  { "plugins", plugins } } },
                       { "submissionsenabled", true }, { "locked", false }, { "graded", false }, { "canedit", true },
                       { "cansubmit", true }, { "gradingstatus", "notgraded" } } },
            { "warnings", Json::array() } });
}

// Nothing is written to disk: path and size are merely claimed. That lets a test go one byte over
// the size limit without creating a file that large.
inline AssistantInputAttachment localFile(const QString& name, qint64 bytes)
{
    AssistantInputAttachment file;
    file.name = name;
    file.mimeType = QStringLiteral("application/pdf");
    file.localFilePath = QStringLiteral("/home/student/") + name;
    file.localByteCount = bytes;
    return file;
}

// One page a factory was asked for: what it was asked with, and the stand-in it gave.
struct RequestedPage {
    // The factory that was called fills in its own request field and the others stay empty. `page`
    // is null when no page was given, and as a QPointer it becomes null again once the page is
    // deleted.
    QString route;
    std::optional<AssistantTimelineDetailRequest> timeline {};
    std::optional<AssistantCourseDetailRequest> course {};
    std::optional<AssistantCampusPlaceRequest> place {};
    std::shared_ptr<const AssistantTaCourseIntent> taIntent {};
    QPointer<QWidget> page {};
};

// A real session signed in to the fake learning site, a real navigator on screen, and factories
// that record what they are asked for and give plain stand-in pages (or none, when told).
class ActionExecutorTest : public SessionTest {
protected:
    // Static, so that the captureless lambda that initialises `config` can read it.
    static inline const QString kMailDomain = QStringLiteral("mail.campus.test");

    void SetUp() override
    {
        SessionTest::SetUp();
        // Added before make() signs in, so the quiz is already on the site when the session loads
        // its timeline. Its id 601 is the one the quiz tests pass to timelineAction().
        site.events.append(FakeMoodleSite::event(
            601, QStringLiteral("小测一"), QStringLiteral("quiz"), 4102444800, 7, QStringLiteral("高等数学"), 5, 81));
    }

    void TearDown() override
    {
        // The executor holds raw pointers to the TA controller and can ask for the navigator, so
        // it goes first. The TA controller in turn points to the session, which the base class
        // tears down last.
        executor.reset();
        // `ta` is null in a test that never called make().
        if (ta) {
            ta->dispose();
        }
        ta.reset();
        navigator.reset();
        SessionTest::TearDown();
    }

    // Site data a test depends on should be added before this call, since it signs in. The helpers
    // that read `controller`, `ta` or `executor` need it to have run.
    AiAssistantActionExecutor& make()
    {
        AppSessionController& session = signedIn();
        navigator = std::make_unique<OrvuNavigator>();
        navigator->setRootPage(new QWidget());
        showWindow(*navigator, QSize(900, 700));
        ta = std::make_unique<TaCourseController>(&session, taStore);
        // Waiting here means that ta->revision() and ta->entries() reflect the loaded store by the
        // time a test builds actions from them.
        await(ta->ensureLoaded());
        // The navigator is passed as a function, so setting navigatorGone makes later calls return
        // null while the real navigator stays alive. The other objects are passed as raw pointers
        // to fixture members, so the executor must not outlive them.
        executor = std::make_unique<AiAssistantActionExecutor>(
            [this]() -> OrvuNavigator* { return navigatorGone ? nullptr : navigator.get(); }, &session, &presentation,
            ta.get(), &shell, &mailIntent, executorOptions());
        return *executor;
    }

    // make() calls this virtually, so a derived fixture can extend the options without repeating
    // the setup, as the Dovecot test does to add a mail service.
    virtual AiAssistantActionExecutorOptions executorOptions()
    {
        AiAssistantActionExecutorOptions options;
        // Expiry and reminder limits are judged against this fixed clock, which lets the tests hit
        // their boundaries to the microsecond.
        options.clock = clock;
        options.timelineDetailPageFactory = [this](const AssistantTimelineDetailRequest& request) -> QWidget* {
            RequestedPage requested { QStringLiteral("TimelineDetailPage") };
            requested.timeline = request;
            return record(std::move(requested));
        };
        options.courseDetailPageFactory = [this](const AssistantCourseDetailRequest& request) -> QWidget* {
            RequestedPage requested { QStringLiteral("CourseDetailPage") };
            requested.course = request;
            return record(std::move(requested));
        };
        options.campusNavigationPageFactory = [this](const AssistantCampusPlaceRequest& request) -> QWidget* {
            RequestedPage requested { QStringLiteral("CampusNavigationPage") };
            requested.place = request;
            return record(std::move(requested));
        };
        // The controller argument is ignored; what counts is the intent. Keeping the shared
        // pointer lets a test inspect it after the executor has let go of its own copy.
        options.taCourseManagerPageFactory
            = [this](TaCourseController*, std::shared_ptr<const AssistantTaCourseIntent> intent) -> QWidget* {
            RequestedPage requested { QStringLiteral("TaCourseManagerPage") };
            requested.taIntent = std::move(intent);
            return record(std::move(requested));
        };
        return options;
    }

    // The request is logged whether or not a page is given, so a test can tell a factory that was
    // never asked from one that gave nothing.
    QWidget* record(RequestedPage requested)
    {
        if (factoriesGiveNone) {
            requests.append(std::move(requested));
            return nullptr;
        }
        // The label has no parent, so the caller becomes responsible for it; `requests` merely
        // watches it. The pointer must be stored before `requested` is moved into the list.
        auto* page = new QLabel(requested.route);
        requested.page = page;
        requests.append(std::move(requested));
        return page;
    }

    // An action of the kind, bound to the signed-in account as the assistant controller binds it.
    static AssistantAction action(AssistantActionType type)
    {
        AssistantAction a;
        a.type = type;
        a.title = QStringLiteral("Mirel 操作");
        // Taken from the registry so that the action declares what its kind demands. A test that
        // wants a mismatch overwrites the field afterwards.
        a.requiresConfirmation = AssistantToolRegistry::definitionFor(type).requiresConfirmation;
        a.sessionOwner = kUser;
        return a;
    }

    AssistantAction timelineAction(AssistantActionType type, qint64 id)
    {
        AssistantAction a = action(type);
        a.targetId = QString::number(id);
        // The identity is computed from the item as loaded now, so make() must have run. If no
        // item has the id, the identity stays unset, and preparation does not accept the action.
        for (const TimelineItem& item : controller->timeline()) {
            if (item.id == id) {
                a.targetIdentity = AssistantActionRuntime::timelineIdentity(item);
            }
        }
        return a;
    }

    // Id 7 and the front of the course list must name the same course, and the list must not be
    // empty, so this needs the session from make().
    AssistantAction courseAction(AssistantActionType type)
    {
        AssistantAction a = action(type);
        a.targetId = QStringLiteral("7");
        a.targetIdentity = AssistantActionRuntime::courseIdentity(controller->courses().front());
        return a;
    }

    static AssistantAction mailAction(
        AssistantActionType type, const QString& folder, qint64 uid = 12, qint64 uidValidity = 900)
    {
        AssistantAction a = action(type);
        a.mailFolder = folder;
        a.mailUid = uid;
        a.mailboxUidValidity = uidValidity;
        // The identity is derived from the three values given here. A test that changes one of
        // them afterwards therefore holds a reference that no longer matches itself.
        a.targetIdentity = AssistantActionRuntime::mailIdentity(folder, uid, uidValidity);
        return a;
    }

    // The refusal's message, or "ready", "stale" or "unsupported".
    QString outcome(const AssistantAction& a)
    {
        // Refusals arrive as an OrvuError and are turned into text, so a table can compare them
        // with plain strings. Other exceptions pass through and fail the test.
        try {
            const PreparedAssistantAction prepared = await(executor->prepare(a));
            switch (prepared.status) {
            case AssistantActionPreparationStatus::ready:
                return QStringLiteral("ready");
            case AssistantActionPreparationStatus::stale:
                return QStringLiteral("stale");
            case AssistantActionPreparationStatus::unsupported:
                return QStringLiteral("unsupported");
            }
        } catch (const OrvuError& error) {
            return error.message();
        }
        return QString();
    }

    // Unlike outcome(), this lets a refusal escape as an exception, so it suits actions that are
    // expected to be accepted.
    PreparedAssistantAction prepared(const AssistantAction& a) { return await(executor->prepare(a)); }

    // The route names on the navigator, bottom to top.
    QStringList routes() const
    {
        QStringList names;
        if (!navigator) {
            return names;
        }
        // Qt keeps child widgets in stacking order, which gives the bottom-to-top result. Children
        // without a routeName are not routes and are skipped.
        for (QWidget* child : navigator->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const QString name = child->property("routeName").toString();
            // Pages already marked closed may still exist as children, so existence alone would
            // report routes that have been left.
            if (!name.isEmpty() && child->isVisibleTo(navigator.get()) && !child->property("closed").toBool()) {
                names.append(name);
            }
        }
        return names;
    }

    QString toastText() const
    {
        // qobject_cast returns null for a null pointer, so having no toast on screen gives an
        // empty string.
        auto* card = qobject_cast<OrvuToastCard*>(OrvuToast::current(navigator.get()));
        return card ? card->message() : QString();
    }

    // As the first member it is in force before the controllers below are constructed and is
    // removed after they are destroyed. The domains set here decide which pages, systems and mail
    // addresses count as official.
    ScopedAppConfig config { [](AppConfigValues& values) {
        values.mailDomain = kMailDomain;
        values.webDomain = QStringLiteral("campus.test");
        values.misBaseUrl = QStringLiteral("https://mis.campus.test");
        values.portalBaseUrl = QStringLiteral("https://portal.campus.test");
    } };
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(executorNow());
    std::shared_ptr<FailableTaCourseStore> taStore = std::make_shared<FailableTaCourseStore>();
    AssistantPresentationController presentation;
    RootShellController shell { preferences };
    MailAssistantIntentController mailIntent;
    std::unique_ptr<OrvuNavigator> navigator;
    std::unique_ptr<TaCourseController> ta;
    std::unique_ptr<AiAssistantActionExecutor> executor;
    // In the order the factories were called.
    QList<RequestedPage> requests;
    bool factoriesGiveNone = false;
    bool navigatorGone = false;
};

} // namespace orvu::test
