/*
 * Shows one week of the timetable below a fixed toolbar and rebuilds it when the session, the TA
 * courses, the theme, the appearance or a user's choice changes. Handlers store the new state
 * first and then call _rebuild(), which updates the toolbar and has _buildBody() swap in a new
 * body while carrying over the scroll position and the keyboard focus. Requests to scroll to the
 * present wait as flags until a body in the matching layout is built. A clock tick first tries to
 * move the time pin in place. Work that outlasts a call holds the page weakly, since the page may
 * go meanwhile.
 */
#include "pages/schedule/schedule_page.h"

#include "core/detach.h"
#include "pages/home/home_session_source.h"
#include "pages/schedule/schedule_cards.h"
#include "pages/schedule/schedule_summary_card_list.h"
#include "pages/schedule/schedule_toolbar.h"
#include "pages/schedule/schedule_week_board.h"
#include "platform/shared_preferences.h"
#include "platform/system_appearance.h"
#include "state/app_theme_mode_controller.h"
#include "state/session/app_session_controller.h"
#include "state/ta_courses/ta_course_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_capped_scroll_area.h"
#include "widgets/orvu_date_picker.h"
#include "widgets/orvu_empty_state.h"
#include "widgets/orvu_error_state.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_liquid_glass.h"
#include "widgets/orvu_loading_bar.h"
#include "widgets/orvu_loading_state.h"
#include "widgets/orvu_modal_frame.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_notice.h"
#include "widgets/orvu_notice_messenger.h"
#include "widgets/orvu_pull_to_refresh.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QCoroTask>

namespace orvu {

namespace {

// The desktop's accessibility setting, read as each transition or scroll starts.
bool animationsWanted() { return SystemAppearance::instance()->animationsEnabled(); }

// The page's own scroll area: its content follows the viewport's width.
class BodyScrollArea : public QScrollArea {
public:
    explicit BodyScrollArea(QWidget* parent)
        : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("schedule-scroll"));
        leaveTabStopsToContent(this);
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Leaves the viewport unpainted, so the page's own background shows behind the week.
        viewport()->setAutoFillBackground(false);
    }
};

} // namespace

// Delegates with a null source so that the other constructor skips _init(), which then runs here
// once the page's own source exists. The cast picks the overload, as a bare nullptr would fit both
// constructors.
SchedulePage::SchedulePage(
    AppSessionController* session, TaCourseController* taCourses, SchedulePageOptions options, QWidget* parent)
    : SchedulePage(static_cast<HomeSessionSource*>(nullptr), taCourses, std::move(options), parent)
{
    _ownSource = std::make_unique<AppSessionHomeSource>(session);
    _source = _ownSource.get();
    _init();
}

// A null source still gives a page with its toolbar and an empty scroll area, but no ticker, no
// session connection and no first body: those come with _init().
SchedulePage::SchedulePage(
    HomeSessionSource* source, TaCourseController* taCourses, SchedulePageOptions options, QWidget* parent)
    : QWidget(parent)
    , _source(source)
    , _taCourses(taCourses)
    , _options(std::move(options))
    , _preferences(_options.preferences ? _options.preferences : sharedPreferences())
    , _ticker(_options.timers ? _options.timers() : makeEventLoopTimer())
{
    setObjectName(QStringLiteral("schedule-page"));
    // The clock has to be filled in before the first reading just below, which fixes the week the
    // page opens on.
    if (!_options.clock) {
        _options.clock = Clock::system();
    }
    _currentTime = toOrvuCampusClock(_options.clock->now());
    _visibleWeekStart = ScheduleWeek::startOfWeek(_currentTime);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _toolbar = new ScheduleToolbar({
                                       .shiftWeek = [this](int n) { shiftWeek(n); },
                                       .pickWeek = [this] { detach(pickWeek()); },
                                       .toggleLayout =
                                           [this] {
                                               setWeekLayoutPreference(layoutMode() == ScheduleWeekLayoutMode::grid
                                                       ? ScheduleWeekLayoutMode::list
                                                       : ScheduleWeekLayoutMode::grid);
                                           },
                                       .toggleDeadlines = [this] { toggleDeadlineVisibility(); },
                                       .locate =
                                           [this] {
                                               // With a timetable the button scrolls to the present
                                               // moment. Without one there is nothing to scroll to,
                                               // so just the week changes.
                                               if (_source && _source->timetable()) {
                                                   locateCurrentTime();
                                               } else {
                                                   goToCurrentWeek();
                                               }
                                           },
                                       .openTaCourses = [this] { detach(openTaCourseManager()); },
                                   },
        this);
    _toolbar->setFixedHeight(kHeaderHeight);
    // A thin bar on the toolbar's lower edge while the timetable loads.
    auto* progress = new OrvuLoadingBar(this);
    progress->setObjectName(QStringLiteral("schedule-loading-progress"));
    progress->setRunning(false);
    _progress = progress;
    _scroll = new BodyScrollArea(this);
    // The scroll area's one widget for the page's life: bodies come and go inside it, so an old
    // body is never moved out of the themed tree (which restyles every widget it holds).
    _bodyHolder = new QWidget();
    _bodyHolder->setObjectName(QStringLiteral("schedule-body-holder"));
    auto* holderColumn = new QVBoxLayout(_bodyHolder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    holderColumn->setSpacing(0);
    _scroll->setWidget(_bodyHolder);
    column->addWidget(_scroll, 1);
    _pull = new OrvuPullToRefresh(_scroll, [this] { return refreshAll(); });
    _pull->setObjectName(QStringLiteral("schedule-refresh-indicator"));
    // Needs the column and the progress bar to exist: it inserts the toolbar at index 0, above the
    // scroll area, and raises the bar over it.
    _placeToolbar();

    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, [this](QWidget* scope) {
        // A null scope counts as a change for everyone. Otherwise the page follows a change made
        // on itself or on a widget that contains it.
        if (_source && (!scope || scope == this || scope->isAncestorOf(this))) {
            _rebuild();
        }
    });

    if (_source) {
        _init();
    }
}

SchedulePage::~SchedulePage() = default;

void SchedulePage::_init()
{
    connect(_source, &HomeSessionSource::changed, this, [this] { _rebuild(); });
    QPointer<SchedulePage> self(this);
    // The ticker takes a plain callback and not a connection with a receiver, so the callback
    // checks for itself that the page still exists.
    _ticker->start(_options.clockInterval, [self] {
        if (self) {
            self->_tick();
        }
    });
    // The constructor just stored the controller; this call is what connects it.
    setTaCourseController(_taCourses);
    // The store is read after construction, like an asynchronous store would answer: a choice the
    // user makes before then wins.
    QTimer::singleShot(0, this, [this] { _restorePreferences(); });
    _rebuild();
}

// Accepts null, which leaves the week without TA courses. The old controller is disconnected
// first, so setting the same one twice does not rebuild the page twice for each change.
void SchedulePage::setTaCourseController(TaCourseController* controller)
{
    if (_taCourses) {
        disconnect(_taCourses, nullptr, this, nullptr);
    }
    _taCourses = controller;
    if (_taCourses) {
        connect(_taCourses, &TaCourseController::changed, this, [this] { _handleTaCoursesChanged(); });
    }
}

QString SchedulePage::_username() const { return _source ? _source->username() : QString(); }

bool SchedulePage::isCurrentWeekShown() const { return _visibleWeekStart == ScheduleWeek::startOfWeek(_currentTime); }

// Gives nothing without a source or a timetable. A missing TA controller is no obstacle and counts
// as an empty list of entries.
std::optional<ScheduleWeekData> SchedulePage::weekData() const
{
    if (!_source) {
        return std::nullopt;
    }
    const std::optional<TimetableData> timetable = _source->timetable();
    if (!timetable) {
        return std::nullopt;
    }
    const QList<TaCourseEntry> entries = _taCourses ? _taCourses->entries() : QList<TaCourseEntry>();
    return ScheduleWeek::buildWeekData(*timetable, _source->timeline(), entries, orvuTheme(this), _visibleWeekStart);
}

void SchedulePage::_restorePreferences()
{
    const QString user = _username();
    // The counter goes up with each choice the user makes. The stored value is applied only if the
    // counter is the same before and after the read, so a stored value cannot overwrite a newer
    // choice.
    const int deadlineGeneration = _deadlineVisibilityGeneration;
    const std::optional<bool> show = _preferences.restoreShowDeadlines(user);
    bool changed = false;
    if (deadlineGeneration == _deadlineVisibilityGeneration && show && *show != _showDeadlines) {
        _showDeadlines = *show;
        changed = true;
    }
    const int layoutGeneration = _weekLayoutGeneration;
    const std::optional<ScheduleWeekLayoutMode> mode = _preferences.restoreWeekLayout(user);
    if (layoutGeneration == _weekLayoutGeneration && mode && mode != _weekLayoutMode) {
        _weekLayoutMode = mode;
        // A list restored from the store opens at today's section, just as one the user switches
        // to does.
        _pendingLocateAgendaDay = *mode == ScheduleWeekLayoutMode::list;
        changed = true;
    }
    // Both preferences are read before this, so restoring two changed values costs one rebuild.
    if (changed) {
        _rebuild();
    }
}

void SchedulePage::shiftWeek(int weeks)
{
    if (weeks == 0) {
        return;
    }
    setVisibleWeek(ScheduleWeek::shiftedWeek(_visibleWeekStart, weeks));
}

// Any date will do, since it is first taken back to the start of its week. A date within the week
// already shown changes nothing and causes no rebuild.
void SchedulePage::setVisibleWeek(QDate date)
{
    const QDate monday = ScheduleWeek::startOfWeek(date);
    if (monday == _visibleWeekStart) {
        return;
    }
    // Tells _buildBody() which side the new week slides in from: 1 for a later week, -1 for an
    // earlier one.
    _weekSlideDirection = monday > _visibleWeekStart ? 1 : -1;
    _visibleWeekStart = monday;
    // Makes the list open at today's section, or at the top of the board when the week is not the
    // current one.
    _pendingLocateAgendaDay = layoutMode() == ScheduleWeekLayoutMode::list;
    _rebuild();
}

void SchedulePage::goToCurrentWeek()
{
    // Reads the clock afresh, because _currentTime is as old as the last tick.
    setVisibleWeek(ScheduleWeek::startOfWeek(toOrvuCampusClock(_options.clock->now())));
}

void SchedulePage::locateCurrentTime()
{
    // The flag has to be set before the rebuild, as the rebuild is what consumes it. Each layout
    // has its own flag because they scroll to different places.
    if (layoutMode() == ScheduleWeekLayoutMode::list) {
        _pendingLocateAgendaDay = true;
    } else {
        _pendingLocateCurrentTime = true;
    }
    const QDate monday = ScheduleWeek::startOfWeek(toOrvuCampusClock(_options.clock->now()));
    // setVisibleWeek() returns early for the week already shown, so the flag would go unused
    // without this direct rebuild.
    if (monday == _visibleWeekStart) {
        _rebuild();
        return;
    }
    goToCurrentWeek();
}

QCoro::Task<> SchedulePage::pickWeek()
{
    QPointer<SchedulePage> self(this);
    OrvuDatePickerRequest request;
    request.helpText = QStringLiteral("选择所在周");
    request.initialDate = _visibleWeekStart;
    request.firstDate = QDate(2020, 1, 1);
    request.lastDate = QDate(2035, 12, 31);
    request.key = QStringLiteral("schedule-week-picker");
    auto picking = showOrvuDatePicker(this, std::move(request));
    const std::optional<QDate> picked = co_await std::move(picking);
    // The page may have been destroyed while the picker was open, and a cancelled picker gives no
    // date.
    if (!self || !picked) {
        co_return;
    }
    self->setVisibleWeek(ScheduleWeek::startOfWeek(*picked));
}

// Slower swipes are ignored, while one at exactly kSwipeVelocity counts. A positive velocity goes
// one week back and a negative one a week forward, however fast the swipe was.
void SchedulePage::handleWeekSwipe(double velocity)
{
    if (std::abs(velocity) < kSwipeVelocity) {
        return;
    }
    shiftWeek(velocity > 0 ? -1 : 1);
}

void SchedulePage::toggleDeadlineVisibility()
{
    const bool show = !_showDeadlines;
    // Raised before anything else, so that a restore in progress sees that the user has chosen and
    // drops its stored value.
    ++_deadlineVisibilityGeneration;
    _showDeadlines = show;
    _rebuild();
    _preferences.persistShowDeadlines(_username(), show);
}

// Follows the same order as the deadline switch: count the choice, show it, then store it.
// Choosing the list also asks for a scroll to today's section.
void SchedulePage::setWeekLayoutPreference(ScheduleWeekLayoutMode mode)
{
    ++_weekLayoutGeneration;
    _weekLayoutMode = mode;
    _pendingLocateAgendaDay = mode == ScheduleWeekLayoutMode::list;
    _rebuild();
    _preferences.persistWeekLayout(_username(), mode);
}

QCoro::Task<> SchedulePage::refreshAll()
{
    QPointer<HomeSessionSource> source = _source;
    if (!source) {
        co_return;
    }
    // Both refreshes are started before either is awaited, so they run side by side and the total
    // wait is that of the slower one. The source is not touched again after the first wait.
    QCoro::Task<> timeline = source->refreshTimeline();
    QCoro::Task<> timetable = source->refreshTimetable();
    co_await std::move(timeline);
    co_await std::move(timetable);
}

QCoro::Task<> SchedulePage::openTaCourseManager()
{
    QPointer<SchedulePage> self(this);
    QWidget* page = _options.taCourseManagerFactory ? _options.taCourseManagerFactory(_taCourses) : nullptr;
    OrvuNavigator* navigator = OrvuNavigator::of(this);
    if (!page || !navigator) {
        // A page the factory has built has no owner yet when there is no navigator to show it, so
        // it is deleted here. Without a factory the pointer is null and the delete does nothing.
        delete page;
        OrvuToast::show(this, QStringLiteral("TA课管理页面暂未开放，敬请期待"), OrvuToastKind::info);
        co_return;
    }
    co_await navigator->push(page);
}

void SchedulePage::_handleTaCoursesChanged()
{
    if (!_taCourses) {
        return;
    }
    // The new entries are shown first, whether or not the change also brought an error.
    _rebuild();
    const std::optional<QString> message = _taCourses->errorMessage();
    if (!message) {
        return;
    }
    // While another page lies over the schedule (the TA course manager), the message is that page's;
    // with another tab selected the schedule's route is still the current one.
    if (!_isCurrentRoute()) {
        return;
    }
    _showSnackBar(*message);
    // Cleared once it has been shown, so that the next change of the controller does not show the
    // same message again.
    _taCourses->clearErrors();
}

bool SchedulePage::_isCurrentRoute() const
{
    const OrvuNavigator* navigator = OrvuNavigator::of(this);
    // A page used without a navigator has nothing that could lie over it.
    if (!navigator) {
        return true;
    }
    // With no route pushed, the root page is what the user sees. The schedule may be that page
    // itself or sit somewhere inside it.
    const QWidget* top = navigator->topRoute() ? navigator->topRoute() : navigator->rootPage();
    return top && (top == this || top->isAncestorOf(this));
}

void SchedulePage::_showSnackBar(const QString& text)
{
    OrvuMessenger::of(this).showSnackBar({ OrvuSnackContent::plain(text) });
}

void SchedulePage::_tick()
{
    // Stored even when the pin alone moves, because the next body and isCurrentWeekShown() read
    // it.
    _currentTime = toOrvuCampusClock(_options.clock->now());
    // Within the day a tick moves only the grid's pin; a new day rebuilds the board (today's column,
    // header, section and the current week all follow the date).
    auto* board = _body ? _body->findChild<ScheduleWeekBoard*>() : nullptr;
    if (board && board->moveCurrentTime(_currentTime)) {
        return;
    }
    _rebuild();
}

// The 24 are the body's side margins of 12 each, so a viewport 800 wide gives \"776\".
// resizeEvent() compares this with the key of the last built body to see whether the board still
// fits.
QString SchedulePage::_layoutKey() const
{
    const int width = _scroll->viewport()->width() - 24;
    return QStringLiteral("%1").arg(width);
}

void SchedulePage::_followAppearance()
{
    // The today highlight and its accent come from the appearance settings of the window's scope.
    AppThemeModeController* appearance = OrvuLiquidGlassScope::maybeControllerOf(this);
    // Runs on every rebuild, as the page may have come under another controller. Returning here
    // when it is the same one keeps the connections from piling up.
    if (appearance == _appearance) {
        return;
    }
    if (_appearance) {
        disconnect(_appearance, nullptr, this, nullptr);
    }
    _appearance = appearance;
    if (_appearance) {
        connect(_appearance, &AppThemeModeController::changed, this, [this] { _rebuild(); });
    }
}

void SchedulePage::_placeToolbar()
{
    const bool glass = OrvuLiquidGlassScope::isEnabled(this);
    // Rebuilds come through here each time, so the toolbar is wrapped again only when the glass
    // setting has changed. The first call has no holder yet and goes on.
    if (_toolbarHolder && glass == _toolbar->isTransparent()) {
        return;
    }
    auto* column = static_cast<QVBoxLayout*>(layout());
    QPointer<QWidget> old = _toolbarHolder;
    if (old) {
        column->removeWidget(old);
    }
    // Taken back from the old holder before anything else, as deleting the holder would otherwise
    // delete the toolbar with it.
    _toolbar->setParent(this);
    _toolbar->setTransparent(glass);
    _toolbarHolder = OrvuLiquidGlassSurface::wrap(_toolbar, 0, QColor::fromRgba(orvuTheme(this).brand),
        QStringLiteral("schedule-ios-liquid-glass-toolbar"), this);
    column->insertWidget(0, _toolbarHolder);
    _toolbarHolder->show();
    _toolbar->show();
    // The holder may be the toolbar itself, which must outlive the change, so it is deleted just
    // when it is a separate wrapper that is no longer used.
    if (old && old != _toolbarHolder && old != _toolbar) {
        old->deleteLater();
    }
    _progress->raise();
}

void SchedulePage::_rebuild()
{
    // The appearance and the toolbar come first, so that the body is built under the settings now
    // in force.
    _followAppearance();
    _placeToolbar();
    _toolbar->setState(_visibleWeekStart, layoutMode(), _showDeadlines);
    const bool loading = _source && _source->isLoadingTimetable();
    const bool hasTimetable = _source && _source->timetable();
    // The thin bar is for a reload over a week already on screen. A first load shows its own panel
    // in the body instead.
    static_cast<OrvuLoadingBar*>(_progress)->setRunning(loading && hasTimetable);
    // The bar lies outside the layout, on the last two pixels of the toolbar, so its place is set
    // by hand here and again on each resize.
    _progress->setGeometry(0, kHeaderHeight - 2, width(), 2);
    _progress->raise();
    _buildBody();
}

// Remembers the focused control by its object name, since the widget itself will not survive the
// rebuild. Nothing is remembered when the focus lies outside the body, for instance on the
// toolbar.
std::optional<SchedulePage::BodyFocus> SchedulePage::_bodyFocusNow() const
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == this && _bodyFocus) {
        return _bodyFocus; // parked here while the body had nothing to take the keys
    }
    if (!_body || !focus || !_body->isAncestorOf(focus)) {
        return std::nullopt;
    }
    BodyFocus memo { focus->objectName(), {} };
    // The grid and the card list are single widgets with many stops inside, so the name alone
    // would not lead back to the right block or card.
    if (auto* canvas = qobject_cast<ScheduleGridCanvas*>(focus)) {
        memo.item = canvas->focusedItem() >= 0 ? canvas->items().at(canvas->focusedItem()).key : QString();
    } else if (auto* list = qobject_cast<ScheduleSummaryCardList*>(focus)) {
        memo.item = list->focusedArea() >= 0 ? list->area(list->focusedArea()).key : QString();
    }
    return memo;
}

void SchedulePage::_giveKeysToBody()
{
    // A copy, because _bodyFocus is reset before the memo is used for the last time. The caller
    // makes sure that there is one.
    const BodyFocus memo = *_bodyFocus;
    QWidget* target = memo.name.isEmpty() ? nullptr : _body->findChild<QWidget*>(memo.name);
    // Visibility is judged relative to the page, so a control still counts while the page itself
    // is not on screen.
    if (!target || !target->isVisibleTo(this)) {
        // Nothing like it in the new body: the page holds the keys, so they are neither lost nor
        // handed to the toolbar's first button; while a panel stands in for the week (the load
        // that 重试 started) they wait there for its next panel or the week.
        if (_source && _source->timetable()) {
            _bodyFocus.reset();
        }
        setFocus(Qt::OtherFocusReason);
        return;
    }
    _bodyFocus.reset();
    if (auto* canvas = qobject_cast<ScheduleGridCanvas*>(target)) {
        // The item may be missing from the new week. The grid as a whole then takes the focus
        // below and settles on its first tappable item.
        const int index = canvas->indexOf(memo.item);
        if (index >= 0) {
            canvas->focusItem(index);
            return;
        }
    } else if (auto* list = qobject_cast<ScheduleSummaryCardList*>(target)) {
        const int index = list->indexOfArea(memo.item);
        if (index >= 0) {
            list->focusArea(index, Qt::OtherFocusReason);
            return;
        }
    }
    target->setFocus(Qt::OtherFocusReason);
}

void SchedulePage::_buildBody()
{
    // Read before the old body goes, because the bar's range shrinks with the content and its
    // value would be cut down with it.
    const int scrollValue = _scroll->verticalScrollBar()->value();
    // The body is built anew on every change of the session: the control that has the keys gets
    // them back in the new body (they went to the toolbar's first button, so Enter on 重试 a
    // second time switched the layout).
    if (std::optional<BodyFocus> focus = _bodyFocusNow()) {
        _bodyFocus = std::move(focus);
        // Parked on the page before the old body is hidden, because hiding the focused widget
        // makes Qt pass the focus on to another one.
        setFocus(Qt::OtherFocusReason);
    } else {
        _bodyFocus.reset();
    }
    // Parented at once, so the board reads the page's theme and appearance scope while it builds.
    auto* body = new QWidget(_bodyHolder);
    body->setObjectName(QStringLiteral("schedule-body"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 0, 12, 0);
    column->setSpacing(0);

    const std::optional<TimetableData> timetable = _source ? _source->timetable() : std::nullopt;
    const std::optional<QString> error = _source ? _source->timetableErrorMessage() : std::nullopt;
    QPointer<ScheduleWeekBoard> board;
    // A failed reload keeps the old week in view with the error above it. Without a timetable the
    // error goes into the panel from _buildEmptyState().
    if (timetable && error) {
        column->addSpacing(12);
        column->addWidget(_buildErrorCard(*error));
    }
    if (!timetable) {
        column->addSpacing(16 + 32);
        column->addWidget(_buildEmptyState());
        column->addStretch(1);
        column->addSpacing(24);
    } else {
        column->addSpacing(16);
        ScheduleBoardInputs inputs;
        // weekData() has a value here, since it depends on the same source and timetable that were
        // just found present.
        inputs.week = *weekData();
        inputs.layout = layoutMode();
        inputs.showDeadlines = _showDeadlines;
        inputs.currentTime = _currentTime;
        inputs.isCurrentWeek = isCurrentWeekShown();
        // Leaves out the two side margins of 12. A viewport narrower than 24, as before the first
        // layout, gives 0 and not a negative width.
        inputs.availableWidth = std::max(0, _scroll->viewport()->width() - 24);
        inputs.textScale = _options.textScale;
        inputs.bodyHeight = _scroll->viewport()->height();
        QPointer<SchedulePage> self(this);
        inputs.onCourse = [self](const ScheduleMeetingBlock& block) {
            if (self) {
                detach(self->showCourseDetail(block));
            }
        };
        inputs.onDeadline = [self](const TimelineItem& item) {
            if (self) {
                detach(self->showDeadlineDetail(item));
            }
        };
        inputs.onTeacher = [self](QStringList names) {
            if (!self) {
                return;
            }
            // A single name opens its profile at once; several go through the chooser first.
            if (names.size() == 1) {
                detach(self->openTeacherProfile(names.first()));
            } else {
                detach(self->chooseTeacher(names));
            }
        };
        inputs.onSwipe = [self](double velocity) {
            if (self) {
                // Run from the event loop, since changing the week replaces the very board that is
                // still reporting the swipe.
                QTimer::singleShot(0, self, [self, velocity] {
                    if (self) {
                        self->handleWeekSwipe(velocity);
                    }
                });
            }
        };
        board = new ScheduleWeekBoard(std::move(inputs), body);
        column->addWidget(board);
        column->addStretch(1);
    }
    _builtLayoutKey = _layoutKey();
    QString weekKey;
    if (board) {
        // A new week or another number of slots slides in from the side the week moved to.
        weekKey = QDateTime(_visibleWeekStart, QTime(0, 0)).toString(Qt::ISODateWithMs) + u'-'
            + QString::number(board->weekSlots());
    }
    // No slide for the first body, for a week that follows a panel (the panel leaves the key
    // empty), or for a rebuild of the same week with the same number of slots.
    const bool slide = board && !_builtWeekKey.isEmpty() && weekKey != _builtWeekKey && _weekSlideDirection != 0
        && animationsWanted();
    _builtWeekKey = weekKey;

    QPointer<QWidget> old = _body;
    auto* holderColumn = static_cast<QVBoxLayout*>(_bodyHolder->layout());
    if (old) {
        // Out of sight and of the layout at once; nothing reaches it before it goes.
        old->hide();
        holderColumn->removeWidget(old);
        // Deleted later and not at once, as the rebuild may have been started by a click on a
        // control inside this body, such as the retry button.
        old->deleteLater();
    }
    holderColumn->addWidget(body);
    body->show();
    _body = body;
    // Gives the holder its new size now. The bar would otherwise still have the range of the
    // previous content and could cut the restored value short.
    _bodyHolder->adjustSize();
    _scroll->verticalScrollBar()->setValue(scrollValue);
    // Has to wait until the new body is shown and stored in _body, where the control is looked up.
    if (_bodyFocus) {
        _giveKeysToBody();
    }

    if (slide) {
        _slideIn(board, _weekSlideDirection);
    }
    // Comes last, so that a requested scroll to the present takes over from the scroll position
    // restored above.
    if (board) {
        _scheduleLocates();
    }
}

// Runs t from 0.08 or -0.08 to 0 in 220 ms. For a board 1000 wide the shift begins at 80 pixels,
// while the opacity goes from 0.68 (1 - 4 × 0.08) to 1.
void SchedulePage::_slideIn(QWidget* board, int direction)
{
    auto* opacity = new QGraphicsOpacityEffect(board);
    board->setGraphicsEffect(opacity);
    auto* animation = new QVariantAnimation(board);
    animation->setStartValue(direction * 0.08);
    animation->setEndValue(0.0);
    animation->setDuration(220);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QWidget> target(board);
    auto apply = [target, opacity](double t) {
        if (!target) {
            return;
        }
        auto* layout = target->parentWidget() ? target->parentWidget()->layout() : nullptr;
        if (layout) {
            const int shift = int(target->width() * t);
            layout->setContentsMargins(12 + shift, 0, 12 - shift, 0);
        }
        opacity->setOpacity(std::clamp(1 - 4 * std::abs(t), 0.0, 1.0));
    };
    // Sets the starting look at once, so the board is not seen in its final place before the
    // animation begins.
    apply(direction * 0.08);
    connect(animation, &QVariantAnimation::valueChanged, board, [apply](const QVariant& v) { apply(v.toDouble()); });
    connect(animation, &QVariantAnimation::finished, board, [target] {
        if (target) {
            // Removing the effect also deletes it, and the board paints directly again. The raw
            // pointer held by apply is not used after this, as the last value has already been
            // delivered.
            target->setGraphicsEffect(nullptr);
        }
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QWidget* SchedulePage::_buildEmptyState()
{
    // Loading is checked before the error, so a retry replaces the error panel with the loading
    // one even while the old message is still set.
    if (_source && _source->isLoadingTimetable()) {
        auto* panel = new OrvuLoadingState(QStringLiteral("正在同步课表…"));
        panel->setObjectName(QStringLiteral("schedule-loading-state"));
        return panel;
    }
    const std::optional<QString> error = _source ? _source->timetableErrorMessage() : std::nullopt;
    if (!error) {
        auto* panel = new OrvuEmptyState(
            QStringLiteral("还没有加载到课表"), QStringLiteral("下拉刷新后，会自动从 MIS 拉取当前学期课表。"));
        panel->setObjectName(QStringLiteral("schedule-empty-state"));
        return panel;
    }
    auto* retry = new QPushButton(QStringLiteral("重试"));
    retry->setObjectName(QStringLiteral("schedule-retry-button"));
    retry->setIcon(OrvuIcons::icon(ScheduleGlyph::retry, OrvuTheme::of(this).colorScheme.onPrimary, 18));
    retry->setIconSize(QSize(18, 18));
    retry->setCursor(Qt::PointingHandCursor);
    QPointer<HomeSessionSource> source = _source;
    // The handler holds the source and not the page, because the refresh is all it needs. The
    // panel changes when the source reports its new state.
    connect(retry, &QPushButton::clicked, this, [source] {
        if (source) {
            detach(source->refreshTimetable());
        }
    });
    auto* panel = new OrvuErrorState(QStringLiteral("课表加载失败"), *error, retry);
    panel->setObjectName(QStringLiteral("schedule-error-state"));
    return panel;
}

QWidget* SchedulePage::_buildErrorCard(const QString& message)
{
    auto* retry = new QPushButton(QStringLiteral("重试"));
    retry->setObjectName(QStringLiteral("schedule-error-card-retry"));
    retry->setFlat(true);
    // Disabled while a load is running, so a second one cannot be started from here. The rebuild
    // that follows the load's end makes a new, enabled button.
    retry->setEnabled(!(_source && _source->isLoadingTimetable()));
    QPointer<HomeSessionSource> source = _source;
    connect(retry, &QPushButton::clicked, this, [source] {
        if (source) {
            detach(source->refreshTimetable());
        }
    });
    auto* notice = new OrvuNotice(message, OrvuStatusKind::danger, ScheduleGlyph::alert, retry);
    notice->setObjectName(QStringLiteral("schedule-error-card"));
    return notice;
}

void SchedulePage::_scheduleLocates()
{
    const bool grid = layoutMode() == ScheduleWeekLayoutMode::grid;
    // Clears just the flag of the layout that was built. A request made for the other layout keeps
    // waiting until that one is shown.
    if (grid && _pendingLocateCurrentTime) {
        _pendingLocateCurrentTime = false;
    } else if (!grid && _pendingLocateAgendaDay) {
        _pendingLocateAgendaDay = false;
    } else {
        return;
    }
    QPointer<SchedulePage> self(this);
    // Deferred so that the layout has placed the new board before positions are measured. The
    // board is looked up again inside, since another rebuild may have replaced it by then.
    QTimer::singleShot(0, this, [self, grid] {
        if (!self || !self->_body) {
            return;
        }
        auto* board = self->_body->findChild<ScheduleWeekBoard*>();
        if (!board) {
            return;
        }
        if (grid) {
            QWidget* pin = board->currentTimeAnchor();
            // Without a pin, the board itself is the target.
            self->_scrollTo(pin ? pin : static_cast<QWidget*>(board), 0.32);
        } else if (self->isCurrentWeekShown() && board->todayAgendaAnchor()) {
            self->_scrollTo(board->todayAgendaAnchor(), 0.32);
        } else {
            self->_scrollTo(board, 0.0);
        }
    });
}

void SchedulePage::_scrollTo(QWidget* target, double alignment)
{
    if (!target || !_body) {
        return;
    }
    // Brings the content's size and the bar's range up to date before they are used for the target
    // value below.
    _bodyHolder->adjustSize();
    const int y = target->mapTo(_body, QPoint(0, 0)).y();
    QScrollBar* bar = _scroll->verticalScrollBar();
    // A target taller than the view keeps its top in view: the free space above it is never negative,
    // or a long today would open on the middle of its cards with its title scrolled away.
    const int free = std::max(0, _scroll->viewport()->height() - target->height());
    // Puts the given share of the free space above the target: in a viewport 700 high, a target
    // 200 high leaves 500 free, and 0.32 of that is 160. A target at 900 thus scrolls to 740, kept
    // within the bar's range.
    const int value = std::clamp(int(y - alignment * free), bar->minimum(), bar->maximum());
    if (!animationsWanted()) {
        bar->setValue(value);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(bar->value());
    animation->setEndValue(value);
    animation->setDuration(220);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SchedulePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _progress->setGeometry(0, kHeaderHeight - 2, width(), 2);
    if (_source && _layoutKey() != _builtLayoutKey) {
        QPointer<SchedulePage> self(this);
        QTimer::singleShot(0, this, [self] {
            // Checked again because a drag of the window edge queues many of these. The first one
            // to run rebuilds for the final width, and the rest then find the keys equal.
            if (self && self->_layoutKey() != self->_builtLayoutKey) {
                self->_buildBody();
            }
        });
    }
}

void SchedulePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_firstShowDone || !_source) {
        return;
    }
    // Loading starts with the first show and not with construction, so a page that has not been
    // opened fetches nothing by itself.
    _firstShowDone = true;
    QPointer<SchedulePage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->_source) {
            return;
        }
        // Skipped when the session already has a timetable or is fetching one, so opening the page
        // does not start a second load.
        if (!self->_source->timetable() && !self->_source->isLoadingTimetable()) {
            if (AppSessionController* controller = self->_source->sessionController()) {
                detach(controller->ensureTimetableLoaded());
            } else {
                detach(self->_source->refreshTimetable());
            }
        }
    });
}

void SchedulePage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5 || (event->key() == Qt::Key_R && event->modifiers() & Qt::ControlModifier)) {
        // Goes through the pull-to-refresh, whose callback is refreshAll(), so the keys and the
        // gesture start the same refresh.
        _pull->refresh();
        return;
    }
    // The page keys a control leaves unused scroll the week: from the toolbar (the only stops of a
    // week without classes) and Home and End, which the scroll area itself ignores.
    const QHash<int, QAbstractSlider::SliderAction> scrolls = {
        { Qt::Key_PageDown, QAbstractSlider::SliderPageStepAdd },
        { Qt::Key_PageUp, QAbstractSlider::SliderPageStepSub },
        { Qt::Key_End, QAbstractSlider::SliderToMaximum },
        { Qt::Key_Home, QAbstractSlider::SliderToMinimum },
    };
    const auto scroll = scrolls.constFind(event->key());
    // With Alt or Shift held the key goes to the base class. Ctrl does not stop it, so Ctrl+End
    // scrolls like End.
    if (scroll != scrolls.constEnd() && !(event->modifiers() & (Qt::AltModifier | Qt::ShiftModifier))) {
        _scroll->verticalScrollBar()->triggerAction(*scroll);
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

// A row of the teacher chooser: the name as its title and a chevron at its end, at least 48 high.
class TeacherChoiceRow : public QAbstractButton {
public:
    static constexpr int kChevronSize = 18;

    TeacherChoiceRow(const QString& name, QWidget* parent)
        : QAbstractButton(parent)
    {
        activateOnEnter(this);
        setText(name);
        setAccessibleName(name);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    [[nodiscard]] QSize sizeHint() const override
    {
        const QFontMetrics metrics(_font());
        // Three gaps of 16 around the name and the chevron: a name 100 wide asks for 166 (16 + 100
        // + 16 + 18 + 16). A large font raises the height above 48.
        return { 16 + metrics.horizontalAdvance(text()) + 16 + kChevronSize + 16, std::max(48, metrics.height() + 16) };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Keyboard focus has the same light tint as hover, and a press doubles it.
        if (isDown() || underMouse() || hasFocus()) {
            QColor tint = QColor::fromRgba(t.textPrimary);
            tint.setAlphaF(isDown() ? 0.10f : 0.05f);
            painter.fillRect(rect(), tint);
        }
        // Keeps the chevron's room free: a row 300 wide leaves 234 for the name, and a longer one
        // ends in an ellipsis.
        const QRect title(16, 0, width() - 16 - 16 - kChevronSize - 16, height());
        painter.setFont(_font());
        painter.setPen(QColor::fromRgba(t.textPrimary));
        painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
            painter.fontMetrics().elidedText(text(), Qt::ElideRight, title.width()));
        OrvuIcons::paint(painter,
            QRectF(width() - 16 - kChevronSize, (height() - kChevronSize) / 2.0, kChevronSize, kChevronSize),
            ScheduleGlyph::chevron, QColor::fromRgba(t.textMuted), kChevronSize);
    }

private:
    // Read from the theme at each use, so the measured and the drawn text follow a theme change
    // together.
    [[nodiscard]] QFont _font() const
    {
        return textStyleOf(OrvuTheme::of(this).textTheme, OrvuTextRole::bodyLarge).font();
    }
};

// Closes the modal route that holds the widget.
void closeModalOf(QWidget* widget, const QVariant& result = {})
{
    // The nearest modal above the widget is closed, which matters when one lies over another.
    // Outside a modal nothing happens.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* route = qobject_cast<OrvuModalRoute*>(w)) {
            route->close(result);
            return;
        }
    }
}

// The taller of the two sheets' modals; the modal itself keeps within the window.
constexpr int kDetailSheetMaxHeight = 680;

// The inside of a detail sheet: a title row in a dialog, the summary card, then the rows.
QWidget* buildDetailSheet(OrvuAdaptiveModalPresentation presentation, const QString& title, QWidget* card,
    const QList<QPair<QString, QString>>& rows)
{
    // Asks for the rows' own height and scrolls in whatever the modal can give: a fixed least
    // height pushed a bottom sheet in a low window past the window's edge, its last rows out of reach.
    auto* scroll = new OrvuCappedScrollArea(kDetailSheetMaxHeight);
    leaveTabStopsToContent(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(0);
    // Only a dialog gets its title and close button here; a bottom sheet is built without this
    // row.
    if (presentation == OrvuAdaptiveModalPresentation::dialog) {
        auto* titleRow = new QHBoxLayout();
        auto* titleText = new OrvuText(title, OrvuTextRole::titleLarge, content);
        titleText->setObjectName(QStringLiteral("schedule-detail-title"));
        // Level with the close button, which is taller than the title's line.
        titleRow->addWidget(titleText, 1, Qt::AlignVCenter);
        auto* close = new OrvuIconButton(OrvuGlyph::close, 24, QStringLiteral("关闭"), content);
        close->setObjectName(QStringLiteral("schedule-detail-close"));
        QObject::connect(close, &QAbstractButton::clicked, content, [content] { closeModalOf(content); });
        titleRow->addWidget(close);
        column->addLayout(titleRow);
        column->addSpacing(8);
    }
    // Hands the card over to the sheet's content, whatever parent it was built with, so it is
    // deleted together with the sheet.
    card->setParent(content);
    column->addWidget(card);
    column->addSpacing(16);
    for (const auto& [label, value] : rows) {
        column->addWidget(buildScheduleInfoRow(label, value, content));
    }
    // Takes up spare height, so that a few rows stay at the top and do not spread out.
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// The block is taken by value because the coroutine outlasts the call, and the board that passed
// it may be rebuilt while the sheet is open.
QCoro::Task<> SchedulePage::showCourseDetail(ScheduleMeetingBlock block)
{
    QPointer<SchedulePage> self(this);
    QList<QPair<QString, QString>> rows;
    const TimetableMeeting& meeting = block.meeting;
    const TimetableCourse& course = block.course;
    auto orMissing = [](const QString& value) { return value.isEmpty() ? QStringLiteral("未提供") : value; };
    rows.append({ QStringLiteral("本次时间"),
        ScheduleWeek::weekdayLabel(meeting.weekday) + u' ' + meeting.startLabel + u'-' + meeting.endLabel });
    // A set taEntry marks a TA course. It gains the repeat row and goes without credits and
    // section, and its times are those of this one meeting.
    if (block.taEntry) {
        rows.append({ QStringLiteral("重复方式"), ScheduleWeek::taCourseRepeatLabel(*block.taEntry) });
    }
    rows.append({ QStringLiteral("课程类型"), block.taEntry ? QStringLiteral("TA课") : orMissing(course.category) });
    if (!block.taEntry) {
        rows.append({ QStringLiteral("学分"), orMissing(course.units) });
        rows.append({ QStringLiteral("节次"), orMissing(course.section) });
    }
    QStringList times;
    // An ordinary course lists its meetings in full, so the sheet also shows the times of blocks
    // other than the one tapped.
    for (const TimetableMeeting& own : course.meetings) {
        times.append(own.timeLabel());
    }
    rows.append({ QStringLiteral("本周全部上课时间"),
        block.taEntry ? meeting.timeLabel() : times.join(QStringLiteral("  /  ")) });
    if (!course.remark.isEmpty()) {
        rows.append({ QStringLiteral("备注"), course.remark });
    }

    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("课程详情");
    request.maxHeight = 680;
    request.maxWidth = 760;
    request.contentKey = QStringLiteral("schedule-course-detail-modal");
    request.showDragHandle = true;
    request.bottomSheetBackgroundColor = QColor::fromRgba(orvuTheme(this).surface);
    // Works from copies of the block and the rows, so the sheet keeps its content when the session
    // changes below it. The page is held weakly for the teacher links.
    request.builder = [self, block, rows](QWidget* context, OrvuAdaptiveModalPresentation presentation) -> QWidget* {
        ScheduleCardActions actions;
        actions.onTeacher = [self](QStringList names) {
            if (!self) {
                return;
            }
            if (names.size() == 1) {
                detach(self->openTeacherProfile(names.first()));
            } else {
                detach(self->chooseTeacher(names));
            }
        };
        QWidget* card = buildScheduleCourseSummaryCard(block, QStringLiteral("schedule-detail"), actions, context);
        QWidget* sheet = buildDetailSheet(presentation, QStringLiteral("课程详情"), card, rows);
        sheet->setObjectName(QStringLiteral("schedule-course-detail-sheet"));
        return sheet;
    };
    co_await showOrvuAdaptiveModal(this, std::move(request));
}

QCoro::Task<> SchedulePage::showDeadlineDetail(TimelineItem item)
{
    QList<QPair<QString, QString>> rows;
    rows.append({ QStringLiteral("截止时间"), ScheduleWeek::deadlineLabel(item) });
    rows.append({ QStringLiteral("状态"), item.overdue ? QStringLiteral("已逾期") : item.eventTypeText });
    // A description made of spaces gets no row. One with text is shown as it came, untrimmed.
    if (!item.description.trimmed().isEmpty()) {
        rows.append({ QStringLiteral("说明"), item.description });
    }
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("DDL详情");
    request.maxHeight = 620;
    request.maxWidth = 640;
    request.contentKey = QStringLiteral("schedule-deadline-detail-modal");
    request.showDragHandle = true;
    request.bottomSheetBackgroundColor = QColor::fromRgba(orvuTheme(this).surface);
    // The empty actions leave the card in the sheet without a tap or a chevron, as its details are
    // already open.
    request.builder = [item, rows](QWidget* context, OrvuAdaptiveModalPresentation presentation) -> QWidget* {
        QWidget* card
            = buildScheduleDeadlineSummaryCard(item, QStringLiteral("schedule-detail-deadline-card"), {}, context);
        QWidget* sheet = buildDetailSheet(presentation, QStringLiteral("DDL详情"), card, rows);
        sheet->setObjectName(QStringLiteral("schedule-deadline-detail-sheet"));
        return sheet;
    };
    co_await showOrvuAdaptiveModal(this, std::move(request));
}

QCoro::Task<> SchedulePage::openTeacherProfile(QString name)
{
    // Without a callback in the options there is no profile to open, so the tap is answered with a
    // toast.
    if (!_options.openTeacherProfile) {
        OrvuToast::show(this, QStringLiteral("教师档案页面暂未开放，敬请期待"), OrvuToastKind::info);
        co_return;
    }
    co_await _options.openTeacherProfile(this, name);
}

QCoro::Task<> SchedulePage::chooseTeacher(QStringList names)
{
    QPointer<SchedulePage> self(this);
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("选择教师");
    request.maxHeight = 560;
    request.maxWidth = 460;
    request.contentKey = QStringLiteral("schedule-teacher-chooser");
    request.builder = [names](QWidget*, OrvuAdaptiveModalPresentation presentation) -> QWidget* {
        auto* list = new QWidget();
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(0);
        for (const QString& name : names) {
            auto* row = new TeacherChoiceRow(name, list);
            row->setObjectName(QStringLiteral("schedule-teacher-choice-") + name);
            // Closes the chooser with the name as its result, which is what the wait below then
            // receives.
            QObject::connect(row, &QPushButton::clicked, list, [list, name] { closeModalOf(list, name); });
            column->addWidget(row);
        }
        OrvuModalFrameOptions options;
        // No padding, so that the tint of a hovered or pressed row reaches the edges of the frame.
        options.bodyPadding = QMargins();
        return new OrvuModalFrame(presentation, QStringLiteral("选择教师"), ScheduleGlyph::profileLink, list, options);
    };
    const QVariant chosen = co_await showOrvuAdaptiveModal(this, std::move(request));
    // A chooser dismissed without a choice gives an invalid value. The profile is also left closed
    // if the page was destroyed or hidden in the meantime.
    if (!self || !chosen.isValid() || !self->isVisible()) {
        co_return;
    }
    co_await self->openTeacherProfile(chosen.toString());
}

} // namespace orvu
