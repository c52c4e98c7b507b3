/*
 * Builds the mail page's widget tree once and redraws it from _state whenever something changes.
 * _build creates a compact and a desktop layout inside one stack, and _render picks one by width,
 * moves the shared search and scope widgets into it and refreshes its parts. Button and input
 * handlers go to the page's action methods, which are started through detach when they run as
 * tasks. Lists, chips and folder tiles are rebuilt on a render, while inputs, command buttons and
 * scroll areas live on. _build must have run before any render, because the render methods use its
 * widgets unchecked.
 */
#include "core/detach.h"
#include "pages/mail/mail_page.h"
#include "pages/mail/mail_page_components.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "state/mail_radar/mail_radar_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "theme/orvu_theme_extension.h"
#include "widgets/mail_radar_view.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_constrained_content.h"
#include "widgets/orvu_empty_state.h"
#include "widgets/orvu_error_state.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_loading_state.h"
#include "widgets/orvu_notice.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_pull_to_refresh.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_state_panel.h"
#include "widgets/orvu_status_kind.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orvu {

namespace {

// HexArgb writes alpha first, as #AARRGGBB, the order in which Qt style sheets read an eight-digit
// colour. The default form of name() would drop the alpha and turn a translucent theme colour
// opaque.
QString css(QRgb argb) { return OrvuThemeExtension::color(argb).name(QColor::HexArgb); }

// Hidden at once and deleted later: a rebuilt control may be the one whose signal is running.
void retire(QWidget* widget)
{
    if (widget) {
        widget->hide();
        // Leaving the parent takes the widget out of its child list at once. Rebuilt controls
        // reuse the same object names, so a findChild made before the deferred deletion would
        // otherwise still be able to return the old one.
        widget->setParent(nullptr);
        widget->deleteLater();
    }
}

// Empties the layout but keeps the layout itself for refilling. Deleting a layout item does not
// delete its widget, so the widget is retired separately; spacers and stretches have no widget,
// and retire ignores null. Widgets inside a nested layout are not reached, so only put widgets and
// spacers directly into layouts cleared this way.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        retire(item->widget());
        delete item;
    }
}

// A length of 0 keeps the height the divider comes with; a positive one fixes it, as the compact
// toolbar does with 20 to keep its separators shorter than the card.
QWidget* divider(QWidget* parent, bool vertical, int length = 0)
{
    QWidget* line = vertical ? orvuVerticalDivider(parent) : orvuDivider(parent);
    if (length > 0) {
        line->setFixedHeight(length);
    }
    return line;
}

// Makes an empty scroll area; _renderBody gives it content on each render. The key becomes the
// object name.
QScrollArea* bodyScroll(QWidget* parent, const QString& key)
{
    auto* scroll = new QScrollArea(parent);
    leaveTabStopsToContent(scroll);
    scroll->setObjectName(key);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so rows stretch and shrink with the page. That is
    // what lets the horizontal bar stay off without a fixed content width.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// Gives the fixed ASCII part of object names such as "mail-folder-menu-trash", independent of the
// displayed label. The return after the switch covers a value outside the four cases and falls
// back to the inbox.
QString folderKey(MailFolder folder)
{
    switch (folder) {
    case MailFolder::inbox:
        return QStringLiteral("inbox");
    case MailFolder::sent:
        return QStringLiteral("sent");
    case MailFolder::drafts:
        return QStringLiteral("drafts");
    case MailFolder::trash:
        return QStringLiteral("trash");
    }
    return QStringLiteral("inbox");
}

QLineEdit* addressInput(QWidget* parent, const QString& key)
{
    auto* input = new QLineEdit(parent);
    input->setObjectName(key);
    input->setPlaceholderText(QStringLiteral("输入邮箱地址..."));
    // These hints steer on-screen keyboards and input methods; they do not validate the text, so
    // whatever handles the address can still receive an incomplete one.
    input->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // The address row places its own clear button beside the input, so the built-in one stays off.
    input->setClearButtonEnabled(false);
    return input;
}

// Drawn by the kit button (no style-sheet minimum), so it keeps its 32 × 32 inside the 40-high search
// and address rows, centred, and paints its glyph in the current theme's colours.
QAbstractButton* iconButton(char32_t icon, const QString& tooltip, const QString& key, QWidget* parent)
{
    auto* button = new OrvuIconButton(icon, 18, tooltip, parent);
    button->setObjectName(key);
    button->setFixedSize(32, 32);
    return button;
}

} // namespace

// The search control and scope area are created as plain children of the page, in neither layout;
// the first _render puts them into a slot. The compact layout and the desktop one add themselves
// to _stack, so _stack must exist before both. The multi-select bar goes under the stack and
// therefore serves either layout.
void MailPage::_build()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    _stack = new QStackedWidget(this);
    root->addWidget(_stack, 1);
    _buildSearchControl();
    _buildScopeArea();
    _buildCompact();
    _buildDesktop();
    _buildMultiSelectBar();
    root->addWidget(_multiSelectBar);
    // A null scope, the page itself or one of its ancestors means that this page is affected;
    // changes elsewhere are skipped. _TopAction and _DesktopMailCommand buttons survive renders,
    // so they are restyled by hand, including those in the layout not on show. The rest of the
    // recolouring is left to _render.
    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, [this](QWidget* scope) {
        if (!scope || scope == this || scope->isAncestorOf(this)) {
            for (auto* action : findChildren<_TopAction*>()) {
                action->restyle();
            }
            for (auto* command : findChildren<_DesktopMailCommand*>()) {
                command->restyle();
            }
            _render();
        }
    });
}

// Built once and moved between the layouts, so the typed text and the cursor survive a change of
// width. The icon and the progress ring share the leading place, and _renderSearchControl shows
// one of them at a time.
void MailPage::_buildSearchControl()
{
    _searchControl = new QWidget(this);
    _searchControl->setObjectName(QStringLiteral("mail-search-control"));
    auto* row = new QHBoxLayout(_searchControl);
    row->setContentsMargins(10, 0, 4, 0);
    row->setSpacing(6);
    auto* icon = new OrvuIconView(mail_icons::search, 18, _searchControl);
    _searchIcon = icon;
    _searchSpinner = new OrvuProgressRing(16, 2, _searchControl);
    _searchSpinner->setObjectName(QStringLiteral("mail-search-spinner"));
    _queryInput = new QLineEdit(_searchControl);
    _queryInput->setObjectName(QStringLiteral("mail-search-input"));
    _queryInput->setPlaceholderText(QStringLiteral("搜索邮件"));
    _queryInput->setAccessibleName(QStringLiteral("搜索邮件"));
    _queryInput->setFrame(false);
    _queryInput->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; }"));
    _searchClear = iconButton(
        mail_icons::clear, QStringLiteral("清除搜索"), QStringLiteral("mail-search-clear"), _searchControl);
    row->addWidget(_searchIcon);
    row->addWidget(_searchSpinner);
    row->addWidget(_queryInput, 1);
    row->addWidget(_searchClear);
    _searchControl->setFixedHeight(40);
    connect(_queryInput, &QLineEdit::textEdited, this, [this](const QString& text) { _onSearchChanged(text); });
    connect(_queryInput, &QLineEdit::returnPressed, this, [this] { _searchPendingNow(); });
    // textEdited reports only the user's typing, not clear(), so the change handler has to be
    // called explicitly with an empty string. Without that call the field would look empty while
    // the search state kept the old query.
    connect(_searchClear, &QAbstractButton::clicked, this, [this] {
        _queryInput->clear();
        _onSearchChanged(QString());
    });
}

// Holds the scope chips and the two address rows. The chip layout stays empty here and is filled
// by _renderScopeArea, which also decides which address row is visible.
void MailPage::_buildScopeArea()
{
    _scopeArea = new QWidget(this);
    _scopeArea->setObjectName(QStringLiteral("mail-scope-area"));
    auto* column = new QVBoxLayout(_scopeArea);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);
    _scopeChips = new QHBoxLayout;
    _scopeChips->setSpacing(8);
    column->addLayout(_scopeChips);

    // Builds one labelled address row and hands its input and clear button back through the
    // reference parameters. Those are the page's own members, so both calls must come before the
    // connects below that use them. The clear button's object name is the input's key plus
    // "-clear", for example "mail-sender-input-clear".
    const auto addressRow = [this, column](const QString& label, const QString& key, QLineEdit*& input,
                                QAbstractButton*& clear) -> QWidget* {
        auto* row = new QWidget(_scopeArea);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(new OrvuText(label, OrvuTextRole::labelLarge, row), 0, Qt::AlignVCenter);
        input = addressInput(row, key);
        input->setAccessibleName(label);
        layout->addWidget(input, 1);
        clear = iconButton(mail_icons::clear, QStringLiteral("清除邮箱地址"), key + QStringLiteral("-clear"), row);
        layout->addWidget(clear);
        column->addWidget(row);
        return row;
    };
    _senderRow
        = addressRow(QStringLiteral("发件人邮箱："), QStringLiteral("mail-sender-input"), _senderInput, _senderClear);
    _recipientRow = addressRow(
        QStringLiteral("收件人邮箱："), QStringLiteral("mail-recipient-input"), _recipientInput, _recipientClear);
    connect(_senderInput, &QLineEdit::textEdited, this, [this](const QString& text) { _onSenderChanged(text); });
    connect(_recipientInput, &QLineEdit::textEdited, this, [this](const QString& text) { _onRecipientChanged(text); });
    connect(_senderInput, &QLineEdit::returnPressed, this, [this] { _searchPendingNow(); });
    connect(_recipientInput, &QLineEdit::returnPressed, this, [this] { _searchPendingNow(); });
    // As in the search field, clear() does not emit textEdited, so the handler is told about the
    // empty address directly.
    connect(_senderClear, &QAbstractButton::clicked, this, [this] {
        _senderInput->clear();
        _onSenderChanged(QString());
    });
    connect(_recipientClear, &QAbstractButton::clicked, this, [this] {
        _recipientInput->clear();
        _onRecipientChanged(QString());
    });
}

// Stacks, from top to bottom, the top bar, the radar tile, the scope slot, the toolbar and then
// either the list or the radar host. The column is capped at kMaxCompactWidth by its wrapper. The
// scope slot is only a layout here, and _render places the shared scope area in it.
void MailPage::_buildCompact()
{
    _compact = new QWidget(_stack);
    _compact->setObjectName(QStringLiteral("mail-compact-layout"));
    auto* outer = new QVBoxLayout(_compact);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget;
    // The list fills the height the tab gets.
    column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 12, 16, 0);
    layout->setSpacing(10);
    outer->addWidget(new OrvuConstrainedContent(column, kMaxCompactWidth, _compact), 1);

    auto* top = new QWidget;
    _compactTopLayout = new QHBoxLayout(top);
    _compactTopLayout->setContentsMargins(0, 0, 0, 0);
    _compactTopLayout->setSpacing(8);
    _composeAction
        = iconButton(mail_icons::compose, QStringLiteral("写邮件"), QStringLiteral("mail-compose-action"), top);
    // The compose button is alone in the row for now; _render inserts the search control at index
    // 0, ahead of it.
    _compactTopLayout->addWidget(_composeAction);
    connect(_composeAction, &QAbstractButton::clicked, this, [this] { _openComposePage(); });
    auto* topCard = new OrvuSurfaceCard(top, { .padding = QMargins(8, 4, 8, 4) }, column);
    topCard->setObjectName(QStringLiteral("mail-compact-top-bar"));
    _compactTopBar = topCard;
    layout->addWidget(_compactTopBar);

    auto* radarRow = new QWidget;
    auto* radarLayout = new QHBoxLayout(radarRow);
    radarLayout->setContentsMargins(0, 0, 0, 0);
    radarLayout->addWidget(new OrvuIconView(mail_icons::radar, 20, radarRow));
    auto* radarLabel = new OrvuText(QStringLiteral("邮件雷达"), OrvuTextRole::titleSmall, radarRow);
    radarLabel->setObjectName(QStringLiteral("mail-radar-tile-label"));
    radarLayout->addWidget(radarLabel, 1);
    auto* radarCard = new OrvuSurfaceCard(
        radarRow, { .padding = QMargins(14, 10, 14, 10), .onTap = [this] { detach(_selectRadar()); } }, column);
    radarCard->setObjectName(QStringLiteral("mail-radar-tile"));
    radarCard->setAccessibleName(QStringLiteral("邮件雷达"));
    _compactRadarTile = radarCard;
    layout->addWidget(_compactRadarTile);

    auto* bar = new QWidget;
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(4);
    auto* folderButton = new _TopAction(mail_icons::folder, mailFolderLabel(MailFolder::inbox), bar);
    folderButton->setObjectName(QStringLiteral("mail-folder-menu-button"));
    _folderMenuButton = folderButton;
    connect(_folderMenuButton, &QPushButton::clicked, this, [this] { _showFolderMenu(_folderMenuButton); });
    auto* chevron = new OrvuIconView(mail_icons::expandMore, 18, bar);
    auto* unread = new _TopAction(mail_icons::unread, QStringLiteral("未读"), bar);
    unread->setObjectName(QStringLiteral("mail-unread-toggle"));
    _unreadToggle = unread;
    connect(_unreadToggle, &QPushButton::clicked, this, [this] { _toggleUnreadOnly(); });
    auto* multi = new _TopAction(mail_icons::multiSelect, QStringLiteral("多选"), bar);
    multi->setObjectName(QStringLiteral("mail-multi-select-toggle"));
    _multiSelectToggle = multi;
    connect(_multiSelectToggle, &QPushButton::clicked, this, [this] { _toggleMultiSelect(); });
    barLayout->addWidget(_folderMenuButton);
    barLayout->addWidget(chevron);
    barLayout->addStretch(1);
    barLayout->addWidget(divider(bar, true, 20));
    barLayout->addWidget(_unreadToggle);
    barLayout->addWidget(divider(bar, true, 20));
    barLayout->addWidget(_multiSelectToggle);
    auto* barCard = new OrvuSurfaceCard(bar, { .padding = QMargins(6, 4, 6, 4) }, column);
    barCard->setObjectName(QStringLiteral("mail-compact-toolbar"));
    _compactToolbar = barCard;

    _compactScopeSlot = new QVBoxLayout;
    _compactScopeSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(_compactScopeSlot);
    layout->addWidget(_compactToolbar);

    _compactScroll = bodyScroll(column, QStringLiteral("mail-compact-list"));
    layout->addWidget(_compactScroll, 1);
    // The callback returns the refresh itself instead of detaching it, unlike the refresh command
    // in the desktop bar, so the pull control receives the result of _refreshFolder.
    _compactPull = new OrvuPullToRefresh(_compactScroll, [this] { return _refreshFolder(); });
    _compactPull->setObjectName(QStringLiteral("mail-refresh-indicator"));
    // Both layouts keep their scroll areas alive, and a hidden one can still emit valueChanged
    // when its range changes. The test on _desktop lets only the layout in use reach _onScroll;
    // the desktop list has the opposite test.
    connect(_compactScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!_desktop) {
            _onScroll(value);
        }
    });
    _compactRadarHost = new QWidget(column);
    _compactRadarHost->setObjectName(QStringLiteral("mail-compact-radar"));
    _compactRadarSlot = new QVBoxLayout(_compactRadarHost);
    _compactRadarSlot->setContentsMargins(0, 0, 0, 0);
    // The list and the radar host both have stretch 1 and would split the height if shown
    // together, so the render methods make exactly one of them visible.
    layout->addWidget(_compactRadarHost, 1);
    _stack->addWidget(_compact);
}

// Puts the fixed-width folder pane to the left of the mail area, which holds the command bar,
// scope slot, status line and list or radar host. The pane's layout is left empty because
// _renderDesktop refills it on each render, while the command bar's buttons are created once and
// updated in place.
void MailPage::_buildDesktop()
{
    _desktopWorkspace = new QWidget(_stack);
    _desktopWorkspace->setObjectName(QStringLiteral("mail-desktop-workspace"));
    auto* row = new QHBoxLayout(_desktopWorkspace);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _folderPane = new QWidget(_desktopWorkspace);
    _folderPane->setObjectName(QStringLiteral("mail-desktop-folder-pane"));
    _folderPane->setFixedWidth(kFolderPaneWidth);
    _folderPaneLayout = new QVBoxLayout(_folderPane);
    _folderPaneLayout->setContentsMargins(12, 16, 12, 16);
    _folderPaneLayout->setSpacing(4);
    row->addWidget(_folderPane);
    row->addWidget(divider(_desktopWorkspace, true));

    _desktopMailArea = new QWidget(_desktopWorkspace);
    auto* column = new QVBoxLayout(_desktopMailArea);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(8);
    row->addWidget(_desktopMailArea, 1);

    _commandBar = new QWidget(_desktopMailArea);
    _commandBar->setObjectName(QStringLiteral("mail-desktop-command-bar"));
    auto* commands = new QHBoxLayout(_commandBar);
    commands->setContentsMargins(0, 0, 0, 0);
    commands->setSpacing(8);
    _selectAll = new QCheckBox(_commandBar);
    _selectAll->setObjectName(QStringLiteral("mail-desktop-select-all"));
    _selectAll->setAccessibleName(QStringLiteral("全选"));
    _selectAll->setToolTip(QStringLiteral("全选"));
    _selectAll->setTristate(true);
    // clicked comes from the user's action, not from setCheckState, so _renderDesktop can set the
    // box to match the selection without setting off another select-all. The visible messages are
    // read at the moment of the click, after any filtering.
    connect(_selectAll, &QCheckBox::clicked, this, [this] { _toggleDesktopSelectAll(_state.visibleMessages()); });
    auto* mutate = new _DesktopMailCommand(mail_icons::remove, QStringLiteral("删除"), _commandBar);
    mutate->setObjectName(QStringLiteral("mail-desktop-delete"));
    _desktopMutate = mutate;
    // The loaded snapshot's folder decides, not currentFolder, because the selected rows come from
    // that snapshot. _renderDesktop uses the same test for the button's icon and label, so the two
    // must be changed together. With no snapshot the delete branch is taken.
    connect(_desktopMutate, &QPushButton::clicked, this, [this] {
        if (_state.snapshot && _state.snapshot->folder == MailFolder::trash) {
            detach(_restoreSelected());
        } else {
            detach(_deleteSelected());
        }
    });
    auto* refresh = new _DesktopMailCommand(mail_icons::refresh, QStringLiteral("刷新"), _commandBar);
    refresh->setObjectName(QStringLiteral("mail-desktop-refresh"));
    _desktopRefresh = refresh;
    connect(_desktopRefresh, &QPushButton::clicked, this, [this] { detach(_refreshFolder()); });
    auto* unread = new _DesktopMailCommand(mail_icons::unread, QStringLiteral("未读"), _commandBar);
    unread->setObjectName(QStringLiteral("mail-desktop-unread"));
    _desktopUnread = unread;
    connect(_desktopUnread, &QPushButton::clicked, this, [this] { _toggleUnreadOnly(); });
    commands->addWidget(_selectAll);
    commands->addWidget(_desktopMutate);
    commands->addWidget(_desktopRefresh);
    commands->addWidget(_desktopUnread);
    _commandSearchSlot = new QHBoxLayout;
    _commandSearchSlot->setContentsMargins(0, 0, 0, 0);
    commands->addLayout(_commandSearchSlot, 1);
    column->addWidget(_commandBar);

    _desktopScopeSlot = new QVBoxLayout;
    _desktopScopeSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_desktopScopeSlot);

    _statusLine = new QWidget(_desktopMailArea);
    _statusLine->setObjectName(QStringLiteral("mail-desktop-status-line"));
    auto* status = new QHBoxLayout(_statusLine);
    status->setContentsMargins(4, 0, 4, 0);
    _statusText = new OrvuText(QString(), OrvuTextRole::labelMedium, _statusLine);
    _statusText->setObjectName(QStringLiteral("mail-desktop-status"));
    _statusTime = new OrvuText(QString(), OrvuTextRole::labelMedium, _statusLine);
    _statusTime->setObjectName(QStringLiteral("mail-desktop-updated"));
    _statusTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status->addWidget(_statusText, 1);
    status->addWidget(_statusTime);
    column->addWidget(_statusLine);

    _desktopScroll = bodyScroll(_desktopMailArea, QStringLiteral("mail-desktop-message-list"));
    column->addWidget(_desktopScroll, 1);
    _desktopPull = new OrvuPullToRefresh(_desktopScroll, [this] { return _refreshFolder(); });
    _desktopPull->setObjectName(QStringLiteral("mail-desktop-refresh-indicator"));
    connect(_desktopScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (_desktop) {
            _onScroll(value);
        }
    });
    _desktopRadarHost = new QWidget(_desktopMailArea);
    _desktopRadarHost->setObjectName(QStringLiteral("mail-desktop-radar"));
    _desktopRadarSlot = new QVBoxLayout(_desktopRadarHost);
    _desktopRadarSlot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_desktopRadarHost, 1);
    _stack->addWidget(_desktopWorkspace);
}

// One bar for both layouts, hidden until multi-select mode is on. Its single button deletes or
// restores according to the snapshot's folder, the same choice that _renderMultiSelectBar makes
// for its text and colour.
void MailPage::_buildMultiSelectBar()
{
    _multiSelectBar = new QWidget(this);
    _multiSelectBar->setObjectName(QStringLiteral("mail-multi-select-bar"));
    auto* row = new QHBoxLayout(_multiSelectBar);
    row->setContentsMargins(16, 8, 16, 8);
    _multiSelectText = new OrvuText(QString(), OrvuTextRole::titleSmall, _multiSelectBar);
    _multiSelectText->setObjectName(QStringLiteral("mail-multi-select-count"));
    _multiSelectSpinner = new OrvuProgressRing(20, 2.5, _multiSelectBar);
    _multiSelectSpinner->setObjectName(QStringLiteral("mail-multi-select-spinner"));
    _multiSelectAction = new QPushButton(_multiSelectBar);
    _multiSelectAction->setObjectName(QStringLiteral("mail-multi-select-action"));
    connect(_multiSelectAction, &QPushButton::clicked, this, [this] {
        if (_state.snapshot && _state.snapshot->folder == MailFolder::trash) {
            detach(_restoreSelected());
        } else {
            detach(_deleteSelected());
        }
    });
    row->addWidget(_multiSelectText, 1);
    row->addWidget(_multiSelectSpinner);
    row->addWidget(_multiSelectAction);
    _multiSelectBar->hide();
}

// Builds a new menu on each call, so labels, icon colours and the check mark reflect the present
// state and theme.
void MailPage::_showFolderMenu(QWidget* anchor)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mail-folder-menu"));
    // popup() returns immediately, so the menu cannot live on the stack or be deleted at the end
    // of this method. Closing it deletes it along with its actions.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MailFolder folder : { MailFolder::inbox, MailFolder::drafts, MailFolder::sent, MailFolder::trash }) {
        QAction* action = menu->addAction(
            OrvuIcons::icon(mailFolderIcon(folder), OrvuThemeExtension::color(orvuTheme(this).textPrimary), 18),
            mailFolderLabel(folder));
        action->setObjectName(QStringLiteral("mail-folder-menu-") + folderKey(folder));
        action->setCheckable(true);
        // While the radar is shown no folder is checked, even though currentFolder still holds the
        // last one; picking that folder again goes through _selectFolder like any other.
        action->setChecked(folder == _state.currentFolder && !_state.radarShown);
        connect(action, &QAction::triggered, this, [this, folder] { _selectFolder(folder); });
    }
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void MailPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool desktop = width() >= kDesktopWidth;
    // _desktop holds the layout of the last render, so a resize within the same layout normally
    // costs no rebuild. Without a snapshot each resize does render, since the placeholder's
    // minimum height is computed from the viewport and would otherwise keep its old value.
    if (desktop != _desktop || !_state.snapshot) {
        _render();
    }
}

// The one entry point for redrawing. It settles the layout and places the shared widgets first,
// because the later steps draw into them, then updates only the layout in use. The other layout
// may hold outdated content until a width change brings it back through here.
void MailPage::_render()
{
    if (_disposed) {
        return;
    }
    const bool desktop = width() >= kDesktopWidth;
    // Comparing with _desktop alone would miss the first render when the flag already has the
    // right value. The search control's parent tells them apart: it is still the page until the
    // control has been placed in a slot, and a widget of one of the layouts afterwards.
    const bool switched
        = desktop != _desktop || !_searchControl->parentWidget() || _searchControl->parentWidget() == this;
    _desktop = desktop;
    if (switched) {
        // Adding a widget to another layout takes it out of its previous one and gives it the new
        // parent, so no removal is needed and the inputs keep their text and connections.
        if (desktop) {
            _commandSearchSlot->addWidget(_searchControl, 1);
            _desktopScopeSlot->addWidget(_scopeArea);
        } else {
            _compactTopLayout->insertWidget(0, _searchControl, 1);
            _compactScopeSlot->addWidget(_scopeArea);
        }
        _stack->setCurrentWidget(desktop ? _desktopWorkspace : _compact);
    }
    _renderSearchControl();
    _renderScopeArea();
    if (desktop) {
        _renderDesktop();
    } else {
        _renderCompact();
    }
    _renderMultiSelectBar();
}

void MailPage::_renderSearchControl()
{
    const OrvuThemeExtension& theme = orvuTheme(this);
    _searchIcon->setVisible(!_state.searching);
    _searchSpinner->setVisible(_state.searching);
    _searchClear->setVisible(!_state.query.isEmpty());
    // The id selector limits the background and border to the control itself. A bare property list
    // would also apply to the child widgets and could draw a second frame round them.
    _searchControl->setStyleSheet(QStringLiteral("QWidget#mail-search-control { background: %1; border: 1px solid %2;"
                                                 " border-radius: %3px; }")
                                      .arg(css(theme.surfaceMuted), css(theme.border))
                                      .arg(int(theme.radiusMd)));
}

void MailPage::_renderScopeArea()
{
    // The area appears once there is a query, or when an address scope is chosen. With an empty
    // query, the sender scope keeps it open so that an address can be typed, while the subject
    // scope leaves it hidden. The radar hides it in both cases.
    const bool shown
        = !_state.query.isEmpty() || _state.scope == MailSearchScope::from || _state.scope == MailSearchScope::to;
    _scopeArea->setVisible(shown && !_state.radarShown);
    clearLayout(_scopeChips);
    struct Chip {
        MailSearchScope scope;
        QString label;
        QString key;
    };
    for (const Chip& chip : { Chip { MailSearchScope::subject, QStringLiteral("仅主题"), QStringLiteral("subject") },
             Chip { MailSearchScope::from, QStringLiteral("按发件人"), QStringLiteral("from") },
             Chip { MailSearchScope::to, QStringLiteral("按收件人"), QStringLiteral("to") } }) {
        auto* button = new _ScopeChip(chip.label, _state.scope == chip.scope, _scopeArea);
        button->setObjectName(QStringLiteral("mail-scope-") + chip.key);
        // The lambda outlives the temporary list that chip refers to, so the scope is copied out
        // and captured by value.
        const MailSearchScope scope = chip.scope;
        connect(button, &QPushButton::clicked, this, [this, scope] { _onScopeChanged(scope); });
        _scopeChips->addWidget(button);
    }
    _scopeChips->addStretch(1);
    // Read before the setVisible calls below, so that focus moves only when a row changes from
    // hidden to shown. isVisibleTo asks about the row within the scope area, so a hidden page does
    // not count as a change. Without this memory each render would pull the focus back into the
    // address input.
    const bool wasSender = _senderRow->isVisibleTo(_scopeArea);
    const bool wasRecipient = _recipientRow->isVisibleTo(_scopeArea);
    _senderRow->setVisible(_state.scope == MailSearchScope::from);
    _recipientRow->setVisible(_state.scope == MailSearchScope::to);
    _senderClear->setVisible(!_senderInput->text().isEmpty());
    _recipientClear->setVisible(!_recipientInput->text().isEmpty());
    // A newly shown address input takes the focus.
    if (_state.scope == MailSearchScope::from && !wasSender) {
        _senderInput->setFocus();
    }
    if (_state.scope == MailSearchScope::to && !wasRecipient) {
        _recipientInput->setFocus();
    }
}

// Updates the permanent widgets in place and rebuilds only the body. With the radar open the top
// bar and list disappear, but the toolbar stays, so the folder menu remains reachable.
void MailPage::_renderCompact()
{
    const OrvuThemeExtension& theme = orvuTheme(this);
    _compactTopBar->setVisible(!_state.radarShown);
    _composeAction->setEnabled(_composeEnabled());
    // The members are held as base types, and these casts rely on what _buildCompact created: a
    // surface card here and _TopAction buttons below. Replacing one of those widgets with another
    // class requires changing its cast as well, since static_cast does no check at run time.
    auto* radarCard = static_cast<OrvuSurfaceCard*>(_compactRadarTile);
    radarCard->setColor(
        _state.radarShown ? std::optional<QColor>(OrvuThemeExtension::withOpacity(theme.brand, 0.14)) : std::nullopt);
    radarCard->setBorderColor(
        _state.radarShown ? std::optional<QColor>(OrvuThemeExtension::color(theme.brand)) : std::nullopt);
    static_cast<_TopAction*>(_folderMenuButton)->setLabel(mailFolderLabel(_state.currentFolder));
    static_cast<_TopAction*>(_unreadToggle)->setActive(_state.unreadOnly);
    static_cast<_TopAction*>(_multiSelectToggle)->setActive(_state.multiSelectMode);
    _compactScroll->setVisible(!_state.radarShown);
    _compactRadarHost->setVisible(_state.radarShown);
    if (_state.radarShown) {
        _renderRadar(_compactRadarHost);
    } else {
        _renderBody(_compactScroll, false);
    }
}

// Refills the whole folder pane, then updates the command bar and status line and rebuilds the
// list. The clicked tile may be among the widgets replaced, which is why clearLayout defers their
// deletion.
void MailPage::_renderDesktop()
{
    clearLayout(_folderPaneLayout);
    auto* compose
        = new QPushButton(OrvuIcons::icon(mail_icons::compose, Qt::white, 18), QStringLiteral("写邮件"), _folderPane);
    compose->setObjectName(QStringLiteral("mail-desktop-compose"));
    compose->setMinimumHeight(40);
    compose->setEnabled(_composeEnabled());
    connect(compose, &QPushButton::clicked, this, [this] { _openComposePage(); });
    _folderPaneLayout->addWidget(compose);
    _folderPaneLayout->addSpacing(8);
    auto* radar = new _DesktopMailFolderTile(
        mail_icons::radar, QStringLiteral("邮件雷达"), std::nullopt, _state.radarShown, _folderPane);
    radar->setObjectName(QStringLiteral("mail-desktop-radar-tile"));
    connect(radar, &QPushButton::clicked, this, [this] { detach(_selectRadar()); });
    _folderPaneLayout->addWidget(radar);
    for (const MailFolder folder : allMailFolders()) {
        const bool current = folder == _state.currentFolder && !_state.radarShown;
        std::optional<qint64> count;
        // The snapshot must belong to this folder as well. If currentFolder is already the trash
        // while the snapshot is still an inbox of 120 messages, the trash tile shows no total
        // instead of the inbox's 120.
        if (folder == _state.currentFolder && _state.snapshot && _state.snapshot->folder == folder) {
            count = _state.snapshot->totalMessages;
        }
        auto* tile
            = new _DesktopMailFolderTile(mailFolderIcon(folder), mailFolderLabel(folder), count, current, _folderPane);
        tile->setObjectName(QStringLiteral("mail-desktop-folder-") + folderKey(folder));
        connect(tile, &QPushButton::clicked, this, [this, folder] { _selectFolder(folder); });
        _folderPaneLayout->addWidget(tile);
    }
    _folderPaneLayout->addWidget(divider(_folderPane, false));
    auto* unreadOnly = new _DesktopMailFolderTile(
        mail_icons::filter, QStringLiteral("仅看未读"), std::nullopt, _state.unreadOnly, _folderPane);
    unreadOnly->setObjectName(QStringLiteral("mail-desktop-unread-only"));
    connect(unreadOnly, &QPushButton::clicked, this, [this] { _toggleUnreadOnly(); });
    _folderPaneLayout->addWidget(unreadOnly);
    _folderPaneLayout->addStretch(1);

    _commandBar->setVisible(!_state.radarShown);
    _statusLine->setVisible(!_state.radarShown);
    _desktopScroll->setVisible(!_state.radarShown);
    _desktopRadarHost->setVisible(_state.radarShown);
    // The command bar, status line and list are hidden now, so updating them can wait; the first
    // render after the radar closes brings them up to date.
    if (_state.radarShown) {
        _renderRadar(_desktopRadarHost);
        return;
    }

    const QList<MailMessageSummary> visible = _state.visibleMessages();
    int selectedVisible = 0;
    for (const MailMessageSummary& message : visible) {
        selectedVisible += _state.selection.contains(message.uid) ? 1 : 0;
    }
    _selectAll->setEnabled(!visible.isEmpty());
    // An empty selection is unchecked, and a selection covering every visible row is checked. With
    // 3 visible rows, 2 selected gives the partial state and 3 gives checked, even if a fourth
    // selected message is filtered out. A selection with no visible rows at all is partial,
    // because the emptiness test stops 0 == 0 from counting as complete.
    _selectAll->setCheckState(_state.selection.isEmpty()                ? Qt::Unchecked
            : (!visible.isEmpty() && selectedVisible == visible.size()) ? Qt::Checked
                                                                        : Qt::PartiallyChecked);
    const bool trash = _state.snapshot && _state.snapshot->folder == MailFolder::trash;
    auto* mutate = static_cast<_DesktopMailCommand*>(_desktopMutate);
    mutate->setCommand(
        trash ? mail_icons::restore : mail_icons::remove, trash ? QStringLiteral("恢复") : QStringLiteral("删除"));
    // Disabled with nothing selected, and also while a delete or restore is running, so the button
    // cannot start a second one over the same selection.
    mutate->setEnabled(!_state.selection.isEmpty() && !_state.mutating);
    _desktopRefresh->setEnabled(!_state.loading);
    static_cast<_DesktopMailCommand*>(_desktopUnread)->setActive(_state.unreadOnly);

    // The total comes from the snapshot and covers the folder, not just the filtered rows; without
    // a snapshot the visible count stands in. The unread part is added for the inbox only.
    QString status = mailFolderLabel(_state.currentFolder) + QStringLiteral("  ·  ")
        + QString::number(_state.snapshot ? _state.snapshot->totalMessages : visible.size()) + QStringLiteral(" 封");
    if (_state.currentFolder == MailFolder::inbox) {
        status += QStringLiteral("  ·  ") + QString::number(_state.snapshot ? _state.snapshot->unreadCount() : 0)
            + QStringLiteral(" 封未读");
    }
    _statusText->setText(status);
    _statusTime->setText(_state.snapshot
            ? QStringLiteral("更新于 ") + _state.snapshot->fetchedAt.toLocalTime().toString(QStringLiteral("HH:mm"))
            : QString());
    _renderBody(_desktopScroll, true);
}

// Fills the given host with the radar view, or with a progress ring while there is no controller
// yet.
void MailPage::_renderRadar(QWidget* host)
{
    QVBoxLayout* slot = host == _desktopRadarHost ? _desktopRadarSlot : _compactRadarSlot;
    MailRadarController* controller = _state.radarController;
    // An existing view is kept when it has the same controller and already sits in this host, so
    // ordinary renders do not throw away what the user is doing in it. A change of layout has a
    // different host and builds a new view there.
    if (_radarView && _radarView->controller() == controller && _radarView->parentWidget() == host) {
        return;
    }
    clearLayout(slot);
    if (!controller) {
        auto* ring = new OrvuProgressRing(32, 3, host);
        ring->setObjectName(QStringLiteral("mail-radar-loading"));
        slot->addWidget(ring, 1, Qt::AlignCenter);
        return;
    }
    // The callbacks are owned by the view and may outlast the page; the QPointer turns null when
    // the page is destroyed, so a late call does nothing.
    QPointer<MailPage> self(this);
    auto* view = new MailRadarView(
        controller, AssistantContextScope::maybeAssistantControllerOf(this),
        [self](const MailRadarItem& item) {
            if (self) {
                detach(self->_openRadarMessage(item));
            }
        },
        [self](const MailMessageDetail& detail) {
            if (self) {
                detach(self->_replyFromRadar(detail));
            }
        },
        host);
    _radarView = view;
    slot->addWidget(view, 1);
}

// Stands in for the list while there is no snapshot: loading comes first, then a failure with its
// text, then the empty mailbox. Loading wins over an old error, so a retry replaces the failure
// panel at once.
QWidget* MailPage::_buildPlaceholder(QWidget* parent, int height)
{
    QWidget* panel = nullptr;
    if (_state.loading && !_state.snapshot) {
        panel = new OrvuLoadingState(QStringLiteral("正在加载邮件"));
    } else if (_state.errorText && !_state.snapshot) {
        panel = new OrvuErrorState(
            QStringLiteral("加载失败"), *_state.errorText + QStringLiteral("\n下拉即可重新读取邮箱。"));
    } else {
        panel = new OrvuEmptyState(QStringLiteral("暂无邮件"), QStringLiteral("下拉即可重新读取邮箱。"));
    }
    QWidget* holder = centredStatePanel(panel, parent, QStringLiteral("mail-refreshable-state"));
    // The caller passes the viewport height less 12, the content's bottom margin. A viewport of
    // 600 gives 588, which fills the area without a scroll bar; one not yet laid out, with height
    // 0, gives -12 and falls back to 240.
    holder->setMinimumHeight(height > 0 ? height : 240);
    return holder;
}

QWidget* MailPage::_buildLoadMoreFooter(QWidget* parent)
{
    auto* footer = new QWidget(parent);
    footer->setObjectName(QStringLiteral("mail-load-more-footer"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 8, 0, 16);
    row->addStretch(1);
    // The ring replaces the button during a load, so the footer offers no second request. The
    // button that had the focus vanishes with it, a case _renderBody handles when it restores the
    // focus.
    if (_state.loadingMore) {
        auto* ring = new OrvuProgressRing(22, 2.5, footer);
        ring->setObjectName(QStringLiteral("mail-load-more-spinner"));
        row->addWidget(ring);
    } else {
        auto* button = new QPushButton(QStringLiteral("加载更多"), footer);
        button->setObjectName(QStringLiteral("mail-load-more"));
        button->setProperty("orvuVariant", QStringLiteral("text"));
        connect(button, &QPushButton::clicked, this, [this] { detach(_loadMore()); });
        row->addWidget(button);
    }
    row->addStretch(1);
    return footer;
}

// Builds the complete new content first, then swaps it in and restores scroll position and focus.
// The order matters: offset and focused name must be read while the old content is still in place,
// and a focus target can take the focus properly only once it is part of the window.
void MailPage::_renderBody(QScrollArea* scroll, bool desktop)
{
    // Replacing the content moves the scroll bar, and its valueChanged signal leads to _onScroll.
    // The flag marks that span as the page's own doing, and it is raised again for the deferred
    // correction below.
    _rendering = true;
    const int offset = scroll->verticalScrollBar()->value();
    // The list is built anew on every change: the control that had the keyboard focus (a row, its
    // check box, "加载更多") is found again by its key, or the user is thrown back to the search field.
    QString focusKey;
    if (QWidget* focused = QApplication::focusWidget();
        focused && scroll->widget() && scroll->widget()->isAncestorOf(focused)) {
        focusKey = focused->objectName();
    }
    auto* content = new QWidget;
    content->setObjectName(desktop ? QStringLiteral("mail-desktop-list-content") : QStringLiteral("mail-list-content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(desktop ? 0 : 8);
    if (!_state.snapshot) {
        column->addWidget(_buildPlaceholder(content, scroll->viewport()->height() - 12));
    } else {
        // A failed refresh keeps the earlier snapshot, so the error appears as a notice above the
        // existing messages rather than in their place.
        if (_state.errorText) {
            auto* notice = new OrvuNotice(*_state.errorText, OrvuStatusKind::warning, std::nullopt, nullptr, content);
            notice->setObjectName(QStringLiteral("mail-error-notice"));
            column->addWidget(notice);
            column->addSpacing(8);
        }
        const QList<MailMessageSummary> visible = _state.visibleMessages();
        if (visible.isEmpty()) {
            // The query has priority: with both a query and the unread filter active, the hint
            // suggests another keyword. The folder is called empty only when neither is set.
            const QString hint = !_state.query.isEmpty() ? QStringLiteral("换个关键词试试。")
                : _state.unreadOnly                      ? QStringLiteral("当前没有未读邮件。")
                                                         : QStringLiteral("该文件夹没有邮件。");
            auto* empty = new OrvuEmptyState(QStringLiteral("没有匹配的邮件"), hint);
            column->addWidget(centredStatePanel(empty, content, QStringLiteral("mail-empty-list")));
        }
        for (const MailMessageSummary& message : visible) {
            const bool opening = _state.openingUid == message.uid;
            const bool selected = _state.selection.contains(message.uid);
            const QString time = _timeText(message.receivedAt);
            if (desktop) {
                auto* row = new _DesktopMailRow(message, _avatars(), time, selected, opening, content);
                connect(row, &_DesktopMailRow::checkToggled, this,
                    [this, uid = message.uid] { _toggleDesktopMessage(uid); });
                // The message is captured by value because the visible list is local to this
                // render, while the click comes later. Where the uid is enough, as for the check
                // box, only that is copied.
                connect(row, &_DesktopMailRow::tapped, this, [this, message] { detach(_openMessage(message)); });
                column->addWidget(row);
            } else {
                auto* tile
                    = new _MailListTile(message, _avatars(), time, opening, _state.multiSelectMode, selected, content);
                connect(tile, &_MailListTile::tapped, this, [this, message] {
                    if (_state.multiSelectMode) {
                        _toggleSelectMessage(message.uid);
                    } else {
                        detach(_openMessage(message));
                    }
                });
                // A long press enters multi-select mode with this message as the only selection,
                // discarding any previous one, and does nothing if the mode is already on. The
                // _render call replaces the very tile that is emitting, which is possible because
                // retire postpones its deletion.
                connect(tile, &_MailListTile::longPressed, this, [this, uid = message.uid] {
                    if (!_state.multiSelectMode) {
                        _state.multiSelectMode = true;
                        _state.selection = { uid };
                        _render();
                    }
                });
                column->addWidget(tile);
            }
        }
        if (_state.hasMore()) {
            column->addWidget(_buildLoadMoreFooter(content));
        }
        column->addStretch(1);
    }
    // The focus lookups below find rows by object name, so this prefix followed by the uid must
    // match the names the row widgets carry.
    const QString rowPrefix = desktop ? QStringLiteral("mail-desktop-row-") : QStringLiteral("mail-row-");
    const QList<MailMessageSummary> rows = _state.snapshot ? _state.visibleMessages() : QList<MailMessageSummary>();
    QWidget* focusTarget = focusKey.isEmpty() ? nullptr : content->findChild<QWidget*>(focusKey);
    bool bringIntoView = false;
    if (!focusKey.isEmpty() && !focusTarget && focusKey == QStringLiteral("mail-load-more") && !rows.isEmpty()) {
        // The next page is loading: wait on the last row, then go on to the first new one.
        focusTarget = content->findChild<QWidget*>(rowPrefix + QString::number(rows.last().uid));
        // Suppose 20 rows are shown and the load-more button had the focus. The button is gone
        // from the new content, so row 19 takes the focus and 20 is remembered, the index the
        // first new row will have.
        _focusRowAfterLoad = int(rows.size());
    } else if (_focusRowAfterLoad >= 0 && !_state.loadingMore) {
        if (focusKey.startsWith(rowPrefix) && _focusRowAfterLoad < rows.size()) {
            focusTarget = content->findChild<QWidget*>(rowPrefix + QString::number(rows[_focusRowAfterLoad].uid));
            bringIntoView = true;
        }
        _focusRowAfterLoad = -1;
    }
    // setWidget would delete the previous content immediately, perhaps while a signal from one of
    // its rows is still running. Taking it out first leaves the deletion to retire.
    if (QWidget* old = scroll->takeWidget()) {
        retire(old);
    }
    scroll->setWidget(content);
    // Gives the content its full height now, so the scroll bar has a range that can hold the
    // offset; with the old or an empty range, setValue would clamp it.
    content->adjustSize();
    scroll->verticalScrollBar()->setValue(offset);
    QPointer<QWidget> focusGuard(bringIntoView ? focusTarget : nullptr);
    // setFocus works regardless of the focus policy, so widgets that are not meant to take the
    // focus have to be excluded here.
    if (focusTarget && focusTarget->focusPolicy() != Qt::NoFocus) {
        focusTarget->setFocus(Qt::OtherFocusReason);
    }
    _rendering = false;
    // The new content is laid out on the next turn; keep the reader where they were.
    QPointer<QScrollArea> guard(scroll);
    // With the page as context, the call is dropped if the page is destroyed first, and the guard
    // covers the scroll area. Several renders in one turn each queue such a call with the offset
    // they read.
    QTimer::singleShot(0, this, [this, guard, offset, focusGuard] {
        if (!guard) {
            return;
        }
        _rendering = true;
        if (guard->verticalScrollBar()->value() != offset) {
            guard->verticalScrollBar()->setValue(offset);
        }
        // Runs after the offset is restored, so that scrolling to the first newly loaded row has
        // the last word. If the focus has moved elsewhere in the meantime, the view stays where it
        // is.
        if (focusGuard && focusGuard->hasFocus()) {
            guard->ensureWidgetVisible(focusGuard, 0, 0);
        }
        _rendering = false;
    });
}

void MailPage::_renderMultiSelectBar()
{
    const OrvuThemeExtension& theme = orvuTheme(this);
    _multiSelectBar->setVisible(_state.multiSelectMode);
    // Nothing below is visible outside multi-select mode, so the remaining updates are skipped;
    // entering the mode renders again and sets them all.
    if (!_state.multiSelectMode) {
        return;
    }
    _multiSelectBar->setStyleSheet(
        QStringLiteral("QWidget#mail-multi-select-bar { background: %1; border-top: 1px solid %2; }")
            .arg(css(theme.surface), css(theme.border)));
    _multiSelectText->setText(
        QStringLiteral("已选 ") + QString::number(_state.selection.size()) + QStringLiteral(" 封"));
    // The ring takes the button's place while messages are being deleted or restored, so the
    // action cannot be pressed twice.
    _multiSelectSpinner->setVisible(_state.mutating);
    _multiSelectAction->setVisible(!_state.mutating);
    const bool trash = _state.snapshot && _state.snapshot->folder == MailFolder::trash;
    _multiSelectAction->setText(trash ? QStringLiteral("恢复") : QStringLiteral("删除"));
    _multiSelectAction->setEnabled(!_state.selection.isEmpty());
    // Restoring is drawn in the brand colour and deleting in the danger colour. The disabled rule
    // is needed because the explicit background would otherwise make a button with nothing
    // selected look active.
    _multiSelectAction->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                                     " border-radius: 8px; padding: 6px 18px; }"
                                                     " QPushButton:disabled { background: %2; }")
                                          .arg(css(trash ? theme.brand : theme.danger), css(theme.border)));
}

} // namespace orvu
