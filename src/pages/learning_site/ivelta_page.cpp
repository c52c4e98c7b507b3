/*
 * Builds a page that shows one learning-site section at a time, with navigation beside it or in a
 * drawer, depending on its width. Clicks, controller changes, theme changes and finished loads
 * alter the page's fields and then call a rebuild, which makes fresh widgets from those fields.
 * The frame step makes the navigation and title bar; the body step picks the stacked widget for
 * the section or the signed-out panel. Course loads and web sessions are coroutines, so they hold
 * guarded pointers and check them before touching state. Replaced widgets are hidden and deleted
 * later, because a rebuild can start inside one of their own click handlers.
 */
#include "pages/learning_site/ivelta_page.h"

#include "core/detach.h"
#include "core/exceptions.h"
#include "pages/learning_site/learning_site_activity.h"
#include "pages/learning_site/learning_site_focus_keeper.h"
#include "pages/learning_site/learning_site_logging.h"
#include "pages/web/web_mirror_page.h"
#include "platform/preferences.h"
#include "platform/shared_preferences.h"
#include "state/session/app_session_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_drawer.h"
#include "widgets/orvu_empty_state.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_pull_to_refresh.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_text.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orvu {

namespace {

constexpr char32_t kTimelineGlyph = 0xE8B5; // schedule
constexpr char32_t kSitePagesGlyph = 0xE894; // language
constexpr char32_t kMyCoursesGlyph = 0xE80C; // school
constexpr char32_t kMenuGlyph = 0xE5D2;
constexpr char32_t kRefreshGlyph = 0xE5D5;
constexpr char32_t kExpandMore = 0xE5CF;
constexpr char32_t kExpandLess = 0xE5CE;

// The order here is the order of the rows in the navigation. The first three have a path in
// mirrorPath(); announcements have none and get a native body.
const IveltaSection kSitePages[] = { IveltaSection::sitePagesBlogs, IveltaSection::sitePagesBadges,
    IveltaSection::sitePagesTags, IveltaSection::sitePagesAnnouncements };

// The side pane: the surface at 0.86 opacity with a border line on its right edge.
class SidePane : public QWidget {
public:
    explicit SidePane(QWidget* parent)
        : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        // The one pixel on the right keeps the content off the border line that paintEvent() draws
        // there.
        column->setContentsMargins(0, 0, 1, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        painter.fillRect(rect(), OrvuThemeExtension::withOpacity(t.surface, 0.86));
        painter.fillRect(QRect(width() - 1, 0, 1, height()), QColor::fromRgba(t.border));
    }
};

// A compact one-line row of the navigation tree; the selected one on the secondary surface.
class NavigationRow : public QAbstractButton {
public:
    // Selection is fixed at construction. A change of section shows because the navigation is
    // rebuilt with new rows, not because a row is updated.
    NavigationRow(const QString& text, std::optional<char32_t> glyph, bool selected, int indent, QWidget* parent)
        : QAbstractButton(parent)
        , _glyph(glyph)
        , _selected(selected)
        , _indent(indent)
    {
        activateOnEnter(this);
        setText(text);
        setAccessibleName(text);
        setCheckable(false);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    [[nodiscard]] bool isSelected() const { return _selected; }
    void setTrailing(char32_t glyph) { _trailing = glyph; }
    [[nodiscard]] QSize sizeHint() const override { return { 200, 44 }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The painted box is inset by 8 at the sides and 2 above and below, so a 44 high row shows
        // a 40 high box and neighbouring boxes stay 4 apart.
        const QRectF box = QRectF(rect()).adjusted(8, 2, -8, -2);
        if (_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(t.surfaceMuted));
            painter.drawRoundedRect(box, t.radiusSm, t.radiusSm);
        } else if (isDown() || underMouse() || hasFocus()) {
            // The keyboard's place shows like a hover.
            painter.setPen(Qt::NoPen);
            painter.setBrush(OrvuThemeExtension::withOpacity(t.textPrimary, isDown() ? 0.08 : 0.04));
            painter.drawRoundedRect(box, t.radiusSm, t.radiusSm);
        }
        // Drawn after the fill and outside its branches, so a selected row also shows the keyboard
        // focus.
        if (hasFocus()) {
            painter.setPen(QPen(QColor::fromRgba(t.brand), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, t.radiusSm, t.radiusSm);
        }
        // Text lines up across levels: a row with a glyph starts its text at 8 + 12 + 20 + 12 =
        // 52, and an entry without one but with indent 32 starts at 8 + 12 + 32 = 52.
        int x = 8 + 12 + _indent;
        if (_glyph) {
            const QColor tint = QColor::fromRgba(_selected ? t.brand : t.textSecondary);
            OrvuIcons::paint(painter, QRectF(x, (height() - 20) / 2.0, 20, 20), *_glyph, tint, 20);
            x += 20 + 12;
        }
        // Room for the trailing glyph is its 20 plus a gap of 4. In a 200 wide row the text ends
        // at 156 and the glyph covers 160 to 180.
        const int right = width() - 8 - 12 - (_trailing ? 24 : 0);
        QFont font = textStyleOf(OrvuTheme::of(this).textTheme, OrvuTextRole::bodyMedium).font();
        if (_selected) {
            font.setWeight(QFont::DemiBold);
        }
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(_selected ? t.brand : t.textPrimary));
        // Elision measures with the painter's font, so the font has to be set first; otherwise the
        // wider bold text of a selected row would be cut at the wrong place.
        painter.drawText(QRect(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
            painter.fontMetrics().elidedText(text(), Qt::ElideRight, right - x));
        if (_trailing) {
            OrvuIcons::paint(painter, QRectF(width() - 8 - 12 - 20, (height() - 20) / 2.0, 20, 20), *_trailing,
                QColor::fromRgba(t.textMuted), 20);
        }
    }
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        // The fill depends on underMouse(), so entering and leaving both ask for a repaint.
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    std::optional<char32_t> _glyph;
    std::optional<char32_t> _trailing;
    bool _selected;
    // Extra left offset in pixels, 0 for top rows and 32 for the entries below a group.
    int _indent;
};

// The guarded pointer is taken by value and lives in the coroutine frame. If the controller is
// gone, the exception reaches whoever awaits the task, not the code that merely created it.
QCoro::Task<WebSessionSnapshot> prepareWebSessionOf(QPointer<AppSessionController> controller)
{
    if (!controller) {
        throw MoodleApiException(QStringLiteral("请先登录后查看详情。"));
    }
    // The controller is not used again after the wait, so it may be destroyed meanwhile without
    // this function touching it.
    auto preparing = controller->prepareWebSession();
    WebSessionSnapshot session = co_await std::move(preparing);
    co_return session;
}

// With a null parent the caller has to place the result in a layout or parent, as the navigation
// does. The content follows the viewport's width, and since the horizontal bar is off, anything
// wider is cut rather than scrolled.
QScrollArea* bodyScrollArea(const QString& name, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    leaveTabStopsToContent(scroll);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

} // namespace

IveltaPage::IveltaPage(
    AppSessionController* controller, std::function<void()> onOpenSignIn, IveltaPageOptions options, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _onOpenSignIn(std::move(onOpenSignIn))
    , _options(std::move(options))
{
    setObjectName(QStringLiteral("ivelta-page"));
    // Filled in before anything else runs, because the preference methods use this pointer without
    // checking it.
    if (!_options.preferences) {
        _options.preferences = sharedPreferences();
    }
    if (!_options.clock) {
        _options.clock = Clock::system();
    }
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(0);
    _main = new QWidget(this);
    _mainColumn = new QVBoxLayout(_main);
    _mainColumn->setContentsMargins(0, 0, 0, 0);
    _mainColumn->setSpacing(0);
    // The stretch gives this column the width that the fixed side pane leaves over.
    _row->addWidget(_main, 1);

    _bodies = new QStackedWidget(_main);
    _mainColumn->addWidget(_bodies, 1);
    _dashboardScroll = bodyScrollArea(QStringLiteral("ivelta-dashboard-scroll"), _bodies);
    // Always scrollable, so a pull works on a short list too.
    _dashboardScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _dashboardPull = new OrvuPullToRefresh(_dashboardScroll, [this] { return _pullTimeline(); });
    _dashboardPull->setObjectName(QStringLiteral("ivelta-timeline-refresh-indicator"));
    _coursesScroll = bodyScrollArea(QStringLiteral("ivelta-courses-scroll"), _bodies);
    _coursesPull = new OrvuPullToRefresh(_coursesScroll, [this] { return reloadActiveCourse(); });
    _coursesPull->setObjectName(QStringLiteral("ivelta-courses-refresh-indicator"));
    _announcementsScroll = bodyScrollArea(QStringLiteral("ivelta-announcements-scroll"), _bodies);
    _mirrorHolder = new QWidget(_bodies);
    _mirrorHolder->setObjectName(QStringLiteral("ivelta-mirror-holder"));
    auto* mirrorLayout = new QVBoxLayout(_mirrorHolder);
    mirrorLayout->setContentsMargins(0, 0, 0, 0);
    // The signed-out panel is not among these; it is built when first needed and _showBody() adds
    // it then.
    for (QWidget* body : { static_cast<QWidget*>(_dashboardScroll), static_cast<QWidget*>(_coursesScroll),
             static_cast<QWidget*>(_announcementsScroll), _mirrorHolder }) {
        _bodies->addWidget(body);
    }

    if (_controller) {
        // Any change in the controller rebuilds the whole page. Code that runs on such a change
        // must therefore not hold on to row, title bar or body pointers.
        connect(_controller, &AppSessionController::changed, this, [this] { _rebuild(); });
    }
    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, [this](QWidget* scope) {
        // A change without a scope widget concerns this page too; one scoped to some other branch
        // of the widget tree is ignored.
        if (!scope || scope == this || scope->isAncestorOf(this)) {
            _rebuild();
        }
    });
    // The store answers after construction, as an asynchronous one would: a choice made before
    // then wins.
    QPointer<IveltaPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->_restoreDashboardPreferences();
        }
    });
    // This first build uses the default filter and order. The restore that follows builds again
    // only if it finds a stored value.
    _rebuild();
}

IveltaPage::~IveltaPage() = default;

// These texts go into mirrorKey() and, without their first 14 characters, into the object names of
// navigation rows. Changing the prefix length means changing mid(14) in _buildIveltaNavigation().
QString IveltaPage::sectionText(IveltaSection section)
{
    switch (section) {
    case IveltaSection::dashboard:
        return QStringLiteral("IveltaSection.dashboard");
    case IveltaSection::sitePagesBlogs:
        return QStringLiteral("IveltaSection.sitePagesBlogs");
    case IveltaSection::sitePagesBadges:
        return QStringLiteral("IveltaSection.sitePagesBadges");
    case IveltaSection::sitePagesTags:
        return QStringLiteral("IveltaSection.sitePagesTags");
    case IveltaSection::sitePagesAnnouncements:
        return QStringLiteral("IveltaSection.sitePagesAnnouncements");
    case IveltaSection::myCourses:
        return QStringLiteral("IveltaSection.myCourses");
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new section is not handled.
    return {};
}

// Used by the title bar and by the rows below the site pages group. The timeline and course rows
// at the top level spell out their own text, so a new wording for those two has to be made in both
// places.
QString IveltaPage::sectionTitle(IveltaSection section)
{
    switch (section) {
    case IveltaSection::dashboard:
        return QStringLiteral("时间线");
    case IveltaSection::sitePagesBlogs:
        return QStringLiteral("站点博客");
    case IveltaSection::sitePagesBadges:
        return QStringLiteral("站点徽章");
    case IveltaSection::sitePagesTags:
        return QStringLiteral("标签");
    case IveltaSection::sitePagesAnnouncements:
        return QStringLiteral("站点公告");
    case IveltaSection::myCourses:
        return QStringLiteral("我的课程");
    }
    return {};
}

// Having a path is what makes a section a web section: _rebuildBody() tests it to decide whether
// the web panel may stay. A section added here also needs its case in the switches of
// _rebuildBody() and refreshCurrentSection().
std::optional<QString> IveltaPage::mirrorPath(IveltaSection section)
{
    switch (section) {
    case IveltaSection::sitePagesBlogs:
        return QStringLiteral("/blog/index.php");
    case IveltaSection::sitePagesBadges:
        return QStringLiteral("/badges/view.php?type=1");
    case IveltaSection::sitePagesTags:
        return QStringLiteral("/tag/search.php");
    default:
        return std::nullopt;
    }
}

int IveltaPage::mirrorReloadCount(IveltaSection section) const
{
    // Looked up with find() because the method is const and must not insert. A section that was
    // not reloaded yet counts as 0.
    const auto found = _mirrorReloadCounts.find(section);
    return found == _mirrorReloadCounts.end() ? 0 : found->second;
}

// Names one load of one section. Tags start as "IveltaSection.sitePagesTags#0" and become
// "IveltaSection.sitePagesTags#1" after a reload, which makes _rebuildBody() replace the panel.
QString IveltaPage::mirrorKey(IveltaSection section) const
{
    return sectionText(section) + u'#' + QString::number(mirrorReloadCount(section));
}

MirrorWebViewPanel* IveltaPage::mirrorPanel() const { return _mirrorPanel; }

// The drawer exists only in the compact and medium bands, so a null pointer simply counts as
// closed.
bool IveltaPage::isDrawerOpen() const { return _drawer && _drawer->isOpen(); }

// The compact limit belongs to its band, while the other two limits open the next one: a width of
// exactly kCompactMaxWidth is compact, exactly kWideWidth is wide and exactly kDesktopWidth is
// desktop.
IveltaPage::Band IveltaPage::_band() const
{
    const int w = width();
    if (w <= kCompactMaxWidth) {
        return Band::compact;
    }
    if (w < kWideWidth) {
        return Band::medium;
    }
    return w < kDesktopWidth ? Band::wide : Band::desktop;
}

// Nothing of the page is used after the wait, so no check for its survival is needed here.
QCoro::Task<> IveltaPage::_pullTimeline()
{
    QPointer<AppSessionController> controller = _controller;
    if (controller) {
        co_await controller->refreshTimeline();
    }
}

// The drawer closes even when the section stays the same, so tapping the selected row still
// dismisses it. The parameter hides the method of the same name, hence the explicit this.
void IveltaPage::setSection(IveltaSection section, bool closeDrawer)
{
    if (closeDrawer) {
        this->closeDrawer();
    }
    if (section == _currentSection) {
        return;
    }
    _currentSection = section;
    _rebuild();
}

void IveltaPage::refreshCurrentSection()
{
    switch (_currentSection) {
    case IveltaSection::dashboard:
        if (_controller) {
            // detach() lets the refresh run on without this caller waiting for it; what it changes
            // arrives through the controller's changed signal.
            detach(_controller->refreshTimeline());
        }
        return;
    case IveltaSection::sitePagesBlogs:
    case IveltaSection::sitePagesBadges:
    case IveltaSection::sitePagesTags:
        reloadMirrorSection(_currentSection);
        return;
    case IveltaSection::myCourses:
        detach(reloadActiveCourse());
        return;
    case IveltaSection::sitePagesAnnouncements:
        return;
    }
}

void IveltaPage::reloadMirrorSection(IveltaSection section)
{
    // Raising the count changes mirrorKey(), and that alone makes the rebuild below throw away the
    // web panel and create a new one.
    _mirrorReloadCounts[section] = mirrorReloadCount(section) + 1;
    _rebuild();
}

void IveltaPage::updateDateFilter(TimelineDateFilter filter)
{
    // An unchanged filter returns early, which saves a rebuild and two writes to the store.
    if (filter == _dateFilter) {
        return;
    }
    ++_dashboardChoices;
    _dateFilter = filter;
    _rebuild();
    _persistDashboardPreferences();
}

void IveltaPage::updateSortMode(TimelineSortMode mode)
{
    if (mode == _sortMode) {
        return;
    }
    ++_dashboardChoices;
    _sortMode = mode;
    _rebuild();
    _persistDashboardPreferences();
}

void IveltaPage::setSitePagesExpanded(bool expanded)
{
    _sitePagesExpanded = expanded;
    // Expansion shows only in the navigation, so the body is left alone and a loaded web panel or
    // scroll position is not disturbed.
    _rebuildFrame();
}

// Collapsing only redraws the navigation and keeps the open course. Expanding also switches to the
// courses section and closes the open course, so the body has to be rebuilt too.
void IveltaPage::setMyCoursesExpanded(bool expanded)
{
    _myCoursesExpanded = expanded;
    if (!expanded) {
        _rebuildFrame();
        return;
    }
    _currentSection = IveltaSection::myCourses;
    _activeCourse.reset();
    _activeCourseError.reset();
    _activeCourseSections.clear();
    // Has to be cleared here. A load still under way finds no active course when it ends and
    // returns before it would clear the flag.
    _activeCourseLoading = false;
    _sectionExpansion.clear();
    _rebuild();
}

void IveltaPage::openDrawer()
{
    if (_drawer) {
        _drawer->open();
    }
}

void IveltaPage::closeDrawer()
{
    if (_drawer) {
        _drawer->close();
    }
}

// The course is taken by value, because the rebuild below discards the navigation row whose
// handler passed it in.
QCoro::Task<> IveltaPage::openCourseInline(CourseSummary course, bool closeDrawer)
{
    if (closeDrawer) {
        this->closeDrawer();
    }
    // Set directly instead of through setSection(), so that section, course and loading flag all
    // change before a single rebuild shows them together.
    _currentSection = IveltaSection::myCourses;
    _activeCourse = course;
    _activeCourseLoading = true;
    _activeCourseError.reset();
    _activeCourseSections.clear();
    _sectionExpansion.clear();
    _rebuild();
    co_await _loadActiveCourseSections(course.id);
}

// Without an open course this refreshes the course list instead, so the same pull or button serves
// both views.
QCoro::Task<> IveltaPage::reloadActiveCourse()
{
    QPointer<IveltaPage> self(this);
    if (!_activeCourse) {
        QPointer<AppSessionController> controller = _controller;
        if (controller) {
            co_await controller->refreshCourses();
        }
        co_return;
    }
    // Unlike openCourseInline(), this leaves _sectionExpansion alone, so the sections the user
    // opened or closed keep that state after the reload.
    _activeCourseLoading = true;
    _activeCourseError.reset();
    _activeCourseSections.clear();
    _rebuild();
    co_await _loadActiveCourseSections(_activeCourse->id);
}

// Loads into locals and writes to the page only after checking that the answer is still wanted.
// The caller has already set the loading flag and cleared the old sections and error.
QCoro::Task<> IveltaPage::_loadActiveCourseSections(qint64 courseId)
{
    QPointer<IveltaPage> self(this);
    QPointer<AppSessionController> controller = _controller;
    // The page may be destroyed or another course opened during the wait. If course 7 is opened
    // and then course 9, the late answer for 7 fails this test and is dropped, and the loading
    // flag stays set for 9.
    auto isCurrent = [self, courseId] { return self && self->_activeCourse && self->_activeCourse->id == courseId; };
    std::optional<QList<CourseContentSection>> sections;
    bool failed = false;
    // A missing controller ends in the same error state as a failed request, so the page does not
    // stay in its loading state.
    if (!controller) {
        failed = true;
    } else {
        try {
            auto loading = controller->loadCourseContents(courseId);
            QList<CourseContentSection> loaded = co_await std::move(loading);
            sections = std::move(loaded);
        } catch (const std::exception& error) {
            // The details go to the log; the page shows one fixed message whatever the cause.
            qCInfo(lcLearningSite) << "course contents not loaded:" << error.what();
            failed = true;
        }
    }
    // This must come before any use of self, which may be null by now.
    if (!isCurrent()) {
        co_return;
    }
    if (sections) {
        self->_activeCourseSections = std::move(*sections);
    }
    if (failed) {
        self->_activeCourseError = QStringLiteral("课程内容加载失败，请稍后重试。");
    }
    // Cleared after success and failure alike, and before the rebuild so that it shows the result.
    self->_activeCourseLoading = false;
    self->_rebuild();
}

// The forum is opened as a timeline item made from the site's base address, through the same call
// that opens timeline details.
QCoro::Task<> IveltaPage::openSiteAnnouncementForum()
{
    const QString base = _controller ? _controller->learningSiteBaseUrl() : QString();
    co_await LearningSiteActivity::openTimelineDetail(
        this, _controller, LearningSiteActivity::siteAnnouncementsItem(base));
}

void IveltaPage::_restoreDashboardPreferences()
{
    const int choices = _dashboardChoices;
    const std::optional<TimelineDateFilter> filter
        = IveltaTimeline::dateFilterNamed(_options.preferences->getString(kDateFilterKey));
    const std::optional<TimelineSortMode> mode
        = IveltaTimeline::sortModeNamed(_options.preferences->getString(kSortModeKey));
    if (choices != _dashboardChoices || (!filter && !mode)) {
        return;
    }
    // The two values are independent: with only an order stored, the filter keeps its current
    // value. Nothing is written back from here.
    if (filter) {
        _dateFilter = *filter;
    }
    if (mode) {
        _sortMode = *mode;
    }
    _rebuild();
}

void IveltaPage::_persistDashboardPreferences()
{
    // Both keys on every change; a failed write keeps the choice for this page only.
    if (!_options.preferences->setString(kDateFilterKey, IveltaTimeline::memberName(_dateFilter))) {
        qCInfo(lcLearningSite) << "dashboard filter not stored";
    }
    if (!_options.preferences->setString(kSortModeKey, IveltaTimeline::memberName(_sortMode))) {
        qCInfo(lcLearningSite) << "dashboard order not stored";
    }
}

void IveltaPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The flag keeps a run of resize events, as when dragging the window edge, down to one queued
    // rebuild. Width changes within a band need none.
    if (_builtBand != _band() && !_rebuildQueued) {
        // Rebuilt once the resize is over: a rebuild inside it would fight the layout.
        _rebuildQueued = true;
        QPointer<IveltaPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) {
                // Cleared before the rebuild, so a resize that the rebuild itself causes can queue
                // another one.
                self->_rebuildQueued = false;
                // Checked again because the width may have returned to the band already built by
                // the time the timer fires.
                if (self->_builtBand != self->_band()) {
                    self->_rebuild();
                }
            }
        });
    }
}

// The keeper lives until the end of the scope and so spans both steps. Callers must update the
// fields first, since the widgets are made from them here.
void IveltaPage::_rebuild()
{
    const LearningSiteFocusKeeper keeper(this);
    _rebuildFrame();
    _rebuildBody();
}

// Called alone when just the navigation changes. It leaves either the side pane or the drawer in
// place, not both, and replaces the title bar each time.
void IveltaPage::_rebuildFrame()
{
    const LearningSiteFocusKeeper keeper(this);
    const Band band = _band();
    _builtBand = band;
    const bool wide = band == Band::wide || band == Band::desktop;
    if (wide) {
        if (_drawer) {
            _drawer->close();
            // The old drawer lives on until the event loop deletes it. Without its name, a lookup
            // by object name cannot find it in the meantime.
            _drawer->setObjectName(QString());
            _drawer->deleteLater();
            _drawer = nullptr;
        }
        if (!_sidePane) {
            _sidePane = new SidePane(this);
            _sidePane->setObjectName(QStringLiteral("ivelta-desktop-navigation-pane"));
            _sidePane->setFixedWidth(kSidePaneWidth);
            // Position 0 puts the pane to the left of the main column, which was added in the
            // constructor.
            _row->insertWidget(0, _sidePane);
        }
        QLayout* paneLayout = _sidePane->layout();
        while (QLayoutItem* item = paneLayout->takeAt(0)) {
            if (QWidget* old = item->widget()) {
                // Hidden at once because the deletion comes later; the old tree would otherwise
                // still be visible beside the new one. Deleting the layout item below does not
                // delete its widget.
                old->hide();
                old->deleteLater();
            }
            delete item;
        }
        paneLayout->addWidget(_buildIveltaNavigation(false));
        _sidePane->show();
    } else {
        if (_sidePane) {
            _sidePane->setObjectName(QString());
            _sidePane->hide();
            _sidePane->deleteLater();
            _sidePane = nullptr;
        }
        if (!_drawer) {
            _drawer = new OrvuDrawer(this);
            _drawer->setObjectName(QStringLiteral("ivelta-navigation-drawer"));
            // The builder passes true, so choosing an entry in the drawer also closes it; the side
            // pane's navigation is built with false.
            _drawer->setContentBuilder([this] { return _buildIveltaNavigation(true); });
        } else if (_drawer->isOpen()) {
            // An open drawer is on screen with the old rows, so its content has to be replaced
            // now.
            _drawer->rebuildContent();
        }
    }

    if (_titleBar) {
        _mainColumn->removeWidget(_titleBar);
        _titleBar->hide();
        _titleBar->deleteLater();
        _titleBar = nullptr;
    }
    // The dashboard has no title bar in any band, and the courses section has one only in the
    // compact and medium bands. The other sections have it at every width.
    const bool titleBar
        = _currentSection != IveltaSection::dashboard && !(wide && _currentSection == IveltaSection::myCourses);
    if (titleBar) {
        _titleBar = _buildTitleBar();
        _mainColumn->insertWidget(0, _titleBar);
    }
    if (_drawer) {
        // The drawer is in no layout and shares its parent with the main column, so it must be
        // raised to lie over it.
        _drawer->raise();
    }
}

// The button is made without a parent; the caller has to add it to a layout or parent, which then
// owns it.
OrvuIconButton* IveltaPage::_navigationButton(const QString& name)
{
    auto* button = new OrvuIconButton(kMenuGlyph, 24, QStringLiteral("iVelta 导航"));
    button->setObjectName(name);
    QPointer<IveltaPage> self(this);
    connect(button, &QAbstractButton::clicked, this, [self] {
        if (self) {
            self->openDrawer();
        }
    });
    return button;
}

QWidget* IveltaPage::_buildTitleBar()
{
    const Band band = _band();
    auto* bar = new QWidget(_main);
    bar->setObjectName(QStringLiteral("ivelta-title-bar"));
    bar->setFixedHeight(64);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(0);
    if (band == Band::compact || band == Band::medium) {
        // The 64 wide slot matches the height of the bar, so the centred menu button sits in a
        // square. Wider bands have the side pane and need just a margin.
        auto* slot = new QWidget(bar);
        slot->setFixedWidth(64);
        auto* slotLayout = new QHBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        slotLayout->addWidget(
            _navigationButton(QStringLiteral("ivelta-my-courses-navigation-button")), 0, Qt::AlignCenter);
        row->addWidget(slot);
    } else {
        row->addSpacing(16);
    }
    if (!(band == Band::medium && _currentSection == IveltaSection::myCourses)) {
        auto* title = new OrvuText(sectionTitle(_currentSection), OrvuTextRole::titleLarge, bar);
        title->setObjectName(QStringLiteral("ivelta-title-bar-title"));
        title->setMaxLines(1);
        title->setWeight(700);
        row->addWidget(title, 1, Qt::AlignVCenter);
    } else {
        // Medium width shows no title for courses; the stretch takes its place and keeps the
        // refresh button at the right edge.
        row->addStretch(1);
    }
    auto* refresh = new OrvuIconButton(kRefreshGlyph, 24, QStringLiteral("刷新"), bar);
    refresh->setObjectName(QStringLiteral("ivelta-refresh-button"));
    // Read once while building. When the controller reports a change, the rebuild makes a new bar
    // with the current state.
    refresh->setEnabled(!(_controller && _controller->isBusy()));
    QPointer<IveltaPage> self(this);
    connect(refresh, &QAbstractButton::clicked, this, [self] {
        if (self) {
            self->refreshCurrentSection();
        }
    });
    row->addWidget(refresh, 0, Qt::AlignVCenter);
    return bar;
}

// Makes the whole tree anew from the current section, expansion flags and course list. inDrawer is
// passed on as the closeDrawer argument of the entries; the two group rows just toggle and leave
// the drawer open.
QWidget* IveltaPage::_buildIveltaNavigation(bool inDrawer)
{
    auto* scroll = bodyScrollArea(
        inDrawer ? QStringLiteral("ivelta-drawer-navigation") : QStringLiteral("ivelta-pane-navigation"), nullptr);
    auto* list = new QWidget();
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    column->addSpacing(8);
    QPointer<IveltaPage> self(this);

    auto* timeline = new NavigationRow(
        QStringLiteral("时间线"), kTimelineGlyph, _currentSection == IveltaSection::dashboard, 0, list);
    timeline->setObjectName(QStringLiteral("ivelta-timeline-navigation-item"));
    connect(timeline, &QAbstractButton::clicked, this, [self, inDrawer] {
        if (self) {
            self->setSection(IveltaSection::dashboard, inDrawer);
        }
    });
    column->addWidget(timeline);
    column->addSpacing(4);
    column->addWidget(orvuDivider(list));
    column->addSpacing(4);

    auto* sitePages = new NavigationRow(QStringLiteral("站点页面"), kSitePagesGlyph, false, 0, list);
    sitePages->setObjectName(QStringLiteral("ivelta-site-pages-group"));
    sitePages->setTrailing(_sitePagesExpanded ? kExpandLess : kExpandMore);
    connect(sitePages, &QAbstractButton::clicked, this, [self] {
        if (self) {
            self->setSitePagesExpanded(!self->_sitePagesExpanded);
        }
    });
    column->addWidget(sitePages);
    if (_sitePagesExpanded) {
        for (IveltaSection section : kSitePages) {
            auto* entry = new NavigationRow(sectionTitle(section), std::nullopt, _currentSection == section, 32, list);
            // Drops the "IveltaSection." prefix of 14 characters, which gives names such as
            // "ivelta-navigation-sitePagesTags".
            entry->setObjectName(QStringLiteral("ivelta-navigation-") + sectionText(section).mid(14));
            connect(entry, &QAbstractButton::clicked, this, [self, section, inDrawer] {
                if (self) {
                    self->setSection(section, inDrawer);
                }
            });
            column->addWidget(entry);
        }
    }

    auto* courses = new NavigationRow(QStringLiteral("我的课程"), kMyCoursesGlyph, false, 0, list);
    courses->setObjectName(QStringLiteral("ivelta-my-courses-group"));
    courses->setTrailing(_myCoursesExpanded ? kExpandLess : kExpandMore);
    connect(courses, &QAbstractButton::clicked, this, [self] {
        if (self) {
            self->setMyCoursesExpanded(!self->_myCoursesExpanded);
        }
    });
    column->addWidget(courses);
    if (_myCoursesExpanded && _controller) {
        for (const CourseSummary& course : _controller->courses()) {
            const QString label = course.shortName.isEmpty() ? course.fullName : course.shortName;
            // A course is marked only while the courses section is showing, because _activeCourse
            // stays set when the user moves to another section.
            const bool selected
                = _currentSection == IveltaSection::myCourses && _activeCourse && _activeCourse->id == course.id;
            auto* entry = new NavigationRow(label, std::nullopt, selected, 32, list);
            entry->setObjectName(QStringLiteral("ivelta-navigation-course-") + QString::number(course.id));
            // The course is captured by value, since the controller's list may have changed by the
            // time the row is clicked.
            connect(entry, &QAbstractButton::clicked, this, [self, course, inDrawer] {
                if (self) {
                    detach(self->openCourseInline(course, inDrawer));
                }
            });
            column->addWidget(entry);
        }
    }
    column->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

// Swaps the content of a scroll area while keeping the reader's place across rebuilds.
void IveltaPage::_setScrollContent(QScrollArea* scroll, QWidget* content)
{
    const int value = scroll->verticalScrollBar()->value();
    // The old content is taken out first, because setWidget() would delete it immediately, even if
    // one of its buttons is still handling the click that led here.
    QWidget* old = scroll->takeWidget();
    scroll->setWidget(content);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    // The new content needs its size before the position is restored, as the bar limits a value to
    // its range. A place of 600 in content that now scrolls only to 400 ends at 400.
    content->adjustSize();
    scroll->verticalScrollBar()->setValue(value);
}

void IveltaPage::_showBody(QWidget* body)
{
    // Adding on demand serves the signed-out panel; the bodies from the constructor are already in
    // the stack.
    if (_bodies->indexOf(body) < 0) {
        _bodies->addWidget(body);
    }
    _bodies->setCurrentWidget(body);
}

QWidget* IveltaPage::_buildSignedOutBody()
{
    auto* button = new QPushButton(QStringLiteral("去我的登录"));
    button->setObjectName(QStringLiteral("ivelta-sign-in-button"));
    button->setCursor(Qt::PointingHandCursor);
    QPointer<IveltaPage> self(this);
    connect(button, &QPushButton::clicked, this, [self] {
        // The callback is optional, and calling an empty std::function would throw.
        if (self && self->_onOpenSignIn) {
            self->_onOpenSignIn();
        }
    });
    auto* panel = new OrvuEmptyState(QStringLiteral("请先登录 iVelta"), QString(), button);
    return centredStatePanel(panel, _bodies, QStringLiteral("ivelta-signed-out"));
}

// Handles the web panel first, then the signed-out case, then the section. The order matters:
// signing out makes mirrored false, so the panel with the old session's page is removed before the
// early return.
void IveltaPage::_rebuildBody()
{
    const bool signedIn = _controller && _controller->isLoggedIn();
    const bool mirrored = signedIn && mirrorPath(_currentSection).has_value();
    if (!mirrored && _mirrorPanel) {
        _mirrorPanel->hide();
        _mirrorPanel->deleteLater();
        _mirrorPanel = nullptr;
        // Cleared together with the pointer, so that the key describes a panel that exists.
        _mirrorPanelKey.clear();
    }
    if (!signedIn) {
        // Built once and kept in the stack for later sign-outs, since nothing in it depends on the
        // page's state.
        if (!_signedOut) {
            _signedOut = _buildSignedOutBody();
        }
        _showBody(_signedOut);
        return;
    }
    switch (_currentSection) {
    case IveltaSection::dashboard:
        _setScrollContent(_dashboardScroll, _buildDashboardBody());
        _showBody(_dashboardScroll);
        return;
    case IveltaSection::myCourses:
        _setScrollContent(_coursesScroll, _buildCoursesBody());
        _showBody(_coursesScroll);
        return;
    case IveltaSection::sitePagesAnnouncements:
        // Built at the first visit and then kept, unlike the dashboard and courses bodies, which
        // are replaced on each pass through here.
        if (!_announcementsScroll->widget()) {
            _setScrollContent(_announcementsScroll, _buildSiteAnnouncementsBody());
        }
        _showBody(_announcementsScroll);
        return;
    case IveltaSection::sitePagesBlogs:
    case IveltaSection::sitePagesBadges:
    case IveltaSection::sitePagesTags:
        break;
    }
    const QString key = mirrorKey(_currentSection);
    // With an unchanged key the panel is kept, so controller or theme changes do not reload the
    // web page the user is reading.
    if (!_mirrorPanel || _mirrorPanelKey != key) {
        if (_mirrorPanel) {
            _mirrorPanel->hide();
            _mirrorPanel->deleteLater();
        }
        QPointer<AppSessionController> controller = _controller;
        // The callback holds a guarded pointer to the controller and not the page, and the session
        // is prepared when the panel calls it. Only the three sections with a path get this far,
        // so dereferencing mirrorPath() is valid.
        _mirrorPanel = new MirrorWebViewPanel(
            [controller] { return prepareWebSessionOf(controller); }, *mirrorPath(_currentSection), {}, _mirrorHolder);
        _mirrorPanel->setProperty("identityKey", key);
        _mirrorPanelKey = key;
        _mirrorHolder->layout()->addWidget(_mirrorPanel);
    }
    _showBody(_mirrorHolder);
}

} // namespace orvu
