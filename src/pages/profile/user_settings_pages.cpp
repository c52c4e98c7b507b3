// The rows of the user tab's four settings pages and the handlers behind them.

#include "core/detach.h"
#include "pages/profile/action_panel.h"
#include "pages/profile/action_tile.h"
#include "pages/profile/info_row.h"
#include "pages/profile/schedule_today_highlight_settings.h"
#include "pages/profile/settings_detail_page.h"
#include "pages/profile/theme_mode_selector.h"
#include "pages/profile/user_page.h"
#include "pages/profile/user_session_source.h"
#include "pages/updates/app_update_modal.h"
#include "state/app_theme_mode_controller.h"
#include "state/updates/app_update_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_notice_messenger.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvu {

namespace {

constexpr char32_t kReminderGlyph = 0xE855; // alarm
constexpr char32_t kSyncGlyph = 0xE627; // sync
constexpr char32_t kLanguageGlyph = 0xE894; // language
constexpr char32_t kVersionGlyph = 0xE88E; // info
constexpr char32_t kUpdateGlyph = 0xE923; // system_update_alt
constexpr char32_t kAssistantGlyph = 0xE0B7; // chat
constexpr char32_t kLogoutGlyph = 0xE9BA; // logout

} // namespace

// ---- 通知与同步 ----

QList<QWidget*> UserPage::notificationTiles()
{
    // The tiles are created without a parent, so the caller has to place them in a widget or
    // delete them.
    QList<QWidget*> tiles;
    // The session may be null; each read below checks it, and the switches then show as off,
    // neither loading nor busy.
    UserSessionSource* s = _inputs.session;
    // The handlers hold a guarded pointer because a tile's callback must not reach into a page
    // that has been destroyed.
    QPointer<UserPage> self(this);
    ActionTileSpec reminders { .icon = kReminderGlyph, .title = QStringLiteral("DDL 提醒") };
    reminders.key = QStringLiteral("deadline-reminder-tile");
    reminders.switchValue = s && s->deadlineRemindersEnabled();
    reminders.isLoading = s && s->isLoadingDeadlineReminderPreference();
    reminders.isBusy = s && s->isUpdatingDeadlineReminders();
    reminders.onChanged = [self](bool on) {
        if (self) {
            detach(self->handleDeadlineReminderToggle(on));
        }
    };
    tiles << new ActionTile(reminders);
    // The live-activity block belongs to the phone platform; it is not shown here.
    ActionTileSpec sharing { .icon = kSyncGlyph, .title = QStringLiteral("服务端同步与使用状态") };
    sharing.key = QStringLiteral("usage-data-sharing-tile");
    sharing.switchValue = s && s->usageDataSharingEnabled();
    sharing.isLoading = s && s->isLoadingUsageDataSharingPreference();
    sharing.isBusy = s && s->isUpdatingUsageDataSharing();
    // Without a session the handler stays empty, unlike the reminder tile's, which is always set
    // and leaves the check to the coroutine.
    if (s && s->hasSession()) {
        sharing.onChanged = [self](bool on) {
            if (self) {
                detach(self->handleUsageDataSharingToggle(on));
            }
        };
    }
    tiles << new ActionTile(sharing);
    return tiles;
}

QCoro::Task<> UserPage::handleDeadlineReminderToggle(bool on)
{
    QPointer<UserPage> self(this);
    if (!_inputs.session) {
        co_return;
    }
    auto setting = _inputs.session->setDeadlineReminderEnabled(on);
    const std::optional<QString> message = co_await std::move(setting);
    // The page can be destroyed while the request is pending, and the lines below read its
    // members.
    if (!self) {
        co_return;
    }
    // Chosen after the wait, so the notice goes to the settings page open at that moment, or to
    // this page if it has been closed meanwhile. The cast gives both branches a common pointer
    // type.
    const QWidget* context = _openSettings ? static_cast<QWidget*>(_openSettings.data()) : this;
    const OrvuNoticeMessenger messenger = OrvuMessenger::of(context);
    // Hiding comes first; in the other order it would take away the new notice.
    messenger.hideCurrentSnackBar();
    // A text from the session wins over both fixed sentences: switching on with a refusal shows
    // the refusal, not the confirmation. The value of on matters only when no text came back.
    const QString text = message ? *message
        : on                     ? QStringLiteral("DDL 提醒已开启，后续会按截止时间自动提醒。")
                                 : QStringLiteral("DDL 提醒已关闭，所有已排程通知已清除。");
    messenger.showSnackBar({ OrvuSnackContent::plain(text) });
}

QCoro::Task<> UserPage::handleUsageDataSharingToggle(bool on)
{
    if (!_inputs.session) {
        co_return;
    }
    auto setting = _inputs.session->setUsageDataSharingEnabled(on);
    // No member is touched after the wait, so the guard used in the reminder handler is not needed
    // here.
    co_await std::move(setting);
}

// ---- 外观与语言 ----

QList<QWidget*> UserPage::appearanceTiles()
{
    QList<QWidget*> tiles;
    // Both widgets work on the theme controller, so without one the page holds only the language
    // row.
    if (_inputs.themeMode) {
        tiles << new ThemeModeSelector(_inputs.themeMode);
        // The liquid-glass look belongs to the phone platform; it is not shown here.
        tiles << new ScheduleTodayHighlightSettings(_inputs.themeMode);
    }
    // A display row only: its value is fixed and it gets no handler.
    ActionTileSpec language { .icon = kLanguageGlyph, .title = QStringLiteral("语言") };
    language.key = QStringLiteral("language-tile");
    language.value = QStringLiteral("简体中文");
    tiles << new ActionTile(language);
    return tiles;
}

// ---- 关于应用 ----

// "检查更新": the update controller's state, a check on tap unless one runs.
class AppUpdateTile : public QWidget {
public:
    // The controller must not be null, since it is connected and read right here; aboutTiles()
    // creates the tile only when it has one.
    AppUpdateTile(AppUpdateController* controller, QString installedVersion, QWidget* parent = nullptr)
        : QWidget(parent)
        , _controller(controller)
        , _installed(std::move(installedVersion))
        , _layout(new QVBoxLayout(this))
    {
        _layout->setContentsMargins(0, 0, 0, 0);
        connect(controller, &AppUpdateController::changed, this, [this] { _rebuild(); });
        // The signal reports later changes only, so the first tile is built directly.
        _rebuild();
    }

    QCoro::Task<> check()
    {
        // A check can outlast both the tile and the controller, so each is guarded separately and
        // tested after the wait.
        QPointer<AppUpdateTile> self(this);
        QPointer<AppUpdateController> controller = _controller;
        auto checking = controller->checkForUpdates(true);
        const AppUpdateCheckOutcome outcome = co_await std::move(checking);
        if (!self || !controller) {
            co_return;
        }
        // Only an available update opens the modal; the other outcomes each end in a toast. The
        // tile's busy state and label do not come from here but from the controller's signal
        // through _rebuild().
        switch (outcome) {
        case AppUpdateCheckOutcome::available: {
            auto shown = showAppUpdateModal(this, controller, _installed);
            co_await std::move(shown);
            break;
        }
        case AppUpdateCheckOutcome::upToDate:
            OrvuToast::show(this, QStringLiteral("当前已是最新版本"), OrvuToastKind::info);
            break;
        case AppUpdateCheckOutcome::failed:
            OrvuToast::show(this, QStringLiteral("检查更新失败"), OrvuToastKind::danger);
            break;
        case AppUpdateCheckOutcome::unsupported:
            OrvuToast::show(this, QStringLiteral("当前平台不支持官网更新检查"), OrvuToastKind::warning);
            break;
        }
    }

private:
    // Replaces the whole tile on each change instead of updating it, so label, busy state and tap
    // handler always come from the same reading of the controller.
    void _rebuild()
    {
        if (_tile) {
            // Detaching takes the old tile out of the layout at once, while deletion is deferred:
            // the change may be caused by a tap on that very tile, whose click handling is then
            // still on the stack.
            _tile->setParent(nullptr);
            _tile->deleteLater();
        }
        ActionTileSpec spec { .icon = kUpdateGlyph, .title = QStringLiteral("检查更新") };
        spec.key = QStringLiteral("app-update-check-tile");
        spec.value = _controller->statusLabel();
        spec.isBusy = _controller->isBusy();
        // While the controller is busy the new tile gets no handler, so a second tap cannot start
        // another check.
        if (!spec.isBusy) {
            spec.onTap = [this] { detach(check()); };
        }
        _tile = new ActionTile(spec, this);
        _layout->addWidget(_tile);
    }

    QPointer<AppUpdateController> _controller;
    // A copy from construction time; a later version label reaches the update modal only through a
    // newly built tile.
    QString _installed;
    QVBoxLayout* _layout;
    // Null until the first _rebuild(), which therefore skips the removal step.
    QPointer<ActionTile> _tile;
};

QList<QWidget*> UserPage::aboutTiles()
{
    QList<QWidget*> tiles;
    QPointer<UserPage> self(this);
    ActionTileSpec version { .icon = kVersionGlyph, .title = QStringLiteral("版本信息") };
    version.key = QStringLiteral("version-info-tile");
    // Label and loading flag are read once here, so a version that arrives later shows only when
    // the tiles are built again.
    version.value = _versionLabel;
    version.isLoading = _isLoadingVersion;
    version.onTap = [self] {
        if (self) {
            detach(self->showVersionSheet());
        }
    };
    tiles << new ActionTile(version);
    if (_inputs.update) {
        tiles << new AppUpdateTile(_inputs.update, _versionLabel);
    }
    return tiles;
}

QCoro::Task<> UserPage::showVersionSheet()
{
    // The names the package information does not carry on this platform read "不可用".
    const QString appName = QStringLiteral("不可用");
    const QString packageName = QStringLiteral("不可用");
    // Copied so that the builder below captures plain values and never the page; an open sheet
    // keeps the label it was opened with.
    const QString version = _versionLabel;
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("版本信息");
    request.maxWidth = 480;
    request.maxHeight = 520;
    request.contentKey = QStringLiteral("user-version-info-modal");
    request.showDragHandle = false;
    // Leaves the card made at the end of the builder as the visible surface, with the sheet's own
    // background not showing around it.
    request.bottomSheetBackgroundColor = QColor(Qt::transparent);
    // Builds one of two shapes. A dialog gets the bare content with a close button in its header;
    // any other presentation gets no button and has the same content wrapped in a card.
    request.builder
        = [appName, packageName, version](QWidget*, OrvuAdaptiveModalPresentation presentation) -> QWidget* {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(0);
        auto* header = new QHBoxLayout;
        auto* title = new OrvuText(QStringLiteral("版本信息"), OrvuTextRole::titleLarge, content);
        title->setObjectName(QStringLiteral("user-version-info-title"));
        // Level with the close button, which is taller than the title's line.
        header->addWidget(title, 1, Qt::AlignVCenter);
        if (presentation == OrvuAdaptiveModalPresentation::dialog) {
            auto* close = new OrvuIconButton(OrvuGlyph::close, 22, QStringLiteral("关闭"), content);
            close->setObjectName(QStringLiteral("user-version-info-close"));
            // The content has no parent while it is being built, so the route is searched for on
            // click, by walking up the parents. Using content as the context object ends the
            // connection together with it.
            QObject::connect(close, &QAbstractButton::clicked, content, [content] {
                for (QWidget* w = content->parentWidget(); w; w = w->parentWidget()) {
                    if (auto* route = qobject_cast<OrvuModalRoute*>(w)) {
                        route->close();
                        return;
                    }
                }
            });
            header->addWidget(close);
        }
        column->addLayout(header);
        column->addSpacing(8);
        auto* name = new InfoRow(QStringLiteral("应用名称"), appName, content);
        name->setObjectName(QStringLiteral("user-version-app-name"));
        column->addWidget(name);
        column->addSpacing(12);
        auto* package = new InfoRow(QStringLiteral("包名"), packageName, content);
        package->setObjectName(QStringLiteral("user-version-package-name"));
        column->addWidget(package);
        column->addSpacing(12);
        auto* number = new InfoRow(QStringLiteral("版本"), version, content);
        number->setObjectName(QStringLiteral("user-version-number"));
        column->addWidget(number);
        if (presentation == OrvuAdaptiveModalPresentation::dialog) {
            return content;
        }
        auto* holder = new QWidget;
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(16, 0, 16, 16);
        // The card adds no padding because the column already keeps 16 on each side; the holder's
        // margins set the card off from the sides and the bottom, but not from the top.
        holderLayout->addWidget(new OrvuSurfaceCard(content, { .padding = QMargins(0, 0, 0, 0) }));
        return holder;
    };
    auto shown = showOrvuAdaptiveModal(this, std::move(request));
    co_await std::move(shown);
}

// ---- 账户与安全 ----

QList<QWidget*> UserPage::accountTiles()
{
    QList<QWidget*> tiles;
    QPointer<UserPage> self(this);
    // The biometric app lock belongs to the phone platform; it is not shown here.
    ActionTileSpec assistant { .icon = kAssistantGlyph, .title = QStringLiteral("停用Mirel") };
    assistant.key = QStringLiteral("disable-assistant-tile");
    assistant.isDestructive = true;
    // The tap only opens a question; nothing is disabled until handleDisableAssistant() gets a
    // yes.
    assistant.onTap = [self] {
        if (self) {
            detach(self->handleDisableAssistant());
        }
    };
    tiles << new ActionTile(assistant);
    ActionTileSpec logout { .icon = kLogoutGlyph, .title = QStringLiteral("退出登录") };
    logout.key = QStringLiteral("logout-tile");
    logout.isDestructive = true;
    // A missing session also gets a handler, which is harmless because handleLogout() returns at
    // once in that case.
    if (!_inputs.session || !_inputs.session->isBusy()) {
        logout.onTap = [self] {
            if (self) {
                detach(self->handleLogout());
            }
        };
    }
    tiles << new ActionTile(logout);
    return tiles;
}

QCoro::Task<> UserPage::handleDisableAssistant()
{
    QPointer<UserPage> self(this);
    // The lookup starts from the open settings page when there is one, otherwise from this page.
    // Without a navigator the question cannot be asked, so nothing is disabled.
    OrvuNavigator* navigator = OrvuNavigator::of(_openSettings ? static_cast<QWidget*>(_openSettings.data()) : this);
    if (!navigator) {
        co_return;
    }
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("停用Mirel？");
    request.maxWidth = 400;
    request.maxHeight = 240;
    request.contentKey = QStringLiteral("disable-assistant-dialog");
    request.builder = [](QWidget*, OrvuAdaptiveModalPresentation) -> QWidget* {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(24, 24, 24, 16);
        column->setSpacing(24);
        column->addWidget(new OrvuText(QStringLiteral("停用Mirel？"), OrvuTextRole::titleLarge, content));
        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("取消"), content);
        cancel->setObjectName(QStringLiteral("disable-assistant-cancel"));
        cancel->setProperty("orvuVariant", QStringLiteral("text"));
        auto* confirm = new QPushButton(QStringLiteral("停用"), content);
        confirm->setObjectName(QStringLiteral("disable-assistant-confirm"));
        actions->addWidget(cancel);
        actions->addSpacing(8);
        actions->addWidget(confirm);
        column->addLayout(actions);
        // The popped value is what the co_await on pushModal() below receives. The navigator is
        // looked up on click because content is not yet in any window when the builder runs.
        auto answer = [content](bool yes) {
            if (OrvuNavigator* nav = OrvuNavigator::of(content)) {
                nav->pop(yes);
            }
        };
        QObject::connect(cancel, &QPushButton::clicked, content, [answer] { answer(false); });
        QObject::connect(confirm, &QPushButton::clicked, content, [answer] { answer(true); });
        return content;
    };
    // Always a dialog, whatever the window's width.
    auto* route = new OrvuModalRoute(OrvuAdaptiveModalPresentation::dialog, request, navigator);
    auto asked = navigator->pushModal(route);
    // The coroutine rests here until the dialog is gone, which may be long after the tap that
    // started it.
    const QVariant answer = co_await std::move(asked);
    // An invalid QVariant converts to false, so an empty answer counts as a refusal and only an
    // explicit yes goes on. The page is tested first because _inputs belongs to it, and the
    // callback itself is optional.
    if (!self || !answer.toBool() || !_inputs.disableAssistant) {
        co_return;
    }
    _inputs.disableAssistant();
}

QCoro::Task<> UserPage::handleLogout()
{
    // Checked again although the tile withholds its handler while busy: the tile shows the state
    // from when it was built, and the session may have become busy since.
    if (!_inputs.session || _inputs.session->isBusy()) {
        co_return;
    }
    auto signingOut = _inputs.session->logout();
    // Nothing of the page is used after this wait, so it may be destroyed while signing out is
    // still running.
    co_await std::move(signingOut);
}

} // namespace orvu
