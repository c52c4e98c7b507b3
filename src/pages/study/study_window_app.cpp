/*
 * Runs one study window from set-up to teardown and moves tabs between windows. The constructor
 * shows a progress screen and starts an asynchronous set-up, which readies the native window,
 * registers the method handler, restores theme and session, initializes the assistant and then
 * swaps in the workspace or a message. Members are created on first use and borrow one another
 * through raw pointers, so teardown follows a fixed order. Windows talk through the shared hub: a
 * tab dropped outside is offered to the others by hit test, and a new window opens if none takes
 * it. Work that resumes after an await first checks that the window still exists and is not
 * disposed.
 */
#include "pages/study/study_window_app.h"

#include "core/detach.h"
#include "core/exceptions.h"
#include "core/failure_text.h"
#include "models/study/study_logging.h"
#include "pages/study/study_workspace_view.h"
#include "platform/keychain_secure_storage.h"
#include "platform/shared_preferences.h"
#include "services/assistant/ai_assistant_exceptions.h"
#include "services/assistant/ai_assistant_service.h"
#include "services/session/usage_sync_store.h"
#include "services/study/study_window_manager.h"
#include "state/app_theme_mode_controller.h"
#include "state/assistant/ai_assistant_controller.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "state/session/app_session_controller.h"
#include "state/study/study_window_assistant.h"
#include "state/study/study_workspace_tab_controller.h"
#include "state/ta_courses/ta_course_controller.h"
#include "theme/app_theme.h"
#include "widgets/in_app_web_profile.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_theme_mode_binding.h"

#include <QVBoxLayout>

namespace orvu {

namespace {

// All four edges count as inside, so a drop exactly on the border keeps the tab in its window.
bool insideFrame(const QRectF& frame, QPointF point)
{
    return point.x() >= frame.left() && point.x() <= frame.right() && point.y() >= frame.top()
        && point.y() <= frame.bottom();
}

} // namespace

QString studyWindowTitle(const QList<AssistantStudyDocument>& documents)
{
    if (documents.isEmpty()) {
        return QStringLiteral("学业整理");
    }
    if (documents.size() == 1) {
        return documents.first().title;
    }
    QString title = documents[0].title + QStringLiteral("和") + documents[1].title;
    if (documents.size() >= 3) {
        // The number is the total, the two named titles included: three documents A, B and C give
        // "A和B和其他共3个页面".
        title += QStringLiteral("和其他共") + QString::number(documents.size()) + QStringLiteral("个页面");
    }
    return title;
}

StudyWindowApp::StudyWindowApp(
    WindowId id, QList<AssistantStudyDocument> documents, StudyWindowAppOptions options, QWidget* parent)
    : QWidget(parent)
    , _id(id)
    , _documents(std::move(documents))
    , _options(std::move(options))
{
    setObjectName(QStringLiteral("study-window"));
    if (!_options.hub) {
        _options.hub = InProcessWindowHub::process();
    }
    if (!_options.preferences) {
        _options.preferences = sharedPreferences();
    }
    // Needed before the set-up starts and by every title change, so it is made here and not on
    // first use.
    _windowManager = _options.windowManager ? _options.windowManager(this) : std::make_unique<QtWindowManager>(this);
    setWindowTitle(studyWindowTitle(_documents));

    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);

    // Monochrome, light or dark by this window's own theme mode.
    auto* theme = new OrvuThemeModeBinding(themeController(), nullptr, this, this);
    theme->setThemes(std::make_shared<const OrvuThemeData>(AppTheme::monochrome(Brightness::light)),
        std::make_shared<const OrvuThemeData>(AppTheme::monochrome(Brightness::dark)));
    _theme = theme;

    // This call creates the tab controller, so the title follows its changes from the start.
    _tabsListener = connect(tabs(), &StudyWorkspaceTabController::changed, this, &StudyWindowApp::_handleTabsChanged);
    _showScreen();
    // Comes last because a QCoro task runs at once up to its first suspension, and the set-up
    // relies on the window manager, layout and options above.
    _initialization = SharedTask<void>(_initialize());
}

StudyWindowApp::~StudyWindowApp() { dispose(); }

// Null until the workspace screen is built, and null again once that widget is destroyed.
StudyWorkspaceView* StudyWindowApp::workspace() const { return _workspace.data(); }

void StudyWindowApp::_trace(const QString& step) const
{
    if (_options.trace) {
        _options.trace(step);
    }
}

QCoro::Task<> StudyWindowApp::initialized() const
{
    // The copy lives in the coroutine's own frame, so the wait does not depend on the member after
    // the window is gone.
    SharedTask<void> initialization = _initialization;
    try {
        co_await initialization;
    } catch (const std::exception&) {
        // The outcome is the screen's to show.
    }
}

// ---- members, each created on first use ----

AppSessionController* StudyWindowApp::sessionController()
{
    if (!_sessionController) {
        _sessionController = _options.session
            ? _options.session()
            : std::make_unique<AppSessionController>(
                AppSessionServices::createDefault(&clearSignedInWebCookies), AppSessionScope::studyWindow);
        _trace(QStringLiteral("create session"));
    }
    return _sessionController.get();
}

AppThemeModeController* StudyWindowApp::themeController()
{
    if (!_themeController) {
        _themeController = std::make_unique<AppThemeModeController>(_options.preferences);
        _trace(QStringLiteral("create theme"));
    }
    return _themeController.get();
}

TaCourseController* StudyWindowApp::taController()
{
    if (!_taController) {
        // Fetched first, so the session exists, and is traced, before the courses that borrow it.
        AppSessionController* session = sessionController();
        _taController = std::make_unique<TaCourseController>(session);
        _trace(QStringLiteral("create taCourses"));
    }
    return _taController.get();
}

AiAssistantService* StudyWindowApp::assistantService()
{
    if (!_service) {
        if (_options.assistantService) {
            _service = _options.assistantService();
        } else {
            RemoteAiAssistantService::Options assistant;
            // The default service keeps its usage data in a store built on the keychain and on the
            // same preferences as the window.
            assistant.store = std::make_shared<SecureUsageSyncStore>(
                std::make_shared<KeychainSecureStorage>(), _options.preferences);
            assistant.preferences = _options.preferences;
            _service = std::make_unique<RemoteAiAssistantService>(std::move(assistant));
        }
        _trace(QStringLiteral("create assistantService"));
    }
    return _service.get();
}

AssistantContextCoordinator* StudyWindowApp::contextCoordinator()
{
    if (!_coordinator) {
        _coordinator = std::make_unique<AssistantContextCoordinator>();
        _trace(QStringLiteral("create contextCoordinator"));
    }
    return _coordinator.get();
}

AiAssistantController* StudyWindowApp::assistantController()
{
    if (!_assistantController) {
        // Separate statements fix the order of creation; as call arguments the four could be
        // created in any order. The controller borrows all of them, so dispose lets it go before
        // them.
        AppSessionController* session = sessionController();
        TaCourseController* taCourses = taController();
        AiAssistantService* service = assistantService();
        AssistantContextCoordinator* context = contextCoordinator();
        _assistantController = _options.assistantController
            ? _options.assistantController(context, service, session, taCourses)
            : std::make_unique<AiAssistantController>(context, service, session, taCourses);
        _trace(QStringLiteral("create assistantController"));
    }
    return _assistantController.get();
}

StudyWorkspaceTabController* StudyWindowApp::tabs()
{
    if (!_tabs) {
        // The documents only seed the controller. From then on its own list is the current one,
        // and titles and lookups read that.
        _tabs = std::make_unique<StudyWorkspaceTabController>(_documents);
        _trace(QStringLiteral("create tabs"));
    }
    return _tabs.get();
}

// ---- set-up ----

QCoro::Task<> StudyWindowApp::_initialize()
{
    // The window can be closed during any await below. The pointer turns null when it is
    // destroyed, and the flag covers a window that is disposed but not yet deleted.
    const QPointer<StudyWindowApp> self(this);
    // Three outcomes: no value means the set-up went through, a text is shown as it is, and an
    // empty text stands for the sign-in prompt.
    std::optional<QString> failure;
    try {
        QCoro::Task<> preparing = _windowManager->prepare();
        co_await std::move(preparing);
        if (!self || self->_disposed) {
            co_return;
        }
        WindowOptions options;
        options.size = QSizeF(1440, 900);
        options.centered = true;
        options.minimumSize = QSizeF(980, 680);
        options.backgroundColor = Qt::black;
        options.title = studyWindowTitle(self->tabs()->documents());
        QCoro::Task<> ready = self->_windowManager->waitUntilReadyToShow(options, [self]() -> QCoro::Task<> {
            // The window manager may run this callback late, so it checks the window again before
            // showing it.
            if (self && !self->_disposed) {
                self->_syncWindowTitle();
                self->_windowManager->show();
                self->_windowManager->focus();
            }
            co_return;
        });
        co_await std::move(ready);
        if (!self || self->_disposed) {
            co_return;
        }
        self->_options.hub->setMethodHandler(self->_id, [self](QString method, Json argument) -> QCoro::Task<Json> {
            if (!self || self->_disposed) {
                // A call that arrives after the close fails with an exception instead of reaching
                // a dead window.
                throw MissingPluginException(QStringLiteral("窗口已关闭。"));
            }
            QCoro::Task<Json> handling = self->handleWindowMethod(std::move(method), std::move(argument));
            co_return co_await std::move(handling);
        });
        // Tells dispose that there is a handler to remove; a window closed before this point has
        // none.
        self->_handlerInstalled = true;
        self->_trace(QStringLiteral("start methodHandler"));

        // Theme and session at the same time; in this scope the session only reads the stored
        // credentials.
        SharedTask<void> theme(self->themeController()->restore());
        SharedTask<void> session(self->sessionController()->restoreSessionIfPossible());
        self->_trace(QStringLiteral("start restore"));
        // Both tasks exist before the first await, so neither waits for the other to begin. The
        // assistant below starts after both have finished.
        co_await theme;
        co_await session;
        if (!self || self->_disposed) {
            co_return;
        }
        QCoro::Task<> initializing = self->assistantController()->initialize();
        self->_trace(QStringLiteral("start assistantController.initialize"));
        co_await std::move(initializing);
    } catch (const OrvuError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        qCWarning(lcStudy) << "study window set-up failed:" << failureText(error);
        // The details go to the log, and the user gets the sign-in prompt in place of a technical
        // text.
        failure = QString();
    }
    if (!self || self->_disposed) {
        co_return;
    }
    // A failure outranks the login state: a signed-in user still gets the message screen when the
    // assistant's initialization throws.
    if (failure) {
        self->_screen = Screen::message;
        self->_message = failure->isEmpty() ? kSignInFirst : *failure;
    } else {
        self->_screen = self->sessionController()->isLoggedIn() ? Screen::workspace : Screen::message;
        self->_message = self->_screen == Screen::message ? kSignInFirst : QString();
    }
    self->_showScreen();
}

// ---- what the window shows ----

void StudyWindowApp::_showScreen()
{
    if (_body) {
        // deleteLater leaves the old screen alive until the event loop runs, and hiding it keeps
        // it from taking space in the layout beside the new one.
        _body->hide();
        _body->deleteLater();
    }
    QWidget* body = nullptr;
    switch (_screen) {
    case Screen::progress: {
        body = new QWidget(this);
        body->setObjectName(QStringLiteral("study-window-progress"));
        auto* layout = new QVBoxLayout(body);
        layout->addStretch(1);
        layout->addWidget(new OrvuProgressRing(28, 3, body), 0, Qt::AlignHCenter);
        layout->addStretch(1);
        break;
    }
    case Screen::workspace: {
        StudyWorkspaceView::Inputs inputs;
        inputs.session = sessionController();
        // Kept in a member because the workspace gets a bare pointer to it; dispose deletes the
        // screen before this object.
        if (!_studyAssistant) {
            _studyAssistant = std::make_unique<StudyWindowAssistant>(assistantController());
        }
        inputs.assistant = _studyAssistant.get();
        // Requires at least one document, as the constructor demands.
        inputs.initialDocument = _documents.first();
        inputs.tabs = tabs();
        const QPointer<StudyWindowApp> self(this);
        // The callbacks hold a guarded pointer, so one that fires after the window is gone does
        // nothing. The drop runs detached because it awaits other windows.
        inputs.externalDrop = [self](const AssistantStudyDocument& document, QPointF at) {
            if (self) {
                detach(self->handleExternalDrop(document, at));
            }
        };
        inputs.onEmpty = [self] {
            if (self) {
                self->closeIfEmpty();
            }
        };
        inputs.downloader = StudyDocumentDownloader(_options.download);
        inputs.preferences = _options.preferences;
        // Under a navigator of its own, so the workspace's modals open in this window.
        auto* navigator = new OrvuNavigator(this);
        navigator->setObjectName(QStringLiteral("study-window-navigator"));
        auto* workspace = new StudyWorkspaceView(std::move(inputs));
        navigator->setRootPage(workspace);
        _workspace = workspace;
        body = navigator;
        break;
    }
    case Screen::message: {
        body = new QWidget(this);
        body->setObjectName(QStringLiteral("study-window-message"));
        auto* layout = new QVBoxLayout(body);
        auto* text = new OrvuText(_message, OrvuTextRole::bodyLarge, body);
        text->setObjectName(QStringLiteral("study-window-message-text"));
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text, 1);
        break;
    }
    }
    _body = body;
    _layout->addWidget(body);
}

// ---- window methods ----

QCoro::Task<Json> StudyWindowApp::handleWindowMethod(QString method, Json argument)
{
    const QPointer<StudyWindowApp> self(this);
    if (method == QLatin1String("study.containsDocument")) {
        const QString key = jsonString(argument).value_or(QString());
        co_return Json(tabs()->contains(key));
    }
    if (method == QLatin1String("study.focus")) {
        _windowManager->show();
        _windowManager->focus();
        co_return Json(true);
    }
    if (method == QLatin1String("study.hitTest")) {
        const auto x = argument.is_object() ? argument.find("x") : argument.end();
        const auto y = argument.is_object() ? argument.find("y") : argument.end();
        // A malformed point is an error, not a miss. The object check comes first, so the
        // iterators are read only when both were found.
        if (!argument.is_object() || x == argument.end() || y == argument.end() || !x->is_number() || !y->is_number()) {
            throw FormatException(QStringLiteral("窗口坐标格式无效。"));
        }
        const std::optional<QRectF> frame = _windowManager->frame();
        // A window that cannot tell its global position cannot be hit.
        if (!frame) {
            co_return Json(false);
        }
        const double px = x->get<double>();
        const double py = y->get<double>();
        // Only the band along the top takes a tab, edges included. With the frame's top at 100, y
        // from 100 to 196 hits and 197 does not, even though it is inside the window.
        co_return Json(
            px >= frame->left() && px <= frame->right() && py >= frame->top() && py <= frame->top() + kHitBand);
    }
    if (method == QLatin1String("study.acceptDocument")) {
        // Decoded before anything changes, so a bad document throws and leaves the tabs as they
        // were.
        const AssistantStudyDocument document = AssistantStudyDocument::fromJson(argument);
        tabs()->add(document);
        _syncWindowTitle();
        _windowManager->show();
        _windowManager->focus();
        co_return Json(true);
    }
    co_return Json();
}

// ---- tabs and the title ----

void StudyWindowApp::_handleTabsChanged()
{
    if (_disposed) {
        return;
    }
    _syncWindowTitle();
}

void StudyWindowApp::_syncWindowTitle()
{
    // Tests the member instead of calling tabs(), which would create a controller just to read a
    // title.
    if (_disposed || !_tabs) {
        return;
    }
    _windowManager->setTitle(studyWindowTitle(_tabs->documents()));
}

void StudyWindowApp::closeIfEmpty()
{
    // Needs an existing tab controller: one that was never created does not count as empty.
    if (!_disposed && _tabs && _tabs->isEmpty()) {
        _windowManager->close();
    }
}

// ---- dragging a tab out ----

QCoro::Task<> StudyWindowApp::handleExternalDrop(AssistantStudyDocument document, QPointF dropPoint)
{
    // A second drop of the same document while the first is still waiting on other windows is
    // ignored; otherwise it could land in two places.
    if (_disposed || _dragsInFlight.contains(document.key)) {
        co_return;
    }
    const QString key = document.key;
    _dragsInFlight.insert(key);
    const QPointer<StudyWindowApp> self(this);
    // Local copies, since the loop below still needs the hub and the id after awaits during which
    // this window may be destroyed.
    const std::shared_ptr<WindowHub> hub = _options.hub;
    const WindowId own = _id;
    try {
        const std::optional<QRectF> frame = _windowManager->frame();
        bool moveOut = false;
        std::optional<QPointF> screenPoint;
        if (frame) {
            // Turns the drop point into screen coordinates. With the frame at (100, 50) and 1440
            // wide, a drop at x 1500 is 1600 on screen, past the right edge at 1540, so the tab
            // moves out.
            screenPoint = frame->topLeft() + dropPoint;
            moveOut = !insideFrame(*frame, *screenPoint);
        } else {
            // Without global positions no other window can be hit: outside the own window the
            // tab opens in a new one.
            const QSizeF size = _windowManager->size();
            moveOut = !insideFrame(QRectF(QPointF(0, 0), size), dropPoint);
        }
        if (moveOut) {
            bool accepted = false;
            if (screenPoint) {
                // The list is a snapshot, and a window in it may close while an earlier one is
                // being asked.
                const QList<WindowInfo> windows = hub->windows();
                const Json point { { "x", screenPoint->x() }, { "y", screenPoint->y() } };
                for (const WindowInfo& window : windows) {
                    if (window.id == own) {
                        continue;
                    }
                    try {
                        QCoro::Task<Json> hitting
                            = hub->invokeMethod(window.id, QStringLiteral("study.hitTest"), point);
                        const Json hit = co_await std::move(hitting);
                        // Asks for the type first, because a window that does not know the method
                        // replies null and reading that as a bool would throw.
                        if (!(hit.is_boolean() && hit.get<bool>())) {
                            continue;
                        }
                        QCoro::Task<Json> accepting
                            = hub->invokeMethod(window.id, QStringLiteral("study.acceptDocument"), document.toJson());
                        co_await std::move(accepting);
                        // The reply's value is not read: a call that ends without an exception
                        // counts as accepted.
                        accepted = true;
                    } catch (const std::exception& error) {
                        // The main window serves no methods; a closed one answers nothing.
                        qCDebug(lcStudy) << "window" << window.id << "skipped for a dropped tab:" << failureText(error);
                    }
                    // The first window to accept ends the search, which keeps the tab from being
                    // added twice where windows overlap. Losing this window ends it too, and then
                    // no new one is opened.
                    if (accepted || !self || self->_disposed) {
                        break;
                    }
                }
            }
            if (!accepted && self && !self->_disposed) {
                // If this throws, the outer catch is reached with the tab still in this window.
                QCoro::Task<WindowId> creating = StudyWindowManager(hub).create({ document });
                co_await std::move(creating);
                accepted = true;
            }
            if (accepted && self && !self->_disposed) {
                self->tabs()->remove(key);
                // Moving out the last tab closes the window.
                self->closeIfEmpty();
            }
        }
    } catch (const std::exception& error) {
        qCWarning(lcStudy) << "a dragged-out tab stays in its window:" << failureText(error);
    }
    // Runs after errors too; a key left in the set would block further drags of that document. The
    // pointer is checked again because the window may have gone meanwhile.
    if (self) {
        self->_dragsInFlight.remove(key);
    }
}

// ---- teardown ----

void StudyWindowApp::dispose()
{
    if (_disposed) {
        return;
    }
    // Set before anything is released, so signals and resumed coroutines that arrive during
    // teardown turn back.
    _disposed = true;
    if (_handlerInstalled) {
        _options.hub->setMethodHandler(_id, {});
        _handlerInstalled = false;
    }
    _trace(QStringLiteral("dispose methodHandler"));
    // Cut before the tabs are disposed, so their last changes no longer reach this window.
    disconnect(_tabsListener);
    _trace(QStringLiteral("dispose tabsListener"));
    // The screen borrows the controllers: it goes first.
    delete _body.data();
    delete _theme.data();
    // Wraps the assistant controller and is used by the screen, so it goes between the two.
    _studyAssistant.reset();

    // Members that were never created are skipped and leave no trace entry. Those handled here are
    // told to dispose before they are freed; destroy below just frees them.
    auto step = [this](const char* name, auto& member) {
        if (member) {
            member->dispose();
            member.reset();
            _trace(QStringLiteral("dispose ") + QString::fromLatin1(name));
        }
    };
    step("tabs", _tabs);
    // Goes before the service, coordinator, courses and session it was built with.
    step("assistantController", _assistantController);
    step("assistantService", _service);
    auto destroy = [this](const char* name, auto& member) {
        if (member) {
            member.reset();
            _trace(QStringLiteral("dispose ") + QString::fromLatin1(name));
        }
    };
    destroy("contextCoordinator", _coordinator);
    step("taCourses", _taController);
    destroy("theme", _themeController);
    // Last, because the courses and the assistant controller both borrow it.
    step("session", _sessionController);
}

} // namespace orvu
