/*
 * Asks the user, in two modal steps, which course files go into a ZIP and whether to build it.
 * Each dialog is created by its static ask() coroutine, which pushes it on the navigator and
 * resumes with the value handed to popRoute(). The selection dialog keeps its state in _selected:
 * a click on a box edits that list, and _refresh() then redraws the count, error line, boxes and
 * next button from it. The confirmation dialog just reads the list it is given and answers with a
 * bool. A missing navigator counts as a cancel in both.
 */
#include "pages/learning_site/course_download_dialogs.h"
#include "pages/learning_site/learning_site_text_label.h"

#include "theme/orvu_theme.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_text.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvu {

namespace {

namespace P = CourseDownloadPlanning;

// Preferred content widths. The resizeEvent() methods add 48 for the two side margins of 24, so
// the panels grow to 608 and 568 at most.
constexpr int kSelectionWidth = 560;
constexpr int kConfirmWidth = 520;
constexpr int kListedNames = 6;

// Sums the sizes that are known. A size of zero or less counts as unknown and adds nothing, so
// 300, 0 and -1 give 300. A result of 0 means that no size is known, and callers then leave the
// total out of their text.
qint64 knownBytes(const QList<CourseDownloadFile>& files)
{
    qint64 total = 0;
    for (const CourseDownloadFile& file : files) {
        total += std::max<qint64>(file.sizeBytes, 0);
    }
    return total;
}

// The scrim and the panel of a modal route; a press on the scrim does nothing.
QWidget* modalPanel(QWidget* route, const QString& name)
{
    // A QWidget subclass needs this attribute to paint a style sheet background. The rule below
    // selects by object name, which keeps the scrim colour off the child widgets; the caller must
    // therefore have named the route before calling this.
    route->setAttribute(Qt::WA_StyledBackground);
    route->setStyleSheet(QStringLiteral("#%1 { background: rgba(15, 23, 42, 0.45); }").arg(route->objectName()));
    auto* panel = new OrvuColorFill(tokenColor(&OrvuThemeExtension::surface), 16, route);
    panel->setObjectName(name);
    return panel;
}

// Pushes the route and waits for the value that its _close() passes to popRoute(). Without a
// navigator nothing would take the route over, so it is deleted here, and the invalid QVariant
// makes both ask() methods report a cancel.
QCoro::Task<QVariant> pushModal(OrvuNavigator* navigator, QWidget* route)
{
    if (!navigator) {
        delete route;
        co_return QVariant();
    }
    const QVariant result = co_await navigator->pushModal(route);
    co_return result;
}

} // namespace

// ---- selection ----

CourseFileSelectionDialog::CourseFileSelectionDialog(
    CourseDownloadPlan plan, AssistantCourseFileScope initialScope, QWidget* parent)
    : LearningSiteModalRoute(parent)
    , _plan(std::move(plan))
{
    setObjectName(QStringLiteral("course-file-selection-dialog"));
    _panel = modalPanel(this, QStringLiteral("course-file-selection-panel"));
    // Chosen before the boxes exist; the _refresh() at the end of the constructor turns it into
    // ticks. The default obeys the same count and size limits as _toggle(), so the dialog does not
    // open above them.
    _selected = P::defaultSelectionForScope(_plan, initialScope);

    auto* column = new QVBoxLayout(_panel);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(6);
    column->addWidget(learningSiteTextLabel(QStringLiteral("选择课程文件"), 18, true));
    _count = learningSiteTextLabel({});
    _count->setObjectName(QStringLiteral("course-file-count"));
    column->addWidget(_count);
    QStringList notes;
    // The notes explain why the list can be shorter than the course. Each count appears only when
    // above zero, and with no notes the label is not created at all.
    if (_plan.duplicateCount > 0) {
        notes << QStringLiteral("已去重 ") + QString::number(_plan.duplicateCount) + QStringLiteral(" 个重复文件");
    }
    if (_plan.ignoredCount > 0) {
        notes << QStringLiteral("已忽略 ") + QString::number(_plan.ignoredCount)
                + QStringLiteral(" 个非同源或无效地址");
    }
    if (_plan.hiddenCount > 0) {
        notes << QStringLiteral("文件较多，本次仅显示前 ") + QString::number(P::maxFiles) + QStringLiteral(" 个，另有 ")
                + QString::number(_plan.hiddenCount) + QStringLiteral(" 个未列出");
    }
    if (!notes.isEmpty()) {
        QLabel* note = learningSiteTextLabel(
            notes.join(QStringLiteral("；")), 12, false, tokenColor(&OrvuThemeExtension::textMuted));
        note->setObjectName(QStringLiteral("course-file-note"));
        column->addWidget(note);
    }
    _errorLine = learningSiteTextLabel({}, 13, false, tokenColor(&OrvuThemeExtension::danger));
    _errorLine->setObjectName(QStringLiteral("course-file-error"));
    column->addWidget(_errorLine);
    column->addWidget(orvuDivider(_panel));

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    // One row per planned file, in plan order. Each row adds one box, so _boxes[i] belongs to
    // _plan.files[i]. _refresh() relies on this pairing, so neither list may be filtered or
    // reordered alone.
    for (const CourseDownloadFile& file : _plan.files) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* box = new QCheckBox;
        box->setObjectName(QStringLiteral("course-file-check"));
        // The box has no text of its own, as the file name stands in a separate widget; this gives
        // assistive tools something to announce.
        box->setAccessibleName(file.fileName);
        rowLayout->addWidget(box, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // At most two lines each, a longer text ending in an ellipsis (a label cut to two lines'
        // height had shown the middle of a third line, clipped through).
        auto* title = new OrvuText(file.fileName, OrvuTextRole::bodyMedium);
        title->setObjectName(QStringLiteral("course-file-title"));
        title->setWeight(700);
        title->setColor(tokenColor(&OrvuThemeExtension::textPrimary));
        title->setMaxLines(2);
        texts->addWidget(title);
        QString subtitle = P::courseFileCategoryLabel(file) + QStringLiteral(" · ") + file.sectionName
            + QStringLiteral(" · ") + file.moduleName;
        // Zero stands for an unknown size, so it is left out rather than shown as "0 B".
        if (file.sizeBytes > 0) {
            subtitle += QStringLiteral(" · ") + P::formatBytes(file.sizeBytes);
        }
        auto* sub = new OrvuText(subtitle, OrvuTextRole::bodySmall);
        sub->setObjectName(QStringLiteral("course-file-subtitle"));
        sub->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        sub->setMaxLines(2);
        texts->addWidget(sub);
        rowLayout->addLayout(texts, 1);
        rows->addWidget(row);
        _boxes.append(box);
        // clicked() reports the user's action and not setChecked(). With toggled(), the
        // setChecked() calls in _refresh() would run _toggle() again.
        connect(box, &QCheckBox::clicked, this, [this, file](bool checked) { _toggle(file, checked); });
    }
    // Takes up spare height, so that a few rows stay together at the top.
    rows->addStretch();
    auto* scroll = new QScrollArea;
    leaveTabStopsToContent(scroll);
    scroll->setObjectName(QStringLiteral("course-file-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    // The panel's surface shows through.
    scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which switches background filling on for the widget it receives.
    list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("清空"));
    clear->setObjectName(QStringLiteral("course-file-clear"));
    // Only the step forward is filled; the others are text buttons beside it.
    clear->setProperty("orvuVariant", QStringLiteral("text"));
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("course-file-cancel"));
    cancel->setProperty("orvuVariant", QStringLiteral("text"));
    _next = new QPushButton(QStringLiteral("下一步"));
    _next->setObjectName(QStringLiteral("course-file-next"));
    _next->setDefault(true);
    actions->addWidget(clear);
    actions->addStretch();
    actions->addWidget(cancel);
    actions->addWidget(_next);
    column->addLayout(actions);
    // Empties the selection but leaves the dialog open; _refresh() then unticks the boxes and
    // disables the next button.
    connect(clear, &QPushButton::clicked, this, [this] {
        _selected.clear();
        _error.clear();
        _refresh();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { _close({}); });
    // The result is a list built at the moment of the click. It cannot be empty, since _refresh()
    // keeps this button disabled while nothing is chosen; cancelling sends an invalid QVariant
    // instead.
    connect(_next, &QPushButton::clicked, this, [this] { _close(QVariant::fromValue(_inPlanOrder())); });
    // Comes last because it writes to the count, the error line, the boxes and the next button,
    // which must exist by then.
    _refresh();
}

QString CourseFileSelectionDialog::errorText() const { return _error; }

// Applies one click to _selected. The box has already changed its own state by now, so when a tick
// is not accepted _selected stays as it was and the closing _refresh() unticks the box again.
void CourseFileSelectionDialog::_toggle(const CourseDownloadFile& file, bool checked)
{
    _error.clear();
    if (!checked) {
        // Files are matched by URL, which is unique within a plan because buildBatchDownloadPlan()
        // drops repeats.
        _selected.removeIf([&](const CourseDownloadFile& f) { return f.url == file.url; });
    } else if (file.sizeBytes > 0 && knownBytes(_selected) + file.sizeBytes > P::maxKnownBytes) {
        _error = QStringLiteral("已知文件总大小不能超过 512 MB。");
    } else if (_selected.size() < P::maxFiles) {
        _selected.append(file);
    }
    _refresh();
}

// _selected is in click order, as a file ticked again goes to its end. Walking the plan restores
// the course order: for a plan A, B, C, unticking and reticking A leaves B, C, A in _selected, but
// A, B, C is returned.
QList<CourseDownloadFile> CourseFileSelectionDialog::_inPlanOrder() const
{
    QList<CourseDownloadFile> ordered;
    for (const CourseDownloadFile& file : _plan.files) {
        if (std::any_of(
                _selected.begin(), _selected.end(), [&](const CourseDownloadFile& f) { return f.url == file.url; })) {
            ordered.append(file);
        }
    }
    return ordered;
}

// Redraws the changing widgets from _selected and _error. Code that alters either of them must
// call this afterwards, or the display and the next button fall behind.
void CourseFileSelectionDialog::_refresh()
{
    QString count = QStringLiteral("已选 ") + QString::number(_selected.size()) + QLatin1Char('/')
        + QString::number(P::maxFiles) + QStringLiteral(" 个");
    if (const qint64 known = knownBytes(_selected); known > 0) {
        count += QStringLiteral(" · ") + P::formatBytes(known);
    }
    _count->setText(count);
    _errorLine->setText(_error);
    _errorLine->setVisible(!_error.isEmpty());
    for (qsizetype i = 0; i < _boxes.size(); ++i) {
        const QString url = _plan.files[i].url;
        // The tick follows from _selected and not from the box's former state, which is what takes
        // back a refused click.
        _boxes[i]->setChecked(
            std::any_of(_selected.begin(), _selected.end(), [&](const CourseDownloadFile& f) { return f.url == url; }));
    }
    _next->setEnabled(!_selected.isEmpty());
}

// Centres the panel and keeps at least 16 free on each side. In a route of 1000 by 1000 it is 608
// wide and 580 + 200 = 780 high, placed at 196, 110. In one of 400 by 400 both sides are cut to
// 368.
void CourseFileSelectionDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int width = std::min(kSelectionWidth + 48, this->width() - 32);
    const int height = std::min(int(this->height() * 0.58) + 200, this->height() - 32);
    _panel->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

// Ends the dialog by popping this route with the result, which resumes the waiting ask(). If no
// navigator is found, nothing happens.
void CourseFileSelectionDialog::_close(const QVariant& result)
{
    if (OrvuNavigator* navigator = OrvuNavigator::of(this)) {
        navigator->popRoute(this, result);
    }
}

// The plan is taken by value and moved into the dialog, so it need not outlive the wait on the
// caller's side.
QCoro::Task<std::optional<QList<CourseDownloadFile>>> CourseFileSelectionDialog::ask(
    OrvuNavigator* navigator, CourseDownloadPlan plan, AssistantCourseFileScope initialScope)
{
    const QVariant result = co_await pushModal(navigator, new CourseFileSelectionDialog(std::move(plan), initialScope));
    // Cancel, dismiss() and a missing navigator give an invalid QVariant, which ends up here as no
    // selection.
    if (!result.canConvert<QList<CourseDownloadFile>>() || !result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.value<QList<CourseDownloadFile>>();
}

// ---- confirmation ----

QString CourseDownloadConfirmDialog::titleFor(bool automaticallySelected)
{
    return automaticallySelected ? QStringLiteral("Mirel已选好打包内容") : QStringLiteral("确认生成 ZIP");
}

// Builds the summary sentence; the scope is named only for an automatic selection. Two files of
// 1024 and 512 bytes add "已知总大小 1.5 KB", while files without known sizes leave that part out.
QString CourseDownloadConfirmDialog::firstLineFor(
    const QList<CourseDownloadFile>& files, bool automaticallySelected, AssistantCourseFileScope scope)
{
    const qint64 known = knownBytes(files);
    const QString knownText = known > 0 ? QStringLiteral("，已知总大小 ") + P::formatBytes(known) : QString();
    const QString n = QString::number(files.size());
    if (automaticallySelected) {
        return QStringLiteral("Mirel按“") + P::scopeLabel(scope) + QStringLiteral("”匹配了 ") + n
            + QStringLiteral(" 个文件") + knownText + QStringLiteral("。");
    }
    return QStringLiteral("将在本机整理 ") + n + QStringLiteral(" 个课程文件") + knownText + QStringLiteral("。");
}

CourseDownloadConfirmDialog::CourseDownloadConfirmDialog(
    const QList<CourseDownloadFile>& files, bool automaticallySelected, AssistantCourseFileScope scope, QWidget* parent)
    : LearningSiteModalRoute(parent)
{
    setObjectName(QStringLiteral("course-download-confirm-dialog"));
    _panel = modalPanel(this, QStringLiteral("course-download-confirm-panel"));
    auto* outer = new QVBoxLayout(_panel);
    outer->setContentsMargins(24, 20, 24, 16);
    QLabel* title = learningSiteTextLabel(titleFor(automaticallySelected), 18, true);
    title->setObjectName(QStringLiteral("course-download-confirm-title"));
    outer->addWidget(title);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(6);
    QLabel* first = learningSiteTextLabel(firstLineFor(files, automaticallySelected, scope));
    first->setObjectName(QStringLiteral("course-download-confirm-first-line"));
    column->addWidget(first);
    // Shows at most six names, in the order given. With eight files, six are listed and the line
    // below reports the other 2; with exactly six there is no such line.
    for (qsizetype i = 0; i < std::min<qsizetype>(files.size(), kListedNames); ++i) {
        QLabel* name = learningSiteTextLabel(QStringLiteral("• ") + files[i].fileName, 13);
        name->setObjectName(QStringLiteral("course-download-confirm-file"));
        column->addWidget(name);
    }
    if (files.size() > kListedNames) {
        QLabel* more = learningSiteTextLabel(
            QStringLiteral("另有 ") + QString::number(files.size() - kListedNames) + QStringLiteral(" 个文件"), 12,
            false, tokenColor(&OrvuThemeExtension::textMuted));
        more->setObjectName(QStringLiteral("course-download-confirm-more"));
        column->addWidget(more);
    }
    column->addWidget(learningSiteTextLabel(
        QStringLiteral("确认后会按“章节 / 活动 / 文件名”生成 ZIP 并保存到Mirel资源库。登录 Cookie "
                       "只会发送到 iVelta 同源地址，文件正文不会交给Mirel服务端。"),
        12, false, tokenColor(&OrvuThemeExtension::textMuted)));
    column->addStretch();
    // The text scrolls while the buttons, added to the outer layout, stay visible in a low window.
    auto* scroll = new QScrollArea;
    leaveTabStopsToContent(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("course-download-cancel"));
    cancel->setProperty("orvuVariant", QStringLiteral("text"));
    auto* confirm = new QPushButton(QStringLiteral("生成 ZIP"));
    confirm->setObjectName(QStringLiteral("course-download-confirm"));
    confirm->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    outer->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, [this] { _close(false); });
    connect(confirm, &QPushButton::clicked, this, [this] { _close(true); });
}

void CourseDownloadConfirmDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int width = std::min(kConfirmWidth + 48, this->width() - 32);
    // The height follows the panel's content, but is at least 320 and leaves 16 free above and
    // below. The window limit is applied last, so it wins over the minimum: a route 300 high gives
    // a panel of 268.
    const int height = std::min(std::max(_panel->sizeHint().height(), 320), this->height() - 32);
    _panel->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

// Both buttons and dismiss() end here; only the confirm button passes true.
void CourseDownloadConfirmDialog::_close(bool confirmed)
{
    if (OrvuNavigator* navigator = OrvuNavigator::of(this)) {
        navigator->popRoute(this, confirmed);
    }
}

// The constructor copies what it needs from the files into labels, so the dialog keeps no
// reference to this list.
QCoro::Task<bool> CourseDownloadConfirmDialog::ask(OrvuNavigator* navigator, QList<CourseDownloadFile> files,
    bool automaticallySelected, AssistantCourseFileScope scope)
{
    const QVariant result
        = co_await pushModal(navigator, new CourseDownloadConfirmDialog(files, automaticallySelected, scope));
    // An invalid result, as from a missing navigator, counts as a refusal.
    co_return result.isValid() && result.toBool();
}

} // namespace orvu
