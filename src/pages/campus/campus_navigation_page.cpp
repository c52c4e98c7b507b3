/*
 * Shows a campus map in a web view beside a search field, chips for built-in and user places, and
 * a card for the selected place. User actions change the selection, mark mode or place list held
 * by the page; _changed() then rebuilds the chips and card from that state, and a script carries
 * it to the map. The map answers by navigating to custom addresses, which arrive in
 * handleMapNavigation() as "ready", "tap" or "select". No script goes out before "ready", which
 * sends the full state. Adding, editing and deleting a place run as coroutines that save first and
 * adopt the new list only when saving succeeded.
 */
#include "pages/campus/campus_navigation_page.h"

#include "config/app_config.h"
#include "core/detach.h"
#include "core/exceptions.h"
#include "core/failure_text.h"
#include "pages/campus/campus_user_place_editor.h"
#include "pages/page_top_bar.h"
#include "pages/web/official_web_page.h"
#include "services/campus/campus_logging.h"
#include "services/campus/shared_preferences_campus_user_place_store.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/native_mirror_web_view.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_modal_frame.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_notice.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"
#include "widgets/orvu_window_class.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <cmath>

namespace orvu {

namespace {

// These are private-use code points, so they only mean something in the icon font that OrvuIcons
// draws with; drawn in a text font they would not give these pictures.
constexpr char32_t kSearchGlyph = 0xE8B6; // search
constexpr char32_t kCloseGlyph = 0xE5CD; // close
constexpr char32_t kMapGlyph = 0xE55B; // map
constexpr char32_t kPlaceGlyph = 0xE55F; // place
constexpr char32_t kPinGlyph = 0xE0C8; // location_on
constexpr char32_t kAddPinGlyph = 0xE567; // add_location
constexpr char32_t kResetGlyph = 0xE55C; // my_location
constexpr char32_t kEditGlyph = 0xE3C9; // edit
constexpr char32_t kDeleteGlyph = 0xE872; // delete
constexpr char32_t kOfficialGlyph = 0xE89E; // open_in_new
constexpr int kChipRowHeight = 42;
// Caps the chips shown for the user's places, not the places themselves: the stored list and the
// list sent to the map are not cut to this number.
constexpr int kMaxUserResults = 12;

// A choice chip: a pill with an optional glyph, selected ones in the brand's tint.
class PlaceChip : public QAbstractButton {
public:
    // The selected state is given once, here. A chip is not updated later; when the selection
    // changes, the whole row is rebuilt with new chips.
    PlaceChip(const QString& text, bool selected, std::optional<char32_t> glyph, QWidget* parent)
        : QAbstractButton(parent)
        , _glyph(glyph)
    {
        activateOnEnter(this);
        setText(text);
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(text);
    }
    // Measures in bold although only a selected chip is painted bold, so a chip keeps its width
    // when it becomes selected. The 30 covers the two side paddings of 14 plus 2 spare, the 20 a
    // 16 wide glyph and a gap of 4. Text 50 wide with a glyph gives 100; painting then leaves 100
    // - 1 - 28 - 20 = 51 for the text.
    [[nodiscard]] QSize sizeHint() const override
    {
        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        return QSize(metrics.horizontalAdvance(text()) + 30 + (_glyph ? 20 : 0), 36);
    }

protected:
    // A click on a checkable button would normally flip its checked state here. Doing nothing
    // keeps the chip as it was built, so tapping the selected chip again cannot show it as
    // unselected; only a rebuild from the page's state changes the look.
    void nextCheckState() override { }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const OrvuThemeExtension& t = orvuTheme(this);
        // The half-pixel inset puts the 1 wide outline on pixel centres, so it stays sharp and is
        // not cut off at the widget's edge. At a height of 36 the box is 35 high and the radius
        // 17.5, which makes the ends full half circles.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double r = box.height() / 2;
        const QColor brand = QColor::fromRgba(t.brand);
        QColor fill = isChecked() ? brand : QColor::fromRgba(t.surface);
        if (isChecked()) {
            fill.setAlphaF(0.14F);
        }
        // A chip that has the focus but is not selected gets the brand outline without the tint,
        // so the two states remain distinguishable.
        painter.setPen(QPen(isChecked() ? brand : QColor::fromRgba(hasFocus() ? t.brand : t.border), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, r, r);
        const QColor ink = isChecked() ? brand : QColor::fromRgba(t.textPrimary);
        QRectF textBox = box.adjusted(14, 0, -14, 0);
        if (_glyph) {
            OrvuIcons::paint(painter, QRectF(textBox.left(), (height() - 16) / 2.0, 16, 16), *_glyph, ink, 16);
            textBox.setLeft(textBox.left() + 20);
        }
        QFont f = font();
        f.setBold(isChecked());
        painter.setFont(f);
        painter.setPen(ink);
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    std::optional<char32_t> _glyph;
};

// A row of chips that scrolls sideways, 42 high.
QScrollArea* chipRow(const QString& name, QWidget* parent, QHBoxLayout** row)
{
    // The caller gets the scroll area back and fills the strip through *row, which is valid as
    // long as the strip lives.
    auto* scroll = new QScrollArea(parent);
    leaveTabStopsToContent(scroll);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(kChipRowHeight);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    // Made without a parent because setWidget() below takes ownership; the strip and its chips
    // then go when the scroll area is deleted.
    auto* strip = new QWidget();
    *row = new QHBoxLayout(strip);
    (*row)->setContentsMargins(0, 0, 0, 0);
    (*row)->setSpacing(8);
    scroll->setWidget(strip);
    return scroll;
}

// Empties a layout but leaves the layout itself usable for refilling. A rebuild is often started
// by the click of a chip or button inside this very layout, so widgets are hidden at once and
// deleted only from the event loop; deleting them directly would destroy the sender in the middle
// of its own signal.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        // For a widget this frees only the layout's item, not the widget. For a nested layout the
        // item is the layout object itself, which is why it has to be emptied first.
        delete item;
    }
}

// Asks before a place is deleted and gives true only for the delete button. The name is taken by
// value, so it stays in the coroutine while the dialog is open.
QCoro::Task<bool> confirmDelete(QWidget* context, QString name)
{
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("删除地点");
    request.maxWidth = 460;
    request.maxHeight = 300;
    request.contentKey = QStringLiteral("campus-delete-place-dialog");
    // The name is copied into the builder, which may run after this call has handed the request
    // on.
    request.builder = [name](QWidget*, OrvuAdaptiveModalPresentation presentation) -> QWidget* {
        auto* message = new OrvuText(name, OrvuTextRole::bodyMedium);
        auto* footer = new QWidget();
        auto* layout = new QHBoxLayout(footer);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("取消"), footer);
        cancel->setObjectName(QStringLiteral("campus-delete-place-cancel"));
        cancel->setProperty("orvuVariant", QStringLiteral("outlined"));
        auto* remove = new QPushButton(QStringLiteral("删除"), footer);
        remove->setObjectName(QStringLiteral("campus-delete-place-confirm"));
        layout->addWidget(cancel);
        layout->addWidget(remove);
        // The route is looked up at the click, not here, because the button is not yet inside the
        // dialog while the builder runs.
        QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] {
            if (OrvuModalRoute* route = enclosingModalRoute(cancel)) {
                route->close(false);
            }
        });
        QObject::connect(remove, &QPushButton::clicked, remove, [remove] {
            if (OrvuModalRoute* route = enclosingModalRoute(remove)) {
                route->close(true);
            }
        });
        OrvuModalFrameOptions options;
        options.footer = footer;
        return new OrvuModalFrame(presentation, QStringLiteral("删除地点"), kDeleteGlyph, message, options);
    };
    auto showing = showOrvuAdaptiveModal(context, std::move(request));
    const QVariant answer = co_await std::move(showing);
    // A dialog that ends without an answer gives an invalid QVariant, which counts as "do not
    // delete".
    co_return answer.isValid() && answer.toBool();
}

std::optional<double> coordinate(const QUrlQuery& query, const QString& key)
{
    bool ok = false;
    const double value = query.queryItemValue(key, QUrl::FullyDecoded).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// Sets up the page in an order that matters: address and session before the web view that takes
// them, the store before the places are loaded from it, and all widgets before the first rebuild.
// The list of built-in places must not be empty, since its first entry is the default selection
// and there is always a built-in place to fall back on.
CampusNavigationPage::CampusNavigationPage(
    QString initialQuery, QString owner, CampusNavigationPageOptions options, QWidget* parent)
    : QWidget(parent)
    , _owner(std::move(owner))
    , _clock(options.clock ? std::move(options.clock) : Clock::system())
    , _selectedPlace(CampusPlace::builtIn().first())
    , _topBar(new PageTopBar(QStringLiteral("校园导航"), this))
    , _controller(new NativeMirrorWebViewController(this))
{
    setObjectName(QStringLiteral("campus-navigation-page"));
    setProperty("routeName", QStringLiteral("CampusNavigationPage"));

    // 1–4: where the map lives and the session it is shown in.
    try {
        // The origin keeps only scheme, host and port, while the map address keeps the path of the
        // base. A base with the path /api thus loads /api/public/campus-map, and callbacks are
        // later checked against the origin alone.
        const QString base = AppConfig::syncServiceBaseUrl();
        const QUrl baseUrl(base);
        _mapOrigin = baseUrl.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                         .toString(QUrl::FullyEncoded);
        _mapUrl = base + QStringLiteral("/public/campus-map");
    } catch (const FormatException& error) {
        // A malformed build setting: the map card shows its error panel instead of a page.
        qCWarning(lcCampus) << "campus map address refused:" << error.message();
        // This flag also makes _showsMapOrigin() answer false, so no callback is taken, "ready"
        // never counts and no script is sent to the blank page.
        _mapUnavailable = true;
        _mapUrl = QStringLiteral("about:blank");
        _mapOrigin = QStringLiteral("about:blank");
    }
    // The session carries no cookies and names the map's own origin alone.
    _mapSession = std::make_shared<const WebSessionSnapshot>(
        _mapOrigin, QList<WebSessionCookie> {}, WebSessionSnapshotOptions { QStringList { _mapOrigin }, {}, true });
    // 5: the store, with nothing pending.
    _userPlaceStore = std::make_unique<SharedPreferencesCampusUserPlaceStore>(std::move(options.preferences));

    const OrvuThemeExtension& t = orvuTheme(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(_topBar);
    auto* official = new OrvuIconButton(kOfficialGlyph, 24, QStringLiteral("打开官方校园地图"));
    official->setObjectName(QStringLiteral("campus-official-map-button"));
    connect(official, &QAbstractButton::clicked, this, [this] { openOfficialMap(); });
    _topBar->addAction(official);

    _scroll = new QScrollArea(this);
    leaveTabStopsToContent(_scroll);
    _scroll->setObjectName(QStringLiteral("campus-navigation-scroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll, 1);

    _content = new QWidget();
    _content->setObjectName(QStringLiteral("campus-navigation-content"));
    _content->setMaximumWidth(kMaxContentWidth);
    _grid = new QGridLayout(_content);
    const int margin = int(t.spaceLg);
    _grid->setContentsMargins(margin, margin, margin, margin);
    _grid->setHorizontalSpacing(int(t.spaceLg));
    _grid->setVerticalSpacing(int(t.spaceMd));
    // A scroll area stretches its widget to the full viewport, so the width limit is put on an
    // inner widget and this outer one takes up the rest.
    auto* centred = new QWidget();
    auto* centring = new QHBoxLayout(centred);
    centring->setContentsMargins(0, 0, 0, 0);
    // Centred, at most kMaxContentWidth wide.
    centring->addStretch(0);
    centring->addWidget(_content, 1, Qt::AlignTop);
    centring->addStretch(0);
    _scroll->setWidget(centred);

    // The search field: a search glyph in front and a clear button while there is text.
    _search = new QLineEdit(_content);
    _search->setObjectName(QStringLiteral("campus-search-field"));
    _search->setPlaceholderText(QStringLiteral("搜索 T3、格物楼、图书馆或 T3-602"));
    _search->setAccessibleName(QStringLiteral("搜索校园地点"));
    _search->setMinimumHeight(44);
    // The margins keep typed text clear of the icon and the button, which lie on top of the field
    // in a layout of their own. The 40 on the right is the width of the clear button.
    _search->setTextMargins(28, 0, 40, 0);
    auto* inField = new QHBoxLayout(_search);
    inField->setContentsMargins(12, 0, 2, 0);
    auto* searchIcon = new OrvuIconView(kSearchGlyph, 20, _search);
    searchIcon->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    // Clicks on the icon fall through to the field, so they place the cursor there like any other
    // click.
    searchIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    inField->addWidget(searchIcon, 0, Qt::AlignVCenter);
    inField->addStretch(1);
    _clear = new OrvuIconButton(kCloseGlyph, 18, QStringLiteral("清除搜索"), _search);
    _clear->setObjectName(QStringLiteral("campus-search-clear"));
    _clear->setFixedSize(40, 40);
    // Without this the button would inherit the text cursor of the field it sits in.
    _clear->setCursor(Qt::ArrowCursor);
    _clear->hide();
    inField->addWidget(_clear, 0, Qt::AlignVCenter);
    // clear() emits textChanged, and the handler below then resets the query, hides this button
    // and rebuilds the chips. The focus is set by hand because the button that had it has just
    // been hidden.
    connect(_clear, &QAbstractButton::clicked, this, [this] {
        _search->clear();
        _search->setFocus();
    });
    // Typing filters the chips only: the selected place, the card and the map stay as they are
    // until a chip is chosen. The connection is made before the initial query is set, so that text
    // passes through here too.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        _query = text;
        _clear->setVisible(!text.isEmpty());
        _rebuildResults();
        Q_EMIT stateChanged();
    });

    // The three holders live as long as the page. The rebuild methods empty and refill the layouts
    // installed here, so each holder needs its layout before the first rebuild.
    _placeResults = new QWidget(_content);
    _placeResults->setObjectName(QStringLiteral("campus-place-results"));
    auto* placeLayout = new QVBoxLayout(_placeResults);
    placeLayout->setContentsMargins(0, 0, 0, 0);
    _userResults = new QWidget(_content);
    _userResults->setObjectName(QStringLiteral("campus-user-place-results"));
    auto* userLayout = new QVBoxLayout(_userResults);
    userLayout->setContentsMargins(0, 0, 0, 0);
    userLayout->setSpacing(int(t.spaceXs));
    _placeCardHolder = new QWidget(_content);
    auto* cardLayout = new QVBoxLayout(_placeCardHolder);
    cardLayout->setContentsMargins(0, 0, 0, 0);

    // The map card: header with the mark and reset buttons, then the map page.
    auto* mapBody = new QWidget();
    auto* mapLayout = new QVBoxLayout(mapBody);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    mapLayout->setSpacing(0);
    auto* header = new QWidget(mapBody);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(margin, int(t.spaceSm), int(t.spaceSm), int(t.spaceSm));
    headerLayout->setSpacing(int(t.spaceSm));
    auto* mapIcon = new OrvuIconView(kMapGlyph, 22, header);
    mapIcon->setColor(tokenColor(&OrvuThemeExtension::brand));
    headerLayout->addWidget(mapIcon, 0, Qt::AlignVCenter);
    auto* mapTitle = new OrvuText(QStringLiteral("高德校园地图"), OrvuTextRole::titleSmall, header);
    mapTitle->setWeight(600);
    mapTitle->setMaxLines(1);
    headerLayout->addWidget(mapTitle, 1, Qt::AlignVCenter);
    _markButton = new QPushButton(header);
    _markButton->setObjectName(QStringLiteral("campus-add-place-button"));
    _markButton->setProperty("orvuVariant", QStringLiteral("outlined"));
    connect(_markButton, &QPushButton::clicked, this, [this] { toggleAddingUserPlace(); });
    headerLayout->addWidget(_markButton);
    _resetButton = new OrvuIconButton(kResetGlyph, 22, QStringLiteral("重置地图"), header);
    _resetButton->setObjectName(QStringLiteral("campus-reset-map-button"));
    // Sends the full state again, so the map is told once more which place is selected and which
    // places to show. Before the map is ready this has no effect.
    connect(_resetButton, &QAbstractButton::clicked, this, [this] { syncMapState(); });
    headerLayout->addWidget(_resetButton);
    mapLayout->addWidget(header);

    NativeMirrorWebViewOptions web;
    web.initialUrl = _mapUrl;
    web.session = _mapSession;
    // The callbacks handed to the web view hold guarded pointers, since they could be called when
    // the controller or the page is already gone.
    QPointer<NativeMirrorWebViewController> controller(_controller);
    web.onReload = [controller] {
        if (controller) {
            controller->reload();
        }
    };
    web.controller = _controller;
    web.participatesInSessionCleanup = false;
    web.observeLoginCodes = false;
    // The map provider's script, tile and asset hosts matter to the native views of other
    // platforms only; the desktop view loads them as page resources anyway.
    web.resourceOnlyDomains = {};
    web.upgradeInsecureResourceHosts = {};
    QPointer<CampusNavigationPage> self(this);
    // This is the map's way to talk to the page: it navigates to a handsorvu address, the view
    // refuses to load it and hands it over here. Letting the view follow such addresses would cut
    // off taps, selections and "ready".
    web.onRefusedNavigation = [self](QString url) {
        if (self) {
            self->handleMapNavigation(url);
        }
    };
    web.errorTitle = QStringLiteral("高德地图加载失败");
    web.errorMessage = QStringLiteral("请检查网络后重新加载。");
    web.allowExternalHttpsNavigation = false;
    web.showProgress = false;
    _webView = new NativeMirrorWebView(std::move(web), mapBody);
    _webView->setObjectName(QStringLiteral("campus-amap-sdk-view"));
    mapLayout->addWidget(_webView);
    OrvuSurfaceCard::Options cardOptions;
    cardOptions.padding = QMargins(0, 0, 0, 0);
    _mapCard = new OrvuSurfaceCard(mapBody, cardOptions, _content);
    _mapCard->setObjectName(QStringLiteral("campus-map-card"));

    // 6: the user's places, without waiting.
    detach(_loadUserPlaces());
    // 7: the initial query selects its first match; the map hears of it with "ready".
    const QString q = initialQuery.trimmed();
    // A query of blanks only is ignored. When several places match, the first in the built-in
    // order wins; when none does, the default stays selected and the text is still shown, together
    // with the notice that nothing was found.
    if (!q.isEmpty()) {
        for (const CampusPlace& place : CampusPlace::builtIn()) {
            if (place.matches(q)) {
                _selectedPlace = place;
                break;
            }
        }
        // Set after the selection, because the change signal rebuilds the chips at once and they
        // must mark the right place.
        _search->setText(q);
    }
    // Needed even after setText(), as an empty initial query emits no change signal.
    _rebuildResults();
    _rebuildPlaceCard();
    _updateMapCard();
    _arrange();
}

CampusNavigationPage::~CampusNavigationPage()
{
    if (_assistantRegistration) {
        _assistantRegistration->dispose();
    }
}

// Registers when shown rather than when built, because the scope is looked up from the page's
// position among the widgets, which may not be settled in the constructor.
void CampusNavigationPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _registerWithAssistant();
}

void CampusNavigationPage::_registerWithAssistant()
{
    AssistantContextScope::dependOn(this, [this] { _registerWithAssistant(); });
    AssistantContextCoordinator* coordinator = AssistantContextScope::maybeOf(this);
    // The page can be shown many times, so finding the same coordinator again must not register a
    // second contribution. If none is found, an existing registration is left in place.
    if (!coordinator || coordinator == _assistantCoordinator) {
        return;
    }
    // The old registration goes before the new one is made, so the page contributes to one
    // coordinator at a time.
    if (_assistantRegistration) {
        _assistantRegistration->dispose();
    }
    _assistantCoordinator = coordinator;
    const QPointer<CampusNavigationPage> self(this);
    _assistantRegistration = coordinator->registerContribution(
        AssistantContextContribution { [self]() -> std::optional<AssistantCurrentPageContext> {
            // The coordinator may ask after the page is gone; it then gets no context instead of a
            // call on a deleted page.
            if (!self) {
                return std::nullopt;
            }
            return self->assistantPageContext();
        } });
}

// For a built-in place the assistant gets name, id and description. For one of the user's own
// places it gets a general label and empty fields, so the name, note and position the user saved
// are not passed on. Keep this when adding fields.
AssistantCurrentPageContext CampusNavigationPage::assistantPageContext() const
{
    if (_selectedUserPlace) {
        return { QStringLiteral("campus_navigation"), QStringLiteral("我的地点"), QString(), QString() };
    }
    return { QStringLiteral("campus_navigation"), _selectedPlace.displayName(), _selectedPlace.id,
        _selectedPlace.description };
}

// ---- state ----

QList<CampusUserPlace> CampusNavigationPage::userPlaceResults() const
{
    QList<CampusUserPlace> results;
    for (const CampusUserPlace& place : _userPlaces) {
        if (results.size() >= kMaxUserResults) {
            break;
        }
        if (place.matches(_query)) {
            results.append(place);
        }
    }
    return results;
}

// Describes everything the map has to show, not just what changed, so sending it again makes good
// any script that was lost. A place lacking either coordinate is left out of the list, as it
// cannot be drawn, but still appears among the chips.
Json CampusNavigationPage::mapState() const
{
    Json places = Json::array();
    for (const CampusUserPlace& place : _userPlaces) {
        if (place.longitude && place.latitude) {
            places.push_back({ { "id", place.id.toStdString() }, { "name", place.name.toStdString() },
                { "longitude", *place.longitude }, { "latitude", *place.latitude } });
        }
    }
    Json state;
    // The two selections exclude each other: with a user place selected, officialQuery is empty
    // and selectedUserId holds its id; otherwise officialQuery is the prefix, a space and the
    // built-in place's name, and selectedUserId is empty.
    state["officialQuery"] = _selectedUserPlace
        ? std::string()
        : (kOfficialQueryPrefix + u' ' + _selectedPlace.displayName()).toStdString();
    state["selectedUserId"] = _selectedUserPlace ? _selectedUserPlace->id.toStdString() : std::string();
    state["userPlaces"] = std::move(places);
    return state;
}

// The leading test makes the script do nothing in a page that has not defined the map object,
// where a plain call would throw. Place names are free text, so the state is passed as a JSON
// argument through javascriptCall() and must not be joined into the script by hand.
QString CampusNavigationPage::mapStateScript() const
{
    return QStringLiteral("window.handsOrvuCampusMap && ")
        + javascriptCall(QStringLiteral("window.handsOrvuCampusMap.applyState"), { mapState() }) + u';';
}

QString CampusNavigationPage::markModeScript(bool on)
{
    return QStringLiteral("window.handsOrvuCampusMap && window.handsOrvuCampusMap.setMarkMode(")
        + (on ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(");");
}

void CampusNavigationPage::_evaluate(const QString& script)
{
    // Scripts sent too early are dropped, not queued. Nothing is lost, because "ready" sends both
    // the full state and the mark mode as they are by then.
    if (!_isMapReady) {
        return;
    }
    // Says that a script is being handed over, not that it has run or succeeded.
    Q_EMIT scriptSent(script);
    // The page's answer is not used; a failed evaluation is made good by the next full state.
    detach([](QPointer<NativeMirrorWebViewController> controller, QString source) -> QCoro::Task<> {
        if (!controller) {
            co_return;
        }
        try {
            auto evaluating = controller->evaluateJavascript(std::move(source));
            (void)co_await std::move(evaluating);
        } catch (const std::exception& error) {
            qCInfo(lcCampus) << "map script not run:" << failureText(error);
        }
    }(_controller, script));
}

void CampusNavigationPage::syncMapState() { _evaluate(mapStateScript()); }

void CampusNavigationPage::_setMapMarkMode(bool on) { _evaluate(markModeScript(on)); }

// Selecting a built-in place drops the user place, since a set user place takes precedence in the
// card and the map state. The state must be complete before _changed(), which reads it. The
// argument may live in the clicked chip's connection; it survives the rebuild because chips are
// deleted later, not at once.
void CampusNavigationPage::selectPlace(const CampusPlace& place)
{
    _selectedPlace = place;
    _selectedUserPlace.reset();
    _isAddingUserPlace = false;
    _changed();
    syncMapState();
}

// The built-in selection is kept underneath, so deleting this user place later brings the card and
// map back to it.
void CampusNavigationPage::selectUserPlace(const CampusUserPlace& place)
{
    _selectedUserPlace = place;
    _isAddingUserPlace = false;
    _changed();
    _setMapMarkMode(false);
    syncMapState();
}

// May be used before the map is ready: the flag is kept here and "ready" passes it on.
void CampusNavigationPage::toggleAddingUserPlace()
{
    _isAddingUserPlace = !_isAddingUserPlace;
    _changed();
    _setMapMarkMode(_isAddingUserPlace);
}

bool CampusNavigationPage::_showsMapOrigin() const
{
    if (!_webView || _mapUnavailable) {
        return false;
    }
    const QUrl shown = _webView->currentUrl();
    if (shown.isEmpty()) {
        return false;
    }
    // The shown address is reduced exactly as the map address was, so path and query do not matter
    // but a different scheme, host or port does.
    return shown.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString(QUrl::FullyEncoded)
        == _mapOrigin;
}

// Takes the addresses the map page navigates to. Anything not exactly in the expected form, and
// any unknown action, is ignored without a message to the user, as the address comes from web
// content.
void CampusNavigationPage::handleMapNavigation(const QString& url)
{
    const QUrl uri(url, QUrl::StrictMode);
    if (!uri.isValid() || uri.scheme() != u"handsorvu" || uri.host() != u"campus-map") {
        return;
    }
    const QStringList segments = uri.path().split(u'/', Qt::SkipEmptyParts);
    // Empty parts are skipped when splitting, so /ready/ and //ready also give the one segment
    // "ready"; comparing with the whole path turns them away. The size is tested first because
    // first() needs a non-empty list.
    if (segments.size() != 1 || uri.path() != u'/' + segments.first()) {
        return;
    }
    // The callback carries only the address: take it only from the map page itself.
    if (!_showsMapOrigin()) {
        qCInfo(lcCampus) << "map callback ignored: the view does not show the map";
        return;
    }
    const QString action = segments.first();
    const QUrlQuery query(uri);
    if (action == u"ready") {
        // The flag has to be set before the two calls below, or _evaluate() would drop them. A
        // reloaded map that reports "ready" again gets everything afresh the same way.
        _isMapReady = true;
        syncMapState();
        _setMapMarkMode(_isAddingUserPlace);
    } else if (action == u"tap") {
        // Outside mark mode a tap on the map must not open the editor.
        if (!_isAddingUserPlace) {
            return;
        }
        const std::optional<double> longitude = coordinate(query, QStringLiteral("longitude"));
        const std::optional<double> latitude = coordinate(query, QStringLiteral("latitude"));
        // The limits themselves are allowed: a longitude of 180 passes, 180.1 does not. Infinite
        // values and NaN were already sorted out by coordinate().
        if (!longitude || !latitude || *longitude < -180 || *longitude > 180 || *latitude < -90 || *latitude > 90) {
            return;
        }
        detach(_handleMapTap(*longitude, *latitude));
    } else if (action == u"select") {
        if (!query.hasQueryItem(QStringLiteral("id"))) {
            return;
        }
        const QString id = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
        // The id is only used to look up a place the page already holds; an unknown id changes
        // nothing.
        for (const CampusUserPlace& place : _userPlaces) {
            if (place.id == id) {
                selectUserPlace(place);
                return;
            }
        }
    }
}

// Turns a tapped position into a saved place. Mark mode ends before the editor opens, so further
// taps while it is open are ignored and cannot open a second one. After each wait the page may
// have been closed, so self is tested before any member is used.
QCoro::Task<> CampusNavigationPage::_handleMapTap(double longitude, double latitude)
{
    QPointer<CampusNavigationPage> self(this);
    _isAddingUserPlace = false;
    _changed();
    auto editing = showCampusUserPlaceEditor(this, std::nullopt);
    const std::optional<CampusUserPlaceDraft> draft = co_await std::move(editing);
    if (!draft || !self) {
        co_return;
    }
    // One reading of the clock serves the id and both times, so a new place starts with createdAt
    // equal to updatedAt. At 1000000 microseconds since the epoch the id would be "place-1000000".
    const Instant now = _clock->now();
    CampusUserPlace place;
    place.id = QStringLiteral("place-") + QString::number(now.microsecondsSinceEpoch());
    place.name = draft->name;
    place.note = draft->note;
    place.longitude = longitude;
    place.latitude = latitude;
    place.createdAt = now;
    place.updatedAt = now;
    // Tested after the editor has closed, against the list as it stands then, because the list can
    // change while the user is typing.
    if (_userPlaces.size() >= SharedPreferencesCampusUserPlaceStore::kMaxPlaces) {
        OrvuToast::show(this, QStringLiteral("最多保存 50 个地点"), OrvuToastKind::warning);
        co_return;
    }
    // The new place goes to the front, which also keeps it within the capped row of chips.
    QList<CampusUserPlace> list { place };
    list += _userPlaces;
    auto saving = _persistUserPlaces(std::move(list), QStringLiteral("地点已保存"), place);
    co_await std::move(saving);
}

// The place is taken by value: the card whose button started this may be rebuilt while the editor
// is open. An empty draft means the user cancelled, and nothing is saved.
QCoro::Task<> CampusNavigationPage::_editUserPlace(CampusUserPlace place)
{
    QPointer<CampusNavigationPage> self(this);
    auto editing = showCampusUserPlaceEditor(this, place);
    const std::optional<CampusUserPlaceDraft> draft = co_await std::move(editing);
    if (!draft || !self) {
        co_return;
    }
    const CampusUserPlace updated = place.copyWith(draft->name, draft->note, _clock->now());
    // The list is copied only after the editor has closed, so changes made meanwhile are kept. The
    // member stays untouched until the save has succeeded.
    QList<CampusUserPlace> list = _userPlaces;
    for (CampusUserPlace& item : list) {
        if (item.id == updated.id) {
            item = updated;
        }
    }
    auto saving = _persistUserPlaces(std::move(list), QStringLiteral("地点已更新"), updated);
    co_await std::move(saving);
}

// Builds the new list by leaving out the id, then saves it with no user place selected, so the
// card falls back to the built-in place.
QCoro::Task<> CampusNavigationPage::_confirmDeleteUserPlace(CampusUserPlace place)
{
    QPointer<CampusNavigationPage> self(this);
    auto asking = confirmDelete(this, place.name);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self) {
        co_return;
    }
    QList<CampusUserPlace> list;
    for (const CampusUserPlace& item : _userPlaces) {
        if (item.id != place.id) {
            list.append(item);
        }
    }
    auto saving = _persistUserPlaces(std::move(list), QStringLiteral("地点已删除"), std::nullopt);
    co_await std::move(saving);
}

// Common last step of adding, editing and deleting. The store is written first and the page's list
// replaced only afterwards, so after a failed save the screen still shows the old list and
// selection. The arguments are by value because they must outlast the wait.
QCoro::Task<> CampusNavigationPage::_persistUserPlaces(
    QList<CampusUserPlace> list, QString message, std::optional<CampusUserPlace> selected)
{
    QPointer<CampusNavigationPage> self(this);
    try {
        auto saving = _userPlaceStore->save(_owner, list);
        co_await std::move(saving);
    } catch (const std::exception& error) {
        qCWarning(lcCampus) << "campus places not saved:" << failureText(error);
        // The failure is logged either way, but a toast needs a living page to appear on.
        if (self) {
            OrvuToast::show(this, QStringLiteral("地点保存失败"), OrvuToastKind::danger);
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    _userPlaces = std::move(list);
    _selectedUserPlace = std::move(selected);
    _changed();
    syncMapState();
    OrvuToast::show(this, message, OrvuToastKind::success);
}

// Fetches the owner's places once, started by the constructor. The loading flag is cleared on
// success and on failure alike, since the mark button stays disabled as long as it is set, and it
// is cleared before _changed(), which reads it for that button.
QCoro::Task<> CampusNavigationPage::_loadUserPlaces()
{
    QPointer<CampusNavigationPage> self(this);
    try {
        auto loading = _userPlaceStore->load(_owner);
        QList<CampusUserPlace> places = co_await std::move(loading);
        if (!self) {
            co_return;
        }
        _userPlaces = std::move(places);
        _isLoadingUserPlaces = false;
        _changed();
        syncMapState();
    } catch (const std::exception& error) {
        qCWarning(lcCampus) << "campus places not loaded:" << failureText(error);
        if (!self) {
            co_return;
        }
        _isLoadingUserPlaces = false;
        _changed();
        OrvuToast::show(this, QStringLiteral("我的地点加载失败"), OrvuToastKind::danger);
    }
}

// Opens the official map as a page of its own; without a navigator around this page nothing
// happens. The catch covers reading the website address from the settings; it does not cover the
// detached push, which may go on after this method has returned.
void CampusNavigationPage::openOfficialMap()
{
    OrvuNavigator* navigator = OrvuNavigator::of(this);
    if (!navigator) {
        return;
    }
    try {
        const QString url = AppConfig::publicWebsiteUrl() + QStringLiteral("/campus_life/Campus_Map.htm");
        // As with the map scripts, the values are parameters so that they live on in the
        // coroutine. The page is created only after the navigator is known to exist, so it cannot
        // be left without an owner.
        detach([](QPointer<OrvuNavigator> nav, QString address) -> QCoro::Task<> {
            if (!nav) {
                co_return;
            }
            auto pushing = nav->push(new OfficialWebPage(QStringLiteral("官方校园地图"), address));
            (void)co_await std::move(pushing);
        }(navigator, url));
    } catch (const FormatException& error) {
        qCWarning(lcCampus) << "official map address refused:" << error.message();
        OrvuToast::show(this, error.message(), OrvuToastKind::warning);
    }
}

// ---- screen ----

void CampusNavigationPage::_changed()
{
    // A chip chosen with the keyboard is rebuilt under the focus: it goes back to the same chip
    // once the new one shows (the old one is hidden at once and goes later).
    QString focused;
    // The object name serves as the link between old and new widget, because it is built from the
    // place id and so is the same after a rebuild. Focus outside the content, or on a widget
    // without a name, is left alone.
    if (QWidget* focus = QApplication::focusWidget(); focus && _content->isAncestorOf(focus)) {
        focused = focus->objectName();
    }
    _rebuildResults();
    _rebuildPlaceCard();
    _updateMapCard();
    Q_EMIT stateChanged();
    if (focused.isEmpty()) {
        return;
    }
    QPointer<CampusNavigationPage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, focused] {
            if (!self) {
                return;
            }
            // Until the event loop deletes it, a replaced chip can still be found under the same
            // name as its successor; the visibility test picks the new one.
            for (QWidget* widget : self->_content->findChildren<QWidget*>(focused)) {
                if (widget->isVisible()) {
                    widget->setFocus(Qt::OtherFocusReason);
                    return;
                }
            }
        },
        Qt::QueuedConnection);
}

void CampusNavigationPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool wide = OrvuWindowClass::forWidth(width()) != OrvuWindowClass::compact;
    // The grid is laid out anew only when the width class changes, while the map's height follows
    // every change of width.
    if (wide != _wide || !_arranged) {
        _arrange();
    }
    _sizeMap();
}

// Places the same five widgets in one of two grids: wide puts the map in a second column, narrow
// puts it right below the search field.
void CampusNavigationPage::_arrange()
{
    _wide = OrvuWindowClass::forWidth(width()) != OrvuWindowClass::compact;
    _arranged = true;
    for (QWidget* w : { static_cast<QWidget*>(_search), _placeResults, _userResults, _placeCardHolder,
             static_cast<QWidget*>(_mapCard) }) {
        _grid->removeWidget(w);
    }
    // Stretch belongs to the grid's rows and columns, not to the widgets, so it survives removing
    // them. Without the reset, row 5 from the narrow layout would go on taking space in the wide
    // one.
    _grid->setColumnStretch(0, 0);
    _grid->setColumnStretch(1, 0);
    for (int row = 0; row < 6; ++row) {
        _grid->setRowStretch(row, 0);
    }
    if (_wide) {
        _grid->addWidget(_search, 0, 0);
        _grid->addWidget(_placeResults, 1, 0);
        _grid->addWidget(_userResults, 2, 0);
        _grid->addWidget(_placeCardHolder, 3, 0);
        // The map spans rows 0 to 4 beside the left column. Row 4 holds nothing on the left and
        // takes the spare height, so a tall map does not pull the search field and the chips
        // apart.
        _grid->addWidget(_mapCard, 0, 1, 5, 1, Qt::AlignTop);
        _grid->setRowStretch(4, 1);
        _grid->setColumnStretch(0, 5);
        _grid->setColumnStretch(1, 7);
    } else {
        _grid->addWidget(_search, 0, 0);
        _grid->addWidget(_mapCard, 1, 0);
        _grid->addWidget(_placeResults, 2, 0);
        _grid->addWidget(_userResults, 3, 0);
        _grid->addWidget(_placeCardHolder, 4, 0);
        _grid->setRowStretch(5, 1);
        _grid->setColumnStretch(0, 1);
    }
    // Waits for the event loop, so that the new layout has settled before the map is measured.
    // With the page as context, the call is dropped if the page goes first.
    QTimer::singleShot(0, this, [this] { _sizeMap(); });
}

// Derives the map's height from the width it will get, using the same 5 to 7 column split as
// _arrange(); change both together. With a spacing of 16 and 968 available, the wide map is (968 -
// 16) * 7 / 12 = 555 wide and 555 / 1.28, rounded to 434, high. A narrow one 368 wide becomes 368
// / 0.92 = 400 high.
void CampusNavigationPage::_sizeMap()
{
    if (!_webView || !_mapCard) {
        return;
    }
    const OrvuThemeExtension& t = orvuTheme(this);
    const int available = std::min(width(), kMaxContentWidth) - 2 * int(t.spaceLg)
        - (_scroll->verticalScrollBar()->isVisible() ? _scroll->verticalScrollBar()->width() : 0);
    const int mapWidth = _wide ? (available - int(t.spaceLg)) * 7 / 12 : available;
    const int height = int(std::lround(std::max(0, mapWidth) / (_wide ? 1.28 : 0.92)));
    // Leaves the view alone when it already has this height, which avoids a needless layout pass.
    // The width can come out negative before the first real layout; it is then taken as 0 and the
    // minimum of 160 applies.
    if (_webView->height() != height) {
        _webView->setFixedHeight(std::max(160, height));
    }
}

// Builds both chip sections from scratch out of the query, the places and the selection. The old
// chips are only hidden when this returns, so it may be called from a chip's own click.
void CampusNavigationPage::_rebuildResults()
{
    QLayout* placeLayout = _placeResults->layout();
    clearLayout(placeLayout);
    const QList<CampusPlace> places = placeResults();
    if (places.isEmpty()) {
        auto* notice = new OrvuNotice(QStringLiteral("没有找到对应楼宇。可尝试输入楼号、中文名、英文名或房间前缀。"),
            OrvuStatusKind::warning, std::nullopt, nullptr, _placeResults);
        notice->setObjectName(QStringLiteral("campus-no-place-notice"));
        placeLayout->addWidget(notice);
    } else {
        QHBoxLayout* row = nullptr;
        QScrollArea* strip = chipRow(QStringLiteral("campus-place-chips"), _placeResults, &row);
        for (const CampusPlace& place : places) {
            auto* chip = new PlaceChip(place.displayName(), place.id == _selectedPlace.id, std::nullopt, strip);
            chip->setObjectName(QStringLiteral("campus-place-chip-") + place.id);
            // The place is captured by value, because the list it comes from ends with this method
            // and the click comes later.
            connect(chip, &QAbstractButton::clicked, this, [this, place] { selectPlace(place); });
            row->addWidget(chip);
        }
        row->addStretch(1);
        placeLayout->addWidget(strip);
    }

    QLayout* userLayout = _userResults->layout();
    clearLayout(userLayout);
    // A query that matches none of the user's places hides the whole section, not just its chips:
    // a heading over an empty row reads as something that failed to load.
    const QList<CampusUserPlace> userResults = userPlaceResults();
    _userResults->setVisible(!userResults.isEmpty());
    if (!userResults.isEmpty()) {
        auto* label = new OrvuText(QStringLiteral("我的地点"), OrvuTextRole::labelLarge, _userResults);
        label->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        userLayout->addWidget(label);
        QHBoxLayout* row = nullptr;
        QScrollArea* strip = chipRow(QStringLiteral("campus-user-place-chips"), _userResults, &row);
        for (const CampusUserPlace& place : userResults) {
            // Compared by id, not by content, so a place stays marked after its name or note was
            // edited.
            const bool selected = _selectedUserPlace && _selectedUserPlace->id == place.id;
            auto* chip = new PlaceChip(place.name, selected, kPinGlyph, strip);
            chip->setObjectName(QStringLiteral("campus-user-place-chip-") + place.id);
            connect(chip, &QAbstractButton::clicked, this, [this, place] { selectUserPlace(place); });
            row->addWidget(chip);
        }
        row->addStretch(1);
        userLayout->addWidget(strip);
    }
}

// Shows the user place if one is selected, otherwise the built-in one. Only user places can be
// edited or deleted; only built-in ones offer the official map. The title has the same object name
// in both cases, so it can be found without knowing which is shown.
void CampusNavigationPage::_rebuildPlaceCard()
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QLayout* holder = _placeCardHolder->layout();
    clearLayout(holder);
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(t.spaceSm));
    auto* top = new QHBoxLayout();
    top->setSpacing(int(t.spaceSm));
    auto* icon = new OrvuIconView(_selectedUserPlace ? kPinGlyph : kPlaceGlyph, 24, content);
    icon->setColor(tokenColor(&OrvuThemeExtension::brand));
    top->addWidget(icon, 0, Qt::AlignVCenter);
    if (_selectedUserPlace) {
        // A copy for the two buttons: they act on the place this card was built for, even if the
        // selection has changed by the time they run.
        const CampusUserPlace place = *_selectedUserPlace;
        auto* name = new OrvuText(place.name, OrvuTextRole::titleMedium, content);
        name->setObjectName(QStringLiteral("campus-place-card-title"));
        name->setWeight(600);
        top->addWidget(name, 1, Qt::AlignVCenter);
        auto* edit = new OrvuIconButton(kEditGlyph, 22, QStringLiteral("编辑地点"), content);
        edit->setObjectName(QStringLiteral("campus-edit-place-button"));
        connect(edit, &QAbstractButton::clicked, this, [this, place] { detach(_editUserPlace(place)); });
        top->addWidget(edit);
        auto* remove = new OrvuIconButton(kDeleteGlyph, 22, QStringLiteral("删除地点"), content);
        remove->setObjectName(QStringLiteral("campus-delete-place-button"));
        connect(remove, &QAbstractButton::clicked, this, [this, place] { detach(_confirmDeleteUserPlace(place)); });
        top->addWidget(remove);
        layout->addLayout(top);
        if (!place.note.isEmpty()) {
            auto* note = new OrvuText(place.note, OrvuTextRole::bodyMedium, content);
            note->setObjectName(QStringLiteral("campus-place-card-note"));
            note->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
            layout->addWidget(note);
        }
    } else {
        auto* name = new OrvuText(_selectedPlace.displayName(), OrvuTextRole::titleMedium, content);
        name->setObjectName(QStringLiteral("campus-place-card-title"));
        name->setWeight(600);
        top->addWidget(name, 1, Qt::AlignVCenter);
        layout->addLayout(top);
        auto* english = new OrvuText(_selectedPlace.englishName, OrvuTextRole::bodySmall, content);
        english->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        layout->addWidget(english);
        auto* description = new OrvuText(_selectedPlace.description, OrvuTextRole::bodyMedium, content);
        description->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        layout->addWidget(description);
        auto* official = new QPushButton(QStringLiteral("查看最新官方地图"), content);
        official->setObjectName(QStringLiteral("campus-place-official-map"));
        official->setProperty("orvuVariant", QStringLiteral("outlined"));
        connect(official, &QPushButton::clicked, this, [this] { openOfficialMap(); });
        layout->addWidget(official, 0, Qt::AlignLeft);
    }
    auto* card = new OrvuSurfaceCard(content, {}, _placeCardHolder);
    card->setObjectName(QStringLiteral("campus-place-card"));
    holder->addWidget(card);
}

void CampusNavigationPage::_updateMapCard()
{
    const OrvuThemeExtension& t = orvuTheme(this);
    _markButton->setText(_isAddingUserPlace ? QStringLiteral("取消选点") : QStringLiteral("标记地点"));
    // The colour is drawn into the icon when it is made, so it is taken from the current theme at
    // each update.
    _markButton->setIcon(
        OrvuIcons::icon(_isAddingUserPlace ? kCloseGlyph : kAddPinGlyph, QColor::fromRgba(t.brand), 18));
    // Saving writes the whole list. If a place could be added before the stored ones have arrived,
    // the saved list would lack them, so marking waits for the load to end.
    _markButton->setEnabled(!_isLoadingUserPlaces);
}

} // namespace orvu
