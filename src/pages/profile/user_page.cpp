/*
 * Lays out the user tab in two forms, a side-by-side desktop split and a compact page with a photo
 * header, and moves one profile card and one entries column between them as the width crosses
 * kDesktopWidth. Session and theme changes are gathered into one deferred refresh that refills the
 * card and rebuilds the entries. The avatar controller decides what the desktop panel shows, while
 * the reveal machine drives the compact page. One ticker serves every animation and stops once
 * none is left. Both forms must be built before the first refresh or avatar update, since those
 * reach into widgets of each.
 */
#include "pages/profile/user_page.h"

#include "config/app_config.h"
#include "core/detach.h"
#include "core/exceptions.h"
#include "pages/profile/acrylic_profile_card.h"
#include "pages/profile/action_panel.h"
#include "pages/profile/action_tile.h"
#include "pages/profile/settings_detail_page.h"
#include "pages/profile/student_avatar_editor.h"
#include "pages/profile/user_session_source.h"
#include "pages/shell/app_shell_inputs.h"
#include "platform/system_appearance.h"
#include "services/profile/profile_logging.h"
#include "state/app_theme_mode_controller.h"
#include "state/profile/student_avatar_controller.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_notice.h"
#include "widgets/orvu_pull_gesture.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/student_avatar_stage.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orvu {

namespace {

// Length of both the desktop avatar switch and the compact stage's fade-in.
constexpr int kSwitchMs = 220;
constexpr char32_t kNotificationsGlyph = 0xE7F4; // notifications
constexpr char32_t kAppearanceGlyph = 0xE40A; // palette
constexpr char32_t kAboutGlyph = 0xE88E; // info
constexpr char32_t kAccountGlyph = 0xE32A; // security

// A coroutine only so that it fits the readPackageInfo signature; it has nothing to wait for.
QCoro::Task<AppPackageInfo> readThisBuild() { co_return AppPackageInfo::current(); }

// There is no default case, so compilers can warn when a mode is added without a label. A value
// outside the enum gives an empty string.
QString themeModeLabel(AppThemeMode mode)
{
    switch (mode) {
    case AppThemeMode::system:
        return QStringLiteral("跟随系统");
    case AppThemeMode::light:
        return QStringLiteral("浅色");
    case AppThemeMode::dark:
        return QStringLiteral("深色");
    }
    return {};
}

// Without a parent the caller must hand the widget on; the two scroll contents made this way pass
// to their scroll area through setWidget.
QWidget* transparent(QWidget* parent = nullptr)
{
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_TranslucentBackground);
    return w;
}

// Neither the area nor its viewport fills its background, so the canvas or the header photo behind
// stays visible. The content is resized to the viewport width, which is why no horizontal bar is
// needed.
QScrollArea* plainList(QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    leaveTabStopsToContent(area);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    area->setAttribute(Qt::WA_TranslucentBackground);
    return area;
}

// The header photo under a tint, covering the widget; the identity panel's background.
class PhotoPanel : public QWidget {
public:
    using Painter = std::function<void(QPainter&, const QRect&)>;
    // The painter must not be empty: calling an empty std::function throws. It runs anew on each
    // paint, so it picks up the theme and geometry of that moment.
    PhotoPanel(Painter paint, QWidget* parent)
        : QWidget(parent)
        , _paint(std::move(paint))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        _paint(painter, rect());
    }

private:
    Painter _paint;
};

// Scales the photo until it fills the target and cuts off the excess. A 1600 × 900 photo in a 400
// × 400 target becomes about 711 × 400 and starts at x = -156, losing the same amount left and
// right. With AlignTop a tall photo loses only its lower part; otherwise it is centred vertically
// too. Horizontal alignment flags have no effect.
void drawCover(QPainter& painter, const QImage& photo, const QRectF& target, Qt::Alignment align)
{
    if (photo.isNull() || target.isEmpty()) {
        return;
    }
    const QSizeF scaled = QSizeF(photo.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    const double x = target.left() + (target.width() - scaled.width()) / 2;
    const double y = (align & Qt::AlignTop) ? target.top() : target.top() + (target.height() - scaled.height()) / 2;
    painter.save();
    // The scaled photo usually reaches past the target, so the clip is what keeps it inside.
    painter.setClipRect(target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(x, y), scaled), photo);
    painter.restore();
}

} // namespace

UserPage::UserPage(UserPageInputs inputs, QWidget* parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _avatar(new StudentAvatarController(_inputs.avatarPreferences, this))
    , _reveal([this] { return _reducedMotion(); })
    , _ticker(new QTimer(this))
{
    setObjectName(QStringLiteral("user-page"));
    if (!_inputs.readPackageInfo) {
        _inputs.readPackageInfo = &readThisBuild;
    }
    // Roughly sixty steps a second. The timer is only configured here; _ensureTicking starts it
    // when something moves.
    _ticker->setInterval(16);
    connect(_ticker, &QTimer::timeout, this, [this] { _tick(); });
    _reveal.onChanged = [this] { _followReveal(); };

    // The same card serves both layouts, so the tap looks at _desktop when it happens. The compact
    // branch has to start the ticker itself, because the mode change may need frames to play out.
    _card = new AcrylicProfileCard([this] {
        if (_desktop) {
            _avatar->toggleReveal();
        } else {
            _reveal.toggleMode();
            _ensureTicking();
        }
    });
    _card->setParent(this);
    _card->hide();
    // Card and entries stay hidden under the page until the first _applyLayout gives them a place
    // in one of the layouts.
    _entries = transparent(this);
    _entries->hide();
    _entries->setObjectName(QStringLiteral("user-entries"));
    _entriesLayout = new QVBoxLayout(_entries);
    _entriesLayout->setContentsMargins(0, 0, 0, 0);
    _entriesLayout->setSpacing(0);

    _buildDesktop();
    _buildCompact();

    if (_inputs.session) {
        // The avatar owner is switched at once, while the visible rows wait for the deferred
        // refresh.
        connect(_inputs.session, &UserSessionSource::changed, this, [this] {
            syncAvatarOwner();
            _scheduleRefresh();
        });
    }
    connect(_avatar, &StudentAvatarController::changed, this, [this] { _followAvatar(); });
    if (_inputs.themeMode) {
        connect(_inputs.themeMode, &AppThemeModeController::changed, this, [this] { _scheduleRefresh(); });
    }
    // First fill, run directly because no change signal has arrived yet. _followAvatar writes to
    // both avatar stages, so it has to come after the two build calls. The version is read in the
    // background and shows as loading until then.
    syncAvatarOwner();
    _rebuildEntries();
    _refresh();
    _followAvatar();
    detach(_loadVersionInfo());
}

// A settings page left open on the navigator builds nothing more once the page is gone.
UserPage::~UserPage() = default;

// The source is made without a parent and passed in as a plain pointer, then _ownedSession takes
// it over, so it lives as long as the page. readPackageInfo is left empty, which makes the
// constructor fall back to readThisBuild.
UserPage* UserPage::forShell(const AppShellInputs& inputs)
{
    auto* source = new AppSessionUserSource(inputs.session);
    UserPageInputs pageInputs;
    pageInputs.session = source;
    pageInputs.protection = inputs.protection;
    pageInputs.themeMode = inputs.themeMode;
    pageInputs.liveActivity = inputs.liveActivity;
    pageInputs.update = inputs.update;
    pageInputs.disableAssistant = inputs.disableAssistant;
    auto* page = new UserPage(std::move(pageInputs));
    page->_ownedSession.reset(source);
    return page;
}

// Width 900 gives 342, 1000 gives 380, and 1200 would give 456 but stops at 430. The lower bound
// matters only for widths below the desktop threshold.
int UserPage::desktopPanelWidth(int width) { return std::clamp(int(std::lround(0.38 * width)), 340, 430); }

int UserPage::compactHeaderHeight(int windowHeight, double textScale)
{
    const double s = std::clamp(textScale, 1.0, 2.0);
    return std::clamp(int(std::lround(windowHeight * 0.26 + (s - 1) * 72)), 244, 330);
}

// Only the compact header height depends on the scale, but the whole layout is run again so the
// card and list follow it.
void UserPage::setTextScale(double scale)
{
    _textScale = scale;
    _applyLayout();
}

// Without a SystemAppearance instance motion counts as allowed.
bool UserPage::_reducedMotion() const
{
    SystemAppearance* appearance = SystemAppearance::instance();
    return appearance && !appearance->animationsEnabled();
}

// Decoded on the first call and then shared by all pages for the life of the process, so the
// returned reference stays valid. If the resource cannot be read the image is null and drawCover
// paints nothing.
const QImage& UserPage::_headerPhoto() const
{
    static const QImage photo(QStringLiteral(":/assets/user/user_header.jpeg"));
    return photo;
}

// Leaves out the build number: for version 1.4.0 with build 52 this gives 1.4.0 while
// _versionLabel holds 1.4.0+52. Before the version is known it falls back to the "--" placeholder.
QString UserPage::shortVersionLabel() const
{
    const QString version = _packageInfo ? _packageInfo->version.trimmed() : QString();
    return version.isEmpty() ? _versionLabel : version;
}

// Without a session the owner is the empty account name. The switch runs detached; its result
// comes back through the controller's changed signal.
void UserPage::syncAvatarOwner()
{
    const QString account = _inputs.session ? _inputs.session->accountName() : QString();
    detach(_avatar->switchOwner(account));
}

void UserPage::openAvatarEditor() { detach(showStudentAvatarEditor(this, _avatar)); }

// Reads the version once. A failure is only logged: the label stays "--", but loading still ends
// so that the entry stops showing progress.
QCoro::Task<> UserPage::_loadVersionInfo()
{
    QPointer<UserPage> self(this);
    std::optional<AppPackageInfo> info;
    try {
        auto reading = _inputs.readPackageInfo();
        info = co_await std::move(reading);
    } catch (const OrvuError& error) {
        qCInfo(orvuProfileLog, "version information unavailable: %s", error.what());
    } catch (const std::exception& error) {
        qCInfo(orvuProfileLog, "version information unavailable: %s", error.what());
    }
    // The page may have been destroyed during the await. No member may be touched between resuming
    // and this check; the catch handlers above use only the error.
    if (!self) {
        co_return;
    }
    if (info) {
        QString label = info->version.trimmed();
        const QString build = info->buildNumber.trimmed();
        if (!build.isEmpty()) {
            label += QLatin1Char('+') + build;
        }
        _packageInfo = info;
        _versionLabel = label.isEmpty() ? QStringLiteral("--") : label;
    }
    _isLoadingVersion = false;
    _scheduleRefresh();
}

// ---- state that everything shows ----

void UserPage::_scheduleRefresh()
{
    // Sent for every change, even when a refresh is already queued; only the rebuild itself is
    // merged. Three changes in one event give three signals and one rebuild.
    Q_EMIT stateChanged();
    if (_refreshPending) {
        return;
    }
    _refreshPending = true;
    // Later: the tile that caused the change may still be handling its own event.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work starts, so a change raised during the refresh can queue another
        // one instead of being lost.
        _refreshPending = false;
        _refresh();
        _rebuildEntries();
    });
}

// Fills the card from the session. With no session the identity is built from empty values and the
// card is not loading.
void UserPage::_refresh()
{
    UserSessionSource* s = _inputs.session;
    const StudentIdentity identity = StudentIdentity::from(s ? s->portalProfile() : std::nullopt,
        s ? s->sessionDisplayName() : std::nullopt, s ? s->accountName() : QString(), AppConfig::orvuMailDomain());
    _card->setIdentity(identity, s && s->isLoadingPortalProfile());
    // The card is placed by hand: a name that now takes a second line (the portal profile arrives
    // after sign-in) needs it placed again, once its own layout has taken the new text in.
    QTimer::singleShot(0, this, [this] {
        // Before the first layout the card has no place yet, so there is nothing to correct.
        // Comparing with heightForWidth avoids a full layout when the text still fits.
        if (_built && _card->height() != _card->heightForWidth(_card->width())) {
            _applyLayout();
        }
    });
}

// Builds the notices, the gap and the four entries anew from the present state. It runs after each
// merged change and when the layout form changes, because the gap height depends on _desktop.
void UserPage::_rebuildEntries()
{
    // Reparenting takes the widget out of the layout at once, while deletion waits for the event
    // loop in case one of its own events is still being handled. The list also holds the gap from
    // the last run.
    for (QWidget* notice : std::as_const(_notices)) {
        notice->setParent(nullptr);
        notice->deleteLater();
    }
    _notices.clear();
    UserSessionSource* s = _inputs.session;
    const std::optional<QString> error = s ? s->errorMessage() : std::nullopt;
    const std::optional<QString> sharing = s ? s->usageDataSharingNotice() : std::nullopt;
    // Counts up so that notices and gap land in order at the top, ahead of a panel that is already
    // in the layout.
    int index = 0;
    auto addNotice = [&](const QString& text, OrvuStatusKind kind, const QString& key, int top) {
        auto* box = transparent(_entries);
        box->setObjectName(key);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(16, top, 16, 0);
        layout->addWidget(new OrvuNotice(text, kind, std::nullopt, nullptr, box));
        _entriesLayout->insertWidget(index++, box);
        _notices.append(box);
    };
    if (error && !error->isEmpty()) {
        addNotice(*error, OrvuStatusKind::danger, QStringLiteral("user-error-notice"), 18);
    }
    // The margin is chosen before this notice joins the list: 18 when it comes first, 10 when it
    // follows the error.
    if (sharing && !sharing->isEmpty()) {
        addNotice(*sharing, OrvuStatusKind::info, QStringLiteral("user-sync-notice"), _notices.isEmpty() ? 18 : 10);
    }
    // After the notices: 24 when one is shown, else 8 (desktop); 18 on the compact surface.
    auto* gap = transparent(_entries);
    // The gap joins _notices only after this line, so the emptiness test still speaks of real
    // notices alone.
    gap->setFixedHeight(_desktop ? (_notices.isEmpty() ? 8 : 24) : 18);
    _entriesLayout->insertWidget(index++, gap);
    _notices.append(gap);

    ActionTileSpec notifications { .icon = kNotificationsGlyph, .title = QStringLiteral("通知与同步") };
    notifications.key = QStringLiteral("user-entry-notifications");
    notifications.onTap
        = [this] { openSettingsPage(QStringLiteral("通知与同步"), [this] { return notificationTiles(); }); };
    ActionTileSpec appearance { .icon = kAppearanceGlyph, .title = QStringLiteral("外观与语言") };
    appearance.key = QStringLiteral("user-entry-appearance");
    // Without a theme controller the row shows no value.
    if (_inputs.themeMode) {
        appearance.value = themeModeLabel(_inputs.themeMode->themeMode());
    }
    appearance.onTap = [this] { openSettingsPage(QStringLiteral("外观与语言"), [this] { return appearanceTiles(); }); };
    ActionTileSpec about { .icon = kAboutGlyph, .title = QStringLiteral("关于应用") };
    about.key = QStringLiteral("user-entry-about");
    about.value = shortVersionLabel();
    about.isLoading = _isLoadingVersion;
    about.onTap = [this] { openSettingsPage(QStringLiteral("关于应用"), [this] { return aboutTiles(); }); };
    ActionTileSpec account { .icon = kAccountGlyph, .title = QStringLiteral("账户与安全") };
    account.key = QStringLiteral("user-entry-account");
    account.onTap = [this] { openSettingsPage(QStringLiteral("账户与安全"), [this] { return accountTiles(); }); };

    auto* next = new ActionPanel(
        { new ActionTile(notifications), new ActionTile(appearance), new ActionTile(about), new ActionTile(account) });
    next->setObjectName(QStringLiteral("user-entries-panel"));
    if (_panel) {
        _entriesLayout->replaceWidget(_panel, next);
        _panel->setParent(nullptr);
        _panel->deleteLater();
    } else {
        _entriesLayout->addWidget(next);
    }
    _panel = next;
    // An open settings page shows the same state, so it rebuilds its rows together with the
    // entries.
    if (_openSettings) {
        _openSettings->refresh();
    }
}

// Returns null when the page is not inside a navigator. Otherwise the new page is remembered in
// _openSettings, where it takes the place of an earlier one and alone receives refreshes from
// here.
SettingsDetailPage* UserPage::openSettingsPage(const QString& title, std::function<QList<QWidget*>()> tiles)
{
    OrvuNavigator* navigator = OrvuNavigator::of(this);
    if (!navigator) {
        return nullptr;
    }
    // The row builders capture the page as a plain pointer. The guarded wrapper calls them only
    // while the page exists and otherwise gives an empty list.
    QPointer<UserPage> self(this);
    auto* page = new SettingsDetailPage(
        title, [self, tiles = std::move(tiles)]() -> QList<QWidget*> { return self ? tiles() : QList<QWidget*> {}; });
    _openSettings = page;
    // The push task is passed as a parameter and so lives in the coroutine's own frame. The lambda
    // captures nothing, which matters because the closure itself is gone before the coroutine
    // ends.
    detach([](QCoro::Task<QVariant> pushed) -> QCoro::Task<> { co_await std::move(pushed); }(navigator->push(page)));
    return page;
}

// ---- layouts ----

void UserPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(orvuTheme(this).canvas));
}

void UserPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _applyLayout();
}

// Runs on every resize and may be called repeatedly. Moving the card and entries happens only when
// the form changes or on the first run, which _built marks; the rest just recomputes geometry.
void UserPage::_applyLayout()
{
    const bool desktop = width() >= kDesktopWidth;
    const bool changed = !_built || desktop != _desktop;
    _built = true;
    _desktop = desktop;
    _split->setVisible(desktop);
    _compact->setVisible(!desktop);
    if (changed) {
        // The entries may be in either layout or, the first time, in neither. Removing them from
        // both covers each case.
        _compactSurfaceLayout->removeWidget(_entries);
        _desktopListLayout->removeWidget(_entries);
        if (desktop) {
            _card->setParent(_hero);
            _desktopListLayout->insertWidget(0, _entries);
        } else {
            _card->setParent(_compact);
            _compactSurfaceLayout->insertWidget(0, _entries);
        }
        // Changing a widget's parent hides it, so both must be shown again after the move.
        _card->show();
        _entries->show();
        _rebuildEntries();
    }
    _split->setGeometry(rect());
    _compact->setGeometry(rect());
    if (desktop) {
        _layoutDesktop();
    } else {
        _layoutCompact();
    }
}

// Creates the desktop widgets without placing them; _layoutDesktop sets their geometry. The
// entries are inserted later, ahead of the stretch that keeps them at the top.
void UserPage::_buildDesktop()
{
    _split = transparent(this);
    _split->setObjectName(QStringLiteral("user-desktop-split-layout"));
    _hero = new PhotoPanel(
        [this](QPainter& painter, const QRect& area) {
            drawCover(painter, _headerPhoto(), area, Qt::AlignCenter);
            // The card's soft shadow lies on the photo.
            if (_card->parentWidget() == _hero) {
                const QImage& shadow = AcrylicProfileCard::shadow(_card->size(), OrvuTheme::of(this).isDark());
                painter.drawImage(
                    _card->pos() - QPoint(AcrylicProfileCard::kShadowMargin, AcrylicProfileCard::kShadowMargin),
                    shadow);
            }
        },
        _split);
    _hero->setObjectName(QStringLiteral("user-desktop-identity-panel"));
    _heroOverlay = new PhotoPanel(
        [this](QPainter& painter, const QRect& area) {
            const bool dark = OrvuTheme::of(this).isDark();
            painter.fillRect(area, QColor(6, 14, 26, dark ? 150 : 96));
        },
        _hero);
    _heroOverlay->setObjectName(QStringLiteral("user-desktop-background-overlay"));
    // The tint covers the whole panel and must not swallow clicks meant for what lies under it.
    _heroOverlay->setAttribute(Qt::WA_TransparentForMouseEvents);

    _avatarArea = transparent(_hero);
    _desktopStage = new StudentAvatarStage(
        _avatar->profile(), [this] { openAvatarEditor(); }, _avatarArea);
    _desktopStage->setObjectName(QStringLiteral("user-desktop-avatar-stage"));
    _desktopHidden = transparent(_avatarArea);
    _desktopHidden->setObjectName(QStringLiteral("user-desktop-avatar-hidden"));
    _desktopHidden->hide();

    _desktopList = plainList(_split);
    _desktopList->setObjectName(QStringLiteral("user-desktop-list"));
    auto* content = transparent();
    _desktopListLayout = new QVBoxLayout(content);
    _desktopListLayout->setContentsMargins(0, 32, 0, 24 + 24);
    _desktopListLayout->setSpacing(0);
    _desktopListLayout->addStretch(1);
    _desktopList->setWidget(content);
}

// Places everything by hand from the page size. At width 1000 the panel is 380 wide and the card
// 332, after 24 on each side.
void UserPage::_layoutDesktop()
{
    const int panel = desktopPanelWidth(width());
    _hero->setGeometry(0, 0, panel, height());
    _heroOverlay->setGeometry(_hero->rect());
    _desktopList->setGeometry(panel, 0, width() - panel, height());
    const QRect inner = _hero->rect().adjusted(24, 24 + 32, -24, -24);
    const int cardWidth = inner.width();
    const int cardHeight = _card->heightForWidth(cardWidth);
    _card->setGeometry(inner.left(), inner.top(), cardWidth, cardHeight);
    // The card can become a child after the overlay and avatar area or before them; raising it
    // keeps it on top either way.
    _card->raise();
    const QImage& frost = AcrylicProfileCard::frosted(_headerPhoto(), _hero->size(), OrvuTheme::of(this).isDark());
    // The frosted image is as large as the panel, so the card's position picks the part that lies
    // behind it.
    _card->setBackdrop(frost, _card->pos());
    const int top = inner.top() + cardHeight + 16;
    // QRect::bottom() is one less than top plus height, hence the + 1. In a panel 700 high with a
    // card of 120, the area starts at 192 and is 484 high. In a short window the height stops at
    // 0.
    _avatarArea->setGeometry(inner.left(), top, inner.width(), std::max(0, inner.bottom() + 1 - top));
    _setDesktopRevealed(_avatar->isRevealed());
}

// Called by the layout, the avatar controller and the ticker. Only a changed value starts a
// switch; calls with the same value redraw the current step. With reduced motion or while the page
// is hidden it jumps straight to the end.
void UserPage::_setDesktopRevealed(bool revealed)
{
    const QRect area = _avatarArea->rect();
    _desktopHidden->setGeometry(area);
    if (revealed != _desktopRevealed) {
        _desktopRevealed = revealed;
        if (_reducedMotion() || !isVisible()) {
            _desktopSwitch = 1;
            _desktopSwitching = false;
        } else {
            _desktopSwitch = 0;
            _desktopSwitching = true;
            _desktopSwitchClock.start();
            _ensureTicking();
        }
    }
    // The incoming child fades in while sliding up from 8 % of its height below.
    const double t = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(_desktopSwitch);
    QWidget* incoming = revealed ? static_cast<QWidget*>(_desktopStage) : _desktopHidden;
    QWidget* outgoing = revealed ? _desktopHidden : static_cast<QWidget*>(_desktopStage);
    // For an area 400 high the child starts 32 lower; halfway the eased value is 0.875 and 4
    // remain.
    incoming->setGeometry(area.translated(0, int(std::lround(area.height() * 0.08 * (1 - t)))));
    incoming->show();
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_desktopStage->graphicsEffect());
    if (_desktopSwitching) {
        if (!effect) {
            effect = new QGraphicsOpacityEffect(_desktopStage);
            _desktopStage->setGraphicsEffect(effect);
        }
        // Only the stage carries an effect, so it fades both ways. Halfway through, it has opacity
        // 0.875 when appearing and 0.125 when leaving.
        const double out = QEasingCurve(QEasingCurve::InCubic).valueForProgress(1 - _desktopSwitch);
        effect->setOpacity(revealed ? t : out);
        // When the stage is leaving it must stay visible to fade out; the empty placeholder can go
        // at once.
        outgoing->setVisible(!revealed);
    } else {
        if (effect) {
            // Setting no effect deletes the old one, so the stage paints directly again after the
            // switch.
            _desktopStage->setGraphicsEffect(nullptr);
        }
        outgoing->hide();
    }
}

// Both stages get the profile, even the one not on screen, so a later layout change shows the
// right avatar. Before the first desktop layout the reveal is left for _layoutDesktop to apply.
void UserPage::_followAvatar()
{
    _desktopStage->setProfile(_avatar->profile());
    _mobileStage->setProfile(_avatar->profile());
    if (_desktop && _built) {
        _setDesktopRevealed(_avatar->isRevealed());
    }
    Q_EMIT stateChanged();
}

// The compact backdrop: the page background, the photo over the header, a gradient below it that
// grows with the reveal, and the photo's darkening and fade.
class MobileUserBackdrop : public QWidget {
public:
    MobileUserBackdrop(UserPage* page, std::function<const QImage&()> photo, QWidget* parent)
        : QWidget(parent)
        , _page(page)
        , _photo(std::move(photo))
    {
        setObjectName(QStringLiteral("user-mobile-background"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // _layoutCompact sets both fields and then calls update(); changing them alone does not
    // repaint.
    double reveal = 0;
    int headerHeight = 244;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        const bool dark = OrvuTheme::of(this).isDark();
        const QColor page = QColor::fromRgba(t.canvas);
        QPainter painter(this);
        painter.fillRect(rect(), page);
        const QRectF header(0, 0, width(), headerHeight);
        drawCover(painter, _photo(), header, Qt::AlignTop | Qt::AlignHCenter);
        // Below the photo: a muted blue into the page background, more opaque as the reveal rises.
        const QRectF below(0, headerHeight - 1, width(), std::max(0, height() - headerHeight + 1));
        // The area starts one row inside the header so no gap shows at the seam. At reveal 0 the
        // widget is just as high as the header and this is a single row.
        if (below.height() > 0) {
            QLinearGradient extension(below.topLeft(), below.bottomLeft());
            const QColor muted = dark ? QColor(0x24, 0x3B, 0x5A) : QColor(0x5B, 0x7F, 0xA8);
            QColor first = muted;
            // From reveal 0 to 1 the muted start thins from 0.22 to 0.16, while the middle stop
            // rises from 0.72 to 0.90.
            first.setAlphaF(float(0.22 - 0.06 * reveal));
            QColor middle = page;
            middle.setAlphaF(float(std::min(1.0, 0.72 + 0.18 * reveal)));
            extension.setColorAt(0, first);
            extension.setColorAt(0.38, middle);
            extension.setColorAt(1, page);
            painter.fillRect(below, extension);
        }
        QLinearGradient overlay(header.topLeft(), header.bottomLeft());
        overlay.setColorAt(0, QColor(6, 14, 26, dark ? 120 : 70));
        overlay.setColorAt(0.42, QColor(6, 14, 26, dark ? 60 : 20));
        overlay.setColorAt(0.72, QColor(6, 14, 26, dark ? 70 : 24));
        overlay.setColorAt(1, QColor(6, 14, 26, dark ? 130 : 60));
        painter.fillRect(header, overlay);
        QLinearGradient fade(header.topLeft(), header.bottomLeft());
        QColor clear = page;
        clear.setAlphaF(0);
        QColor third = page;
        third.setAlphaF(float(0.04 * reveal));
        fade.setColorAt(0, clear);
        fade.setColorAt(0.48, clear);
        fade.setColorAt(0.82, third);
        // The fade ends in the opaque page colour, so the photo has no hard lower edge.
        fade.setColorAt(1, page);
        painter.fillRect(header.adjusted(0, 0, 0, 1), fade);
        Q_UNUSED(_page);
    }

private:
    UserPage* _page;
    std::function<const QImage&()> _photo;
};

// The list content is a clear spacer as high as the header, then the surface with the entries, so
// the backdrop shows above the surface. As on the desktop, geometry comes later.
void UserPage::_buildCompact()
{
    _compact = transparent(this);
    _compact->setObjectName(QStringLiteral("user-mobile-settings-mode"));
    _backdrop = new MobileUserBackdrop(
        this, [this]() -> const QImage& { return _headerPhoto(); }, _compact);

    _compactList = plainList(_compact);
    _compactList->setObjectName(QStringLiteral("user-mobile-scroll-view"));
    auto* content = transparent();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _compactSpacer = transparent(content);
    _compactSpacer->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    column->addWidget(_compactSpacer);
    _compactSurface = new PhotoPanel(
        [this](QPainter& painter, const QRect& area) {
            const OrvuThemeExtension& t = orvuTheme(this);
            painter.fillRect(area, QColor::fromRgba(t.surface));
            painter.fillRect(QRect(area.left(), area.top(), area.width(), 1), QColor::fromRgba(t.border));
        },
        content);
    _compactSurface->setObjectName(QStringLiteral("user-mobile-settings-surface"));
    _compactSurfaceLayout = new QVBoxLayout(_compactSurface);
    _compactSurfaceLayout->setContentsMargins(0, 0, 0, 24);
    _compactSurfaceLayout->setSpacing(0);
    _compactSurfaceLayout->addStretch(1);
    column->addWidget(_compactSurface, 1);
    _compactList->setWidget(content);
    _pull = new OrvuPullGesture(_compactList, this);
    connect(_pull, &OrvuPullGesture::pullStarted, this, [this] { _reveal.scrollStart(); });
    // The distance is passed on negated: a pull of 30 arrives as -30, with its delta unchanged.
    connect(_pull, &OrvuPullGesture::pulled, this, [this](double distance, double delta) {
        _reveal.scrollUpdate(-distance, delta);
        _ensureTicking();
    });
    connect(_pull, &OrvuPullGesture::released, this, [this](double) {
        // The position goes back to 0 before the end of the scroll is reported.
        _reveal.scrollUpdate(0, 0);
        _reveal.scrollEnd();
        _ensureTicking();
    });

    _mobileFade = transparent(_compact);
    _mobileFade->setObjectName(QStringLiteral("user-mobile-avatar-opacity"));
    auto* fadeLayout = new QVBoxLayout(_mobileFade);
    fadeLayout->setContentsMargins(0, 0, 0, 0);
    _mobileStage = new StudentAvatarStage(
        _avatar->profile(), [this] { openAvatarEditor(); }, _mobileFade);
    _mobileStage->setObjectName(QStringLiteral("user-mobile-avatar-stage"));
    fadeLayout->addWidget(_mobileStage);
    _mobileFade->hide();
    // Mouse and wheel events that the children do not accept travel up to _compact, where the
    // filter sees them.
    _compact->installEventFilter(this);
    _avatarWheelRest = new QTimer(this);
    _avatarWheelRest->setSingleShot(true);
    _avatarWheelRest->setInterval(OrvuPullGesture::kWheelRestMs);
    // A wheel sends no release. Each step restarts this timer, and the drag counts as ended once
    // the wheel has rested for the whole interval.
    connect(_avatarWheelRest, &QTimer::timeout, this, [this] {
        _avatarWheeling = false;
        _reveal.avatarDragEnd();
    });
}

// Places the compact page for the current reveal value and runs on each reveal change, so it must
// stay cheap to repeat.
void UserPage::_layoutCompact()
{
    _headerHeight = compactHeaderHeight(window() ? window()->height() : height(), _textScale);
    // The header is measured from the window but the extent from the page. It is kept at 1 or
    // more, even when the page is shorter than the header.
    _reveal.setExtent(std::max(height() - _headerHeight, 1));
    auto* backdrop = static_cast<MobileUserBackdrop*>(_backdrop);
    backdrop->headerHeight = _headerHeight;
    backdrop->reveal = _reveal.reveal();
    const double extent = _reveal.extent();
    // With a page 800 high, a header of 244 and reveal 0.5, the extent is 556, the backdrop is 522
    // high and the list below starts at 278.
    backdrop->setGeometry(0, 0, width(), int(std::lround(extent * _reveal.reveal())) + _headerHeight);
    backdrop->update();

    const bool avatarMode = _reveal.isAvatarMode();
    _compact->setObjectName(
        avatarMode ? QStringLiteral("user-mobile-avatar-mode") : QStringLiteral("user-mobile-settings-mode"));
    _compactList->setVisible(!avatarMode);
    if (!avatarMode) {
        _compactSpacer->setFixedHeight(_headerHeight);
        // Keeps the surface reaching the bottom of the page even when the entries are few.
        _compactSurface->setMinimumHeight(std::max(height() - _headerHeight, 0));
        // The list itself does not bounce past its top here, so only the reveal moves the surface.
        _compactList->setGeometry(0, int(std::lround(_reveal.reveal() * extent)), width(), height());
    }
    _mobileFade->setVisible(avatarMode);
    if (avatarMode) {
        _mobileFade->setGeometry(
            16, _headerHeight + 8, std::max(0, width() - 32), std::max(0, height() - _headerHeight - 8 - 16));
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_mobileFade->graphicsEffect());
        if (_mobileFading) {
            if (!effect) {
                effect = new QGraphicsOpacityEffect(_mobileFade);
                _mobileFade->setGraphicsEffect(effect);
            }
            effect->setOpacity(QEasingCurve(QEasingCurve::OutCubic).valueForProgress(_mobileFadeValue));
        } else if (effect) {
            _mobileFade->setGraphicsEffect(nullptr);
        }
    }
    // At most 460 wide with 16 free on each side: a page 400 wide gives 368 at x = 16, one 800
    // wide gives 460 at x = 170.
    const int cardWidth = std::min(460, std::max(0, width() - 32));
    const int cardHeight = _card->heightForWidth(cardWidth);
    _card->setGeometry((width() - cardWidth) / 2, 20, cardWidth, cardHeight);
    _card->raise();
    const QImage& frost
        = AcrylicProfileCard::frosted(_headerPhoto(), QSize(width(), _headerHeight), OrvuTheme::of(this).isDark());
    _card->setBackdrop(frost, _card->pos());
}

void UserPage::_followReveal()
{
    // The stage's visibility still tells the mode of the last layout, so it must be read before
    // _layoutCompact changes it. The fade values are set before that call too, or the first frame
    // would show the stage at its old opacity.
    const bool wasAvatar = _mobileFade->isVisible();
    if (_reveal.isAvatarMode() && !wasAvatar) {
        // The stage fades in when avatar mode begins.
        if (_reducedMotion()) {
            _mobileFading = false;
            _mobileFadeValue = 1;
        } else {
            _mobileFading = true;
            _mobileFadeValue = 0;
            _mobileFadeClock.start();
        }
    }
    if (!_desktop && _built) {
        _layoutCompact();
    }
    _ensureTicking();
    Q_EMIT stateChanged();
}

// Does nothing when the ticker already runs. The clock starts together with the ticker, so the
// first step does not count the idle time before it.
void UserPage::_ensureTicking()
{
    const bool busy = _reveal.isAnimating() || _reveal.hasFrameWork() || _desktopSwitching || _mobileFading;
    if (busy && !_ticker->isActive()) {
        _tickClock.start();
        _ticker->start();
    }
}

void UserPage::_tick()
{
    const int elapsed = int(_tickClock.restart());
    _reveal.frame();
    _reveal.advance(elapsed);
    if (_desktopSwitching) {
        // Progress comes from the clock of the switch, not from counting ticks, so late ticks do
        // not stretch it: 110 ms in, it is at 0.5.
        _desktopSwitch = std::min(1.0, double(_desktopSwitchClock.elapsed()) / kSwitchMs);
        if (_desktopSwitch >= 1) {
            _desktopSwitching = false;
        }
        // The flag is already cleared on the last step, so this call removes the effect and hides
        // the outgoing child. Passing the current value does not start a new switch.
        _setDesktopRevealed(_desktopRevealed);
    }
    if (_mobileFading) {
        _mobileFadeValue = std::min(1.0, double(_mobileFadeClock.elapsed()) / kSwitchMs);
        if (_mobileFadeValue >= 1) {
            _mobileFading = false;
        }
        // If the page turned to the desktop form during the fade, only the value moves on; there
        // is no compact page to place.
        if (!_desktop) {
            _layoutCompact();
        }
    }
    // This is the same test as in _ensureTicking and must change with it, or the ticker would stop
    // during an animation or run on without one.
    if (!(_reveal.isAnimating() || _reveal.hasFrameWork() || _desktopSwitching || _mobileFading)) {
        _ticker->stop();
    }
}

bool UserPage::eventFilter(QObject* watched, QEvent* event)
{
    // Avatar mode: an upward drag or wheel over the page leaves it; the stage's button still works.
    if (!_desktop && _reveal.isAvatarMode() && (watched == _mobileStage || watched == _compact)) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                _avatarDragging = true;
                // Global coordinates do not depend on which widget received the event.
                _avatarDragLast = mouse->globalPosition().toPoint();
                _reveal.avatarDragStart();
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (_avatarDragging && (mouse->buttons() & Qt::LeftButton)) {
                const QPoint at = mouse->globalPosition().toPoint();
                // Passes on the step since the last move, not the distance from the press: going
                // from y = 300 to 280 gives -20.
                _reveal.avatarDragUpdate(at.y() - _avatarDragLast.y());
                _avatarDragLast = at;
                _ensureTicking();
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            if (_avatarDragging) {
                _avatarDragging = false;
                _reveal.avatarDragEnd();
            }
            break;
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // Touchpads may give pixel distances, which are used as they are. Otherwise the angle
            // is halved, so a common wheel notch of 120 moves 60.
            const double dy = wheel->pixelDelta().isNull() ? wheel->angleDelta().y() / 2.0 : wheel->pixelDelta().y();
            // Turning the wheel down moves the content up, as an upward drag does.
            if (!_avatarWheeling) {
                _avatarWheeling = true;
                _reveal.avatarDragStart();
            }
            _reveal.avatarDragUpdate(dy);
            _avatarWheelRest->start();
            _ensureTicking();
            // The wheel event is used up here, while mouse events go on to the default handling
            // below.
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orvu
