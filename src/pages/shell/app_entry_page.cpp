/*
 * Switches between the progress page, the login page and the shell, with _showPage() as the one
 * place that chooses, from _initialRestoreCompleted and the session's login state. The constructor
 * and setInputs() each start a restore, and its end or a change notice from the session leads back
 * to _showPage(). The usage heartbeat runs beside this: lifecycle changes start and stop it,
 * whichever page is up.
 */
#include "pages/shell/app_entry_page.h"

#include "core/detach.h"
#include "core/failure_text.h"
#include "pages/shell/login_page.h"
#include "services/shell/page_login_input_source_controller.h"
#include "state/session/app_session_controller.h"
#include "state/shell/root_shell_controller.h"
#include "state/shell/shell_logging.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_progress_ring.h"

#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace orvu {

namespace {

// Nothing but a centred progress indicator while the saved session is restored at start.
class InitialSessionRestorePage : public QWidget {
public:
    explicit InitialSessionRestorePage(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("app-entry-restoring"));
        auto* layout = new QVBoxLayout(this);
        layout->addStretch();
        // Without a colour of its own the ring takes the theme's brand colour as it paints.
        auto* ring = new OrvuProgressRing(32, 3, this);
        layout->addWidget(ring, 0, Qt::AlignCenter);
        layout->addStretch();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(orvuTheme(this).canvas));
    }
};

} // namespace

AppEntryPage::AppEntryPage(AppShellInputs inputs, Options options, QWidget* parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _options(std::move(options))
    , _stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("app-entry-page"));
    // The factory is called unchecked in _startHeartbeatTimer(), so an empty one is replaced
    // before anything else runs.
    if (!_options.timers) {
        _options.timers = &makeEventLoopTimer;
    }
    _session = _inputs.session;
    // Taken before listening starts, so a first notice that names the same owner does not reset
    // the shell.
    _lastOwner = normalizedLoggedInOwner();
    connect(AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
        [this](AppLifecycleState state) { _handleLifecycle(state); });
    _listen();
    _showPage();
    _restoreInitialSession();
    _startHeartbeatTimer();
}

AppEntryPage::~AppEntryPage()
{
    _dropPreparedLoginPage();
    disconnect(_sessionListener);
    _stopHeartbeatTimer();
}

void AppEntryPage::setInputs(AppShellInputs inputs)
{
    // With the same controller only the stored inputs change: no page is replaced and no restore
    // starts.
    const bool sameSession = inputs.session == _inputs.session;
    _inputs = std::move(inputs);
    if (sameSession) {
        return;
    }
    _session = _inputs.session;
    _listen();
    _lastOwner = normalizedLoggedInOwner();
    if (_inputs.shell) {
        _inputs.shell->reset();
    }
    _initialRestoreCompleted = false;
    // A shell built for the old controller must not outlive it.
    if (_current) {
        // Clearing _current also gets _showPage() past its early return, which would otherwise
        // keep the old page if _shown already were the wanted value.
        _current->deleteLater();
        _current = nullptr;
    }
    _dropPreparedLoginPage();
    _showPage();
    _restoreInitialSession();
}

// " Ann " and "ann" both give "ann", so a different spelling of the same name does not count as
// another owner. A name of spaces alone counts as none, even while the session says it is logged
// in.
std::optional<QString> AppEntryPage::normalizedLoggedInOwner() const
{
    if (!_session || !_session->isLoggedIn()) {
        return std::nullopt;
    }
    const QString owner = _session->username().trimmed().toLower();
    if (owner.isEmpty()) {
        return std::nullopt;
    }
    return owner;
}

LoginPage* AppEntryPage::loginPage() const { return qobject_cast<LoginPage*>(_current.data()); }

RootShellPage* AppEntryPage::shellPage() const { return qobject_cast<RootShellPage*>(_current.data()); }

void AppEntryPage::_listen()
{
    disconnect(_sessionListener);
    if (_session) {
        // The order matters: the shell controller is reset before _showPage() may build a shell
        // page on it.
        _sessionListener = connect(_session, &AppSessionController::changed, this, [this] {
            _handleSessionChanged();
            _showPage();
        });
    }
}

void AppEntryPage::_restoreInitialSession()
{
    // A later run makes this one stale. If setInputs() starts run 2 while run 1 still waits, run 1
    // finds 1 != 2 when it resumes and leaves the page alone.
    const int generation = ++_restoreGeneration;
    const QPointer<AppSessionController> session = _session;
    if (!session) {
        return;
    }
    const QPointer<AppEntryPage> self(this);
    // The lambda captures nothing and takes its values as parameters, because a coroutine keeps
    // its parameters in its own frame, while captures would die with the temporary lambda at the
    // end of this statement.
    detach([](QPointer<AppEntryPage> self, QPointer<AppSessionController> session, int generation) -> QCoro::Task<> {
        // Its failures end as the controller's error message, never here.
        try {
            auto restoring = session->restoreSessionIfPossible();
            co_await std::move(restoring);
        } catch (...) {
            qCDebug(lcShell) << "restoring the session failed:" << currentFailureText();
        }
        if (!self || generation != self->_restoreGeneration || self->_session != session) {
            co_return;
        }
        // Set after a failed restore as well, so the progress page always gives way; the session's
        // login state then picks the next page.
        self->_initialRestoreCompleted = true;
        self->_showPage();
    }(self, session, generation));
}

void AppEntryPage::_handleSessionChanged()
{
    const std::optional<QString> owner = normalizedLoggedInOwner();
    if (owner && owner == _lastOwner) {
        return;
    }
    // Signing in, signing out and any notice while nobody is signed in start on the home tab.
    if (_inputs.shell) {
        _inputs.shell->reset();
    }
    _lastOwner = owner;
}

void AppEntryPage::_showPage()
{
    Shown wanted = Shown::restoring;
    // Until the restore ends, change notices keep the progress page up, even if the session
    // already says it is logged in.
    if (_initialRestoreCompleted) {
        wanted = _session && _session->isLoggedIn() ? Shown::shell : Shown::login;
    }
    // Session notices can come often; the page on show is kept, with whatever the user has
    // entered, unless another kind of page is wanted.
    if (_current && wanted == _shown) {
        return;
    }
    QWidget* page = nullptr;
    switch (wanted) {
    case Shown::restoring:
        page = new InitialSessionRestorePage(this);
        // Most restores end on the login page: its picture decodes and the page is built while the
        // session is read, so it shows as soon as the read ends.
        LoginPage::prepareArtwork();
        // Building waits for the next turn of the event loop, so the progress page is put in place
        // first. With this page as context, the call is dropped if the page is destroyed before
        // then.
        QTimer::singleShot(0, this, [this] { _prepareLoginPage(); });
        break;
    case Shown::login:
        if (_preparedLogin && _preparedFor == _session) {
            page = _preparedLogin;
            // Cleared before the drop below, which would otherwise schedule the page about to be
            // shown for deletion.
            _preparedLogin = nullptr;
        } else {
            page = new LoginPage(_session, std::make_shared<PageLoginInputSourceController>(_options.channels), this);
        }
        _dropPreparedLoginPage();
        break;
    case Shown::shell:
        page = new RootShellPage(_inputs, _options.tabPages, this);
        _dropPreparedLoginPage();
        LoginPage::releaseArtwork();
        break;
    }
    QWidget* previous = _current;
    // The state is updated before the widgets change, and the signal goes out last, so its
    // receivers find shown(), loginPage() and shellPage() already matching the new page.
    _shown = wanted;
    _current = page;
    _stack->addWidget(page);
    _stack->setCurrentWidget(page);
    if (previous) {
        _stack->removeWidget(previous);
        // The old page may be inside one of its own signal handlers (a sign-in it started).
        previous->hide();
        previous->deleteLater();
    }
    Q_EMIT shownChanged(wanted);
}

void AppEntryPage::_prepareLoginPage()
{
    // The restore may have ended before this deferred call runs, and after a change of session two
    // such calls may be queued; the second finds the page already there.
    if (_preparedLogin || _shown != Shown::restoring || !_session) {
        return;
    }
    auto* page = new LoginPage(_session, std::make_shared<PageLoginInputSourceController>(_options.channels), this);
    page->hide();
    // The window's size is the page's unless the window holds more than the navigator.
    page->resize(window()->size());
    // Size and style are settled while the page is still hidden and outside the layout, so less
    // work is left for the moment it appears.
    page->ensurePolished();
    _preparedLogin = page;
    _preparedFor = _session;
}

void AppEntryPage::_dropPreparedLoginPage()
{
    if (_preparedLogin) {
        _preparedLogin->deleteLater();
        _preparedLogin = nullptr;
    }
    _preparedFor = nullptr;
}

void AppEntryPage::_sendHeartbeat()
{
    if (_session) {
        detach(_session->sendUsageHeartbeat());
        ++_heartbeatCount;
    }
}

void AppEntryPage::_startHeartbeatTimer()
{
    // Stopping first keeps it to one timer at a time. A beat goes out at once and the interval
    // starts anew: resuming 90 s after the last beat sends one now and the next 120 s later.
    _stopHeartbeatTimer();
    _sendHeartbeat();
    _heartbeatTimer = _options.timers();
    _heartbeatTimer->start(kHeartbeatInterval, [this] { _sendHeartbeat(); });
}

void AppEntryPage::_stopHeartbeatTimer()
{
    if (_heartbeatTimer) {
        _heartbeatTimer->stop();
        _heartbeatTimer.reset();
    }
}

void AppEntryPage::_handleLifecycle(AppLifecycleState state)
{
    // Unlike the first restore, this one leaves _restoreGeneration and _initialRestoreCompleted
    // alone; the page hears of its outcome only through the session's changed signal. Every state
    // other than resumed stops the heartbeat.
    if (state == AppLifecycleState::resumed) {
        if (_session) {
            detach(_session->restoreSessionIfPossible());
        }
        _startHeartbeatTimer();
        return;
    }
    _stopHeartbeatTimer();
}

} // namespace orvu
