/*
 * Shows the directory with a search field above a stack that holds the browse pane and the search
 * results. The organisations are loaded on the first show and kept; after that, typing combines
 * them with teachers fetched from the service after a short pause. Both panes are rebuilt whole
 * from the page's fields, and the new pane enters the stack before the old one leaves. The page's
 * width decides whether browsing uses one column, which opens an organisation as a new page, or a
 * list with the detail beside it. Focus in the search field widens it and dims the content.
 */
#include "pages/campus/campus_directory_page.h"

#include "core/detach.h"
#include "pages/campus/campus_directory_organization_view.h"
#include "pages/campus/campus_directory_widgets.h"
#include "pages/page_top_bar.h"
#include "platform/system_appearance.h"
#include "services/campus/campus_logging.h"
#include "services/campus/directory_search_results.h"
#include "services/campus/remote_campus_directory_service.h"
#include "state/session/app_session_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_empty_state.h"
#include "widgets/orvu_error_state.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_loading_state.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_section_header.h"
#include "widgets/orvu_state_panel.h"
#include "widgets/orvu_surface_card.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace orvu {

namespace {

// A search asks for a single page of this size and does not fetch a second one.
constexpr int kTeacherSearchLimit = 60;
constexpr int kWideBar = 700;
constexpr char32_t kSearchGlyph = 0xE8B6; // search
constexpr char32_t kClearGlyph = 0xE5CD; // close

// Keeps the alpha channel by writing it first, a form Qt style sheets accept: 0xFF112233 becomes
// "#ff112233".
QString css(QRgb argb) { return QColor::fromRgba(argb).name(QColor::HexArgb); }

// Asked at each use and not remembered, so a changed system setting applies from the next
// transition.
bool animationsOn() { return SystemAppearance::instance()->animationsEnabled(); }

// Wraps a finished column for vertical scrolling. The column must already have its layout, and the
// scroll area takes ownership of it.
QScrollArea* scrollOf(QWidget* column, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    leaveTabStopsToContent(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// The order here is the order of the segments in the selector.
const std::pair<CampusDirectoryCategory, const char16_t*> kCategories[] = {
    { CampusDirectoryCategory::college, u"学院" },
    { CampusDirectoryCategory::researchInstitute, u"高研院" },
    { CampusDirectoryCategory::administration, u"政务" },
};

} // namespace

// Sets up only the frame of the page: top bar, empty body holder and timer. Loading waits for the
// first showEvent(), and the service may be null until then. _shell and _field come later, with
// _showReady().
CampusDirectoryPage::CampusDirectoryPage(
    AppSessionController* session, std::shared_ptr<RemoteCampusDirectoryService> service, QWidget* parent)
    : QWidget(parent)
    , _session(session)
    , _service(std::move(service))
    , _debounce(new QTimer(this))
    , _topBar(new PageTopBar(QStringLiteral("政教信息"), this))
    , _bodyHolder(new QWidget(this))
{
    setObjectName(QStringLiteral("campus-directory-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_topBar);
    layout->addWidget(_bodyHolder, 1);
    auto* bodyLayout = new QVBoxLayout(_bodyHolder);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // Starting a running single-shot timer begins the wait anew, so a burst of typing ends in one
    // timeout.
    _debounce->setSingleShot(true);
    _debounce->setInterval(kDebounceMs);
    // The search field's and the selector's sheets follow a later light/dark switch.
    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, [this] { _applyThemeColors(); });
}

CampusDirectoryPage::~CampusDirectoryPage()
{
    _debounce->stop();
    // The child widgets are deleted by the base class destructor, after this class's members are
    // gone, so the field must stop reporting its focus changes to the page before that.
    if (_field) {
        _field->removeEventFilter(this);
    }
    // Applies equally to a service passed in and to one made by _loadOrganizations(); it is null
    // if none was given and the page was never shown.
    if (_service) {
        _service->dispose();
    }
}

void CampusDirectoryPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets this event each time it is shown again, for instance after another page
    // covered it. The flag keeps the loaded directory and the user's place in it.
    if (_started) {
        return;
    }
    _started = true;
    _showLoading();
    detach(_loadOrganizations());
}

// Fetches the organisations, then shows either the failure or the ready page. Inside the try a
// failure is only noted; the page's widgets are not touched until the token has confirmed that the
// page still exists.
QCoro::Task<> CampusDirectoryPage::_loadOrganizations()
{
    const LivenessToken alive = _alive.token();
    std::optional<QList<CampusDirectoryOrganization>> organizations;
    QString failure;
    try {
        if (!_service) {
            _service = std::make_shared<RemoteCampusDirectoryService>();
        }
        auto loading = _service->loadOrganizations();
        organizations = co_await std::move(loading);
    } catch (const OrvuError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!alive) {
        co_return;
    }
    // Tells a failed load from an empty one: an empty list is a result like any other and leads to
    // the ready page, whose panes have their own empty states.
    if (!organizations) {
        qCWarning(lcCampus) << "directory could not be loaded:" << failure;
        _showFailure(failure);
        co_return;
    }
    _organizations = std::move(*organizations);
    _showReady();
}

// Replaces whatever the holder shows. The old body leaves the tree at once but is deleted later,
// from the event loop, and bodyChanged is emitted only when the new one is in place.
void CampusDirectoryPage::_setBody(QWidget* body)
{
    if (_body) {
        _body->hide();
        _body->setParent(nullptr);
        _body->deleteLater();
    }
    _body = body;
    _bodyHolder->layout()->addWidget(body);
    body->show();
    Q_EMIT bodyChanged();
}

void CampusDirectoryPage::_showLoading()
{
    _state = State::loading;
    _setBody(centredStatePanel(new OrvuLoadingState(QStringLiteral("正在加载政教信息")), _bodyHolder,
        QStringLiteral("campus-directory-loading")));
}

void CampusDirectoryPage::_showFailure(const QString& message)
{
    _state = State::failed;
    _setBody(centredStatePanel(new OrvuErrorState(QStringLiteral("目录加载失败"), message), _bodyHolder,
        QStringLiteral("campus-directory-error")));
}

// Builds the page for loaded organisations. The steps depend on each other: the stack must exist
// before _rebuildBrowse() fills it, and the browse pane before _showContentMode() can switch to
// it. The shell width and the dimming are then set without animation, so the page appears in its
// final form.
void CampusDirectoryPage::_showReady()
{
    _state = State::ready;
    auto* ready = new QWidget(_bodyHolder);
    ready->setObjectName(QStringLiteral("campus-directory-ready"));
    auto* layout = new QVBoxLayout(ready);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_buildSearchTopbar(ready));

    // This holder deliberately gets no layout: _placeContent() positions the content itself, so
    // that it can be shifted while dimmed. The event filter stands in for the layout by reporting
    // each resize.
    _contentHolder = new QWidget(ready);
    _contentHolder->setObjectName(QStringLiteral("campus-directory-content-holder"));
    _contentHolder->installEventFilter(this);
    layout->addWidget(_contentHolder, 1);
    _content = new QWidget(_contentHolder);
    _content->setObjectName(QStringLiteral("campus-directory-content"));
    auto* contentLayout = new QVBoxLayout(_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    _modes = new QStackedWidget(_content);
    contentLayout->addWidget(_modes);
    _opacity = new QGraphicsOpacityEffect(_content);
    _opacity->setOpacity(1.0);
    // Starts switched off, as full opacity needs no effect. The content widget takes ownership of
    // the effect.
    _opacity->setEnabled(false);
    _content->setGraphicsEffect(_opacity);

    // Has to be known before _rebuildBrowse() reads it, since resizeEvent() does nothing until the
    // page is ready.
    _twoPane = width() >= kTwoPaneWidth;
    _setBody(ready);
    // With no browse pane yet, this also settles the first selection in two panes: the first
    // organisation of the current category.
    _rebuildBrowse();
    _showContentMode();
    _applyShellWidth(false);
    _applyDimming(false);
    _placeContent();
}

QWidget* CampusDirectoryPage::_buildSearchTopbar(QWidget* parent)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("campus-directory-search-bar"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(int(t.spaceLg), int(t.spaceMd), int(t.spaceLg), int(t.spaceMd));
    barLayout->addStretch(1);
    _shell = new QFrame(bar);
    _shell->setObjectName(QStringLiteral("campus-directory-search-shell"));
    // The sheet finds the shell by object name, which is therefore set first. The selector does
    // not exist yet on the first build, so only the shell is styled.
    _applyThemeColors();
    _shell->setFixedHeight(48);
    auto* shellLayout = new QHBoxLayout(_shell);
    shellLayout->setContentsMargins(14, 0, 4, 0);
    shellLayout->setSpacing(8);
    auto* icon = new OrvuIconView(kSearchGlyph, 20, _shell);
    icon->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    shellLayout->addWidget(icon);
    _field = new QLineEdit(_shell);
    _field->setObjectName(QStringLiteral("campus-directory-search"));
    _field->setPlaceholderText(QStringLiteral("搜索全部政教信息"));
    _field->setAccessibleName(QStringLiteral("搜索全部政教信息"));
    _field->setClearButtonEnabled(false);
    _field->installEventFilter(this);
    shellLayout->addWidget(_field, 1);
    _clear = new OrvuIconButton(kClearGlyph, 20, QStringLiteral("清除搜索"), _shell);
    _clear->setObjectName(QStringLiteral("campus-directory-search-clear"));
    _clear->setFixedSize(40, 40);
    _clear->hide();
    shellLayout->addWidget(_clear);
    connect(_field, &QLineEdit::textChanged, this, [this](const QString& text) { _onSearchChanged(text); });
    connect(_clear, &QAbstractButton::clicked, this, [this] {
        // Clearing the field emits textChanged, so _onSearchChanged() does the real work of
        // dropping the query, its results and any running request. The focus goes back to the
        // field because the button hides itself in the process.
        _field->clear();
        _field->setFocus(Qt::OtherFocusReason);
    });
    // Query and generation are read when the timer fires, and they belong together: a later edit
    // would have stopped the timer before changing either.
    connect(_debounce, &QTimer::timeout, this, [this] { detach(_searchTeachers(_query.trimmed(), _generation)); });
    barLayout->addWidget(_shell);
    barLayout->addStretch(1);
    return bar;
}

// Computes the width the search shell should have for the present page width and focus. With a
// margin of 16, for instance, a 600-pixel page gives 600 - 32 - 24 = 544 without focus and 568
// with it.
int CampusDirectoryPage::searchShellTargetWidth() const
{
    const int margin = int(orvuTheme(this).spaceLg);
    const int barWidth = width();
    const bool focused = _field && _field->hasFocus();
    if (barWidth < kWideBar) {
        // The lower bound keeps a very narrow page from asking for a tiny or negative width: 140
        // pixels with a margin of 16 would leave 84 and gets 120.
        return std::max(120, barWidth - 2 * margin - (focused ? 0 : 24));
    }
    if (!focused) {
        return 560;
    }
    // The second term stops the shell from overrunning the bar. With a margin of 16, a page of 700
    // gives min(700, 668) = 668, and one of 1000 gives min(920, 968) = 920.
    return std::min(std::clamp(barWidth, 680, 920), barWidth - 2 * margin);
}

// Brings the shell to its target width, at once or by animation. Focus changes ask for the
// animation; resizing does not, so that the shell keeps up with the window.
void CampusDirectoryPage::_applyShellWidth(bool animate)
{
    if (!_shell) {
        return;
    }
    const int target = searchShellTargetWidth();
    // A transition still running would overwrite the width set below with its own next value.
    if (_widthAnimation) {
        _widthAnimation->stop();
    }
    if (!animate || !animationsOn() || _shell->width() == target || !isVisible()) {
        _shell->setFixedWidth(target);
        return;
    }
    // Created at the first animated change and reused afterwards with new end points. It starts
    // from the current width, so a reversal halfway continues from there without a jump.
    if (!_widthAnimation) {
        _widthAnimation = new QVariantAnimation(this);
        _widthAnimation->setDuration(kWidthMs);
        _widthAnimation->setEasingCurve(QEasingCurve::OutCubic);
        connect(_widthAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { _shell->setFixedWidth(value.toInt()); });
    }
    _widthAnimation->setStartValue(_shell->width());
    _widthAnimation->setEndValue(target);
    _widthAnimation->start();
}

// Dimming marks the moment before anything is typed. Blanks alone do not end it, but the first
// other character does, even while the field keeps the focus.
bool CampusDirectoryPage::isDimmed() const { return _field && _field->hasFocus() && _query.trimmed().isEmpty(); }

int CampusDirectoryPage::contentShift() const
{
    // The shift is kept as a fraction of the holder's height, so it stays in proportion when the
    // window is resized: 0.05 of 800 pixels would be 40.
    return _contentHolder ? int(std::round(_shiftNow * _contentHolder->height())) : 0;
}

// Moves the content's opacity and vertical shift to the values isDimmed() calls for. Both current
// values are stored in members at every step, which lets a later call take over in the middle of a
// transition.
void CampusDirectoryPage::_applyDimming(bool animate)
{
    if (!_opacity) {
        return;
    }
    const bool dimmed = isDimmed();
    const double opacity = dimmed ? kDimmedOpacity : 1.0;
    const double shift = dimmed ? kDimmedShift : 0.0;
    // Both lambdas capture only the page, so the copies held by the animation connections stay
    // usable after this call has returned.
    const auto setOpacity = [this](double value) {
        _opacityNow = value;
        _opacity->setOpacity(value);
        // A full-opacity effect would only cost drawing time.
        _opacity->setEnabled(value < 0.999);
    };
    const auto setShift = [this](double value) {
        _shiftNow = value;
        _placeContent();
    };
    if (_opacityAnimation) {
        _opacityAnimation->stop();
    }
    if (_shiftAnimation) {
        _shiftAnimation->stop();
    }
    if (!animate || !animationsOn()) {
        setOpacity(opacity);
        setShift(shift);
        return;
    }
    // The two animations are always created together, so testing one is enough for both.
    if (!_opacityAnimation) {
        _opacityAnimation = new QVariantAnimation(this);
        _opacityAnimation->setDuration(kOpacityMs);
        _opacityAnimation->setEasingCurve(QEasingCurve::OutQuad);
        connect(_opacityAnimation, &QVariantAnimation::valueChanged, this,
            [setOpacity](const QVariant& value) { setOpacity(value.toDouble()); });
        _shiftAnimation = new QVariantAnimation(this);
        _shiftAnimation->setDuration(kShiftMs);
        _shiftAnimation->setEasingCurve(QEasingCurve::OutCubic);
        connect(_shiftAnimation, &QVariantAnimation::valueChanged, this,
            [setShift](const QVariant& value) { setShift(value.toDouble()); });
    }
    // Begins at what is on screen now and not at the opposite end, so losing the focus halfway
    // through the fade turns it round smoothly.
    _opacityAnimation->setStartValue(_opacityNow);
    _opacityAnimation->setEndValue(opacity);
    _opacityAnimation->start();
    _shiftAnimation->setStartValue(_shiftNow);
    _shiftAnimation->setEndValue(shift);
    _shiftAnimation->start();
}

void CampusDirectoryPage::_placeContent()
{
    if (_content && _contentHolder) {
        // The content keeps the holder's full size and is only moved; what reaches beyond the
        // holder is clipped, because a child widget is drawn only inside its parent.
        _content->setGeometry(0, contentShift(), _contentHolder->width(), _contentHolder->height());
    }
}

// Watches two objects: the search field for focus changes and the content holder for resizes.
// Events are observed and passed on, not consumed.
bool CampusDirectoryPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // After the focus has moved, so hasFocus() tells the new state.
        QTimer::singleShot(0, this, [this] { _handleSearchFocusChanged(); });
    } else if (watched == _contentHolder && event->type() == QEvent::Resize) {
        _placeContent();
    }
    return QWidget::eventFilter(watched, event);
}

void CampusDirectoryPage::_handleSearchFocusChanged()
{
    _applyShellWidth(true);
    _applyDimming(true);
}

void CampusDirectoryPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Before the ready state there are no panes to choose between; _showReady() reads the width
    // itself when it gets there.
    if (_state != State::ready) {
        return;
    }
    const bool twoPane = width() >= kTwoPaneWidth;
    // Only crossing the threshold rebuilds the panes. Dragging the window on either side of it
    // leaves them, with their scroll position, alone.
    if (twoPane != _twoPane) {
        _twoPane = twoPane;
        _rebuildBrowse();
        _showContentMode();
    }
    _applyShellWidth(false);
}

// Takes over each edit of the field. The timer is stopped and the generation raised before
// anything else happens, so neither a waiting nor a running search for the old text can still
// deliver. Matches among the loaded organisations appear at once; teachers follow after the pause.
void CampusDirectoryPage::_onSearchChanged(const QString& text)
{
    _debounce->stop();
    const QString trimmed = text.trimmed();
    ++_generation;
    _query = text;
    _teacherResults.clear();
    // Teachers are searched from two characters on, blanks at the ends not counted: " a " starts
    // no request, "ab" does. The flag is set already during the pause, so the progress line shows
    // from the edit until the reply.
    _loading = trimmed.size() >= 2;
    _clear->setVisible(!text.isEmpty());
    _showContentMode();
    _applyDimming(true);
    if (_loading) {
        _debounce->start();
    }
}

// Fetches the teachers for one query. The text is taken by value because the coroutine outlives
// the call that started it. A failure is only logged and counts as no teachers, which leaves the
// matching organisations on show.
QCoro::Task<> CampusDirectoryPage::_searchTeachers(QString query, int generation)
{
    const LivenessToken alive = _alive.token();
    std::optional<OfficialTeacherPage> page;
    try {
        auto loading = _service->loadTeachers(kTeacherSearchLimit, { query });
        page = co_await std::move(loading);
    } catch (const OrvuError& error) {
        qCInfo(lcCampus) << "teacher search failed:" << error.message();
    } catch (const std::exception& error) {
        qCInfo(lcCampus) << "teacher search failed:" << error.what();
    }
    // Any edit since the request began has raised _generation, including one that emptied the
    // field. Such a reply must not switch the stack back to results or end the newer search's
    // loading state.
    if (!alive || generation != _generation) {
        co_return;
    }
    _teacherResults = page ? matchingTeachers(page->items, query) : QList<OfficialTeacherProfile>();
    _loading = false;
    _rebuildResults();
}

// Chooses the visible side of the stack. Searching means a rebuild of the results, which also
// brings them to the front; otherwise the existing browse pane returns as it was left.
void CampusDirectoryPage::_showContentMode()
{
    if (!_modes) {
        return;
    }
    if (isSearching()) {
        _rebuildResults();
    } else {
        _modes->setCurrentWidget(_browse);
    }
}

// Returns copies in the order in which they were loaded. That order decides which organisation two
// panes select by default.
QList<CampusDirectoryOrganization> CampusDirectoryPage::_organizationsOf(CampusDirectoryCategory category) const
{
    QList<CampusDirectoryOrganization> list;
    for (const CampusDirectoryOrganization& organization : _organizations) {
        if (organization.category == category) {
            list.append(organization);
        }
    }
    return list;
}

QAbstractButton* CampusDirectoryPage::categorySegment(CampusDirectoryCategory category) const
{
    // Indexed by the enum's value. Each _rebuildBrowse() makes new buttons, so a pointer obtained
    // here should not be kept across a change of category or selection.
    return _segments[int(category)];
}

void CampusDirectoryPage::selectCategory(CampusDirectoryCategory category)
{
    // Choosing the current category again keeps the selection and the pane as they are.
    if (category == _category) {
        return;
    }
    _category = category;
    // The old selection belongs to the other category; without one, _rebuildBrowse() picks the
    // first organisation in two panes.
    _selectedId.reset();
    _rebuildBrowse();
    _showContentMode();
}

// Called when either frame is built and again on a theme change, so each part is skipped while its
// frame does not exist. The sheets are tied to object names and do not reach other widgets.
void CampusDirectoryPage::_applyThemeColors()
{
    const OrvuThemeExtension& t = orvuTheme(this);
    if (_shell) {
        _shell->setStyleSheet(QStringLiteral("#campus-directory-search-shell { background: %1; border: 1px solid %2;"
                                             " border-radius: %3px; }"
                                             "#campus-directory-search-shell QLineEdit { background: transparent;"
                                             " border: none; color: %4; font-size: 15px; }")
                                  .arg(css(t.surface), css(t.border), QString::number(t.radiusLg), css(t.textPrimary)));
    }
    if (_categories) {
        // Every segment carries a two-pixel border that is transparent without focus. Gaining the
        // focus then changes a colour only, and the segment does not grow or move its neighbours.
        _categories->setStyleSheet(
            QStringLiteral("#campus-directory-categories { background: %1; border: 1px solid %2; border-radius: %3px; }"
                           "#campus-directory-categories QPushButton { background: transparent; color: %4;"
                           " border: 2px solid transparent; outline: none; border-radius: %5px; min-height: 32px;"
                           " max-height: 32px; font-size: 14px; font-weight: 600; }"
                           "#campus-directory-categories QPushButton:hover { background: %6; }"
                           "#campus-directory-categories QPushButton:checked { background: %7; color: %8; }"
                           // The platform's square focus frame would cut across the rounded segment.
                           "#campus-directory-categories QPushButton:focus { border-color: %8; }")
                .arg(css(t.surfaceMuted), css(t.border), QString::number(t.radiusMd), css(t.textSecondary),
                    QString::number(t.radiusSm), css(t.border), css(t.surface), css(t.textPrimary)));
    }
}

QWidget* CampusDirectoryPage::_categorySelector(QWidget* parent)
{
    auto* selector = new QFrame(parent);
    selector->setObjectName(QStringLiteral("campus-directory-categories"));
    selector->setAccessibleName(QStringLiteral("机构分类"));
    // Must be set before the call below, which reaches the new selector through this member.
    _categories = selector;
    _applyThemeColors();
    auto* layout = new QHBoxLayout(selector);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    auto* group = new QButtonGroup(selector);
    group->setExclusive(true);
    for (const auto& [category, label] : kCategories) {
        auto* button = new QPushButton(QString::fromUtf16(label), selector);
        button->setObjectName(QStringLiteral("campus-directory-category-") + campusDirectoryCategoryName(category));
        button->setCheckable(true);
        // The selector is new after every rebuild of the browse pane, so the mark is taken from
        // _category and not carried over from an old button.
        button->setChecked(category == _category);
        button->setCursor(Qt::PointingHandCursor);
        activateOnEnter(button);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button);
        layout->addWidget(button);
        _segments[int(category)] = button;
        // A plain copy for the lambdas, because a structured binding cannot be captured before
        // C++20.
        const CampusDirectoryCategory chosen = category;
        connect(button, &QPushButton::clicked, this, [this, chosen] {
            // Rebuilt after the click has finished with the button.
            QTimer::singleShot(0, this, [this, chosen] { selectCategory(chosen); });
        });
    }
    return selector;
}

// Lists the organisations as tiles, or shows an empty state for none. What a tap does depends on
// the layout: two panes select the organisation and show it alongside, one column opens it as a
// page.
QWidget* CampusDirectoryPage::_organizationList(
    const QList<CampusDirectoryOrganization>& organizations, QWidget* parent)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* list = new QWidget(parent);
    list->setObjectName(QStringLiteral("campus-directory-organizations"));
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(t.spaceSm));
    if (organizations.isEmpty()) {
        layout->addWidget(new OrvuEmptyState(QStringLiteral("没有匹配的政教信息"), QString(), nullptr, list));
        return list;
    }
    QPointer<CampusDirectoryPage> self(this);
    for (const CampusDirectoryOrganization& organization : organizations) {
        // One column has no detail beside the list, so no tile is marked there even if a selection
        // is remembered.
        const bool selected = _twoPane && _selectedId == organization.id;
        const QString id = organization.id;
        // Holds its own copy of the organisation, since the list passed in is a local of
        // _rebuildBrowse() and gone by the time of a tap. The layout is read at the tap.
        std::function<void()> tap = [self, organization, id] {
            if (!self) {
                return;
            }
            if (self->_twoPane) {
                self->_selectedId = id;
                // The rebuild removes the tile that is still handling the tap, so it waits for the
                // next turn of the event loop. The selection itself is already changed.
                QTimer::singleShot(0, self, [self] {
                    if (self) {
                        self->_rebuildBrowse();
                    }
                });
            } else {
                self->_openOrganization(organization);
            }
        };
        OrvuSurfaceCard* tile = makeOrganizationTile(organization, selected, std::move(tap), list);
        tile->setObjectName(QStringLiteral("campus-directory-tile-") + organization.id);
        layout->addWidget(tile);
    }
    layout->addStretch(1);
    return list;
}

// Builds a new browse pane for the current category, layout and selection, and retires the old
// one. It works during a search too, but then the new pane stays behind the results until the
// search ends.
void CampusDirectoryPage::_rebuildBrowse()
{
    if (!_modes) {
        return;
    }
    const OrvuThemeExtension& t = orvuTheme(this);
    const QList<CampusDirectoryOrganization> organizations = _organizationsOf(_category);
    if (_twoPane) {
        // A selection survives only while its organisation is in the current category; otherwise
        // the first one takes its place, or none if the category is empty. One column skips this
        // and leaves _selectedId alone, so widening the window again returns to the same
        // organisation.
        const bool present = _selectedId
            && std::any_of(
                organizations.begin(), organizations.end(), [this](const auto& o) { return o.id == *_selectedId; });
        if (!present) {
            _selectedId = organizations.isEmpty() ? std::nullopt : std::optional<QString>(organizations.first().id);
        }
    }
    QWidget* old = _browse;
    // Choosing a category (an arrow key on the selector) or a tile in two panes rebuilds the
    // browse pane under the keyboard focus: it goes to the same control of the new pane.
    QString focused;
    if (QWidget* focus = QApplication::focusWidget(); old && focus && old->isAncestorOf(focus)) {
        focused = focus->objectName();
    }
    auto* browse = new QWidget(_modes);
    browse->setObjectName(QStringLiteral("campus-directory-browse"));
    const int margin = int(t.spaceLg);
    if (!_twoPane) {
        auto* column = new QWidget();
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(margin, 0, margin, margin);
        layout->setSpacing(int(t.spaceMd));
        layout->addWidget(_categorySelector(column));
        layout->addWidget(_organizationList(organizations, column), 1);
        auto* outer = new QVBoxLayout(browse);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(scrollOf(column, browse));
    } else {
        auto* outer = new QHBoxLayout(browse);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        auto* master = new QWidget(browse);
        master->setObjectName(QStringLiteral("campus-directory-master-pane"));
        master->setFixedWidth(kMasterPaneWidth);
        auto* masterLayout = new QVBoxLayout(master);
        masterLayout->setContentsMargins(margin, 0, int(t.spaceSm), margin);
        masterLayout->setSpacing(int(t.spaceMd));
        masterLayout->addWidget(_categorySelector(master));
        auto* listColumn = new QWidget();
        auto* listLayout = new QVBoxLayout(listColumn);
        listLayout->setContentsMargins(0, 0, 0, 0);
        listLayout->addWidget(_organizationList(organizations, listColumn));
        masterLayout->addWidget(scrollOf(listColumn, master), 1);
        outer->addWidget(master);
        const auto selected = std::find_if(organizations.begin(), organizations.end(),
            [this](const auto& o) { return _selectedId && o.id == *_selectedId; });
        // Reached only for an empty category, as a filled one always has a selection by now.
        if (selected == organizations.end()) {
            outer->addWidget(centredStatePanel(new OrvuEmptyState(QStringLiteral("没有匹配的机构")), browse,
                                 QStringLiteral("campus-directory-no-organization")),
                1);
        } else {
            // The detail pane is embedded, so it gets no title bar of its own. It shares this
            // page's service for its teacher pages.
            auto* view
                = new CampusDirectoryOrganizationView(_session, *selected, _service, false, _composeCallback(), browse);
            view->setObjectName(QStringLiteral("campus-directory-detail-") + selected->id);
            outer->addWidget(view, 1);
        }
    }
    // The old pane is removed only after the new one is current, so the stack does not fall back
    // to some other pane in between.
    _modes->addWidget(browse);
    _browse = browse;
    if (!isSearching()) {
        _modes->setCurrentWidget(_browse);
        // Tiles and segments get the same object names in every rebuild, which is how the
        // counterpart is found. If it has gone, for instance a tile of the previous category, the
        // focus is not set here.
        if (auto* again = focused.isEmpty() ? nullptr : _browse->findChild<QWidget*>(focused)) {
            again->setFocus(Qt::OtherFocusReason);
        }
    }
    if (old) {
        _modes->removeWidget(old);
        // Out of the tree at once: finders must not meet it before it is deleted.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    // Sent after the old pane has left the tree, so a listener that searches by name finds the new
    // widgets.
    Q_EMIT resultsChanged();
}

// Builds the results for the current query from the loaded organisations and the teachers received
// so far. A typical search comes through here twice: on the edit, with organisations only, and
// again when the teachers arrive.
void CampusDirectoryPage::_rebuildResults()
{
    if (!_modes) {
        return;
    }
    const OrvuThemeExtension& t = orvuTheme(this);
    const QString query = _query;
    const DirectorySearchResults results = buildDirectorySearchResults(_organizations, _teacherResults, query);
    QWidget* old = _results;
    auto* holder = new QWidget(_modes);
    holder->setObjectName(QStringLiteral("campus-directory-search-results"));
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);
    // Placed above the results and not instead of them, so the first matches can be used while the
    // teachers are still on their way.
    if (_loading) {
        auto* line = new QProgressBar(holder);
        line->setObjectName(QStringLiteral("campus-directory-search-progress"));
        line->setRange(0, 0);
        line->setTextVisible(false);
        line->setFixedHeight(2);
        holderLayout->addWidget(line);
    }
    if (results.isEmpty()) {
        // "No match" is claimed only when the search is over. While it runs, the space stays
        // blank, as the reply may still bring teachers.
        if (!_loading) {
            holderLayout->addWidget(centredStatePanel(new OrvuEmptyState(QStringLiteral("没有匹配的政教信息")), holder,
                                        QStringLiteral("campus-directory-search-empty")),
                1);
        } else {
            holderLayout->addStretch(1);
        }
    } else {
        auto* column = new QWidget();
        auto* layout = new QVBoxLayout(column);
        const int margin = int(t.spaceLg);
        layout->setContentsMargins(margin, int(t.spaceSm), margin, margin);
        layout->setSpacing(int(t.spaceLg));
        QPointer<CampusDirectoryPage> self(this);
        // Shared by both kinds of group. It captures locals by reference and is therefore called
        // only within this method, whereas the cards' callbacks own copies of what they need.
        const auto addTeachers
            = [&](QWidget* group, QVBoxLayout* groupLayout, const QList<OfficialTeacherProfile>& list) {
                  auto* grid = new DirectoryCardGrid(1000, 620, group);
                  for (const OfficialTeacherProfile& teacher : list) {
                      OrvuSurfaceCard* card = makeTeacherCard(
                          teacher,
                          [self, teacher] {
                              if (self) {
                                  openDirectoryTeacher(self, self->_session, teacher, self->_composeCallback());
                              }
                          },
                          grid);
                      card->setObjectName(QStringLiteral("directory-search-teacher-") + teacher.email);
                      grid->addCard(card);
                  }
                  groupLayout->addWidget(grid);
              };
        for (const DirectorySearchGroup& entry : results.organizationGroups) {
            auto* group = new QWidget(column);
            group->setObjectName(QStringLiteral("directory-search-group-") + entry.organization->id);
            auto* groupLayout = new QVBoxLayout(group);
            groupLayout->setContentsMargins(0, 0, 0, 0);
            groupLayout->setSpacing(int(t.spaceSm));
            // A copy, because the callback below lives as long as the tile, while the entry
            // belongs to a local result.
            const CampusDirectoryOrganization organization = *entry.organization;
            groupLayout->addWidget(makeOrganizationTile(
                organization, false,
                [self, organization] {
                    if (self) {
                        self->_openOrganization(organization);
                    }
                },
                group));
            // An organisation can be listed without any teacher under it; no empty grid is added
            // then.
            if (!entry.teachers.isEmpty()) {
                addTeachers(group, groupLayout, entry.teachers);
            }
            layout->addWidget(group);
        }
        // These groups have a name but use no organisation record, so they are headed by plain
        // text instead of a tile that opens a page.
        for (const DirectorySearchGroup& entry : results.otherGroups) {
            auto* group = new QWidget(column);
            group->setObjectName(QStringLiteral("directory-search-other-") + entry.name);
            auto* groupLayout = new QVBoxLayout(group);
            groupLayout->setContentsMargins(0, 0, 0, 0);
            groupLayout->setSpacing(int(t.spaceSm));
            groupLayout->addWidget(new OrvuSectionHeader(entry.name, nullptr, group));
            addTeachers(group, groupLayout, entry.teachers);
            layout->addWidget(group);
        }
        layout->addStretch(1);
        holderLayout->addWidget(scrollOf(column, holder), 1);
    }
    _modes->addWidget(holder);
    _results = holder;
    _modes->setCurrentWidget(holder);
    if (old) {
        _modes->removeWidget(old);
        // Out of the tree at once: finders must not meet it before it is deleted.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    Q_EMIT resultsChanged();
}

void CampusDirectoryPage::_openOrganization(const CampusDirectoryOrganization& organization)
{
    OrvuNavigator* navigator = OrvuNavigator::of(this);
    if (!navigator) {
        return;
    }
    // Created only once a navigator is known, since the view has no parent until it is pushed. As
    // a page of its own it gets the title bar.
    auto* view = new CampusDirectoryOrganizationView(_session, organization, _service, true, _composeCallback());
    view->setObjectName(QStringLiteral("campus-directory-organization-page"));
    auto pushed = navigator->push(view);
    Q_UNUSED(pushed); // nothing waits for the page
}

// Hands out a callback that leads back to this page. Views and teacher pages may keep it for
// longer than the page lives; after that, calling it does nothing. The context stays the caller's
// choice, so the compose page opens from the widget that asked.
DirectoryComposeCallback CampusDirectoryPage::_composeCallback()
{
    QPointer<CampusDirectoryPage> self(this);
    return [self](QWidget* context, const QString& address) {
        if (self) {
            self->_openComposeEmail(context, address);
        }
    };
}

void CampusDirectoryPage::_openComposeEmail(QWidget* context, const QString& address)
{
    // The coroutine receives its own copy of the address, so the reference may end with this call
    // while the credentials are still loading.
    detach(openDirectoryComposeEmail(context, _session, address));
}

} // namespace orvu
