/*
 * Runs the home tab: date, next course, next deadline, quick-access tiles and, in the expanded
 * window class, the study panel. _buildContent creates the widgets for the current window class,
 * and _refreshContent fills them from the session source, the study history and the stored time.
 * Source signals, clock ticks and theme changes only refresh, while a change of window class
 * rebuilds. A signed-in user without a timetable gets one automatic load, queued through the event
 * loop. Taps leave the page through the callbacks or through pages made by the page factory and
 * pushed on the navigator.
 */
#include "pages/home/home_page.h"

#include "config/app_config.h"
#include "core/exceptions.h"
#include "pages/calendar/academic_calendar_page.h"
#include "pages/campus/campus_directory_page.h"
#include "pages/campus/campus_navigation_page.h"
#include "pages/campus/duoduo_campus_wall_page.h"
#include "pages/home/home_glyphs.h"
#include "pages/home/home_overview_card.h"
#include "pages/home/home_session_source.h"
#include "pages/home/home_study_history.h"
#include "pages/home/home_study_mode_panel.h"
#include "pages/learning_site/timeline_detail_page.h"
#include "pages/web/official_web_page.h"
#include "state/session/app_session_controller.h"
#include "state/shell/root_shell_controller.h"
#include "theme/course_color_palette.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_constrained_content.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"
#include "widgets/rounded_panel_painter.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace orvu {

namespace {

constexpr int kDatePanelWidth = 184;
constexpr int kDatePanelInnerHeight = 236;
// The panel's texts are drawn in white whatever the theme, so this fill has to stay dark enough
// for them.
constexpr QRgb kDatePanelFill = 0xFF1E3A5F;
constexpr QRgb kDatePanelBorder = 0xFF31577F;

// Month and day have no leading zero but the time does, as in 3月5日 09:05.
const QString kDueFormat = QStringLiteral("M月d日 HH:mm");
const QString kClockFormat = QStringLiteral("HH:mm");

// The eCard page exists only where the university's card service has an app of its own.
bool ecardSupportsPlatform(OrvuTargetPlatform platform)
{
    return platform == OrvuTargetPlatform::android || platform == OrvuTargetPlatform::iOS;
}

// Overdue work and work due within an hour share the strongest tone. The switch has no default
// branch, so compilers can warn about a new phase that is not handled; the final return covers
// values outside the enumerators.
OrvuStatusKind deadlineTone(HomeDeadlinePhase phase)
{
    switch (phase) {
    case HomeDeadlinePhase::overdue:
    case HomeDeadlinePhase::within1Hour:
        return OrvuStatusKind::danger;
    case HomeDeadlinePhase::within24Hours:
    case HomeDeadlinePhase::within3Days:
        return OrvuStatusKind::warning;
    case HomeDeadlinePhase::future:
        return OrvuStatusKind::info;
    }
    return OrvuStatusKind::neutral;
}

// A course in the future phase is neutral, which the card draws in the brand colour when no course
// accent is given.
OrvuStatusKind courseTone(HomeCoursePhase phase)
{
    switch (phase) {
    case HomeCoursePhase::inProgress:
        return OrvuStatusKind::success;
    case HomeCoursePhase::within30Minutes:
        return OrvuStatusKind::warning;
    case HomeCoursePhase::laterToday:
        return OrvuStatusKind::info;
    case HomeCoursePhase::future:
        return OrvuStatusKind::neutral;
    }
    return OrvuStatusKind::neutral;
}

// Formats from the campus time's own hour and minute, so the device's time zone plays no part.
// Hour 9 and minute 5 give 09:05.
QString campusClock(const CampusDateTime& time)
{
    return QStringLiteral("%1:%2").arg(time.hour(), 2, 10, QChar(u'0')).arg(time.minute(), 2, 10, QChar(u'0'));
}

// A thin bar whose brand segment sweeps across while something loads.
class LoadingBar : public QWidget {
public:
    // The loop count of -1 repeats the sweep until it is stopped, and each new value asks for a
    // repaint.
    explicit LoadingBar(QWidget* parent)
        : QWidget(parent)
        , _sweep(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("home-loading-bar"));
        setFixedHeight(2);
        _sweep->setStartValue(0.0);
        _sweep->setEndValue(1.0);
        _sweep->setDuration(1400);
        _sweep->setLoopCount(-1);
        connect(_sweep, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    // The sweep runs only while the bar is shown, so a hidden bar causes no timer work or
    // repaints.
    void showEvent(QShowEvent*) override { _sweep->start(); }
    void hideEvent(QHideEvent*) override { _sweep->stop(); }
    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(t.surfaceMuted));
        const double p = _sweep->currentValue().toDouble();
        const double segment = width() * 0.35;
        // The segment starts just outside the left edge and ends just outside the right one, so
        // the loop restarts without a visible jump. For a width of 200 the segment is 70 wide:
        // left runs from -70 at p = 0 through 65 at p = 0.5 to 200 at p = 1.
        const double left = (width() + segment) * p - segment;
        painter.fillRect(QRectF(left, 0, segment, height()), QColor::fromRgba(t.brand));
    }

private:
    QVariantAnimation* _sweep;
};

// The day of the month at 72 pixels, larger than any text style of the theme.
class DayNumber : public QWidget {
public:
    explicit DayNumber(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("home-date-day"));
        setFixedHeight(84);
    }
    // Only a repaint is needed, because the height is fixed and does not follow the text.
    void setText(const QString& text)
    {
        _text = text;
        update();
    }
    [[nodiscard]] QString text() const { return _text; }
    // Hides QWidget::font, so the unqualified call in paintEvent gets this 72 pixel bold font and
    // not the widget's own.
    [[nodiscard]] static QFont font()
    {
        QFont f;
        f.setPixelSize(72);
        f.setWeight(QFont::Bold);
        return f;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font());
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, _text);
    }

private:
    QString _text;
};

// The expanded date panel: month, day, a short rule, weekday and year in white on deep blue.
class DatePanel : public QWidget {
public:
    // The outer column holds a block of fixed height with a stretch below it, so the date keeps
    // its spacing when the overview row grows taller with the text scale.
    explicit DatePanel(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("home-expanded-date-panel"));
        setFixedWidth(kDatePanelWidth);
        const OrvuThemeExtension& t = orvuTheme(parent);
        auto* column = new QVBoxLayout(this);
        const int lg = int(t.spaceLg);
        column->setContentsMargins(lg, int(t.spaceXl), lg, lg);
        column->setSpacing(0);
        auto* inner = new QWidget(this);
        inner->setFixedHeight(kDatePanelInnerHeight);
        auto* layout = new QVBoxLayout(inner);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(int(t.spaceXs));
        _month = text(OrvuTextRole::titleLarge, 700, QStringLiteral("home-date-month"), inner);
        _day = new DayNumber(inner);
        auto* rule = new QWidget(inner);
        rule->setObjectName(QStringLiteral("home-date-rule"));
        rule->setFixedSize(32, 2);
        // The rule is an empty widget: it shows only because its background is filled with the
        // white set in its palette.
        rule->setAutoFillBackground(true);
        QPalette palette = rule->palette();
        palette.setColor(QPalette::Window, Qt::white);
        rule->setPalette(palette);
        _weekday = text(OrvuTextRole::titleMedium, 700, QStringLiteral("home-date-weekday"), inner);
        _year = text(OrvuTextRole::bodyLarge, 400, QStringLiteral("home-date-year"), inner);
        layout->addWidget(_month);
        layout->addWidget(_day);
        layout->addSpacing(int(t.spaceSm));
        layout->addWidget(rule);
        layout->addSpacing(int(t.spaceSm));
        // Keeps the weekday and year at the bottom of the fixed block, apart from the month and
        // day above.
        layout->addStretch(1);
        layout->addWidget(_weekday);
        layout->addWidget(_year);
        column->addWidget(inner);
        column->addStretch(1);
    }

    void setDate(const QDate& date)
    {
        // Month and day are padded to two digits: the fifth day of the third month shows as 03 and
        // 05.
        _month->setText(date.toString(QStringLiteral("MM")));
        _day->setText(date.toString(QStringLiteral("dd")));
        _weekday->setText(home_text::weekdayName(date.dayOfWeek()));
        _year->setText(date.toString(QStringLiteral("yyyy")));
        // The label function takes a date with a time, so midnight is filled in. The accessible
        // name puts the whole date on the panel itself.
        setAccessibleName(home_text::todayLabel(QDateTime(date, QTime(0, 0))) + u' ' + _year->text());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Fill and border are constants; only the corner radius comes from the theme.
        paintRoundedPanel(painter, rect(), orvuTheme(this).radiusMd, QColor::fromRgba(kDatePanelFill),
            QColor::fromRgba(kDatePanelBorder));
    }

private:
    // Makes one white, single-line text of the panel. The object name is a parameter so that each
    // text can be found by its own key.
    static OrvuText* text(OrvuTextRole role, int weight, const QString& key, QWidget* parent)
    {
        auto* t = new OrvuText({}, role, parent);
        t->setObjectName(key);
        t->setColor(Qt::white);
        t->setWeight(weight);
        t->setMaxLines(1);
        return t;
    }

    OrvuText* _month;
    DayNumber* _day;
    OrvuText* _weekday;
    OrvuText* _year;
};

} // namespace

// The null pointer is cast because a bare nullptr would fit both constructors. The page is fully
// built without a source first, and setController then installs the adapter and refreshes what is
// shown.
HomePage::HomePage(
    AppSessionController* controller, HomePageCallbacks callbacks, HomePageOptions options, QWidget* parent)
    : HomePage(static_cast<HomeSessionSource*>(nullptr), std::move(callbacks), std::move(options), parent)
{
    setController(controller);
}

HomePage::HomePage(HomeSessionSource* source, HomePageCallbacks callbacks, HomePageOptions options, QWidget* parent)
    : QWidget(parent)
    , _callbacks(std::move(callbacks))
    , _options(std::move(options))
    , _clockTimer(new QTimer(this))
    , _scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("home-page"));
    // Options without a clock get the system clock. This must come before the first reading, since
    // the time is used by everything the page shows.
    if (!_options.clock) {
        _options.clock = Clock::system();
    }
    _now = _options.clock->now();
    // The page paints the canvas colour itself, and the viewport's own fill is turned off so that
    // this colour shows through behind the list.
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _scroll->setObjectName(QStringLiteral("home-scroll"));
    leaveTabStopsToContent(_scroll);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(_scroll);

    // The indicator receives the task of the refresh, so it can follow the load until both
    // requests have finished.
    _pull = new OrvuPullToRefresh(_scroll, [this] { return _refresh(); });
    _pull->setObjectName(QStringLiteral("home-refresh-indicator"));

    _clockTimer->setInterval(_options.clockInterval);
    connect(_clockTimer, &QTimer::timeout, this, &HomePage::_tick);
    _clockTimer->start();

    // Every part draws with the tokens of the theme it is under; only what the page computes from
    // them (the course colour) is computed again. Rebuilding would drop the scroll position and the
    // focus, and a theme installed anywhere (the assistant's own look) also lands here.
    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, &HomePage::_refreshContent);

    // Both sources are set before the content exists. Any refresh they cause returns early because
    // nothing is built, and _buildContent then fills the page from both.
    _windowClass = OrvuWindowClass::forWidth(width());
    setStudyHistorySource(_options.studyHistory);
    setSource(source);
    _buildContent();
}

HomePage::~HomePage() = default;

// Maps a request to a new page for it. The controller is held through a QPointer, since the
// factory is stored in the options and can outlive it. A null result is a valid answer: the caller
// then shows a notice instead of a page.
std::function<QWidget*(const HomeDestinationRequest&)> HomePage::applicationPages(AppSessionController* controller)
{
    QPointer<AppSessionController> session(controller);
    return [session](const HomeDestinationRequest& request) -> QWidget* {
        if (request.destination == HomeDestination::officialWeb) {
            return new OfficialWebPage(request.title, request.url.toString(), session);
        }
        if (request.destination == HomeDestination::academicCalendar) {
            return new AcademicCalendarPage();
        }
        // The detail page cannot be made without its item, so a request that lacks one falls
        // through to the null result.
        if (request.destination == HomeDestination::timelineDetail && request.item) {
            return new TimelineDetailPage(session, *request.item);
        }
        if (request.destination == HomeDestination::campusDirectory) {
            return new CampusDirectoryPage(session);
        }
        if (request.destination == HomeDestination::campusNavigation) {
            return new CampusNavigationPage(QString(), request.owner);
        }
        if (request.destination == HomeDestination::campusWall) {
            return new DuoduoCampusWallPage(session ? session->nativeActions() : nullptr);
        }
        return nullptr;
    };
}

HomePage* HomePage::forShell(
    AppSessionController* controller, RootShellController* shell, HomeStudyHistorySource* studyHistory)
{
    QPointer<RootShellController> tabs(shell);
    // Each callback holds the shell weakly and does nothing once the shell is gone.
    auto select = [tabs](AppTab tab) {
        return [tabs, tab] {
            if (tabs) {
                tabs->selectTab(tab);
            }
        };
    };
    HomePageOptions options;
    options.pageFactory = applicationPages(controller);
    options.studyHistory = studyHistory;
    // The callbacks are given by position: the iVelta tab, the schedule tab, then the user tab.
    return new HomePage(
        controller, { select(AppTab::ivelta), select(AppTab::schedule), select(AppTab::user) }, std::move(options));
}

// Being static, this has no page whose theme it could look up, so the spacing is read from the
// light token set. The return after the switch only serves values outside the enumerators.
int HomePage::horizontalPadding(OrvuWindowClass::Value windowClass)
{
    const OrvuThemeExtension& t = tokens::light;
    switch (windowClass) {
    case OrvuWindowClass::compact:
        return int(t.spaceLg);
    case OrvuWindowClass::medium:
        return int(t.spaceXl);
    case OrvuWindowClass::expanded:
        return int(t.spaceXxl);
    }
    return int(t.spaceLg);
}

int HomePage::topPadding(OrvuWindowClass::Value windowClass)
{
    return int(windowClass == OrvuWindowClass::compact ? tokens::light.spaceMd : tokens::light.spaceXl);
}

// The height grows by 200 pixels for each whole step of text scale above 1 and never shrinks below
// 276. A scale of 1.5 gives 376, while 0.8 still gives 276.
int HomePage::wideRowHeight(double textScale) { return int(276 + (textScale > 1 ? (textScale - 1) * 200 : 0)); }

// Wraps the controller in an adapter that the page owns. Passing the same controller again keeps
// the current adapter, and with it the record of the automatic timetable load. Null removes the
// source.
void HomePage::setController(AppSessionController* controller)
{
    if (_ownSource && _ownSource->sessionController() == controller) {
        return;
    }
    auto adapter = controller ? std::make_unique<AppSessionHomeSource>(controller) : nullptr;
    // The new adapter is installed before the old one is released: setSource still has to
    // disconnect from the old one, which the assignment below destroys.
    setSource(adapter.get());
    _ownSource = std::move(adapter);
}

// The page does not own a source set here directly, only the adapter made by setController.
void HomePage::setSource(HomeSessionSource* source)
{
    if (_source == source) {
        return;
    }
    if (_source) {
        disconnect(_source, nullptr, this, nullptr);
    }
    _source = source;
    // The record belongs to the previous source; clearing it lets the new one have its own
    // automatic load, even for the same username.
    _timetableRefreshUser.reset();
    if (_source) {
        connect(_source, &HomeSessionSource::changed, this, &HomePage::_handleControllerChanged);
    }
    _scheduleTimetableRefresh();
    _refreshContent();
}

// Swaps the source of the study panel. The page first drops all connections from the old one, so a
// late signal cannot refresh it or raise a toast.
void HomePage::setStudyHistorySource(HomeStudyHistorySource* source)
{
    if (_studyHistory == source) {
        return;
    }
    if (_studyHistory) {
        disconnect(_studyHistory, nullptr, this, nullptr);
    }
    _studyHistory = source;
    if (source) {
        connect(source, &HomeStudyHistorySource::changed, this, &HomePage::_refreshContent);
        connect(source, &HomeStudyHistorySource::openFailed, this, [this] {
            OrvuToast::show(this, QStringLiteral("学业窗口暂时无法打开，请重试。"), OrvuToastKind::danger,
                std::chrono::milliseconds(4000));
        });
        // Called after the connections are made, so a change or failure reported during
        // initialization is not missed.
        source->initialize();
    }
    _refreshContent();
}

void HomePage::_handleControllerChanged()
{
    if (_source && _source->isLoggedIn()) {
        _scheduleTimetableRefresh();
    } else {
        // Signing out forgets the user, so the same person signing in again gets a new automatic
        // load.
        _timetableRefreshUser.reset();
    }
    _refreshContent();
}

// Puts the check off to the next turn of the event loop, outside the signal that asked for it. The
// pending flag merges several requests into one check: three changes in a row still queue a single
// timer. With the page as context, the timer does not fire after its destruction.
void HomePage::_scheduleTimetableRefresh()
{
    if (_timetableRefreshPending) {
        return;
    }
    _timetableRefreshPending = true;
    QTimer::singleShot(0, this, &HomePage::_runTimetableCheck);
}

void HomePage::_runTimetableCheck()
{
    // Cleared before any of the early returns; otherwise one check that found nothing to do would
    // block all later ones.
    _timetableRefreshPending = false;
    // The state is read now and not when the check was queued, because the source or the user may
    // have changed in between.
    HomeSessionSource* controller = _source;
    if (!controller || !controller->isLoggedIn()) {
        return;
    }
    const QString username = controller->username();
    if (username.isEmpty() || controller->timetable() || controller->isLoadingTimetable()) {
        return;
    }
    // One automatic attempt per user. If a load fails, the resulting change signal leads back here
    // with no timetable and no load running, and only this test stops it from starting over and
    // over. Pulling to refresh does not consult the record.
    if (_timetableRefreshUser == username) {
        return;
    }
    // Recorded before the load starts, since the load may report a change at once.
    _timetableRefreshUser = username;
    auto load = controller->refreshTimetable();
    Q_UNUSED(load); // runs on by itself; the controller records its outcome
}

// The stored time moves on here only after construction. Refreshes between two ticks reuse it, so
// both cards and the date are always worked out for the same moment.
void HomePage::_tick()
{
    _now = _options.clock->now();
    _refreshContent();
}

void HomePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const auto windowClass = OrvuWindowClass::forWidth(width());
    // Only a new window class needs other widgets; within a class the layouts adapt by themselves.
    // Clearing the flag is what lets _buildContent run again.
    if (windowClass != _windowClass || !_built) {
        _windowClass = windowClass;
        _built = false;
        _buildContent();
    }
    // The height the texts need depends on the width, so it is measured after every resize,
    // rebuilt or not.
    _updateListHeight();
}

void HomePage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(orvuTheme(this).canvas));
        // Setting a palette sends another PaletteChange to this widget. The comparison ends that
        // round, because the second time the canvas colour is already in place.
        if (palette != this->palette()) {
            setPalette(palette);
        }
    }
}

// Creates the whole widget tree for the current window class. It does nothing while the built flag
// is set, so a caller that wants new widgets must clear the flag first.
void HomePage::_buildContent()
{
    if (_built) {
        return;
    }
    _built = true;
    const OrvuThemeExtension& t = orvuTheme(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(t.canvas));
    setPalette(palette);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("home-content"));
    auto* column = new QVBoxLayout(content);
    const int horizontal = horizontalPadding(_windowClass);
    column->setContentsMargins(horizontal, topPadding(_windowClass), horizontal, int(t.spaceXxl));
    column->setSpacing(0);

    // These parts exist only in some window classes. They are cleared so that a refresh does not
    // reach into the previous tree when the new one leaves them out.
    _dateHeader = nullptr;
    _datePanel = nullptr;
    _studyPanel = nullptr;

    // The box holds the bar together with the space above it, so hiding the box closes the gap as
    // well.
    auto* loadingBox = new QWidget(content);
    loadingBox->setObjectName(QStringLiteral("home-loading"));
    auto* loadingLayout = new QVBoxLayout(loadingBox);
    loadingLayout->setContentsMargins(0, int(t.spaceMd), 0, 0);
    _loadingBar = new LoadingBar(loadingBox);
    loadingLayout->addWidget(_loadingBar);

    _courseCard = new HomeOverviewCard(QStringLiteral("home-next-course-card"), QStringLiteral("home-course-accent"),
        QStringLiteral("打开完整课表"), content);
    _deadlineCard = new HomeOverviewCard(
        QStringLiteral("home-recent-task-card"), {}, QStringLiteral("打开作业详情和提交入口"), content);
    _quickAccess = new HomeQuickAccessPanel(content);

    // The compact class stacks everything in one column under a line of text with the date. The
    // wider classes put the date panel beside the two cards.
    if (_windowClass == OrvuWindowClass::compact) {
        _dateHeader = new OrvuText({}, OrvuTextRole::headlineSmall, content);
        _dateHeader->setObjectName(QStringLiteral("home-date-header"));
        _dateHeader->setWeight(700);
        _dateHeader->setColor(tokenColor(&OrvuThemeExtension::textPrimary));
        column->addWidget(_dateHeader);
        column->addWidget(loadingBox);
        column->addSpacing(int(t.spaceLg));
        column->addWidget(_courseCard);
        column->addSpacing(int(t.spaceMd));
        column->addWidget(_deadlineCard);
        column->addSpacing(int(t.spaceXl));
        column->addWidget(_quickAccess);
    } else {
        auto* wide = new QWidget(content);
        wide->setObjectName(QStringLiteral("home-wide-workspace"));
        auto* wideColumn = new QVBoxLayout(wide);
        wideColumn->setContentsMargins(0, 0, 0, 0);
        wideColumn->setSpacing(0);
        loadingBox->setParent(wide);
        wideColumn->addWidget(loadingBox);
        auto* row = new QWidget(wide);
        row->setObjectName(QStringLiteral("home-overview-row"));
        // The row has a fixed height and the cards have equal stretch, so they share what is left
        // after the spacing between them.
        row->setFixedHeight(wideRowHeight(_options.textScale));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(int(t.spaceXl));
        auto* datePanel = new DatePanel(row);
        _datePanel = datePanel;
        rowLayout->addWidget(datePanel);
        auto* cards = new QVBoxLayout;
        cards->setSpacing(int(t.spaceMd));
        _courseCard->setParent(row);
        _deadlineCard->setParent(row);
        cards->addWidget(_courseCard, 1);
        cards->addWidget(_deadlineCard, 1);
        rowLayout->addLayout(cards, 1);
        wideColumn->addWidget(row);
        wideColumn->addSpacing(int(t.spaceXl));
        _quickAccess->setParent(wide);
        wideColumn->addWidget(_quickAccess);
        // Only the expanded class has a study panel. In the others the pointer stays null and the
        // history is not read on refresh.
        if (_windowClass == OrvuWindowClass::expanded) {
            wideColumn->addSpacing(int(t.spaceXl));
            // The source is looked up when a document is opened, so replacing the study history
            // does not require a new panel.
            _studyPanel = new HomeStudyModePanel(
                [this](const AssistantStudyDocument& document) {
                    if (_studyHistory) {
                        _studyHistory->openStudyDocument(document);
                    }
                },
                wide);
            wideColumn->addWidget(_studyPanel);
        }
        column->addWidget(wide);
    }
    column->addStretch(1);

    auto* constrained = new OrvuConstrainedContent(content, kMaxContentWidth);
    constrained->setObjectName(QStringLiteral("home-constrained-content"));
    // The old widget is taken out first because setWidget would delete it on the spot. With
    // deleteLater it survives until control returns to the event loop, in case the rebuild was
    // started from one of its own events.
    QWidget* old = _scroll->takeWidget();
    _scroll->setWidget(constrained);
    if (old) {
        old->deleteLater();
    }
    _content = content;
    // The tiles are made once for each build, so the platform test for the eCard tile is also made
    // then.
    _quickAccess->grid()->setActions(_quickActions());
    _refreshContent();
}

// Fills the existing widgets from the sources and the stored time, creating none. It may be called
// before anything is built, as the setters do during construction, and then returns at once.
// Without a session source it works with an empty timeline and no timetable, which gives the
// placeholders.
void HomePage::_refreshContent()
{
    if (!_built || !_courseCard) {
        return;
    }
    HomeSessionSource* controller = _source;
    const QList<TimelineItem> timeline = controller ? controller->timeline() : QList<TimelineItem> {};
    const std::optional<TimetableData> timetable = controller ? controller->timetable() : std::nullopt;
    const bool loading = controller && (controller->isLoadingTimeline() || controller->isLoadingTimetable());

    const QDateTime localNow = _now.toLocalDateTime();
    if (_dateHeader) {
        _dateHeader->setText(home_text::todayLabel(localNow));
    }
    if (_datePanel) {
        static_cast<DatePanel*>(_datePanel)->setDate(localNow.date());
    }
    // The parent box is switched, not the bar alone, so its top margin goes too. Either of the two
    // loads is enough to show it.
    _loadingBar->parentWidget()->setVisible(loading);
    _updateCourseCard(findNextCourseOccurrence(timetable, _now), timetable);
    _updateDeadlineCard(findRelevantDeadline(timeline, _now));
    if (_studyPanel) {
        const QList<HomeStudyConversation> history
            = _studyHistory ? _studyHistory->studyConversationHistory() : QList<HomeStudyConversation> {};
        _studyPanel->setHistory(history, _now, _options.textScale);
    }
    // New texts can wrap onto a different number of lines, so the height is measured again after
    // they are set.
    _updateListHeight();
}

void HomePage::_updateListHeight()
{
    QWidget* constrained = _scroll->widget();
    if (!constrained || !_content) {
        return;
    }
    // The list's height for the width it gets; a short list still fills the view, and pulling
    // works at the top whatever its length.
    const QSize view = _scroll->maximumViewportSize();
    // A layout with wrapping text reports its height for a given width; other content has only its
    // size hint.
    const auto heightFor = [this](int width) {
        return _content->hasHeightForWidth() ? _content->heightForWidth(width) : _content->sizeHint().height();
    };
    // Content is never laid out wider than the cap, so on a wide view the height is measured at
    // the cap and not at the view's width.
    int height = heightFor(std::min(view.width(), kMaxContentWidth));
    if (height > view.height()) {
        // A list taller than the view gets the vertical scroll bar, which narrows it: texts may
        // wrap onto more lines there, so its height is the one for the narrower width.
        const int scrollBar = _scroll->verticalScrollBar()->sizeHint().width();
        // For a view 400 wide and 700 high, under a cap of at least 400, a height of 690 needs no
        // second pass. At 720 with a bar 15 wide the content is measured again at 385; if that
        // gives 740, 740 is used. Taking the larger value keeps the result from dropping below the
        // first measurement.
        height = std::max(height, heightFor(std::min(view.width() - scrollBar, kMaxContentWidth)));
    }
    constrained->setMinimumHeight(std::max(height, view.height()));
}

// Shows the next occurrence, or a placeholder that depends on loading and sign-in. The tap handler
// is set in both cases, so the card opens the schedule even when it has no course to show.
void HomePage::_updateCourseCard(
    const std::optional<HomeCourseOccurrence>& occurrence, const std::optional<TimetableData>& timetable)
{
    HomeSessionSource* controller = _source;
    const bool signedIn = controller && controller->isLoggedIn();
    const bool loading = controller && controller->isLoadingTimetable();
    HomeOverviewCardContent content;
    content.label = QStringLiteral("下一节课");
    content.onTap = [this] {
        if (_callbacks.onOpenSchedule) {
            _callbacks.onOpenSchedule();
        }
    };
    if (occurrence) {
        content.title = occurrence->course.name;
        content.subtitle = occurrence->meeting.room.isEmpty() ? QStringLiteral("教室待确认") : occurrence->meeting.room;
        content.status = home_text::courseStatusLabel(*occurrence, _now);
        content.time = campusClock(occurrence->campusStartsAt()) + QStringLiteral(" - ")
            + campusClock(occurrence->campusEndsAt());
        content.tone = courseTone(occurrence->phase);
        if (timetable) {
            // The course's colour takes precedence over the phase tone, so the tone shows only
            // when there is no timetable to derive the colour from.
            content.accent = CourseColorPalette::colorForCourse(occurrence->course, *timetable, orvuTheme(this));
        }
        content.icon = occurrence->phase == HomeCoursePhase::inProgress ? HomeGlyph::classNow : HomeGlyph::classLater;
    } else {
        // Loading is tested before sign-in, so the message about the running sync wins over the
        // one for an empty schedule.
        content.title = loading ? QStringLiteral("正在同步课表…")
                                : (signedIn ? QStringLiteral("暂无后续课程") : QStringLiteral("登录后查看下一门课"));
        // A timetable error is shown only in the placeholder; while a next course is known, the
        // subtitle keeps its room.
        const std::optional<QString> error = controller ? controller->timetableErrorMessage() : std::nullopt;
        const bool failed = error && !error->isEmpty();
        content.subtitle = failed ? QStringLiteral("同步失败") : QStringLiteral("--");
        content.status = loading ? QStringLiteral("同步中") : QStringLiteral("下一门课");
        content.time = QStringLiteral("--:--");
        content.icon = HomeGlyph::classLater;
    }
    _courseCard->setContent(std::move(content));
}

// Shows the most relevant deadline, or a placeholder. The placeholder sets no tap handler, so the
// card then loses its chevron and does not act as a button.
void HomePage::_updateDeadlineCard(const std::optional<HomeDeadline>& deadline)
{
    HomeSessionSource* controller = _source;
    const bool signedIn = controller && controller->isLoggedIn();
    const bool loading = controller && controller->isLoadingTimeline();
    HomeOverviewCardContent content;
    content.label = QStringLiteral("iVelta");
    if (deadline) {
        content.title = deadline->item.name;
        // An item without a course name shows its kind of activity instead, so the subtitle does
        // not depend on the course being known.
        content.subtitle = deadline->item.courseName.isEmpty() ? home_text::activityLabel(deadline->item)
                                                               : deadline->item.courseName;
        content.status = home_text::deadlineStatusLabel(*deadline, _now);
        content.time = deadline->localDueAt().toString(kDueFormat);
        content.tone = deadlineTone(deadline->phase);
        content.icon = deadline->phase == HomeDeadlinePhase::overdue ? HomeGlyph::taskOverdue : HomeGlyph::task;
        // The item is copied into the handler, so a tap opens the one shown on the card even if
        // the timeline has been replaced since.
        content.onTap = [this, item = deadline->item] {
            auto opening = _openDeadline(item);
            // The task object is dropped, but the coroutine has already started and runs on
            // without it.
            Q_UNUSED(opening);
        };
    } else {
        content.title = loading ? QStringLiteral("正在同步 DDL…")
                                : (signedIn ? QStringLiteral("暂无待办 DDL") : QStringLiteral("登录后查看下一个 DDL"));
        content.subtitle = QStringLiteral("--");
        content.status = loading ? QStringLiteral("同步中") : QStringLiteral("下一个 DDL");
        content.time = QStringLiteral("--:--");
        content.icon = HomeGlyph::task;
    }
    _deadlineCard->setContent(std::move(content));
}

// Lists the tiles in the order they are added. The handlers capture the page and read session data
// and addresses at the time of the tap, so signing in or out needs no new tiles.
QList<HomeQuickAction> HomePage::_quickActions()
{
    // Addresses are read when a tile is tapped, so a malformed one only affects its own tile.
    auto official = [this](const QString& label, const QString& title, std::function<QString()> address) {
        return [this, label, title, address] {
            QString url;
            try {
                url = address();
            } catch (const FormatException& error) {
                // A malformed address ends in a toast with the parser's message, and no page is
                // opened.
                OrvuToast::show(this, error.message(), OrvuToastKind::danger);
                return;
            }
            // The label is the tile's name, used in the notice when there is no page; the title is
            // the one given to the web page.
            _open({ HomeDestination::officialWeb, label, title, QUrl(url) });
        };
    };
    auto open = [this](HomeDestination destination, const QString& label) {
        return [this, destination, label] { _open({ destination, label }); };
    };
    QList<HomeQuickAction> actions;
    actions.append({ HomeGlyph::directory, QStringLiteral("政教信息"),
        open(HomeDestination::campusDirectory, QStringLiteral("政教信息")), true });
    actions.append({ HomeGlyph::portal, QStringLiteral("统一门户"),
        official(QStringLiteral("统一门户"), QStringLiteral("统一门户"), [] { return AppConfig::portalBaseUrl(); }),
        false });
    actions.append({ HomeGlyph::ivelta, QStringLiteral("iVelta"),
        [this] {
            if (_callbacks.onOpenIvelta) {
                _callbacks.onOpenIvelta();
            }
        },
        false });
    actions.append({ HomeGlyph::navigation, QStringLiteral("校园导航"),
        [this] {
            const QString user = _source ? _source->username() : QString();
            HomeDestinationRequest request { HomeDestination::campusNavigation, QStringLiteral("校园导航") };
            // Signed out, the navigation page gets the fixed owner "local", so the request does
            // not carry an empty one.
            request.owner = user.isEmpty() ? QStringLiteral("local") : user;
            _open(std::move(request));
        },
        false });
    actions.append({ HomeGlyph::map, QStringLiteral("官方地图"),
        official(QStringLiteral("官方地图"), QStringLiteral("官方校园地图"),
            [] { return AppConfig::publicWebsiteUrl() + QStringLiteral("/campus_life/Campus_Map.htm"); }),
        false });
    actions.append({ HomeGlyph::mis, QStringLiteral("MIS 教务"),
        official(QStringLiteral("MIS 教务"), QStringLiteral("MIS 教务系统"), [] { return AppConfig::misBaseUrl(); }),
        false });
    actions.append({ HomeGlyph::contacts, QStringLiteral("公开目录"),
        official(QStringLiteral("公开目录"), QStringLiteral("学校公开目录"),
            [] { return AppConfig::publicWebsiteUrl() + QStringLiteral("/en/about_us/contact_us.htm"); }),
        false });
    actions.append({ HomeGlyph::calendar, QStringLiteral("校历"),
        open(HomeDestination::academicCalendar, QStringLiteral("校历")), false });
    actions.append({ HomeGlyph::leave, QStringLiteral("请假申请"),
        official(QStringLiteral("请假申请"), QStringLiteral("请假申请"),
            [] { return AppConfig::orvuLeaveApplicationUrl(); }),
        false });
    if (ecardSupportsPlatform(OrvuTheme::of(this).platform)) {
        actions.append({ HomeGlyph::ecard, QStringLiteral("eCard"),
            open(HomeDestination::studentEcard, QStringLiteral("eCard")), false });
    }
    actions.append({ HomeGlyph::wall, QStringLiteral("朵朵校园墙"),
        open(HomeDestination::campusWall, QStringLiteral("朵朵校园墙")), false });
    return actions;
}

void HomePage::_open(HomeDestinationRequest request)
{
    // A missing factory and a factory that returns null are treated alike: the user sees a notice
    // naming the tile.
    QWidget* page = _options.pageFactory ? _options.pageFactory(request) : nullptr;
    if (!page) {
        OrvuToast::show(this, request.label + QStringLiteral("页面暂未开放，敬请期待"), OrvuToastKind::info);
        return;
    }
    OrvuNavigator* navigator = OrvuNavigator::of(this);
    if (!navigator) {
        // The page has no parent yet and was not handed to a navigator, so it must be deleted here
        // or it would leak.
        delete page;
        return;
    }
    auto pushed = navigator->push(page);
    Q_UNUSED(pushed); // a tile does not wait for its page
}

// The item is taken by value because it has to live in the coroutine frame and not depend on the
// card's handler, which the next refresh replaces.
QCoro::Task<> HomePage::_openDeadline(TimelineItem item)
{
    HomeDestinationRequest request { HomeDestination::timelineDetail, QStringLiteral("作业详情") };
    request.item = std::move(item);
    QWidget* page = _options.pageFactory ? _options.pageFactory(request) : nullptr;
    if (!page) {
        OrvuToast::show(this, QStringLiteral("作业详情页面暂未开放，敬请期待"), OrvuToastKind::info);
        co_return;
    }
    OrvuNavigator* navigator = OrvuNavigator::of(this);
    if (!navigator) {
        // As for the tiles, a page that no navigator has taken still belongs to this function.
        delete page;
        co_return;
    }
    auto pushed = navigator->push(page);
    co_await std::move(pushed);
}

// Pull-to-refresh: signed out it opens the user tab instead.
QCoro::Task<> HomePage::_refresh()
{
    HomeSessionSource* controller = _source;
    if (!controller || !controller->isLoggedIn()) {
        if (_callbacks.onOpenUser) {
            _callbacks.onOpenUser();
        }
        // Finishing at once lets the pull indicator end, since signed out there is nothing to wait
        // for.
        co_return;
    }
    // Both loads are started before either is awaited, so they overlap and the wait lasts about as
    // long as the slower one. This also reloads a timetable that is already there, which the
    // automatic check does not do.
    auto timeline = controller->refreshTimeline();
    auto timetable = controller->refreshTimetable();
    co_await std::move(timeline);
    co_await std::move(timetable);
}

} // namespace orvu
