/*
 * Shows one timeline item in detail and, for a forum, the posts of a chosen discussion. Both pages
 * run the same cycle: load() marks the page as loading and rebuilds, waits for the controller,
 * stores the data or an error and rebuilds again, while _rebuild() makes a whole new body from the
 * fields. Picking files and submitting change those fields and come back through _rebuild() too.
 * Both kinds of submission share one path that sets a busy flag, sends, reports and reloads. A
 * coroutine that touches its page after a wait asks its liveness token first.
 */
#include "pages/learning_site/timeline_detail_page.h"

#include "core/detach.h"
#include "core/exceptions.h"
#include "core/failure_text.h"
#include "pages/learning_site/learning_site_document.h"
#include "pages/learning_site/learning_site_focus_keeper.h"
#include "pages/learning_site/learning_site_logging.h"
#include "pages/learning_site/learning_site_modal_route.h"
#include "pages/learning_site/learning_site_text_label.h"
#include "pages/page_top_bar.h"
#include "pages/web/web_mirror_page.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "state/session/app_session_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_constrained_content.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_notice_messenger.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace orvu {

namespace {

constexpr char32_t kRefreshGlyph = 0xE5D5;
constexpr char32_t kCopyGlyph = 0xE14D;
constexpr char32_t kFileGlyph = 0xE24D;
// The widest the native cards may grow; a mirrored page is not held to it.
constexpr int kContentMaxWidth = 1080;

const QString kLoadFailed = QStringLiteral("详情加载失败，请稍后重试。");
const QString kSubmitFailed = QStringLiteral("提交失败，请稍后重试。");
// Shown when the page was asked to open the file picker by itself but the item does not take
// files.
const QString kNoFileSubmission = QStringLiteral("该作业当前不支持文件提交。");

// A fixed colour for the chevron's pixmap, which does not follow the theme.
QColor mutedColor() { return QColor(0x64, 0x74, 0x8B); }

// A learning-site label whose text can also be selected with the mouse. It stays plain text, so
// strings from the site are not read as markup here.
QLabel* textLabel(const QString& text, int pixelSize = 14, bool bold = false, OrvuTokenColor color = {})
{
    QLabel* label = learningSiteTextLabel(text, pixelSize, bold, std::move(color));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* heading(const QString& text) { return textLabel(text, 18, true); }

// One "label：value" line. Rich text is needed to set the label in bold before the value;
// keyValueHtml() escapes both parts, so its own span is the only markup.
QLabel* kvRow(const QString& label, const QString& value)
{
    auto* row = new QLabel(TimelineDetailPage::keyValueHtml(label, value));
    row->setTextFormat(Qt::RichText);
    row->setWordWrap(true);
    row->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = row->font();
    font.setPixelSize(14);
    row->setFont(font);
    row->setContentsMargins(0, 0, 0, 6);
    row->setObjectName(QStringLiteral("detail-kv"));
    return row;
}

// A rounded card in the surface colour (radius 14, padding 16) holding a left-aligned column.
QWidget* card(QVBoxLayout*& column, const QString& objectName)
{
    // The column goes back through the reference, so the caller can go on adding rows after the
    // card around it has been built.
    auto* inner = new QWidget;
    column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // No alignment on the column: an aligned layout takes its height at its natural width, which
    // cuts wrapped rows (the discussion tiles) short.
    OrvuSurfaceCardOptions options;
    options.padding = QMargins(16, 16, 16, 16);
    options.borderRadius = 14;
    auto* surface = new OrvuSurfaceCard(inner, options);
    surface->setObjectName(objectName);
    return surface;
}

// The same construction as card(), with the radius and padding chosen by the caller, for the
// frames that sit inside the larger cards.
QWidget* box(QVBoxLayout*& column, int radius, int padding, const QString& objectName)
{
    auto* inner = new QWidget;
    column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    OrvuSurfaceCardOptions options;
    options.padding = QMargins(padding, padding, padding, padding);
    options.borderRadius = radius;
    auto* surface = new OrvuSurfaceCard(inner, options);
    surface->setObjectName(objectName);
    return surface;
}

// Appends one bulleted line for each note, with a gap above the first. An empty list adds nothing,
// not even the gap. Muted notes take the theme's muted text colour, the others the normal label
// colour.
void addNotes(QVBoxLayout* column, const QStringList& notes, bool muted)
{
    if (notes.isEmpty()) {
        return;
    }
    column->addSpacing(8);
    for (const QString& note : notes) {
        QLabel* line = textLabel(QStringLiteral("• ") + note, 14, false,
            muted ? tokenColor(&OrvuThemeExtension::textMuted) : OrvuTokenColor {});
        line->setObjectName(QStringLiteral("detail-note"));
        column->addWidget(line);
    }
}

// A button that shows a small ring instead of its label while busy.
QPushButton* busyButton(const QString& text, bool busy, const QString& objectName)
{
    auto* button = new QPushButton(busy ? QString() : text);
    button->setObjectName(objectName);
    // The accessible name stays the full text even while the visible label is blank, so a busy
    // button can still be announced by its action.
    button->setAccessibleName(text);
    if (busy) {
        // The ring only covers the empty label. The button is not disabled here; callers do that
        // together with their other conditions.
        auto* layout = new QHBoxLayout(button);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new OrvuProgressRing(16, 2), 0, Qt::AlignCenter);
    }
    return button;
}

// Equal stretches above and below keep the child in the middle at any height. The holder becomes
// the child's parent through its layout.
QWidget* centred(QWidget* child)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->addStretch();
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch();
    return holder;
}

// Scrolls up and down only. The content is resized to the width of the viewport, so wrapped text
// flows anew instead of running off to the side.
QWidget* scrolling(QWidget* content)
{
    auto* scroll = new QScrollArea;
    leaveTabStopsToContent(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() switches this fill on, so it has to be switched off after that
    // call; otherwise the content would paint its own background over the page's.
    content->setAutoFillBackground(false);
    return scroll;
}

// The controller comes in as a weak pointer by value: the copy lives in the coroutine's own frame
// and does not depend on the lambda that made the call. A controller that is gone ends in the same
// message as a missing sign-in.
QCoro::Task<WebSessionSnapshot> prepareSessionOf(QPointer<AppSessionController> controller)
{
    if (!controller) {
        throw MoodleApiException(QStringLiteral("请先登录后查看详情。"));
    }
    auto preparing = controller->prepareWebSession();
    WebSessionSnapshot session = co_await std::move(preparing);
    co_return session;
}

// Wraps the push in a task without a result, so that callers can hand it to detach(). Whatever the
// route returns is dropped.
QCoro::Task<> pushAndWait(QPointer<OrvuNavigator> navigator, QWidget* page)
{
    if (navigator) {
        (void)co_await navigator->push(page);
    }
}

// The picker used when the environment brings none. The dialog blocks until it is closed, and a
// cancelled one gives an empty list. Files are described by name and path; the bytes stay empty,
// and _pickFiles() then goes by the path.
QCoro::Task<QList<TimelinePickedFile>> desktopFilePicker(QWidget* parent)
{
    QList<TimelinePickedFile> files;
    for (const QString& path : QFileDialog::getOpenFileNames(parent, QStringLiteral("选择文件"))) {
        files.append(TimelinePickedFile { QFileInfo(path).fileName(), path, {} });
    }
    co_return files;
}

// The online-text dialog: a modal route with a text field, "取消" and "提交".
class OnlineTextDialog : public LearningSiteModalRoute {
public:
    explicit OnlineTextDialog(const QString& initialText)
    {
        setObjectName(QStringLiteral("online-text-dialog"));
        // A subclass of QWidget does not paint a background from a style sheet without this
        // attribute; the dimming around the panel would be missing.
        setAttribute(Qt::WA_StyledBackground);
        // Selected by object name, so the half-transparent colour stays on this widget and does
        // not pass down to the panel and its controls.
        setStyleSheet(QStringLiteral("#online-text-dialog { background: rgba(15, 23, 42, 0.45); }"));
        auto* outer = new QVBoxLayout(this);
        auto* panel = new OrvuColorFill(tokenColor(&OrvuThemeExtension::surface), 16);
        panel->setObjectName(QStringLiteral("online-text-panel"));
        panel->setMaximumWidth(560);
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(24, 20, 24, 16);
        column->addWidget(heading(QStringLiteral("在线文本提交")));
        column->addSpacing(12);
        _field = new QPlainTextEdit(initialText);
        _field->setObjectName(QStringLiteral("online-text-field"));
        _field->setPlaceholderText(QStringLiteral("输入你的作业文本内容"));
        const int line = _field->fontMetrics().lineSpacing();
        // Between six and twelve lines high, with 16 pixels to spare. At a line spacing of 20 that
        // is 136 to 256 pixels.
        _field->setMinimumHeight(line * 6 + 16);
        _field->setMaximumHeight(line * 12 + 16);
        column->addWidget(_field);
        column->addSpacing(12);
        auto* actions = new QHBoxLayout;
        actions->addStretch();
        auto* cancel = new QPushButton(QStringLiteral("取消"));
        cancel->setObjectName(QStringLiteral("online-text-cancel"));
        cancel->setProperty("orvuVariant", QStringLiteral("text"));
        auto* submit = new QPushButton(QStringLiteral("提交"));
        submit->setObjectName(QStringLiteral("online-text-submit"));
        actions->addWidget(cancel);
        actions->addWidget(submit);
        column->addLayout(actions);
        outer->addStretch();
        outer->addWidget(panel, 0, Qt::AlignHCenter);
        outer->addStretch();
        // An empty result stands for a cancel. _openSubmissionDialog() trims what it gets, so
        // submitting nothing but blanks ends in the same way.
        connect(cancel, &QPushButton::clicked, this, [this] { _close({}); });
        connect(submit, &QPushButton::clicked, this, [this] { _close(_field->toPlainText()); });
        // Typing goes into the field as soon as the dialog opens.
        setFocusProxy(_field);
    }

protected:
    void dismiss() override { _close({}); }

private:
    // Both buttons and Escape end here. The navigator is looked up at the moment of closing;
    // without one the call does nothing.
    void _close(const QVariant& result)
    {
        if (OrvuNavigator* navigator = OrvuNavigator::of(this)) {
            navigator->popRoute(this, result);
        }
    }
    QPlainTextEdit* _field;
};

} // namespace

// ---- pure helpers ----

QString TimelineDetailPage::pageTitleFor(const TimelineItem& item, const std::optional<TimelineDetailData>& detail)
{
    // The loaded name goes first, then the name the page was opened with; blank ones are passed
    // over. An item called "Essay 1" gives "Essay 1 · Timeline", and with no name at all the title
    // is just "Timeline".
    QString name = detail ? detail->item.name.trimmed() : QString();
    if (name.isEmpty()) {
        name = item.name.trimmed();
    }
    return name.isEmpty() ? QStringLiteral("Timeline") : name + QStringLiteral(" · Timeline");
}

// A generic detail has no native view, so the site's own page is mirrored when there is an address
// for it. With a blank address the answer is no, and _buildContent() falls back to the generic
// card.
bool TimelineDetailPage::shouldRenderMirror(const std::optional<TimelineDetailData>& detail)
{
    return detail && detail->type == TimelineDetailType::generic && !detail->item.url.trimmed().isEmpty();
}

QString TimelineDetailPage::formatBytes(qint64 bytes)
{
    // Zero and negative values mean "no limit", which suits upload limits. Callers that show the
    // size of a file therefore test for a size above 0 first.
    if (bytes < 1) {
        return QStringLiteral("未限制");
    }
    static const char* const units[] = { "B", "KB", "MB", "GB" };
    double value = double(bytes);
    int divisions = 0;
    // Stops at GB, the last unit of the table, so the index cannot run past it: five times 1024 GB
    // is shown as "5120 GB".
    while (value >= 1024 && divisions < 3) {
        value /= 1024;
        ++divisions;
    }
    // One decimal is shown only below 10 and not for plain bytes: 512 gives "512 B", 1536 gives
    // "1.5 KB" and 10240 gives "10 KB".
    const QString number
        = value < 10 && divisions > 0 ? QString::number(value, 'f', 1) : QString::number(value, 'f', 0);
    return number + QLatin1Char(' ') + QLatin1String(units[divisions]);
}

QString TimelineDetailPage::displaySubmissionStatus(const QString& key)
{
    // Compared trimmed and in lower case, so " Submitted" is found as well. A key not listed below
    // is shown as it came, trimmed but in its own case, so that an unknown state is still visible.
    const QString k = key.trimmed().toLower();
    if (k.isEmpty()) {
        return QStringLiteral("未知");
    }
    if (k == u"new" || k == u"notsubmitted" || k == u"noattempt") {
        return QStringLiteral("未提交");
    }
    if (k == u"submitted") {
        return QStringLiteral("已提交");
    }
    if (k == u"draft") {
        return QStringLiteral("草稿");
    }
    if (k == u"reopened") {
        return QStringLiteral("已重新开启");
    }
    return key.trimmed();
}

QString TimelineDetailPage::displayGradingStatus(const QString& key)
{
    // The same rules as in displaySubmissionStatus(): a blank key gives the text for "unknown", an
    // unlisted one is shown as it came.
    const QString k = key.trimmed().toLower();
    if (k.isEmpty()) {
        return QStringLiteral("未知");
    }
    if (k == u"notgraded") {
        return QStringLiteral("未评分");
    }
    if (k == u"graded") {
        return QStringLiteral("已评分");
    }
    if (k == u"grading" || k == u"inmarking") {
        return QStringLiteral("评分中");
    }
    return key.trimmed();
}

// Local time to the minute, or an empty string without a time. The callers in these pages test for
// the time first and put their own words in its place.
QString TimelineDetailPage::formatLocal(const std::optional<Instant>& time)
{
    return time ? time->toLocalDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

// The full-width colon is added here as part of the bold text, so labels are passed without one.
QString TimelineDetailPage::keyValueHtml(const QString& label, const QString& value)
{
    // Values are the site's text: markup in them shows as typed.
    return QStringLiteral("<span style=\"font-weight:600\">") + label.toHtmlEscaped() + QStringLiteral("：</span>")
        + value.toHtmlEscaped();
}

// ---- the page ----

TimelineDetailPage::TimelineDetailPage(AppSessionController* controller, TimelineItem item,
    std::optional<TimelineDetailData> initialDetail, QString initialOnlineText, bool openFilePickerOnLoad,
    QList<UploadFilePayload> initialUploadFiles, TimelineDetailEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _item(std::move(item))
    , _initialDetail(std::move(initialDetail))
    , _initialOnlineText(std::move(initialOnlineText))
    , _openFilePickerOnLoad(openFilePickerOnLoad)
    , _environment(std::move(environment))
    , _topBar(new PageTopBar(QString(), this))
    , _refresh(new OrvuIconButton(kRefreshGlyph, 24, QStringLiteral("刷新")))
{
    setObjectName(QStringLiteral("timeline-detail-page"));
    // Has to be settled before the first load, since that load can lead to _pickFiles(), which
    // calls the function without a test.
    if (!_environment.pickFiles) {
        _environment.pickFiles = desktopFilePicker;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_topBar);
    auto* holder = new QWidget(this);
    _bodyLayout = new QVBoxLayout(holder);
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(holder, 1);
    _refresh->setObjectName(QStringLiteral("timeline-detail-refresh"));
    _topBar->addAction(_refresh);
    connect(_refresh, &QAbstractButton::clicked, this, [this] { detach(load()); });

    _selectedFiles = std::move(initialUploadFiles);
    // Worked out after the given files have been stored: the picker opens by itself only when that
    // was asked for and no files came with the page.
    _pendingInitialFileUpload = _openFilePickerOnLoad && _selectedFiles.isEmpty();
    // A detail given by the caller saves the first load. With the picker requested the page loads
    // all the same, because the request is taken up at the end of load() and judged by the detail
    // loaded there.
    if (!_initialDetail || _openFilePickerOnLoad) {
        _rebuild();
        detach(load());
    } else {
        _detail = _initialDetail;
        _loading = false;
        _rebuild();
    }
}

TimelineDetailPage::~TimelineDetailPage()
{
    // Ends the page's contribution, so the assistant is not left with an entry for a page that no
    // longer exists.
    if (_assistantRegistration) {
        _assistantRegistration->dispose();
    }
}

QString TimelineDetailPage::pageTitle() const { return pageTitleFor(_item, _detail); }

bool TimelineDetailPage::rendersMirror() const { return shouldRenderMirror(_detail); }

// The coordinator is looked up from the widget's place under its parents, so this waits until the
// page is shown; in the constructor it may not have been placed yet.
void TimelineDetailPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _registerWithAssistant();
}

// Runs on every show and again when the scope calls back, so it must bear being repeated. A new
// registration is made only for a coordinator other than the current one.
void TimelineDetailPage::_registerWithAssistant()
{
    AssistantContextScope::dependOn(this, [this] { _registerWithAssistant(); });
    AssistantContextCoordinator* coordinator = AssistantContextScope::maybeOf(this);
    // Without a coordinator the earlier registration is left as it is; with the same one there is
    // nothing to change.
    if (!coordinator || coordinator == _assistantCoordinator) {
        return;
    }
    // The old registration goes before the new one is made, so the page contributes to one
    // coordinator at a time.
    if (_assistantRegistration) {
        _assistantRegistration->dispose();
    }
    _assistantCoordinator = coordinator;
    // The coordinator is handed a function that may be called after the page has been destroyed.
    // It therefore holds the page weakly and answers with nothing once the page is gone.
    const QPointer<TimelineDetailPage> self(this);
    _assistantRegistration = coordinator->registerContribution(
        AssistantContextContribution { [self]() -> std::optional<AssistantCurrentPageContext> {
            if (!self) {
                return std::nullopt;
            }
            // Read at the time of the call from the item the page was opened with, not from the
            // loaded detail, so it has an answer while loading and after a failure too.
            return AssistantCurrentPageContext { QStringLiteral("assignment"), self->_item.name,
                QString::number(self->_item.id), self->_item.courseName };
        } });
}

void TimelineDetailPage::_showMessage(const QString& text)
{
    OrvuMessenger::of(this).showSnackBar(OrvuSnackBar { OrvuSnackContent::plain(text) });
}

// Loads or reloads the detail. The task starts running at once, so the page already shows its ring
// when the caller gets control back at the first wait.
QCoro::Task<> TimelineDetailPage::load()
{
    // Taken before the wait and tested after it: the page can be closed while the request runs,
    // and from then on no member may be touched.
    const LivenessToken alive = _alive.token();
    _loading = true;
    _error.reset();
    // A selection does not survive a reload. After a successful submission this is also what
    // empties the list of files just sent.
    _selectedFiles.clear();
    _rebuild();
    const QPointer<AppSessionController> controller = _controller;
    std::optional<TimelineDetailData> loaded;
    // The handlers only note the failure; it is acted on below, in one place, after the liveness
    // test.
    std::optional<QString> failure;
    try {
        if (!controller) {
            // Thrown instead of being set directly, so that a missing controller takes the same
            // way to the screen as an error from the site.
            throw MoodleApiException(QStringLiteral("请先登录后查看详情。"));
        }
        auto loading = controller->loadTimelineDetail(_item);
        loaded = co_await std::move(loading);
    } catch (const MoodleApiException& error) {
        // The message of this exception is shown to the user as it is. Other exceptions are logged
        // with their reason and replaced on the page by a general text.
        failure = error.message();
    } catch (const std::exception& error) {
        qCInfo(lcLearningSite) << "activity detail failed to load:" << failureText(error);
        failure = kLoadFailed;
    }
    if (!alive) {
        co_return;
    }
    // After a failure the earlier detail stays in _detail. _rebuild() shows the error in place of
    // the content, but the title still draws on the old data.
    if (loaded) {
        _detail = std::move(loaded);
    } else {
        _error = failure;
    }
    // Must come before the rebuild, which would otherwise show the ring again and leave the
    // refresh button disabled.
    _loading = false;
    _rebuild();
    // Acts only while the request to open the picker is pending. _handleInitialFileUpload() clears
    // it, so later reloads do not bring the picker up again.
    _scheduleInitialFileUpload();
}

// Makes the body anew from the fields. Call it after a change to _loading, _error, _detail,
// _selectedFiles or a busy flag, because the built widgets do not follow these by themselves.
void TimelineDetailPage::_rebuild()
{
    // Lives until the end of the function, when the new body is in place. It finds the control
    // again by object name, so a control that should keep the focus must have the same name in the
    // old and the new body.
    const LearningSiteFocusKeeper keeper(this);
    _topBar->titleText()->setText(pageTitle());
    _topBar->titleText()->setMaxLines(1);
    // Off while loading, so a second click cannot start another load beside the first. It comes
    // after the keeper because Qt moves the focus on when a focused button is disabled.
    _refresh->setEnabled(!_loading);
    if (_body) {
        // Hidden now but deleted later: a rebuild is often started by a button inside the old
        // body, such as retry, whose click is still being handled.
        _body->hide();
        _body->deleteLater();
    }
    QWidget* body = nullptr;
    // Loading goes before an error, and an error before the content. A reload therefore shows the
    // ring even though older data is still stored.
    if (_loading) {
        body = centred(new OrvuProgressRing(32, 3));
        body->setObjectName(QStringLiteral("timeline-detail-loading"));
    } else if (_error) {
        body = _buildError();
    } else {
        body = _buildContent();
    }
    // Judged by the stored detail, which stays during a reload. A mirrored item thus keeps its
    // zero margins while it reloads or shows an error; a first load without a detail uses 16.
    if (rendersMirror()) {
        _bodyLayout->setContentsMargins(0, 0, 0, 0);
    } else {
        _bodyLayout->setContentsMargins(16, 16, 16, 16);
    }
    _body = body;
    _bodyLayout->addWidget(body);
    // On a visible page, a widget added to a layout is otherwise shown only from the event loop;
    // this way the new body is up before the signal goes out.
    body->show();
    // Sent at the end of each rebuild, when the title, the refresh button and the body agree with
    // the fields. The focus is given back only after it, as the keeper is destroyed.
    Q_EMIT stateChanged();
}

// Needs _error to be set, which _rebuild() tests before it calls. Retry runs the same load() as
// the refresh button.
QWidget* TimelineDetailPage::_buildError()
{
    auto* column = new QWidget;
    // Wrapped text takes the width it is given: give it a readable one.
    column->setFixedWidth(320);
    auto* layout = new QVBoxLayout(column);
    QLabel* text = textLabel(*_error, 14, false, tokenColor(&OrvuThemeExtension::danger));
    text->setObjectName(QStringLiteral("timeline-detail-error-text"));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addSpacing(10);
    auto* retry = new QPushButton(QStringLiteral("重试"));
    retry->setObjectName(QStringLiteral("timeline-detail-retry"));
    connect(retry, &QPushButton::clicked, this, [this] { detach(load()); });
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    QWidget* holder = centred(column);
    holder->setObjectName(QStringLiteral("timeline-detail-error"));
    return holder;
}

QWidget* TimelineDetailPage::_buildContent()
{
    // Neither loading, failed nor loaded: an empty widget spares _rebuild() from handling a null
    // body.
    if (!_detail) {
        return new QWidget;
    }
    const TimelineDetailData& detail = *_detail;
    // A mirrored item is returned as the bare panel, without the scroll area and width limit of
    // the native cards, so it fills the whole body.
    if (rendersMirror()) {
        const QPointer<AppSessionController> controller = _controller;
        auto* panel = new MirrorWebViewPanel([controller] { return prepareSessionOf(controller); }, detail.item.url);
        panel->setObjectName(QStringLiteral("timeline-detail-mirror"));
        return panel;
    }
    QWidget* cardWidget = nullptr;
    // Each type needs a case of its own that sets cardWidget; a type without one would leave it
    // null for the layout below.
    switch (detail.type) {
    case TimelineDetailType::assignment:
        cardWidget = _buildAssignmentCards(detail);
        break;
    case TimelineDetailType::forum:
        cardWidget = _buildForumCard(detail);
        break;
    case TimelineDetailType::mediasite:
        cardWidget = _buildMediaSiteCard(detail);
        break;
    case TimelineDetailType::generic:
        cardWidget = _buildGenericCard(detail);
        break;
    }
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cardWidget);
    // Takes up the spare height, so a short card stays at the top instead of being stretched to
    // the height of the page.
    layout->addStretch();
    QWidget* scroll = scrolling(new OrvuConstrainedContent(column, kContentMaxWidth));
    scroll->setObjectName(QStringLiteral("timeline-detail-content"));
    return scroll;
}

// The fallback for a generic item without an address. Heading and sentence are fixed, so the notes
// are the only part that comes from the item itself.
QWidget* TimelineDetailPage::_buildGenericCard(const TimelineDetailData& detail)
{
    QVBoxLayout* column = nullptr;
    QWidget* result = card(column, QStringLiteral("timeline-detail-generic-card"));
    column->addWidget(heading(QStringLiteral("暂不支持原生详情")));
    column->addSpacing(8);
    column->addWidget(textLabel(QStringLiteral("该事件当前没有可用的原生详情数据。")));
    addNotes(column, detail.notes, false);
    return result;
}

QWidget* TimelineDetailPage::_buildMediaSiteCard(const TimelineDetailData& detail)
{
    QVBoxLayout* column = nullptr;
    QWidget* result = card(column, QStringLiteral("timeline-detail-mediasite-card"));
    column->addWidget(heading(QStringLiteral("Mediasite")));
    column->addSpacing(8);
    column->addWidget(kvRow(QStringLiteral("活动名"), detail.item.name));
    column->addWidget(kvRow(QStringLiteral("模块类型"),
        detail.item.activityType.isEmpty() ? QStringLiteral("mediasite") : detail.item.activityType));
    if (!detail.entryUrl.isEmpty()) {
        column->addWidget(kvRow(QStringLiteral("入口 URL"), detail.entryUrl));
    }
    if (!detail.item.eventTypeText.isEmpty()) {
        column->addWidget(kvRow(QStringLiteral("状态"), detail.item.eventTypeText));
    }
    // The address is tested a second time so that the button comes below the status row, while the
    // address itself stands above it.
    if (!detail.entryUrl.isEmpty()) {
        column->addSpacing(8);
        auto* copy = new QPushButton(OrvuIcons::icon(kCopyGlyph, OrvuTheme::of(this).colorScheme.primary, 18),
            QStringLiteral("复制 Mediasite 链接"));
        copy->setObjectName(QStringLiteral("mediasite-copy-link"));
        // Outlined, so that its icon in the primary colour shows.
        copy->setProperty("orvuVariant", QStringLiteral("outlined"));
        // The click comes long after this function has returned, so the lambda keeps a copy. A
        // reference into the detail would not outlive a reload, which replaces it.
        const QString url = detail.entryUrl;
        connect(copy, &QPushButton::clicked, this, [this, url] { _copyText(url); });
        column->addWidget(copy, 0, Qt::AlignLeft);
    }
    addNotes(column, detail.notes, true);
    return result;
}

// The message speaks of the Mediasite link, so this serves only that button as it stands; another
// text to copy would need its own words.
void TimelineDetailPage::_copyText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    _showMessage(QStringLiteral("Mediasite 链接已复制"));
}

void TimelineDetailPage::_openWebResource(const QString& url, const QString& name)
{
    // Tested before the new page is created, so that no page is made that nobody would take over.
    OrvuNavigator* navigator = OrvuNavigator::of(this);
    if (!navigator) {
        return;
    }
    // Trimmed only for the test: a blank name gets a general title, while other names are passed
    // on unchanged.
    const QString title = name.trimmed().isEmpty() ? QStringLiteral("资源详情") : name;
    detach(pushAndWait(navigator, new WebMirrorPage(_controller, title, url, true)));
}

// ---- assignment ----

QWidget* TimelineDetailPage::_buildAssignmentCards(const TimelineDetailData& detail)
{
    // Two cards, one below the other: the first says what the task is and when it is due, the
    // second shows the state of the user's work and holds the controls for submitting.
    auto* stack = new QWidget;
    auto* stackLayout = new QVBoxLayout(stack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(12);

    QVBoxLayout* first = nullptr;
    stackLayout->addWidget(card(first, QStringLiteral("assignment-card")));
    first->addWidget(heading(QStringLiteral("Assignment")));
    first->addSpacing(10);
    first->addWidget(kvRow(QStringLiteral("作业 ID"), QString::number(detail.instanceId)));
    first->addWidget(kvRow(QStringLiteral("作业名"), detail.title.isEmpty() ? detail.item.name : detail.title));
    // A missing date keeps its row and says that none was given, so the rows do not shift from one
    // assignment to the next.
    const auto timeRow = [&](const QString& label, const std::optional<Instant>& time) {
        first->addWidget(kvRow(label, time ? formatLocal(time) : QStringLiteral("未提供")));
    };
    timeRow(QStringLiteral("Opened"), detail.openDate());
    timeRow(QStringLiteral("Due"), detail.dueDate());
    timeRow(QStringLiteral("Cut-off"), detail.cutoffDate());
    timeRow(QStringLiteral("Grading due"), detail.gradingDueDate());
    // Left out altogether when there is neither an introduction nor a file, as the box would be an
    // empty frame.
    if (!detail.introHtml.isEmpty() || !detail.introText.isEmpty() || !detail.introFiles.isEmpty()) {
        first->addSpacing(10);
        first->addWidget(_buildInstructionBox(detail));
    }

    QVBoxLayout* second = nullptr;
    stackLayout->addWidget(card(second, QStringLiteral("assignment-submission-card")));
    auto* grid = new QWidget;
    auto* gridLayout = new QVBoxLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    const auto statusRow = [&](const QString& label, const QString& value, const QString& name) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        QLabel* key = textLabel(label, 14, true);
        // Each row is a layout of its own, so only this fixed width lines the values up below one
        // another.
        key->setFixedWidth(84);
        QLabel* shown = textLabel(value);
        shown->setObjectName(name);
        rowLayout->addWidget(key, 0, Qt::AlignTop);
        rowLayout->addWidget(shown, 1);
        gridLayout->addWidget(row);
    };
    statusRow(QStringLiteral("提交状态"), displaySubmissionStatus(detail.submissionStatus),
        QStringLiteral("assignment-submission-status"));
    statusRow(QStringLiteral("评分状态"), displayGradingStatus(detail.gradingStatus),
        QStringLiteral("assignment-grading-status"));
    statusRow(QStringLiteral("反馈"), detail.feedback.isEmpty() ? QStringLiteral("暂无") : detail.feedback,
        QStringLiteral("assignment-feedback"));
    QVBoxLayout* gridBox = nullptr;
    QWidget* gridFrame = box(gridBox, 10, 10, QStringLiteral("assignment-status-grid"));
    gridBox->addWidget(grid);
    second->addWidget(gridFrame);
    addNotes(second, detail.notes, true);
    second->addSpacing(12);
    // When files are not accepted, a sentence takes the place of the box. Online text, further
    // down, just has no button in that case.
    if (detail.fileSubmissionEnabled) {
        second->addWidget(_buildFileSubmissionBox(detail));
    } else {
        QLabel* closed = textLabel(QStringLiteral("当前作业未开放文件提交。"));
        closed->setObjectName(QStringLiteral("assignment-no-file-submission"));
        second->addWidget(closed);
    }
    second->addSpacing(12);
    if (detail.onlineTextEnabled) {
        QPushButton* online = busyButton(
            QStringLiteral("在线文本提交"), _submittingOnlineText, QStringLiteral("assignment-online-text"));
        online->setProperty("orvuVariant", QStringLiteral("tonal"));
        // An id below 1 names no assignment to submit to, so the button shows but cannot be
        // pressed. It is also off while a submission runs, which keeps a second press from sending
        // twice.
        online->setEnabled(!_submittingOnlineText && detail.instanceId >= 1);
        const qint64 id = detail.instanceId;
        // The dialog starts from the text the page was created with. What the user types comes
        // back as the dialog's result and is not written to _initialOnlineText.
        connect(
            online, &QPushButton::clicked, this, [this, id] { detach(_openSubmissionDialog(id, _initialOnlineText)); });
        second->addWidget(online);
    }
    second->addSpacing(8);
    QLabel* editable = textLabel(
        detail.canEdit ? QStringLiteral("当前作业允许编辑提交") : QStringLiteral("当前作业可能不允许编辑提交"), 12,
        false, tokenColor(&OrvuThemeExtension::textMuted));
    editable->setObjectName(QStringLiteral("assignment-can-edit"));
    second->addWidget(editable);
    return stack;
}

QWidget* TimelineDetailPage::_buildInstructionBox(const TimelineDetailData& detail)
{
    QVBoxLayout* column = nullptr;
    QWidget* result = box(column, 10, 12, QStringLiteral("assignment-instructions"));
    // HTML goes before plain text, which is used only when there is no HTML. The attached files
    // follow in either case.
    if (!detail.introHtml.isEmpty()) {
        const QPointer<AppSessionController> controller = _controller;
        const QString baseUrl = controller ? controller->learningSiteBaseUrl() : QString();
        // The panel takes an address, so the introduction is built into a document and handed over
        // as a data URL. The base URL goes into the building step and is empty without a
        // controller.
        auto* panel = new MirrorWebViewPanel([controller] { return prepareSessionOf(controller); },
            LearningSiteDocument::dataUrl(LearningSiteDocument::build(detail.introHtml, baseUrl)));
        panel->setObjectName(QStringLiteral("assignment-intro-panel"));
        // The height is fixed by hand, since nothing here measures the document inside the panel.
        panel->setFixedHeight(300);
        column->addWidget(panel);
    } else if (!detail.introText.isEmpty()) {
        QLabel* text = textLabel(detail.introText);
        text->setObjectName(QStringLiteral("assignment-intro-text"));
        column->addWidget(text);
    }
    if (!detail.introFiles.isEmpty()) {
        column->addSpacing(10);
        column->addWidget(textLabel(QStringLiteral("说明附件"), 13, true));
        column->addSpacing(6);
        for (const SubmissionFile& file : detail.introFiles) {
            auto* row = new QWidget;
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            auto* icon = new QLabel;
            icon->setPixmap(OrvuIcons::icon(kFileGlyph, OrvuTheme::of(this).colorScheme.primary, 18).pixmap(18, 18));
            rowLayout->addWidget(icon);
            QLabel* name = textLabel(file.name);
            // textLabel() turns wrapping on; it is undone here so that a long file name does not
            // make its row taller.
            name->setWordWrap(false);
            rowLayout->addWidget(name, 1);
            // A size of 0 or less is left out, because formatBytes() would call it unlimited.
            if (file.size > 0) {
                rowLayout->addWidget(
                    textLabel(formatBytes(file.size), 12, false, tokenColor(&OrvuThemeExtension::textMuted)));
            }
            OrvuSurfaceCardOptions options;
            options.padding = QMargins(10, 10, 10, 10);
            options.borderRadius = 8;
            const QString url = file.url.trimmed();
            // Only a file with an address gets a tap action; without one the tile just shows the
            // name. The lambda keeps its own copies of both strings, as the loop's file is a
            // reference into the detail.
            if (!url.isEmpty()) {
                const QString fileName = file.name;
                options.onTap = [this, url, fileName] { _openWebResource(url, fileName); };
            }
            auto* tile = new OrvuSurfaceCard(row, options);
            tile->setObjectName(QStringLiteral("assignment-intro-file"));
            column->addWidget(tile);
            column->addSpacing(6);
        }
    }
    return result;
}

QWidget* TimelineDetailPage::_buildFileSubmissionBox(const TimelineDetailData& detail)
{
    QVBoxLayout* column = nullptr;
    QWidget* result = box(column, 12, 12, QStringLiteral("assignment-file-box"));
    column->addWidget(textLabel(QStringLiteral("File submissions"), 14, true, tokenColor(&OrvuThemeExtension::brand)));
    column->addSpacing(6);
    // A limit of 0 or less reads as unlimited: the count is tested here, the size inside
    // formatBytes(). With 3 files and 10485760 bytes the line names "3" and "10 MB".
    QLabel* limits = textLabel(QStringLiteral("最大文件数：")
            + (detail.maxFiles > 0 ? QString::number(detail.maxFiles) : QStringLiteral("未限制"))
            + QStringLiteral("，单文件大小：") + formatBytes(detail.maxBytes),
        12);
    limits->setObjectName(QStringLiteral("assignment-file-limits"));
    column->addWidget(limits);
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* pick = new QPushButton(
        OrvuIcons::icon(kFileGlyph, OrvuTheme::of(this).colorScheme.primary, 18), QStringLiteral("选择文件"));
    pick->setObjectName(QStringLiteral("assignment-pick-files"));
    pick->setProperty("orvuVariant", QStringLiteral("outlined"));
    // Off while files are being sent, so the list on the page cannot be swapped during the
    // request.
    pick->setEnabled(!_submittingFiles);
    connect(pick, &QPushButton::clicked, this, [this] { detach(_pickFiles()); });
    QPushButton* submit
        = busyButton(QStringLiteral("提交文件"), _submittingFiles, QStringLiteral("assignment-submit-files"));
    // All of these must hold: no sending under way, a usable id, at least one chosen file and the
    // right to edit. _pickFiles() rebuilds the page after a choice, and that is how this button
    // becomes active.
    submit->setEnabled(!_submittingFiles && detail.instanceId >= 1 && !_selectedFiles.isEmpty() && detail.canEdit);
    const qint64 id = detail.instanceId;
    connect(submit, &QPushButton::clicked, this, [this, id] { detach(_submitFiles(id)); });
    buttons->addWidget(pick, 1);
    buttons->addWidget(submit, 1);
    column->addLayout(buttons);
    if (!_selectedFiles.isEmpty()) {
        column->addSpacing(8);
        for (const UploadFilePayload& file : _selectedFiles) {
            QLabel* line = textLabel(QStringLiteral("• ") + file.name);
            line->setObjectName(QStringLiteral("assignment-selected-file"));
            column->addWidget(line);
            column->addSpacing(4);
        }
    }
    // These come from the loaded detail, so a file just sent can appear here only after the reload
    // that follows a submission.
    if (!detail.submittedFiles.isEmpty()) {
        column->addSpacing(10);
        column->addWidget(textLabel(QStringLiteral("已提交文件"), 14, true));
        column->addSpacing(6);
        for (const SubmissionFile& file : detail.submittedFiles) {
            QString text = QStringLiteral("• ") + file.name;
            if (file.size > 0) {
                text += QStringLiteral(" (") + formatBytes(file.size) + QLatin1Char(')');
            }
            QLabel* line = textLabel(text, 13);
            line->setObjectName(QStringLiteral("assignment-submitted-file"));
            column->addWidget(line);
        }
    }
    return result;
}

QCoro::Task<> TimelineDetailPage::_pickFiles()
{
    const LivenessToken alive = _alive.token();
    // The picker comes from the environment or is the desktop dialog set in the constructor, so
    // the function is there in either case.
    auto picking = _environment.pickFiles(this);
    const QList<TimelinePickedFile> picked = co_await std::move(picking);
    // The page may have been closed before the picker answered. An empty list means a cancel and
    // leaves the earlier selection as it was.
    if (!alive || picked.isEmpty()) {
        co_return;
    }
    QList<UploadFilePayload> payloads;
    for (const TimelinePickedFile& file : picked) {
        const QString path = file.path.trimmed();
        // Each payload carries either a path or bytes, and the path goes first. A file with
        // neither is dropped.
        if (!path.isEmpty()) {
            payloads.append(UploadFilePayload { file.name, path, std::nullopt });
        } else if (!file.bytes.isEmpty()) {
            payloads.append(UploadFilePayload { file.name, std::nullopt, file.bytes });
        }
    }
    // Files were chosen but none can be used. If only some of them are unusable, the rest are
    // taken without a message.
    if (payloads.isEmpty()) {
        _showMessage(QStringLiteral("选择的文件不可读取，请重试。"));
        co_return;
    }
    // Replaces the earlier selection instead of adding to it; the rebuild then lists the files and
    // sets the submit button anew.
    _selectedFiles = payloads;
    _rebuild();
}

QCoro::Task<> TimelineDetailPage::_submitFiles(qint64 instanceId)
{
    // A copy for the request: load() clears _selectedFiles, and that can happen while the files
    // are still being sent.
    QList<UploadFilePayload> files = _selectedFiles;
    auto sending = _sendSubmission(
        &TimelineDetailPage::_submittingFiles,
        [instanceId, files](
            AppSessionController& controller) { return controller.submitAssignmentFiles(instanceId, files); },
        QStringLiteral("文件提交请求已发送，请稍后刷新查看状态。"), "file submission");
    co_await std::move(sending);
}

QCoro::Task<> TimelineDetailPage::_openSubmissionDialog(qint64 instanceId, QString initialText)
{
    const LivenessToken alive = _alive.token();
    OrvuNavigator* navigator = OrvuNavigator::of(this);
    if (!navigator) {
        co_return;
    }
    auto* dialog = new OnlineTextDialog(initialText);
    // Waits until the dialog is closed. The page below can go away in that time, hence the
    // liveness test right after.
    const QVariant result = co_await navigator->pushModal(dialog);
    if (!alive) {
        co_return;
    }
    // A cancelled dialog gives an empty QVariant, whose string is empty, so a cancel and blank
    // input both end here without a request. Text that is sent goes out trimmed.
    const QString text = result.toString().trimmed();
    if (text.isEmpty()) {
        co_return;
    }
    auto sending = _sendSubmission(
        &TimelineDetailPage::_submittingOnlineText,
        [instanceId, text](
            AppSessionController& controller) { return controller.submitAssignmentOnlineText(instanceId, text); },
        QStringLiteral("提交请求已发送，请稍后刷新查看状态。"), "online-text submission");
    co_await std::move(sending);
}

// Runs one submission from the ring on its button to the reload. The flag comes as a pointer to
// member, so both kinds share this code and yet block only their own buttons. The name for the log
// is a bare pointer that must stay valid across the waits; the callers pass literals.
QCoro::Task<> TimelineDetailPage::_sendSubmission(bool TimelineDetailPage::*busy,
    std::function<QCoro::Task<>(AppSessionController&)> send, QString sentMessage, const char* what)
{
    const LivenessToken alive = _alive.token();
    this->*busy = true;
    // Puts the ring on the button and disables it before the request starts.
    _rebuild();
    const QPointer<AppSessionController> controller = _controller;
    std::optional<QString> failure;
    try {
        if (!controller) {
            throw MoodleApiException(QStringLiteral("请先登录后提交作业。"));
        }
        // No wait lies between the null test and this call, so the reference is good when the
        // request is started.
        auto submitting = send(*controller);
        co_await std::move(submitting);
    } catch (const MoodleApiException& error) {
        failure = QStringLiteral("提交失败：") + error.message();
    } catch (const std::exception& error) {
        qCInfo(lcLearningSite) << what << "failed:" << failureText(error);
        failure = kSubmitFailed;
    }
    if (!alive) {
        co_return;
    }
    // A failure does not reload the page, so the chosen files stay selected for another try.
    if (failure) {
        _showMessage(*failure);
    } else {
        _showMessage(sentMessage);
        // Fetches the new state from the site and, as part of load(), clears the chosen files. The
        // busy flag stays set meanwhile.
        auto reloading = load();
        co_await std::move(reloading);
        // load() also returns normally when the page has gone away during its own wait, so this
        // has to be asked again before the flag is touched.
        if (!alive) {
            co_return;
        }
    }
    // load() has already built the content, but with the flag still set. The second rebuild takes
    // the ring off the button.
    this->*busy = false;
    _rebuild();
}

void TimelineDetailPage::_scheduleInitialFileUpload()
{
    if (!_pendingInitialFileUpload) {
        return;
    }
    const QPointer<TimelineDetailPage> self(this);
    // Puts the picker off to the next turn of the event loop, so load() has finished before a
    // dialog that blocks can open.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            detach(self->_handleInitialFileUpload());
        }
    });
}

QCoro::Task<> TimelineDetailPage::_handleInitialFileUpload()
{
    // Two loads may each have queued a call; only the first one finds the flag set.
    if (!_pendingInitialFileUpload) {
        co_return;
    }
    // Cleared before the tests and the wait, so the request is answered once, either by the picker
    // or by the message.
    _pendingInitialFileUpload = false;
    // The picker opens only where its files could also be submitted: these are the conditions of
    // the file box and of its submit button. The first test covers a load that failed and left no
    // detail.
    const bool accepts = _detail && _detail->type == TimelineDetailType::assignment && _detail->instanceId > 0
        && _detail->canEdit && _detail->fileSubmissionEnabled;
    if (!accepts) {
        _showMessage(kNoFileSubmission);
        co_return;
    }
    auto picking = _pickFiles();
    co_await std::move(picking);
}

// ---- forum ----

QWidget* TimelineDetailPage::_buildForumCard(const TimelineDetailData& detail)
{
    // Describes the forum and lists its discussions as tiles, each of which opens a
    // ForumDiscussionPage. Without discussions a sentence takes the place of the list.
    QVBoxLayout* column = nullptr;
    QWidget* result = card(column, QStringLiteral("forum-card"));
    column->addWidget(heading(QStringLiteral("Forum")));
    column->addSpacing(8);
    column->addWidget(kvRow(QStringLiteral("Forum ID"), QString::number(detail.forumId)));
    column->addWidget(
        kvRow(QStringLiteral("Forum 名称"), detail.forumName.isEmpty() ? detail.item.name : detail.forumName));
    if (!detail.forumIntro.isEmpty()) {
        column->addWidget(kvRow(QStringLiteral("简介"), detail.forumIntro));
    }
    column->addWidget(kvRow(QStringLiteral("讨论权限"),
        detail.canStartDiscussion ? QStringLiteral("可发起讨论") : QStringLiteral("当前不可发起讨论")));
    if (detail.discussions.isEmpty()) {
        column->addSpacing(6);
        QLabel* none = textLabel(QStringLiteral("暂无可见讨论帖子。"));
        none->setObjectName(QStringLiteral("forum-no-discussions"));
        column->addWidget(none);
    } else {
        column->addSpacing(8);
        column->addWidget(textLabel(QStringLiteral("最新讨论"), 14, true));
        column->addSpacing(6);
        for (const ForumDiscussion& discussion : detail.discussions) {
            auto* inner = new QWidget;
            auto* tileLayout = new QVBoxLayout(inner);
            tileLayout->setContentsMargins(0, 0, 0, 0);
            tileLayout->setSpacing(4);
            tileLayout->addWidget(textLabel(discussion.subject, 14, true));
            // A time below 1 counts as missing; 0 would otherwise be shown as a date around the
            // start of 1970.
            const std::optional<Instant> time = discussion.time >= 1
                ? std::optional<Instant>(Instant::fromUnixSeconds(discussion.time))
                : std::nullopt;
            QLabel* meta = textLabel(
                discussion.authorName + QStringLiteral(" · ") + (time ? formatLocal(time) : QStringLiteral("未知时间")),
                12, false, tokenColor(&OrvuThemeExtension::textMuted));
            meta->setObjectName(QStringLiteral("forum-discussion-meta"));
            tileLayout->addWidget(meta);
            if (!discussion.message.isEmpty()) {
                auto* message = new OrvuText(discussion.message, OrvuTextRole::bodySmall);
                // Only a preview of two lines; the page behind the tile loads the posts
                // themselves.
                message->setMaxLines(2);
                tileLayout->addWidget(message);
            }
            // The reply count is added in each case, so the line is not empty even without the
            // other two. A pinned discussion with 3 replies reads "Pinned · 回复 3".
            QStringList tags;
            if (discussion.pinned) {
                tags << QStringLiteral("Pinned");
            }
            if (discussion.locked) {
                tags << QStringLiteral("Locked");
            }
            tags << QStringLiteral("回复 ") + QString::number(discussion.replyCount);
            auto* tagRow = new QHBoxLayout;
            QLabel* tagText
                = textLabel(tags.join(QStringLiteral(" · ")), 12, false, tokenColor(&OrvuThemeExtension::brand));
            tagText->setObjectName(QStringLiteral("forum-discussion-tags"));
            tagRow->addWidget(tagText, 1);
            auto* chevron = new QLabel;
            chevron->setPixmap(OrvuIcons::icon(OrvuGlyph::chevronRight, mutedColor(), 18).pixmap(18, 18));
            tagRow->addWidget(chevron);
            tileLayout->addLayout(tagRow);
            OrvuSurfaceCardOptions options;
            options.padding = QMargins(10, 10, 10, 10);
            options.borderRadius = 10;
            // The canvas colour sets the tile off from the surface colour of the card around it.
            options.colorToken = tokenColor(&OrvuThemeExtension::canvas);
            // Keeps the whole discussion by value, since the loop's variable refers into a detail
            // that a reload replaces.
            options.onTap = [this, discussion] { _openForumDiscussion(discussion); };
            auto* tile = new OrvuSurfaceCard(inner, options);
            tile->setObjectName(QStringLiteral("forum-discussion-tile"));
            column->addWidget(tile);
            column->addSpacing(8);
        }
    }
    addNotes(column, detail.notes, true);
    return result;
}

// The new page receives the discussion by value and loads the posts on its own, so it does not
// lean on this page's data afterwards.
void TimelineDetailPage::_openForumDiscussion(const ForumDiscussion& discussion)
{
    OrvuNavigator* navigator = OrvuNavigator::of(this);
    if (!navigator) {
        return;
    }
    detach(pushAndWait(navigator, new ForumDiscussionPage(_controller, discussion)));
}

// ---- the discussion page ----

ForumDiscussionPage::ForumDiscussionPage(AppSessionController* controller, ForumDiscussion discussion, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _discussion(std::move(discussion))
    , _refresh(new OrvuIconButton(kRefreshGlyph, 24, QStringLiteral("刷新")))
{
    setObjectName(QStringLiteral("forum-discussion-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The title is the subject and is set once; _rebuild() of this page leaves it alone, as
    // loading the posts does not change it.
    auto* topBar = new PageTopBar(_discussion.subject, this);
    topBar->titleText()->setMaxLines(1);
    layout->addWidget(topBar);
    _refresh->setObjectName(QStringLiteral("forum-discussion-refresh"));
    topBar->addAction(_refresh);
    connect(_refresh, &QAbstractButton::clicked, this, [this] { detach(load()); });
    auto* holder = new QWidget(this);
    _bodyLayout = new QVBoxLayout(holder);
    _bodyLayout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(holder, 1);
    // Comes last because load() rebuilds the page at once and needs the refresh button and the
    // body's layout to exist.
    detach(load());
}

ForumDiscussionPage::~ForumDiscussionPage() = default;

// Follows the same order as TimelineDetailPage::load(): ring, request, liveness test, then the
// result or the error.
QCoro::Task<> ForumDiscussionPage::load()
{
    const LivenessToken alive = _alive.token();
    _loading = true;
    _error.reset();
    _rebuild();
    const QPointer<AppSessionController> controller = _controller;
    // Optional, so that an empty list that was loaded differs from a load that failed: the first
    // shows the sentence for no posts, the second the error.
    std::optional<QList<ForumPost>> loaded;
    std::optional<QString> failure;
    try {
        if (!controller) {
            throw MoodleApiException(QStringLiteral("请先登录后查看讨论内容。"));
        }
        auto loading = controller->loadForumDiscussionPosts(_discussion.id);
        loaded = co_await std::move(loading);
    } catch (const MoodleApiException& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        qCInfo(lcLearningSite) << "forum posts failed to load:" << failureText(error);
        failure = QStringLiteral("讨论内容加载失败，请稍后重试。");
    }
    if (!alive) {
        co_return;
    }
    // Earlier posts are kept after a failed reload, but _rebuild() tests the error first and shows
    // that instead.
    if (loaded) {
        _posts = std::move(*loaded);
    } else {
        _error = failure;
    }
    _loading = false;
    _rebuild();
}

// The first state that fits decides the body: loading, an error, no posts, and last the list of
// posts.
void ForumDiscussionPage::_rebuild()
{
    const LearningSiteFocusKeeper keeper(this);
    _refresh->setEnabled(!_loading);
    if (_body) {
        _body->hide();
        _body->deleteLater();
    }
    QWidget* body = nullptr;
    if (_loading) {
        body = centred(new OrvuProgressRing(32, 3));
        body->setObjectName(QStringLiteral("forum-discussion-loading"));
    } else if (_error) {
        auto* column = new QWidget;
        column->setFixedWidth(320);
        auto* layout = new QVBoxLayout(column);
        QLabel* text = textLabel(*_error, 14, false, tokenColor(&OrvuThemeExtension::danger));
        text->setObjectName(QStringLiteral("forum-discussion-error-text"));
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
        layout->addSpacing(10);
        auto* retry = new QPushButton(QStringLiteral("重试"));
        retry->setObjectName(QStringLiteral("forum-discussion-retry"));
        connect(retry, &QPushButton::clicked, this, [this] { detach(load()); });
        layout->addWidget(retry, 0, Qt::AlignHCenter);
        body = centred(column);
    } else if (_posts.isEmpty()) {
        QLabel* empty = textLabel(QStringLiteral("暂无帖子内容"));
        empty->setObjectName(QStringLiteral("forum-discussion-empty"));
        body = centred(empty);
    } else {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        for (const ForumPost& post : _posts) {
            auto* inner = new QWidget;
            auto* postLayout = new QVBoxLayout(inner);
            postLayout->setContentsMargins(0, 0, 0, 0);
            postLayout->setSpacing(0);
            // A post without a subject of its own takes that of the discussion.
            postLayout->addWidget(textLabel(post.subject.isEmpty() ? _discussion.subject : post.subject, 14, true));
            postLayout->addSpacing(4);
            const std::optional<Instant> time = post.timeCreatedAt();
            // Without a time the line says so, because formatLocal() alone would leave an empty
            // end after the dot.
            QLabel* meta = textLabel(post.authorName + QStringLiteral(" · ")
                    + (time ? TimelineDetailPage::formatLocal(time) : QStringLiteral("未知时间")),
                12, false, tokenColor(&OrvuThemeExtension::textMuted));
            meta->setObjectName(QStringLiteral("forum-post-meta"));
            postLayout->addWidget(meta);
            if (post.isPrivateReply) {
                postLayout->addSpacing(4);
                postLayout->addWidget(
                    textLabel(QStringLiteral("Private reply"), 12, false, tokenColor(&OrvuThemeExtension::warning)));
            }
            postLayout->addSpacing(8);
            // The text goes into a plain-text label, so markup in a post shows as typed. An empty
            // post gets a placeholder instead of a blank card.
            QLabel* message = textLabel(post.message.isEmpty() ? QStringLiteral("（无正文）") : post.message, 13);
            message->setObjectName(QStringLiteral("forum-post-message"));
            postLayout->addWidget(message);
            OrvuSurfaceCardOptions options;
            options.padding = QMargins(12, 12, 12, 12);
            options.borderRadius = 12;
            auto* postCard = new OrvuSurfaceCard(inner, options);
            postCard->setObjectName(QStringLiteral("forum-post-card"));
            layout->addWidget(postCard);
        }
        layout->addStretch();
        // Only the list of posts can outgrow the page, so it alone gets a scroll area; the other
        // states are centred in the body.
        body = scrolling(column);
    }
    _body = body;
    _bodyLayout->addWidget(body);
    body->show();
    Q_EMIT stateChanged();
}

} // namespace orvu
