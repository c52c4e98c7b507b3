/*
 * Shows the TA courses as a column of cards and runs adding, editing, deleting, importing and
 * exporting them. The page keeps no courses of its own: it reads them from the controller and
 * builds the whole column anew when the controller reports a change. A user action is a detached
 * coroutine that opens a modal, awaits the answer, passes a revision or a diff to the controller
 * and ends in a toast. The page can be destroyed during such a wait, so code after an await
 * reaches it through a QPointer checked first. An assistant intent takes the same path, but is
 * checked for staleness before the modal opens and again after it closes.
 */
#include "pages/ta_courses/ta_course_manager_page.h"

#include "core/detach.h"
#include "core/exceptions.h"
#include "core/json.h"
#include "pages/page_top_bar.h"
#include "pages/ta_courses/ta_course_editor_sheet.h"
#include "services/assistant/assistant_action_runtime.h"
#include "services/ta_courses/ta_courses_logging.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "state/ta_courses/ta_course_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_constrained_content.h"
#include "widgets/orvu_empty_state.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_loading_state.h"
#include "widgets/orvu_modal_frame.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_state_panel.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace orvu {

namespace {

constexpr char32_t kMoreGlyph = 0xE5D4; // more_vert
constexpr char32_t kEntryMenuGlyph = 0xE5D3; // more_horiz
constexpr char32_t kTimeGlyph = 0xE8B5; // schedule
constexpr char32_t kPlaceGlyph = 0xE55F; // place
constexpr char32_t kRepeatGlyph = 0xE040; // repeat
constexpr char32_t kDeleteGlyph = 0xE872; // delete
constexpr char32_t kImportGlyph = 0xE2C6; // file_upload
constexpr char32_t kConflictGlyph = 0xF083; // warning_amber
// Used twice, as the bound given to the constrained content and in the width sum of
// _wantsSideBySide(). Both must use the same value, or the header would choose its layout for a
// width it does not have.
constexpr int kMaxContentWidth = 1000;
// The left and right margin of the column. _wantsSideBySide() subtracts it twice, so a change here
// also moves the width at which the header switches its layout.
constexpr int kListPadding = 16;

// The one text for every exception during an import; the actual reason goes only to the log.
const QString kImportFailed = QStringLiteral("导入失败，请确认文件格式正确");
// Shown when an intent is already out of date before its dialog opens. The two texts below are for
// one that went out of date while the editor or the delete question was open.
const QString kIntentStale = QStringLiteral("TA 课已变化，请重新询问Mirel。");
const QString kIntentStaleBeforeSave = QStringLiteral("TA 课已变化，请重新预览后再保存。");
const QString kIntentStaleBeforeDelete = QStringLiteral("TA 课已变化，请重新预览后再删除。");

// Days count from 1 (周一) to 7 (周日). A value outside is pulled to the nearest end, so 0 gives 周一
// and 9 gives 周日 instead of an index outside the list.
QString weekdayLabel(int weekday)
{
    static const QStringList labels = { QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
        QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"), QStringLiteral("周日") };
    return labels[std::clamp(weekday, 1, 7) - 1];
}

// A weekly entry ignores weekStart even if it has one. A single-week entry starting on 4 March
// reads "3月4日 所在周"; without a date it gets the plain label.
QString repeatLabel(const TaCourseEntry& entry)
{
    if (entry.repeatType == TaCourseRepeatType::weekly) {
        return QStringLiteral("每周重复");
    }
    if (!entry.weekStart) {
        return QStringLiteral("单独周");
    }
    return QLocale::c().toString(entry.weekStart->date(), QStringLiteral("M月d日")) + QStringLiteral(" 所在周");
}

// A button of a dialog footer that closes the dialog with its value.
QPushButton* footerButton(const QString& text, const QString& name, const QVariant& value, QWidget* footer)
{
    auto* button = new QPushButton(text, footer);
    button->setObjectName(name);
    button->setMinimumHeight(40);
    // The button is also the context object, so the connection ends with it. The value is captured
    // by copy, because the caller's variant may be gone by the time of the click.
    QObject::connect(
        button, &QPushButton::clicked, button, [button, value] { closeEnclosingModalRoute(button, value); });
    return button;
}

// Describes a message dialog as plain data. It has to be copyable, since the builder in
// showDialog() keeps its own copy.
struct DialogSpec {
    QString title;
    QString message;
    char32_t glyph;
    // Serves as the modal's content key and, with "-message" added, as the object name of the
    // message text.
    QString key;
    // Text, object name, the value it closes with, enabled.
    QList<std::tuple<QString, QString, QVariant, bool>> buttons;
};

// Shows the dialog and resumes with the value of the footer button that closed it. Callers that
// ask a question also test the variant for validity, so that a close without an answer counts as a
// no.
QCoro::Task<QVariant> showDialog(QWidget* context, DialogSpec spec)
{
    OrvuAdaptiveModalRequest request;
    request.title = spec.title;
    request.maxWidth = 480;
    request.maxHeight = 360;
    request.contentKey = spec.key;
    // The builder owns a copy of the spec, so it depends on neither the caller's variables nor
    // this coroutine's frame when the modal calls it.
    request.builder = [spec](QWidget*, OrvuAdaptiveModalPresentation presentation) -> QWidget* {
        auto* message = new OrvuText(spec.message, OrvuTextRole::bodyMedium);
        message->setObjectName(spec.key + QStringLiteral("-message"));
        auto* footer = new QWidget();
        auto* layout = new QHBoxLayout(footer);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
        for (const auto& [text, name, value, enabled] : spec.buttons) {
            QPushButton* button = footerButton(text, name, value, footer);
            button->setEnabled(enabled);
            // The way out is outlined, the action filled.
            if (!value.toBool()) {
                button->setProperty("orvuVariant", QStringLiteral("outlined"));
            }
            layout->addWidget(button);
        }
        OrvuModalFrameOptions options;
        options.footer = footer;
        return new OrvuModalFrame(presentation, spec.title, spec.glyph, message, options);
    };
    auto showing = showOrvuAdaptiveModal(context, std::move(request));
    co_return co_await std::move(showing);
}

// One row of a card: icon and text, the time row emphasised.
QWidget* metadataRow(char32_t glyph, const QString& text, bool emphasis, const QString& name, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* icon = new OrvuIconView(glyph, 18, row);
    icon->setColor(tokenColor(emphasis ? &OrvuThemeExtension::brand : &OrvuThemeExtension::textMuted));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new OrvuText(text, emphasis ? OrvuTextRole::bodyLarge : OrvuTextRole::bodyMedium, row);
    label->setObjectName(name);
    if (emphasis) {
        // Digits of the UI font are already of one width; Qt 6.4 has no switch for the
        // tabular-figures feature, so the weight carries the emphasis.
        label->setWeight(600);
        label->setColor(tokenColor(&OrvuThemeExtension::textPrimary));
    } else {
        label->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    }
    layout->addWidget(label, 1);
    return row;
}

} // namespace

// The column is created without a parent and gets one when it goes into the scroll area through
// the constrained content. _rebuild() fills only its layout, so the scroll area and its content
// stay in place for the life of the page.
TaCourseManagerPage::TaCourseManagerPage(TaCourseController* controller,
    std::shared_ptr<const AssistantTaCourseIntent> assistantIntent, TaCourseManagerPageOptions options, QWidget* parent)
    : QWidget(parent)
    , _assistantIntent(std::move(assistantIntent))
    , _options(std::move(options))
    , _topBar(new PageTopBar(QStringLiteral("TA 课程"), this))
    , _menuButton(new OrvuIconButton(kMoreGlyph, 24, QStringLiteral("更多操作")))
    , _loading(new OrvuLoadingState(QStringLiteral("正在加载 TA 课"), this))
    , _scroll(new QScrollArea(this))
    , _column(new QWidget())
    , _columnLayout(new QVBoxLayout(_column))
{
    // Import and export call through this pointer without testing it, so a missing one has to be
    // replaced here.
    if (!_options.files) {
        _options.files = FileDialogs::system();
    }
    if (!_options.clock) {
        _options.clock = Clock::system();
    }
    setObjectName(QStringLiteral("ta-course-manager-page"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_topBar);
    _menuButton->setObjectName(QStringLiteral("ta-course-manager-menu"));
    connect(_menuButton, &QAbstractButton::clicked, this, [this] { _showPageMenu(); });
    _topBar->addAction(_menuButton);

    _loading->setObjectName(QStringLiteral("ta-course-manager-loading"));
    // In the middle of the page, not a card stretched over its top.
    _loadingHolder = centredStatePanel(_loading, this, QStringLiteral("ta-course-manager-loading-holder"));
    layout->addWidget(_loadingHolder, 1);
    _scroll->setObjectName(QStringLiteral("ta-course-manager-list"));
    leaveTabStopsToContent(_scroll);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _columnLayout->setContentsMargins(kListPadding, kListPadding, kListPadding, kListPadding + 8);
    _columnLayout->setSpacing(12);
    _scroll->setWidget(new OrvuConstrainedContent(_column, kMaxContentWidth));
    layout->addWidget(_scroll, 1);

    // Has to come last: it runs the first _rebuild(), which uses the loading holder, the scroll
    // area and the column layout. The width is not final yet, so resizeEvent() may rebuild once
    // the page is laid out.
    setController(controller);
}

// Takes the contribution back from the assistant. The contribution's callback holds only a
// QPointer, so it would yield nothing for a destroyed page, but the registration itself has to be
// ended here.
TaCourseManagerPage::~TaCourseManagerPage()
{
    if (_assistantRegistration) {
        _assistantRegistration->dispose();
    }
}

// Drops all connections from the old controller to this page first; otherwise its later changes
// would still rebuild a page that shows another controller. Null is accepted and shows the empty
// state.
void TaCourseManagerPage::setController(TaCourseController* controller)
{
    if (_controller) {
        disconnect(_controller, nullptr, this, nullptr);
    }
    _controller = controller;
    if (_controller) {
        connect(_controller, &TaCourseController::changed, this, [this] { _handleControllerChanged(); });
    }
    _rebuild();
}

void TaCourseManagerPage::setAssistantIntent(std::shared_ptr<const AssistantTaCourseIntent> intent)
{
    // Compares the pointers, not the contents: a new object with equal contents counts as a new
    // intent and runs again, while setting the same object twice does nothing.
    if (intent == _assistantIntent) {
        return;
    }
    _assistantIntent = std::move(intent);
    // Has to be cleared before scheduling, because _scheduleAssistantIntent() returns at once for
    // a handled intent.
    _assistantIntentHandled = false;
    _scheduleAssistantIntent();
}

AssistantCurrentPageContext TaCourseManagerPage::pageContext() const
{
    const qsizetype count = _controller ? _controller->entries().size() : 0;
    return AssistantCurrentPageContext { QStringLiteral("ta_course_manager"), QStringLiteral("管理 TA 课"), QString(),
        QStringLiteral("共 ") + QString::number(count) + QStringLiteral(" 条 TA 课") };
}

// Runs at every show, not just the first. Both calls can be repeated: registering stops when the
// coordinator is the same, and scheduling stops when the intent is handled. An intent that found
// the page hidden gets its next chance here.
void TaCourseManagerPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _registerWithAssistant();
    _scheduleAssistantIntent();
}

void TaCourseManagerPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Compares with the layout last built, so dragging a window edge rebuilds the cards only when
    // the header has to switch between row and column.
    if (_wantsSideBySide() != _builtSideBySide) {
        _rebuild();
    }
}

// Decides whether the add button fits beside the heading. A page 412 wide leaves 412 − 32 = 380
// and gets the row, 411 leaves 379 and gets the column. A text scale above 1.25 forces the column
// at any width.
bool TaCourseManagerPage::_wantsSideBySide() const
{
    const int available = std::min(width(), kMaxContentWidth) - 2 * kListPadding;
    return available >= 380 && _options.textScale <= 1.25;
}

// Rebuilds first, then shows an error the controller holds. The error is cleared once shown, so
// that the next change does not bring the same toast again; _showMutationResult() relies on this
// too and then finds nothing left to show.
void TaCourseManagerPage::_handleControllerChanged()
{
    _rebuild();
    if (!_controller) {
        return;
    }
    const std::optional<QString> message = _controller->errorMessage();
    if (message) {
        OrvuToast::show(this, *message, OrvuToastKind::danger);
        _controller->clearErrors();
    }
}

// Throws the whole column away and builds it from the controller's present state. Nothing in a
// card is updated in place, so the count, the enabled buttons and the entries captured by handlers
// are all as of the last rebuild.
void TaCourseManagerPage::_rebuild()
{
    const bool loading = _controller && _controller->isLoading();
    _loadingHolder->setVisible(loading);
    _scroll->setVisible(!loading);
    while (QLayoutItem* item = _columnLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A rebuild can start from a signal of one of these very widgets, so they are not
            // deleted on the spot. Until the event loop deletes them they are hidden, or they
            // would still be painted over the new cards.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting it does not delete its widget.
        // The stretch at the end has an item but no widget, so it is removed only by this line.
        delete item;
    }
    // Recorded even while loading, before the early return. Otherwise resizeEvent() would see a
    // difference at every resize and rebuild each time.
    _builtSideBySide = _wantsSideBySide();
    if (loading) {
        return;
    }
    const QList<TaCourseEntry> entries = _controller ? _controller->entries() : QList<TaCourseEntry>();
    const bool saving = _controller && _controller->isSaving();
    _columnLayout->addWidget(_buildHeader(_builtSideBySide));
    if (entries.isEmpty()) {
        auto* empty = new OrvuEmptyState(QStringLiteral("还没有 TA 课程"),
            QStringLiteral("新增后会和 MIS 课表一起显示；也可以从右上角导入已有配置。"), nullptr, _column);
        empty->setObjectName(QStringLiteral("ta-course-manager-empty"));
        _columnLayout->addWidget(empty);
    }
    for (const TaCourseEntry& entry : entries) {
        _columnLayout->addWidget(_buildCard(entry, saving));
    }
    // Takes up the spare height, so that a few cards stay at the top instead of being stretched
    // over the page.
    _columnLayout->addStretch(1);
}

// The two arrangements hold the same widgets under the same object names; only the layout around
// them differs. Without a controller the count is 0 and the subtitle invites the user to add a
// course.
QWidget* TaCourseManagerPage::_buildHeader(bool sideBySide)
{
    const qsizetype count = _controller ? _controller->entries().size() : 0;
    auto* header = new QWidget(_column);
    header->setObjectName(QStringLiteral("ta-course-manager-header"));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* heading = new OrvuText(QStringLiteral("课程安排"), OrvuTextRole::titleLarge, header);
    heading->setObjectName(QStringLiteral("ta-course-manager-heading"));
    heading->setWeight(700);
    texts->addWidget(heading);
    auto* subtitle = new OrvuText(count > 0
            ? QStringLiteral("已安排 ") + QString::number(count) + QStringLiteral(" 门，点按课程即可编辑")
            : QStringLiteral("添加固定或单周出现的助教课"),
        OrvuTextRole::bodyMedium, header);
    subtitle->setObjectName(QStringLiteral("ta-course-manager-subtitle"));
    subtitle->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    texts->addWidget(subtitle);

    auto* add = new QPushButton(QStringLiteral("新增课程"), header);
    add->setObjectName(QStringLiteral("ta-course-manager-add"));
    add->setMinimumHeight(44);
    // Read once, at build time. The button comes back when the controller reports the end of the
    // save and the column is rebuilt.
    add->setEnabled(!(_controller && _controller->isSaving()));
    connect(add, &QAbstractButton::clicked, this, [this] { detach(addEntry()); });
    if (sideBySide) {
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addLayout(texts, 1);
        row->addWidget(add, 0, Qt::AlignVCenter);
    } else {
        auto* column = new QVBoxLayout(header);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addLayout(texts);
        column->addWidget(add);
    }
    return header;
}

// The handlers capture the entry by value, with its revision as it was when the card was built.
// That revision is later sent with an edit or a delete, so the controller can tell which state the
// user was looking at.
QWidget* TaCourseManagerPage::_buildCard(const TaCourseEntry& entry, bool saving)
{
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    auto* title = new OrvuText(entry.displayTitle(), OrvuTextRole::titleMedium, content);
    title->setObjectName(QStringLiteral("ta-course-card-title"));
    title->setWeight(700);
    title->setMaxLines(2);
    titleRow->addWidget(title, 1, Qt::AlignVCenter);
    auto* menu = new OrvuIconButton(kEntryMenuGlyph, 22, QStringLiteral("课程操作"), content);
    menu->setObjectName(QStringLiteral("ta-course-card-menu"));
    // The menu button goes away with its card at the next rebuild, whereas the connection has the
    // page as its context, so the handler checks the button before placing a menu at it.
    const QPointer<OrvuIconButton> anchor(menu);
    connect(menu, &QAbstractButton::clicked, this, [this, anchor, entry] {
        if (anchor) {
            _showEntryMenu(anchor, entry);
        }
    });
    titleRow->addWidget(menu, 0, Qt::AlignTop);
    column->addLayout(titleRow);
    column->addWidget(
        metadataRow(kTimeGlyph, weekdayLabel(entry.weekday) + QStringLiteral("  ") + entry.timeRangeLabel(), true,
            QStringLiteral("ta-course-card-time"), content));
    // A location made only of spaces counts as none and gets no row.
    const QString location = entry.location.trimmed();
    if (!location.isEmpty()) {
        column->addWidget(
            metadataRow(kPlaceGlyph, location, false, QStringLiteral("ta-course-card-location"), content));
    }
    column->addWidget(
        metadataRow(kRepeatGlyph, repeatLabel(entry), false, QStringLiteral("ta-course-card-repeat"), content));

    OrvuSurfaceCardOptions options;
    // While a save is running the card gets no tap handler, so tapping it opens no editor until
    // the next rebuild.
    if (!saving) {
        options.onTap = [this, entry] { detach(editEntry(entry)); };
    }
    auto* card = new OrvuSurfaceCard(content, options, _column);
    // The entry id makes the name differ from card to card, while the widgets inside carry the
    // same names in each card.
    card->setObjectName(QStringLiteral("ta-course-card-") + entry.id);
    card->setAccessibleName(entry.displayTitle());
    return card;
}

void TaCourseManagerPage::_showPageMenu()
{
    // popup() returns at once, so the menu has to live on the heap and delete itself when closed.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ta-course-manager-menu-popup"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* importAction = menu->addAction(QStringLiteral("导入配置"));
    importAction->setData(QStringLiteral("importEntries"));
    QAction* exportAction = menu->addAction(QStringLiteral("导出配置"));
    exportAction->setData(QStringLiteral("exportEntries"));
    // Settled at the moment the menu opens. Without a controller or without entries there is
    // nothing to write.
    exportAction->setEnabled(_controller && !_controller->entries().isEmpty());
    connect(importAction, &QAction::triggered, this, [this] { detach(importEntries()); });
    connect(exportAction, &QAction::triggered, this, [this] { detach(exportEntries()); });
    // Lines up the right edges of menu and button: with a button 40 wide and a menu 160 wide, x is
    // 40 − 160 = −120 from the button's left edge.
    menu->popup(
        _menuButton->mapToGlobal(QPoint(_menuButton->width() - menu->sizeHint().width(), _menuButton->height())));
}

void TaCourseManagerPage::_showEntryMenu(QWidget* anchor, const TaCourseEntry& entry)
{
    // The parent is the page and not the anchor, so a rebuild that deletes the card does not take
    // the open menu with it. The actions carry their own copy of the entry for the same reason.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ta-course-card-menu-popup"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* edit = menu->addAction(QStringLiteral("编辑"));
    edit->setData(QStringLiteral("edit"));
    QAction* remove = menu->addAction(QStringLiteral("删除"));
    remove->setData(QStringLiteral("delete"));
    connect(edit, &QAction::triggered, this, [this, entry] { detach(editEntry(entry)); });
    connect(remove, &QAction::triggered, this, [this, entry] { detach(deleteEntry(entry)); });
    menu->popup(anchor->mapToGlobal(QPoint(anchor->width() - menu->sizeHint().width(), anchor->height())));
}

// Success is read from the result, but the text of a failure comes from the controller's error
// message. The error is cleared after it is shown, as in _handleControllerChanged(), so whichever
// of the two runs first shows it.
void TaCourseManagerPage::_showMutationResult(const TaCourseMutationResult& result, const QString& successText)
{
    if (result.isSuccess()) {
        OrvuToast::show(this, successText, OrvuToastKind::success);
        return;
    }
    // The listener usually showed it already; a failure the controller does not keep (the account
    // changed meanwhile) shows nothing.
    if (!_controller) {
        return;
    }
    const std::optional<QString> message = _controller->errorMessage();
    if (message) {
        OrvuToast::show(this, *message, OrvuToastKind::danger);
        _controller->clearErrors();
    }
}

QCoro::Task<> TaCourseManagerPage::addEntry()
{
    QPointer<TaCourseManagerPage> self(this);
    auto editing = openEditor(std::nullopt, false);
    const std::optional<TaCourseEntry> result = co_await std::move(editing);
    // Three ways to stop quietly: the page is gone, the editor was closed without an entry, or the
    // controller was taken away meanwhile. The page has to be tested first, since the controller
    // is read through it.
    if (!self || !result || !self->_controller) {
        co_return;
    }
    // The revision is read after the editor has closed, so courses that changed while the user was
    // typing do not count against the new one. The assistant's add differs: it sends the revision
    // its intent was made for.
    auto adding = self->_controller->addEntry(*result, self->_controller->revision());
    const TaCourseMutationResult outcome = co_await std::move(adding);
    if (self) {
        self->_showMutationResult(outcome, QStringLiteral("已新增 TA 课"));
    }
}

// The entry is taken by value because a coroutine copies its parameters into its frame. A
// reference to the copy in a card's handler could dangle once a rebuild deletes the card during
// the wait.
QCoro::Task<> TaCourseManagerPage::editEntry(TaCourseEntry entry)
{
    QPointer<TaCourseManagerPage> self(this);
    auto editing = openEditor(entry, false);
    const std::optional<TaCourseEntry> result = co_await std::move(editing);
    if (!self || !result || !self->_controller) {
        co_return;
    }
    // Against the entry as it was when it was opened, so a change made meanwhile is not overwritten.
    auto updating = self->_controller->updateEntry(*result, entry.revision);
    const TaCourseMutationResult outcome = co_await std::move(updating);
    if (self) {
        self->_showMutationResult(outcome, QStringLiteral("已保存 TA 课"));
    }
}

QCoro::Task<> TaCourseManagerPage::deleteEntry(TaCourseEntry entry)
{
    QPointer<TaCourseManagerPage> self(this);
    auto asking = _confirmDelete(entry);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed || !self->_controller) {
        co_return;
    }
    // Sends the revision of the entry the user was asked about, not the one the controller holds
    // now.
    auto deleting = self->_controller->deleteEntry(entry.id, entry.revision);
    const TaCourseMutationResult outcome = co_await std::move(deleting);
    if (self) {
        self->_showMutationResult(outcome, QStringLiteral("已删除 TA 课"));
    }
}

// Writes an object with "version" and "entries", the form parseImportFile() reads back. An empty
// list gives an empty "entries" array, not a missing one.
QByteArray TaCourseManagerPage::exportFileBytes(const QList<TaCourseEntry>& entries)
{
    Json list = Json::array();
    for (const TaCourseEntry& entry : entries) {
        list.push_back(entry.toJson());
    }
    Json file = Json::object();
    file["version"] = 1;
    file["entries"] = std::move(list);
    return dumpJson(file);
}

// Takes either the exported object or a bare array of entries. The version number is not looked
// at. Parsing is all or nothing: one element that is not an object refuses the whole file, so a
// partial list never reaches the preview.
QList<TaCourseEntry> TaCourseManagerPage::parseImportFile(const QByteArray& bytes)
{
    const QString formatError = QStringLiteral("导入文件格式不正确");
    Json root = parseJson(bytes, formatError);
    if (root.is_object()) {
        const auto member = root.find("entries");
        // The list is copied out before root, which owns it, is overwritten. A missing "entries"
        // becomes a null value, which the array test below refuses with the same format error.
        root = member == root.end() ? Json() : Json(*member);
    }
    if (!root.is_array()) {
        throw FormatException(formatError);
    }
    QList<TaCourseEntry> entries;
    entries.reserve(qsizetype(root.size()));
    for (const Json& element : root) {
        if (!element.is_object()) {
            throw FormatException(formatError);
        }
        entries.append(TaCourseEntry::fromJson(element));
    }
    return entries;
}

QByteArray TaCourseManagerPage::readImportFile(const QString& path)
{
    const QFileInfo info(path);
    // Only a regular file: a device or a pipe could block or never end.
    if (!info.isFile()) {
        throw FormatException(QStringLiteral("导入文件不是普通文件"));
    }
    // Refuses a file by its reported size before opening it. A file of exactly kMaxImportBytes
    // passes here and below.
    if (info.size() > kMaxImportBytes) {
        throw FormatException(QStringLiteral("导入文件过大"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FormatException(QStringLiteral("导入文件无法读取：") + file.errorString());
    }
    // A file growing while it is read is cut off one byte past the bound and refused.
    const QByteArray bytes = file.read(kMaxImportBytes + 1);
    if (bytes.size() > kMaxImportBytes) {
        throw FormatException(QStringLiteral("导入文件过大"));
    }
    return bytes;
}

// Tells three endings apart: an exception gives the failure toast, a returned value the success
// toast, and an empty result without an exception shows nothing.
QCoro::Task<> TaCourseManagerPage::exportEntries()
{
    QPointer<TaCourseManagerPage> self(this);
    if (!_controller) {
        co_return;
    }
    FileSaveRequest request;
    request.dialogTitle = QStringLiteral("导出 TA 课配置");
    request.fileName = QStringLiteral("ta_courses.json");
    request.extensions = { QStringLiteral("json") };
    // The bytes are made before the dialog opens, so a course changed while the user picks a place
    // is not in the file.
    request.bytes = exportFileBytes(_controller->entries());
    // A second owner in the coroutine frame: the dialogs object stays alive through the wait even
    // if the page and its options are destroyed.
    std::shared_ptr<FileDialogs> files = _options.files;
    std::optional<QString> saved;
    bool failed = false;
    try {
        auto saving = files->saveFile(this, std::move(request));
        saved = co_await std::move(saving);
    } catch (const OrvuError& error) {
        qCWarning(lcTaCourses) << "export failed:" << error.message();
        failed = true;
    } catch (const std::exception& error) {
        qCWarning(lcTaCourses) << "export failed:" << error.what();
        failed = true;
    }
    // Tested after the catch blocks, because the page may be gone whether the save worked or
    // threw.
    if (!self) {
        co_return;
    }
    if (failed) {
        OrvuToast::show(self, QStringLiteral("导出失败，请稍后重试"), OrvuToastKind::danger);
        co_return;
    }
    if (saved) {
        OrvuToast::show(self, QStringLiteral("已导出 TA 课配置"), OrvuToastKind::success);
    }
}

// Runs in fixed order: pick, bound the size, parse, preview the diff, ask, apply. Nothing is
// changed before the user agrees, and an exception at any step ends in the single failure toast at
// the bottom.
QCoro::Task<> TaCourseManagerPage::importEntries()
{
    QPointer<TaCourseManagerPage> self(this);
    std::shared_ptr<FileDialogs> files = _options.files;
    bool failed = false;
    try {
        auto picking = files->pickFile(this, QStringLiteral("导入 TA 课配置"), { QStringLiteral("json") });
        const std::optional<ChosenFile> picked = co_await std::move(picking);
        if (!self || !picked || !self->_controller) {
            co_return;
        }
        // The picker may deliver the contents instead of a path. Those never pass through
        // readImportFile(), so the same bound has to be applied here.
        if (picked->bytes && picked->bytes->size() > kMaxImportBytes) {
            throw FormatException(QStringLiteral("导入文件过大"));
        }
        const QByteArray bytes = picked->bytes ? *picked->bytes : readImportFile(picked->path);
        const QList<TaCourseEntry> entries = parseImportFile(bytes);
        // This one diff is shown, applied and counted in the toast. Computing it again after the
        // question could apply something other than what the user agreed to.
        const TaCourseImportDiff diff = self->_controller->previewImport(entries);
        auto confirming = self->_confirmImportDiff(diff);
        const bool confirmed = co_await std::move(confirming);
        if (!self || !confirmed || !self->_controller) {
            co_return;
        }
        auto applying = self->_controller->applyImportDiff(diff);
        const TaCourseMutationResult outcome = co_await std::move(applying);
        if (!self) {
            co_return;
        }
        self->_showMutationResult(outcome,
            QStringLiteral("已导入：新增 %1 条、更新 %2 条、删除 %3 条")
                .arg(diff.adds.size())
                .arg(diff.updates.size())
                .arg(diff.deletes.size()));
    } catch (const OrvuError& error) {
        qCInfo(lcTaCourses) << "import refused:" << error.message();
        failed = true;
    } catch (const std::exception& error) {
        qCInfo(lcTaCourses) << "import refused:" << error.what();
        failed = true;
    }
    // A failure leaves the coroutine's try block first, so the page is tested here once for every
    // throwing step. Cancelling returns earlier and shows nothing.
    if (failed && self) {
        OrvuToast::show(self, kImportFailed, OrvuToastKind::danger);
    }
}

// The diff is a reference, and a coroutine does not copy what a reference points to, so the caller
// has to keep it alive until this task is finished. importEntries() does so by holding it as a
// local across the await.
QCoro::Task<bool> TaCourseManagerPage::_confirmImportDiff(const TaCourseImportDiff& diff)
{
    QPointer<TaCourseManagerPage> self(this);
    // A single conflict blocks the whole import, including adds and updates that would have
    // applied. The dialog has one button and its answer is dropped: the QVariant(true) only gives
    // the button its filled look, and the result is false in any case.
    if (!diff.conflicts.isEmpty()) {
        DialogSpec spec { QStringLiteral("导入存在冲突"),
            QStringLiteral("导入文件中有 %1 条 TA 课与当前配置冲突。请先导出最新配置并合并后再导入。")
                .arg(diff.conflicts.size()),
            kConflictGlyph, QStringLiteral("ta-course-import-conflict-dialog"),
            { { QStringLiteral("知道了"), QStringLiteral("ta-course-import-conflict-ok"), QVariant(true), true } } };
        auto showing = showDialog(this, std::move(spec));
        co_await std::move(showing);
        co_return false;
    }
    // Without changes the dialog still opens, with 0, 0 and 0 in its text and the import button
    // disabled. After it closes a toast says there was nothing to import, and the result is false.
    const bool changes = diff.hasChanges();
    DialogSpec spec { QStringLiteral("确认导入 TA 课"),
        QStringLiteral("将新增 %1 条、更新 %2 条、删除 %3 条。导入会按当前版本再次校验，不会直接覆盖整表。")
            .arg(diff.adds.size())
            .arg(diff.updates.size())
            .arg(diff.deletes.size()),
        kImportGlyph, QStringLiteral("ta-course-import-dialog"),
        { { QStringLiteral("取消"), QStringLiteral("ta-course-import-cancel"), QVariant(false), true },
            { QStringLiteral("导入"), QStringLiteral("ta-course-import-confirm"), QVariant(true), changes } } };
    auto showing = showDialog(this, std::move(spec));
    const QVariant answer = co_await std::move(showing);
    if (!changes && self) {
        OrvuToast::show(self, QStringLiteral("没有需要导入的变化"), OrvuToastKind::info);
    }
    // An invalid answer means the dialog closed without a button's value and counts as a refusal.
    co_return changes&& answer.isValid() && answer.toBool();
}

// Takes the entry by value, so the question does not depend on the caller's copy during the wait.
// Only the delete button gives true; cancelling or closing in another way gives false.
QCoro::Task<bool> TaCourseManagerPage::_confirmDelete(TaCourseEntry entry)
{
    DialogSpec spec { QStringLiteral("删除 TA 课"),
        QStringLiteral("确定删除「") + entry.displayTitle() + QStringLiteral("」吗？"), kDeleteGlyph,
        QStringLiteral("ta-course-delete-dialog"),
        { { QStringLiteral("取消"), QStringLiteral("ta-course-delete-cancel"), QVariant(false), true },
            { QStringLiteral("删除"), QStringLiteral("ta-course-delete-confirm"), QVariant(true), true } } };
    auto showing = showDialog(this, std::move(spec));
    const QVariant answer = co_await std::move(showing);
    co_return answer.isValid() && answer.toBool();
}

// Covers three cases: no entry is a blank new course, an entry with isNew a new course filled in
// beforehand, and an entry without isNew an edit. It saves nothing: the caller gets the entry, or
// nullopt if the user backed out, and passes it to the controller.
QCoro::Task<std::optional<TaCourseEntry>> TaCourseManagerPage::openEditor(
    std::optional<TaCourseEntry> initial, bool isNew)
{
    const bool adding = !initial || isNew;
    OrvuAdaptiveModalRequest request;
    request.title = adding ? QStringLiteral("新增 TA 课") : QStringLiteral("编辑 TA 课");
    request.maxWidth = 680;
    request.maxHeight = 720;
    request.showDragHandle = true;
    request.contentKey = QStringLiteral("ta-course-editor-modal");
    std::shared_ptr<Clock> clock = _options.clock;
    // Captures copies and not the page, so building the sheet does not depend on the page's
    // members.
    request.builder = [initial, isNew, clock](QWidget*, OrvuAdaptiveModalPresentation presentation) -> QWidget* {
        return new TaCourseEditorSheet(initial, isNew, presentation == OrvuAdaptiveModalPresentation::dialog, clock);
    };
    auto showing = showOrvuAdaptiveModal(this, std::move(request));
    const QVariant result = co_await std::move(showing);
    // A close without an entry, such as a dismissal, ends here as nullopt. value<TaCourseEntry>()
    // alone would give a default-made entry instead, which the caller would then try to save.
    if (!result.isValid() || !result.canConvert<TaCourseEntry>()) {
        co_return std::nullopt;
    }
    co_return result.value<TaCourseEntry>();
}

// Passes itself to the scope as a callback, so it has to cope with being run again. With the same
// coordinator it leaves the registration alone; with another one, or none, it ends the old
// registration before making a new one.
void TaCourseManagerPage::_registerWithAssistant()
{
    AssistantContextScope::dependOn(this, [this] { _registerWithAssistant(); });
    AssistantContextCoordinator* coordinator = AssistantContextScope::maybeOf(this);
    if (coordinator == _assistantCoordinator) {
        return;
    }
    if (_assistantRegistration) {
        _assistantRegistration->dispose();
        _assistantRegistration.reset();
    }
    _assistantCoordinator = coordinator;
    if (!coordinator) {
        return;
    }
    const QPointer<TaCourseManagerPage> self(this);
    // The context is worked out each time the callback is called, so the course count is the
    // current one and not that of the moment of registration.
    _assistantRegistration = coordinator->registerContribution(
        AssistantContextContribution { [self]() -> std::optional<AssistantCurrentPageContext> {
            if (!self) {
                return std::nullopt;
            }
            return self->pageContext();
        } });
}

// May queue several calls, for example one from setAssistantIntent() and one from showEvent().
// That does no harm, because _startAssistantIntent() tests the same flag again and only the first
// call that finds the page visible goes on.
void TaCourseManagerPage::_scheduleAssistantIntent()
{
    if (!_assistantIntent || _assistantIntentHandled) {
        return;
    }
    // After the page has drawn its first frame.
    QMetaObject::invokeMethod(
        this, [this] { _startAssistantIntent(); }, Qt::QueuedConnection);
}

void TaCourseManagerPage::_startAssistantIntent()
{
    // A hidden page returns without marking the intent as handled, so the next showEvent()
    // schedules it again.
    if (!_assistantIntent || _assistantIntentHandled || !isVisible()) {
        return;
    }
    // Set before the run starts and not after it: the run can wait in a dialog, and another queued
    // call during that time would open a second one.
    _assistantIntentHandled = true;
    detach(_runAssistantIntent(_assistantIntent));
}

// Tells whether the courses are still in the state the intent was made for. The revision of the
// whole collection has to match exactly: an intent made at revision 7 is refused at 8, even if its
// own entry did not change. No controller also counts as out of date.
bool TaCourseManagerPage::_assistantIntentIsCurrent(const AssistantTaCourseIntent& intent) const
{
    if (!_controller) {
        return false;
    }
    const qint64 revision = _controller->revision();
    if (revision != intent.expectedCollectionRevision) {
        return false;
    }
    switch (intent.kind) {
    case AssistantTaCourseIntentKind::open:
    case AssistantTaCourseIntentKind::add:
        // Opening and adding have no entry as their target, so they are tied to the identity of
        // the collection at this revision.
        return intent.targetIdentity == AssistantActionRuntime::taCourseCollectionIdentity(revision);
    case AssistantTaCourseIntentKind::update:
    case AssistantTaCourseIntentKind::delete_: {
        if (!intent.entry || !intent.expectedEntryRevision) {
            return false;
        }
        const TaCourseEntry* match = nullptr;
        int count = 0;
        for (const TaCourseEntry& entry : _controller->entries()) {
            if (entry.id == intent.entry->id) {
                match = &entry;
                ++count;
            }
        }
        // The id must occur exactly once: a missing entry and an ambiguous one are both refused.
        // The count has to be tested first, because with 0 the pointer is still null and must not
        // be read.
        return count == 1 && match->revision == *intent.expectedEntryRevision
            && intent.targetIdentity == AssistantActionRuntime::taCourseEntryIdentity(revision, *match);
    }
    }
    return false;
}

// Holds its own share of the intent, since setAssistantIntent() may replace the page's one while a
// dialog is open. Each changing kind asks the user first and then checks the intent again, because
// the courses can change during the wait.
QCoro::Task<> TaCourseManagerPage::_runAssistantIntent(std::shared_ptr<const AssistantTaCourseIntent> intent)
{
    QPointer<TaCourseManagerPage> self(this);
    // The revision can be compared only once the courses are there; checking during the load could
    // call a good intent outdated.
    if (_controller && _controller->isLoading()) {
        auto loading = _controller->ensureLoaded();
        co_await std::move(loading);
        if (!self) {
            co_return;
        }
    }
    if (!self->_assistantIntentIsCurrent(*intent)) {
        OrvuToast::show(self, kIntentStale, OrvuToastKind::warning);
        co_return;
    }
    switch (intent->kind) {
    // Opening needs no more than the page being visible; the check above has already warned if the
    // courses have changed.
    case AssistantTaCourseIntentKind::open:
        co_return;
    case AssistantTaCourseIntentKind::add: {
        if (!intent->entry) {
            co_return;
        }
        // The proposed entry fills the form, and isNew keeps it a new course despite the entry
        // being given.
        auto editing = self->openEditor(intent->entry, true);
        const std::optional<TaCourseEntry> result = co_await std::move(editing);
        if (!self || !result) {
            co_return;
        }
        // This check also covers a controller removed during the wait, since it is false without
        // one; the call below can therefore use the controller without a test of its own.
        const bool current = self->_assistantIntentIsCurrent(*intent);
        if (!current) {
            OrvuToast::show(self, kIntentStaleBeforeSave, OrvuToastKind::warning);
            co_return;
        }
        // Sends the intent's revision and not the controller's current one, so the controller gets
        // the state the assistant's proposal was based on.
        auto adding = self->_controller->addEntry(*result, intent->expectedCollectionRevision);
        const TaCourseMutationResult outcome = co_await std::move(adding);
        if (self) {
            self->_showMutationResult(outcome, QStringLiteral("已新增 TA 课"));
        }
        co_return;
    }
    case AssistantTaCourseIntentKind::update: {
        if (!intent->entry || !intent->expectedEntryRevision) {
            co_return;
        }
        auto editing = self->openEditor(intent->entry, false);
        const std::optional<TaCourseEntry> result = co_await std::move(editing);
        if (!self || !result) {
            co_return;
        }
        const bool current = self->_assistantIntentIsCurrent(*intent);
        if (!current) {
            OrvuToast::show(self, kIntentStaleBeforeSave, OrvuToastKind::warning);
            co_return;
        }
        // The user may have altered the proposal in the editor, so the edited result is saved, but
        // against the entry revision the intent names.
        auto updating = self->_controller->updateEntry(*result, *intent->expectedEntryRevision);
        const TaCourseMutationResult outcome = co_await std::move(updating);
        if (self) {
            self->_showMutationResult(outcome, QStringLiteral("已保存 TA 课"));
        }
        co_return;
    }
    case AssistantTaCourseIntentKind::delete_: {
        if (!intent->entry || !intent->expectedEntryRevision) {
            co_return;
        }
        // Asks with the entry as the intent describes it; the check above has matched its id and
        // revision to a course in the controller.
        auto asking = self->_confirmDelete(*intent->entry);
        const bool confirmed = co_await std::move(asking);
        if (!self || !confirmed) {
            co_return;
        }
        const bool current = self->_assistantIntentIsCurrent(*intent);
        if (!current) {
            OrvuToast::show(self, kIntentStaleBeforeDelete, OrvuToastKind::warning);
            co_return;
        }
        auto deleting = self->_controller->deleteEntry(intent->entry->id, *intent->expectedEntryRevision);
        const TaCourseMutationResult outcome = co_await std::move(deleting);
        if (self) {
            self->_showMutationResult(outcome, QStringLiteral("已删除 TA 课"));
        }
        co_return;
    }
    }
}

} // namespace orvu
