/*
 * Shows the mail radar as one of three pages: a loading ring, a consent page, or a scrolling list
 * of status, memory candidates and sections. The controller holds the data; its changed signal and
 * a theme change queue a rebuild, which makes new widgets instead of updating the old ones. Free
 * functions first turn items and counts into sections, lines and colours without touching a
 * widget, and the builders lay these out. What has to outlast a rebuild, such as expanded
 * sections, measured row heights and saves in progress, stays in the view's members. Button
 * handlers start detached coroutines, and those that touch the view after a wait do so through a
 * QPointer.
 */
#include "widgets/mail_radar_view.h"

#include "core/detach.h"
#include "core/failure_text.h"
#include "models/timetable/campus_time.h"
#include "services/mail_radar/mail_radar_logging.h"
#include "services/mail_radar/mail_radar_store.h"
#include "state/assistant/ai_assistant_controller.h"
#include "state/mail_radar/mail_radar_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/mail_radar_detail_sheet.h"
#include "widgets/mail_radar_view_parts.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_pull_to_refresh.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_switch.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"
#include "widgets/orvu_tooltip.h"
#include "widgets/orvu_wrap_layout.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace orvu {

using namespace mail_radar_view;

// Converts the instant to the campus clock before formatting, pads each part to two digits and
// leaves the year out: 7 March, 9:05 on campus gives "03-07 09:05".
QString mailRadarReceivedAtText(const MailRadarTime& time)
{
    const CampusDateTime campus = toOrvuCampusClock(time.instant);
    return QString::asprintf("%02d-%02d %02d:%02d", campus.month(), campus.day(), campus.hour(), campus.minute());
}

// The first matching rule wins, so the order of the tests matters. A direct item marked urgent
// gets the info colour, not danger, because category is tested before priority. With forAccent
// set, a pending item is muted whatever its category; without it, the same item is coloured by
// category and priority.
QColor mailRadarItemColor(const OrvuThemeExtension& theme, const MailRadarItem& item, bool forAccent)
{
    if (forAccent && item.analysisPending) {
        return OrvuThemeExtension::color(theme.textMuted);
    }
    if (item.category == MailRadarCategory::direct) {
        return OrvuThemeExtension::color(theme.info);
    }
    // There is no default label, so a compiler that checks enum switches can point here when a
    // priority is added. Low leaves the switch and shares the muted colour below it.
    switch (item.priority) {
    case MailRadarPriority::urgent:
        return OrvuThemeExtension::color(theme.danger);
    case MailRadarPriority::high:
        return OrvuThemeExtension::color(theme.warning);
    case MailRadarPriority::normal:
        return OrvuThemeExtension::color(theme.brand);
    case MailRadarPriority::low:
        break;
    }
    return OrvuThemeExtension::color(theme.textMuted);
}

// Sorts the visible items into titled sections by running a table of tests over them. The order of
// the table is the order on screen, and the form decides whether the view builds cards or a
// collapsible list.
QList<MailRadarSection> mailRadarSections(const QList<MailRadarItem>& visible)
{
    // Pending, completed and recalled items are not open, which keeps them out of the rows that
    // ask for open items. An item that is both pending and completed therefore shows only in the
    // row of pending ones.
    const auto open = [](const MailRadarItem& i) { return !i.analysisPending && !i.completed && !i.isRecallNotice; };
    const auto direct = [](const MailRadarItem& i) { return i.category == MailRadarCategory::direct; };
    struct Row {
        QString title;
        MailRadarSectionForm form;
        char32_t icon;
        std::function<bool(const MailRadarItem&)> test;
        bool newestFirst;
    };
    // The tests carry the precedence between rows. An open item that is direct and urgent fails
    // the first row's !direct test and lands in the second; a completed recall notice is refused
    // by the completed row and lands in the last. The lambdas hold open and direct by reference,
    // so the table must not outlive this call.
    const QList<Row> rows {
        { QStringLiteral("立即处理"), MailRadarSectionForm::cards, icons::urgent,
            [&](const MailRadarItem& i) {
                return open(i) && !direct(i)
                    && (i.priority == MailRadarPriority::urgent || i.priority == MailRadarPriority::high);
            },
            false },
        { QStringLiteral("直接来信"), MailRadarSectionForm::cards, icons::direct,
            [&](const MailRadarItem& i) { return open(i) && direct(i); }, true },
        { QStringLiteral("近期关注"), MailRadarSectionForm::cards, icons::watch,
            [&](const MailRadarItem& i) {
                return open(i) && !direct(i) && i.category != MailRadarCategory::lowPriority
                    && (i.priority == MailRadarPriority::normal || i.priority == MailRadarPriority::low);
            },
            false },
        { QStringLiteral("等待Mirel"), MailRadarSectionForm::cards, icons::pending,
            [](const MailRadarItem& i) { return i.analysisPending; }, false },
        { QStringLiteral("稍后阅读"), MailRadarSectionForm::collapsedList, icons::later,
            [&](const MailRadarItem& i) {
                return open(i) && !direct(i)
                    && (i.category == MailRadarCategory::lowPriority || i.priority == MailRadarPriority::low);
            },
            false },
        { QStringLiteral("已完成"), MailRadarSectionForm::collapsedList, icons::completed,
            [](const MailRadarItem& i) { return !i.analysisPending && i.completed && !i.isRecallNotice; }, false },
        { QStringLiteral("撤回通知"), MailRadarSectionForm::collapsedList, icons::recall,
            [](const MailRadarItem& i) { return !i.analysisPending && i.isRecallNotice; }, true },
    };
    QList<MailRadarSection> sections;
    // Each row goes over the whole visible list, and a match does not take the item away from the
    // rows after it.
    for (const Row& row : rows) {
        MailRadarSection section { row.title, row.form, row.icon, {} };
        for (const MailRadarItem& item : visible) {
            if (row.test(item)) {
                section.items.append(item);
            }
        }
        // An empty section is dropped here, so no heading appears without items and callers can
        // rely on at least one item in each section.
        if (section.items.isEmpty()) {
            continue;
        }
        if (row.newestFirst) {
            // Stable, so mails with the same instant keep the order the controller gave them; the
            // other rows keep that order throughout. The comparison has to stay a strict "greater
            // than", since std::stable_sort needs a strict weak ordering.
            std::stable_sort(
                section.items.begin(), section.items.end(), [](const MailRadarItem& a, const MailRadarItem& b) {
                    return a.receivedAt.instant > b.receivedAt.instant;
                });
        }
        sections.append(std::move(section));
    }
    return sections;
}

// Copies the controller's state into plain values, so that the wording of the status lines depends
// on nothing but these facts and can be worked out without a controller.
MailRadarStatusFacts MailRadarStatusFacts::of(const MailRadarController& controller, int visible)
{
    MailRadarStatusFacts facts;
    facts.scanning = controller.isScanning();
    facts.retryRound = controller.isRetryPass();
    facts.enabled = controller.enabled();
    facts.providerPaused = controller.providerPausedUntil().has_value();
    facts.inboxTotal = controller.inboxTotal();
    facts.foundCount = controller.foundCount();
    facts.queueSize = controller.queueSize();
    facts.firstRoundChecked = controller.firstPassChecked();
    facts.waitingRetry = controller.waitingRetryCount();
    facts.lookbackDays = controller.lookbackDays();
    // The count comes from the caller because it must describe the very list being drawn, not a
    // second query of the controller.
    facts.visible = visible;
    facts.analyzed = controller.analyzedCount();
    facts.pending = controller.pendingCount();
    facts.activeAnalyses = controller.activeAnalyses();
    facts.currentSubject = controller.currentSubject();
    facts.errorText = controller.errorText();
    return facts;
}

// Builds the text under the heading in three steps: progress or pause, then detail or error, then
// the idle summary. The conditions fit together so that the result has one or two lines and is
// never empty: a scan always gives the first, and without a scan exactly one of pause, error and
// summary applies.
QList<MailRadarStatusLine> mailRadarStatusLines(const MailRadarStatusFacts& f)
{
    const QString n = QStringLiteral(" 封");
    // Shared by the progress, error and idle lines. With 7 days, 12 found, 5 visible and 4
    // analysed it reads "近 7 天发现 12 封 · 已列出 5 封 · 已完成分析 4 封".
    const QString tally = QStringLiteral("近 ") + QString::number(f.lookbackDays) + QStringLiteral(" 天发现 ")
        + QString::number(f.foundCount) + n + QStringLiteral(" · 已列出 ") + QString::number(f.visible) + n
        + QStringLiteral(" · 已完成分析 ") + QString::number(f.analyzed) + n;
    QList<MailRadarStatusLine> lines;

    // Tested before the retry round, because while nothing has been found the queue figures of the
    // later branches have nothing to tell. A running scan also comes before a paused provider, so
    // the pause line appears only between scans.
    if (f.scanning && f.foundCount < 1) {
        lines.append({ QStringLiteral("正在读取收件箱邮件头 · 共 ") + QString::number(f.inboxTotal) + n,
            MailRadarLineTone::secondary });
    } else if (f.scanning && f.retryRound) {
        lines.append({ QStringLiteral("Mirel补试中 · 第一轮已检查 ") + QString::number(f.firstRoundChecked)
                + QStringLiteral("/") + QString::number(f.queueSize) + QStringLiteral(" · 已列出 ")
                + QString::number(f.visible) + n + QStringLiteral(" · 已完成分析 ") + QString::number(f.analyzed) + n,
            MailRadarLineTone::secondary });
    } else if (f.scanning) {
        int progress = 0;
        // Mails being analysed count as progress, and the clamp keeps the sum within the queue: 7
        // checked plus 3 active in a queue of 9 gives 10, shown as 9/9. An empty queue skips the
        // clamp and shows 0/0.
        if (f.queueSize > 0) {
            progress = std::clamp(f.firstRoundChecked + (f.retryRound ? 0 : f.activeAnalyses), 0, f.queueSize);
        }
        lines.append({ QStringLiteral("Mirel分析中 ") + QString::number(progress) + QStringLiteral("/")
                + QString::number(f.queueSize) + QStringLiteral(" · ") + tally,
            MailRadarLineTone::secondary });
    } else if (f.providerPaused) {
        lines.append({ QStringLiteral("Mirel上游暂时不可用 · ") + QString::number(f.pending)
                + QStringLiteral(" 封等待重试 · 可刷新立即重试"),
            MailRadarLineTone::danger });
    }

    // An error text that is present but empty counts as no error, so it neither adds a red line
    // nor hides the idle summary.
    const bool hasError = f.errorText.has_value() && !f.errorText->isEmpty();
    // With two or more analyses running, one subject would stand for only part of the work, so the
    // number is shown instead. With one or none, the current subject is used if it is more than
    // white space.
    if (f.scanning && f.activeAnalyses > 1) {
        lines.append({ (f.retryRound ? QStringLiteral("正在并行补试 ") : QStringLiteral("正在并行分析 "))
                + QString::number(f.activeAnalyses) + QStringLiteral(" 封邮件"),
            MailRadarLineTone::tertiary });
    } else if (f.scanning && f.currentSubject && !f.currentSubject->trimmed().isEmpty()) {
        lines.append({ *f.currentSubject, MailRadarLineTone::tertiary, 1 });
    } else if (hasError && !f.providerPaused) {
        // When mails wait for a retry, the tally and their number come before the error; otherwise
        // the error stands alone. The line is cut at two lines on screen, and the status block
        // puts the full text in a tooltip.
        const QString text = f.waitingRetry > 0 ? tally + QStringLiteral(" · ") + QString::number(f.waitingRetry)
                + QStringLiteral(" 封等待重试：") + *f.errorText
                                                : *f.errorText;
        lines.append({ text, MailRadarLineTone::danger, 2 });
    }

    // The summary is only for the quiet state. The conditional covers the whole concatenation: an
    // enabled radar shows the tally, a disabled one only the pause notice with the number of
    // visible records.
    if (!f.scanning && !hasError && !f.providerPaused) {
        lines.append(
            { f.enabled ? tally : QStringLiteral("已暂停 · ") + QString::number(f.visible) + QStringLiteral(" 封记录"),
                MailRadarLineTone::secondary });
    }
    return lines;
}

namespace {

// Runs a controller operation nobody waits for; the view shows only what the controller's state
// says afterwards, so a failure is only logged.
QCoro::Task<> unattended(QCoro::Task<> operation, const char* what)
{
    // The task was taken by value and so lives in this coroutine's frame until it ends. The label
    // is kept as a bare pointer, which works because callers pass string literals; a temporary
    // string's buffer could be gone by the time a failure is logged.
    try {
        co_await std::move(operation);
    } catch (const std::exception& error) {
        qCWarning(lcMailRadar) << what << "failed:" << failureText(error);
    }
}

QString normalizedMemory(const QString& text) { return text.trimmed().toLower(); }

} // namespace

// Installs the layout, subscribes to the changes and builds the first page at once. Without a
// controller the view stays on the loading page, since rebuild treats that case like loading.
MailRadarView::MailRadarView(MailRadarController* controller, AiAssistantController* assistant,
    OpenMessage onOpenMessage, Reply onReply, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _assistant(assistant)
    , _onOpenMessage(std::move(onOpenMessage))
    , _onReply(std::move(onReply))
    , _root(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("mail-radar-view"));
    _root->setContentsMargins(0, 0, 0, 0);
    _root->setSpacing(0);
    if (_controller) {
        connect(_controller, &MailRadarController::changed, this, &MailRadarView::_scheduleRebuild);
    }
    // Bars, dots and badges take their colours when built.
    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, [this] {
        // Measured heights belong to the theme they were measured under, so they go before the
        // rebuild, which then starts from estimates again.
        _heights.clear();
        _scheduleRebuild();
    });
    // Runs although the widget is not on screen yet: rebuild puts off hidden work only once some
    // page has been shown.
    rebuild();
}

MailRadarView::~MailRadarView() = default;

MailRadarController* MailRadarView::controller() const { return _controller; }

AiAssistantController* MailRadarView::assistantController() const { return _assistant; }

// Merges bursts of notifications: the first sets the flag and queues a timer, and the rest return
// until a rebuild has cleared the flag. Five changes in one pass of the event loop give one
// rebuild.
void MailRadarView::_scheduleRebuild()
{
    if (_rebuildPending) {
        return;
    }
    _rebuildPending = true;
    // A notification can arrive inside a handler of a control this rebuild replaces.
    QTimer::singleShot(0, this, [this] {
        // A rebuild started directly, for example by showEvent, clears the flag, and the queued
        // timer then has nothing left to do. As this is the timer's context object, the call is
        // dropped if the view is destroyed first.
        if (_rebuildPending) {
            rebuild();
        }
    });
}

// Makes up for the rebuilds skipped while hidden, with a single one however many there were. The
// flag is cleared first, and by now isVisible is true, so rebuild does not put the work off again.
void MailRadarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_dirtyWhileHidden) {
        _dirtyWhileHidden = false;
        rebuild();
    }
}

// Picks the page from the controller's state: loading, then consent, then list. The builders of
// the last two use the controller without testing it, so they must be reached only through the
// null test here.
void MailRadarView::rebuild()
{
    // Cleared before any early return, so that a change arriving later can queue a rebuild again
    // even when this one only marks the view dirty.
    _rebuildPending = false;
    if (!isVisible() && _shown != Shown::nothing) {
        _dirtyWhileHidden = true;
        return;
    }
    if (!_controller || _controller->isLoading()) {
        // A loading page already on screen is kept, so repeated notifications do not replace the
        // ring and restart it.
        if (_shown != Shown::loading) {
            _show(Shown::loading, _buildLoading());
        }
        return;
    }
    if (!_controller->consented()) {
        _show(Shown::consent, _buildConsent());
        return;
    }
    _buildList();
}

// Swaps the page shown. Only one page exists in the layout at a time, and callers pass a newly
// built one.
void MailRadarView::_show(Shown shown, QWidget* widget)
{
    if (_current) {
        _root->removeWidget(_current);
        _current->hide();
        // Deletion waits for the event loop, as the click that led here may have come from a
        // control inside the old page. Hiding it first keeps the two pages from being seen
        // together.
        _current->deleteLater();
    }
    // Both belong to the page being removed. _buildList therefore sets them after calling this
    // method, not before; the other way round they would be wiped.
    _scroll = nullptr;
    _pull = nullptr;
    _shown = shown;
    _current = widget;
    _root->addWidget(widget, 1);
}

QWidget* MailRadarView::_buildLoading()
{
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("mail-radar-loading-state"));
    auto* layout = new QVBoxLayout(holder);
    auto* ring = new OrvuProgressRing(32, 3, holder);
    ring->setObjectName(QStringLiteral("mail-radar-view-loading"));
    layout->addWidget(ring, 0, Qt::AlignCenter);
    return holder;
}

// Builds the page that asks for consent before any analysis, with the look-back choice above the
// button so that the range can be set first. It is built anew on each rebuild, which is how the
// range button comes to show a changed value.
QWidget* MailRadarView::_buildConsent()
{
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* scroll = new QScrollArea(this);
    leaveTabStopsToContent(scroll);
    scroll->setObjectName(QStringLiteral("mail-radar-consent"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(int(t.spaceLg), int(t.spaceXl), int(t.spaceLg), int(t.spaceXl));

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(t.spaceMd));
    auto* icon = new OrvuIconView(icons::radar, 32, body);
    icon->setColor(tokenColor(&OrvuThemeExtension::brand));
    column->addWidget(icon, 0, Qt::AlignLeft);
    auto* heading = new OrvuText(QStringLiteral("启用邮件雷达"), OrvuTextRole::titleLarge, body);
    heading->setObjectName(QStringLiteral("mail-radar-consent-title"));
    heading->setWeight(700);
    column->addWidget(heading);
    for (const QString& paragraph : consentParagraphs()) {
        auto* text = new OrvuText(paragraph, OrvuTextRole::bodyMedium, body);
        text->setObjectName(QStringLiteral("mail-radar-consent-paragraph"));
        text->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        column->addWidget(text);
    }
    column->addWidget(_rangeSelector(body, false), 0, Qt::AlignLeft);
    auto* agree = new QPushButton(QStringLiteral("同意并开始分析"), body);
    agree->setObjectName(QStringLiteral("mail-radar-consent-button"));
    agree->setFixedHeight(44);
    agree->setCursor(Qt::PointingHandCursor);
    // The brand colour is written into the style sheet as fixed text, so it does not follow the
    // theme by itself; the rebuild on a theme change makes a new button. name() gives the colour
    // as #rrggbb, without its alpha.
    agree->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                        " border-radius: 10px; padding: 8px 20px; font-weight: 600; }")
                             .arg(QColor::fromRgba(t.brand).name()));
    // The handler keeps a guarded pointer, so a click after the controller has gone does nothing.
    QPointer<MailRadarController> controller = _controller;
    connect(agree, &QPushButton::clicked, this, [controller] {
        if (controller) {
            detach(unattended(controller->grantConsentAndScan(), "granting the radar consent"));
        }
    });
    column->addWidget(agree, 0, Qt::AlignRight);

    auto* card = new OrvuSurfaceCard(body, { .padding = QMargins(24, 24, 24, 24) }, page);
    card->setObjectName(QStringLiteral("mail-radar-consent-card"));
    // The limit works with the stretches of 1, 100 and 1 below. A narrow view gives the card
    // nearly all the width; with 1020 pixels to share, the card stops at 620 and the remaining 400
    // are split into 200 on each side, which centres it.
    card->setMaximumWidth(620);
    centre->addStretch(1);
    centre->addWidget(card, 100, Qt::AlignVCenter);
    centre->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

// Keeps the scroll area and pull control when the list is already shown and replaces only the
// content inside, so that the reader's position and a pull in progress survive a controller
// change. Coming from another page, it creates them first, because the lazy columns below are
// given _scroll.
void MailRadarView::_buildList()
{
    const OrvuThemeExtension& t = orvuTheme(this);
    int keptScroll = 0;
    if (_shown != Shown::list || !_scroll) {
        auto* scroll = new QScrollArea(this);
        leaveTabStopsToContent(scroll);
        scroll->setObjectName(QStringLiteral("mail-radar-scroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Always scrollable, so a pull works on a short list too.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        _show(Shown::list, scroll);
        _scroll = scroll;
        QPointer<MailRadarView> self(this);
        // The callback tests the view before starting and does not touch it after the wait. It
        // awaits _refresh, so the pull control gets a task that ends only when the retry has
        // ended.
        _pull = new OrvuPullToRefresh(scroll, [self]() -> QCoro::Task<> {
            if (self) {
                auto refreshing = self->_refresh();
                co_await std::move(refreshing);
            }
        });
        _pull->setObjectName(QStringLiteral("mail-radar-refresh-indicator"));
    } else {
        keptScroll = _scroll->verticalScrollBar()->value();
    }

    // Fetched once and used for both the status figures and the sections, so that the number of
    // listed mails agrees with the rows below.
    const QList<MailRadarItem> visible = _controller->visibleItems();
    // Made anew for each rebuild. The estimates of the rows share ownership, so those of the old
    // content keep their metrics until that content is deleted.
    _metrics = std::make_shared<const ItemMetrics>(this);
    // Entries of mails that left the list are not removed one by one, so the cache is emptied when
    // it outgrows the list: with 10 visible items, at more than 104 entries. The cost is only that
    // rows fall back to estimates until measured again.
    if (_heights.size() > 4 * visible.size() + 64) {
        _heights.clear();
    }
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("mail-radar-content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(int(t.spaceLg), int(t.spaceMd), int(t.spaceLg), 0);
    column->setSpacing(int(t.spaceLg));
    column->addWidget(_buildStatus(content, visible));
    if (!_controller->pendingMemorySuggestions().isEmpty()) {
        column->addWidget(_buildMemoryCandidates(content));
    }
    for (const MailRadarSection& section : mailRadarSections(visible)) {
        column->addWidget(section.form == MailRadarSectionForm::cards ? _buildCardSection(content, section)
                                                                      : _buildCollapsedSection(content, section));
    }
    column->addSpacing(32);
    column->addStretch(1);

    // takeWidget hands ownership back, so the old content has to be deleted here. Calling
    // setWidget without it would delete the old content at once, possibly in the middle of an
    // event of one of its own controls.
    QWidget* old = _scroll->takeWidget();
    if (old) {
        old->hide();
        old->deleteLater();
    }
    _scroll->setWidget(content);
    // A scroll bar clamps setValue to its current range, so the content gets its size first. If
    // the new list is shorter than the kept position, the clamp leaves the view at the end.
    if (keptScroll > 0) {
        content->adjustSize();
        _scroll->verticalScrollBar()->setValue(keptScroll);
    }
}

// Builds the heading with its status lines on the left and the controls on the right. Nothing here
// is updated later: each state the controls show is read now, and a controller change brings a new
// block.
QWidget* MailRadarView::_buildStatus(QWidget* parent, const QList<MailRadarItem>& visible)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    MailRadarController& c = *_controller;
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("mail-radar-status"));
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(t.spaceSm));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* heading = new OrvuText(QStringLiteral("邮件雷达"), OrvuTextRole::titleMedium, block);
    heading->setObjectName(QStringLiteral("mail-radar-status-title"));
    heading->setWeight(700);
    texts->addWidget(heading);
    const QList<MailRadarStatusLine> lines = mailRadarStatusLines(MailRadarStatusFacts::of(c, int(visible.size())));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const MailRadarStatusLine& line = lines[i];
        auto* text = new OrvuText(line.text, OrvuTextRole::bodySmall, block);
        text->setObjectName(QStringLiteral("mail-radar-status-line"));
        text->setMaxLines(line.maxLines);
        text->setColor(line.tone == MailRadarLineTone::danger ? tokenColor(&OrvuThemeExtension::danger)
                : line.tone == MailRadarLineTone::tertiary    ? tokenColor(&OrvuThemeExtension::textMuted)
                                                              : tokenColor(&OrvuThemeExtension::textSecondary));
        // The label may cut the text to maxLines, so the tooltip carries the whole line, such as a
        // long subject or error.
        setPlainToolTip(text, line.text);
        texts->addWidget(text);
    }
    row->addLayout(texts, 1);

    QPointer<MailRadarController> controller = _controller;
    row->addWidget(_rangeSelector(block, true), 0, Qt::AlignVCenter);

    auto* enabled = new OrvuSwitch(block);
    enabled->setObjectName(QStringLiteral("mail-radar-enabled-switch"));
    // Set before the handler is connected, so that showing the stored state cannot be passed back
    // to the controller as a change.
    enabled->setOn(c.enabled());
    enabled->setAccessibleName(c.enabled() ? QStringLiteral("暂停邮件雷达") : QStringLiteral("开启邮件雷达"));
    setPlainToolTip(enabled, enabled->accessibleName());
    connect(enabled, &OrvuSwitch::toggledByUser, this, [controller](bool on) {
        if (controller) {
            detach(unattended(controller->setEnabled(on), "switching the radar"));
        }
    });
    row->addWidget(enabled, 0, Qt::AlignVCenter);

    auto* scan = new ScanButton(c.isScanning(), block);
    scan->setObjectName(QStringLiteral("mail-radar-scan-button"));
    // Off during a scan and while the radar is disabled. The changed signal leads to a new button,
    // which is how it becomes usable again.
    scan->setEnabled(!c.isScanning() && c.enabled());
    connect(scan, &QAbstractButton::clicked, this, [controller] {
        if (controller) {
            detach(unattended(controller->retryNow(), "the radar scan"));
        }
    });
    row->addWidget(scan, 0, Qt::AlignVCenter);

    auto* settings = new OrvuIconButton(icons::more, 22, QStringLiteral("邮件雷达设置"), block);
    settings->setObjectName(QStringLiteral("mail-radar-settings-button"));
    settings->setFixedSize(40, 40);
    connect(settings, &QAbstractButton::clicked, this, [this, settings] { _showSettingsMenu(settings); });
    row->addWidget(settings, 0, Qt::AlignVCenter);
    block->setParent(parent);
    return block;
}

// Builds the button that shows the look-back days and opens a menu of the choices. The consent
// page uses the full form, the status block the compact one.
QWidget* MailRadarView::_rangeSelector(QWidget* parent, bool compact)
{
    auto* button = new RangeButton(_controller->lookbackDays(), compact, parent);
    button->setObjectName(QStringLiteral("mail-radar-lookback-selector"));
    QPointer<MailRadarController> controller = _controller;
    connect(button, &QAbstractButton::clicked, this, [this, button, controller] {
        // The menu is a child of the view, not of the button, because a rebuild can replace the
        // button while the menu is open. It deletes itself on closing, so repeated clicks leave no
        // menus behind.
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("mail-radar-lookback-menu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const int days : MailRadarStore::lookbackChoices) {
            QAction* action = menu->addAction(QStringLiteral("近 %1 天").arg(days));
            action->setObjectName(QStringLiteral("mail-radar-lookback-%1").arg(days));
            action->setData(days);
            action->setCheckable(true);
            // The tick is worked out when the menu opens, from the controller's value at that
            // moment and not from the one the button was built with.
            action->setChecked(controller && controller->lookbackDays() == days);
            connect(action, &QAction::triggered, this, [controller, days] {
                if (controller) {
                    detach(unattended(controller->setLookbackDays(days), "changing the look-back window"));
                }
            });
        }
        // popup returns at once and the choice arrives through the action's signal, so no nested
        // event loop runs. The button is used only to place the menu below its lower left corner.
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    return button;
}

// Opens a menu with the same lifetime rules as the look-back menu. The anchor is needed only until
// popup has been called, so a rebuild may replace it while the menu is open.
void MailRadarView::_showSettingsMenu(QWidget* anchor)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mail-radar-settings-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* revoke = menu->addAction(QStringLiteral("撤回同意"));
    revoke->setObjectName(QStringLiteral("mail-radar-settings-revoke"));
    revoke->setData(QStringLiteral("revoke"));
    connect(revoke, &QAction::triggered, this, [this] { detach(_confirmRevokeConsent()); });
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

// Asks first and revokes only on a clear yes. The wait for the answer has no time limit, so the
// view and controller are looked at afresh afterwards.
QCoro::Task<> MailRadarView::_confirmRevokeConsent()
{
    QPointer<MailRadarView> self(this);
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("撤回邮件雷达同意？");
    request.maxWidth = 420;
    request.maxHeight = 260;
    request.contentKey = QStringLiteral("mail-radar-revoke-dialog");
    request.builder = [](QWidget* context, OrvuAdaptiveModalPresentation) -> QWidget* {
        return buildConfirmContent(context, QStringLiteral("撤回邮件雷达同意？"),
            QStringLiteral("后台分析将停止，已有雷达记录保留在本机。"), QStringLiteral("撤回同意"));
    };
    auto asking = showOrvuAdaptiveModal(this, std::move(request));
    const QVariant answer = co_await std::move(asking);
    // The order counts: self must be tested before anything is read through it. An invalid answer
    // and a false one both leave the consent as it is.
    if (!self || !answer.isValid() || !answer.toBool() || !self->_controller) {
        co_return;
    }
    try {
        auto revoking = self->_controller->revokeConsent();
        co_await std::move(revoking);
    } catch (const std::exception& error) {
        qCWarning(lcMailRadar) << "revoking the radar consent failed:" << failureText(error);
    }
}

// Lists the suggested memories with buttons to save, edit or dismiss each. Dismissing goes
// straight to the controller, while saving and editing share _saveMemoryCandidate, which also
// needs the assistant. It is called only when there is at least one suggestion.
QWidget* MailRadarView::_buildMemoryCandidates(QWidget* parent)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    const QList<MailRadarMemorySuggestionRef> pending = _controller->pendingMemorySuggestions();
    auto* inside = new QWidget;
    auto* column = new QVBoxLayout(inside);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(t.spaceSm));
    auto* heading = new OrvuText(
        QStringLiteral("记忆候选  ") + QString::number(pending.size()), OrvuTextRole::titleSmall, inside);
    heading->setObjectName(QStringLiteral("mail-radar-memory-title"));
    heading->setWeight(700);
    column->addWidget(heading);
    column->addWidget(orvuDivider(inside));

    QPointer<MailRadarController> controller = _controller;
    for (const MailRadarMemorySuggestionRef& ref : pending) {
        auto* row = new QWidget(inside);
        row->setObjectName(
            QStringLiteral("mail-radar-memory-") + ref.item.key + QStringLiteral("-") + ref.suggestion.content);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(2);
        auto* text = new OrvuText(ref.suggestion.content, OrvuTextRole::bodyMedium, row);
        text->setObjectName(QStringLiteral("mail-radar-memory-content"));
        line->addWidget(text, 1, Qt::AlignVCenter);
        // Captures row and line by reference, so it may be called only inside this pass of the
        // loop. The click handlers must not capture in that way, since they run long after.
        const auto button = [&](char32_t glyph, const QString& tip, const char* key) {
            auto* b = new OrvuIconButton(glyph, 20, tip, row);
            b->setObjectName(QString::fromLatin1(key));
            b->setFixedSize(40, 40);
            line->addWidget(b, 0, Qt::AlignVCenter);
            return b;
        };
        // Copied for the handlers: ref points into the local list, which is gone when this method
        // returns.
        const MailRadarItem item = ref.item;
        const AssistantMemorySuggestion suggestion = ref.suggestion;
        connect(button(icons::save, QStringLiteral("保存"), "mail-radar-memory-save"), &QAbstractButton::clicked, this,
            [this, item, suggestion] { detach(_saveMemoryCandidate(item, suggestion, false)); });
        connect(button(icons::edit, QStringLiteral("编辑"), "mail-radar-memory-edit"), &QAbstractButton::clicked, this,
            [this, item, suggestion] { detach(_saveMemoryCandidate(item, suggestion, true)); });
        connect(button(icons::dismiss, QStringLiteral("忽略"), "mail-radar-memory-dismiss"), &QAbstractButton::clicked,
            this, [controller, item, suggestion] {
                if (controller) {
                    detach(unattended(controller->resolveMemorySuggestion(
                                          item, suggestion, AssistantMemorySuggestionStatus::dismissed),
                        "dismissing a memory candidate"));
                }
            });
        column->addWidget(row);
    }
    auto* card = new OrvuSurfaceCard(inside, {}, parent);
    card->setObjectName(QStringLiteral("mail-radar-memory-candidates"));
    return card;
}

// Saves in two stages: the text goes to the assistant's memory, and only when it is found there is
// the suggestion marked saved in the controller. If the first stage fails, the suggestion is not
// marked. The parameters are taken by value because the caller's copies may be gone while the
// editor is open.
QCoro::Task<> MailRadarView::_saveMemoryCandidate(
    MailRadarItem item, AssistantMemorySuggestion suggestion, bool editing)
{
    QPointer<MailRadarView> self(this);
    QPointer<AiAssistantController> assistant = _assistant;
    if (!assistant) {
        OrvuToast::show(this, QStringLiteral("Mirel记忆暂不可用"), OrvuToastKind::danger);
        co_return;
    }
    QString content = suggestion.content;
    if (editing) {
        OrvuAdaptiveModalRequest request;
        request.title = QStringLiteral("编辑记忆候选");
        request.maxWidth = 560;
        request.maxHeight = 320;
        request.contentKey = QStringLiteral("mail-radar-memory-editor-modal");
        request.builder = [content](QWidget*, OrvuAdaptiveModalPresentation presentation) -> QWidget* {
            return new MemoryEditor(presentation, content);
        };
        auto editing_ = showOrvuAdaptiveModal(this, std::move(request));
        const QVariant result = co_await std::move(editing_);
        // A result that is not valid ends the edit without saving. The view is tested first, as it
        // may have closed together with the editor.
        if (!self || !result.isValid()) {
            co_return;
        }
        content = result.toString();
    }
    // Built from the suggested text, not the edited one, so that the save and edit buttons of one
    // candidate share a key. For item "a1" with "Exam Friday" it is "a1", a line break and "Exam
    // Friday", even if the user changed the text to "Exam on Friday".
    const QString key = item.key + QLatin1Char('\n') + suggestion.content;
    if (!assistant || self->_savingCandidates.contains(key)) {
        co_return;
    }
    // Taken only after the editor has closed, so an open or cancelled editor blocks nothing. From
    // here on, each path on which the view still exists must remove the key, or the candidate
    // could not be saved again from this view.
    self->_savingCandidates.insert(key);
    bool stored = false;
    try {
        auto adding = assistant->addMemory(content, suggestion.memoryType, suggestion.sourceId);
        co_await std::move(adding);
        if (assistant) {
            // The end of addMemory is not taken as proof; the text has to be in the list. Trimming
            // and lower case make " Exam Friday " match "exam friday", and deleted entries do not
            // count. An equal memory that was there before counts as stored too.
            const QString wanted = normalizedMemory(content);
            const QList<AssistantMemoryEntry> memories = assistant->memories();
            stored = std::any_of(memories.begin(), memories.end(), [&](const AssistantMemoryEntry& entry) {
                return !entry.deleted && normalizedMemory(entry.content) == wanted;
            });
        }
    } catch (const std::exception& error) {
        qCWarning(lcMailRadar) << "saving a memory candidate failed:" << failureText(error);
    }
    if (!self) {
        co_return;
    }
    if (!stored || !self->_controller) {
        self->_savingCandidates.remove(key);
        co_return;
    }
    try {
        // Passes the original suggestion, which says what is being resolved, together with the
        // text that was really stored, which may differ after an edit.
        auto resolving = self->_controller->resolveMemorySuggestion(
            item, suggestion, AssistantMemorySuggestionStatus::saved, content);
        co_await std::move(resolving);
    } catch (const std::exception& error) {
        qCWarning(lcMailRadar) << "marking a memory candidate saved failed:" << failureText(error);
        // Only holds back the success message; the memory added in the first stage stays.
        stored = false;
    }
    if (!self) {
        co_return;
    }
    self->_savingCandidates.remove(key);
    if (stored) {
        OrvuToast::show(self, QStringLiteral("已保存到Mirel记忆"), OrvuToastKind::success);
    }
}

// Registers a row as three callbacks: its height for a width, its widget, and the report of its
// measured height. No row widget is built here. The item is shared among the callbacks instead of
// being copied into each.
void MailRadarView::_addLazyRow(
    LazyColumn* column, QString key, std::shared_ptr<const MailRadarItem> item, std::function<int(int)> estimate)
{
    QPointer<MailRadarView> self(this);
    column->addRow({ [self, key, item, estimate = std::move(estimate)](int width) {
                        if (self) {
                            // A stored height holds only for the same width and an unchanged item.
                            // A row measured at 400 pixels is estimated again at 380, and so is
                            // one whose item now differs in any way that its comparison sees.
                            const auto known = self->_heights.constFind(key);
                            if (known != self->_heights.constEnd() && known->width == width && known->item == *item) {
                                return known->height;
                            }
                        }
                        return estimate(width);
                    },
        [self, key, item](
            QWidget* parent) -> QWidget* { return self ? self->_buildRow(parent, key, *item) : new QWidget(parent); },
        [self, key, item](int width, int height) {
            // Stored in the view and not in the column, so the height is known when the next
            // rebuild creates a new column. That keeps the list from shifting while rows are
            // measured again.
            if (self) {
                self->_heights.insert(key, MeasuredHeight { *item, width, height });
            }
        } });
}

// The prefix of the key picks the form of the row, so it has to match what the section builders
// write. It also keeps the heights apart when a mail moves from a card section to a collapsed one.
QWidget* MailRadarView::_buildRow(QWidget* parent, const QString& key, const MailRadarItem& item)
{
    return key.startsWith(QLatin1String("card:")) ? _itemCard(parent, item) : _itemTile(parent, item);
}

// Lays out a heading and a lazy column of cards. The estimate needs the width because the text of
// a card and its badges can wrap, unlike the fixed height given for the tiles of a collapsed
// section.
QWidget* MailRadarView::_buildCardSection(QWidget* parent, const MailRadarSection& section)
{
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("mail-radar-section-") + section.title);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* icon = new OrvuIconView(section.icon, 20, holder);
    icon->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    head->addWidget(icon);
    auto* title = new OrvuText(sectionHeading(section), OrvuTextRole::titleSmall, holder);
    title->setObjectName(QStringLiteral("mail-radar-section-title"));
    title->setWeight(700);
    head->addWidget(title, 1);
    column->addLayout(head);
    auto* cards = new LazyColumn(_scroll, 8, holder);
    cards->setObjectName(QStringLiteral("mail-radar-card-list"));
    const std::shared_ptr<const ItemMetrics> metrics = _metrics;
    for (const MailRadarItem& item : section.items) {
        auto shared = std::make_shared<const MailRadarItem>(item);
        // Only the badges' texts count for the height.
        _addLazyRow(cards, QStringLiteral("card:") + item.key, shared, [metrics, shared](int width) {
            return metrics->cardHeight(*shared, badgesOf(tokens::light, *shared), width);
        });
    }
    column->addWidget(cards);
    return holder;
}

// Builds a card whose head folds its rows in and out. Whether it is open is remembered under the
// section's title, since the widgets themselves do not survive a rebuild; two sections with the
// same title would share that state.
QWidget* MailRadarView::_buildCollapsedSection(QWidget* parent, const MailRadarSection& section)
{
    const bool expanded = _expandedSections.contains(section.title);
    auto* inside = new QWidget;
    auto* column = new QVBoxLayout(inside);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* head = new SectionHead(section.icon, sectionHeading(section), expanded, inside);
    head->setObjectName(QStringLiteral("mail-radar-section-head"));
    column->addWidget(head);
    auto* body = new LazyColumn(_scroll, 0, inside);
    body->setObjectName(QStringLiteral("mail-radar-section-body"));
    const std::shared_ptr<const ItemMetrics> metrics = _metrics;
    for (const MailRadarItem& item : section.items) {
        _addLazyRow(body, QStringLiteral("row:") + item.key, std::make_shared<const MailRadarItem>(item),
            [metrics](int) { return metrics->tileHeight(); });
    }
    column->addWidget(body);
    body->setVisible(expanded);
    const QString title = section.title;
    connect(head, &QAbstractButton::clicked, this, [this, head, body, title] {
        // Read from the body at each click, not from the expanded value of build time, which is
        // out of date after the first click. The set, the body and the head are then changed
        // together so that the next rebuild shows the same state.
        const bool open = !body->isVisible();
        if (open) {
            _expandedSections.insert(title);
        } else {
            _expandedSections.remove(title);
        }
        body->setVisible(open);
        head->setExpanded(open);
    });
    auto* card = new OrvuSurfaceCard(inside, { .padding = QMargins(12, 4, 12, 4) }, parent);
    card->setObjectName(QStringLiteral("mail-radar-section-") + section.title);
    return card;
}

// Builds the full form of an item: accent bar, subject with time, summary and badges. Its margins,
// spacings and line limits decide the height that ItemMetrics estimates, so a change here calls
// for a look at cardHeight as well.
QWidget* MailRadarView::_itemCard(QWidget* parent, const MailRadarItem& item)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* inside = new QWidget;
    auto* row = new QHBoxLayout(inside);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new AccentBar(mailRadarItemColor(t, item, true), inside), 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    if (item.isUnread) {
        first->addWidget(new UnreadDot(item.key, 9, OrvuThemeExtension::color(t.danger), inside), 0, Qt::AlignVCenter);
    }
    // A blank subject would leave the card without a title, so a fixed text stands in for it, also
    // in the tooltip and the accessible name.
    const QString subject = item.subject.trimmed().isEmpty() ? QStringLiteral("无主题邮件") : item.subject;
    auto* title = new OrvuText(subject, OrvuTextRole::titleSmall, inside);
    title->setObjectName(QStringLiteral("mail-radar-card-subject"));
    title->setMaxLines(1);
    title->setWeight(600);
    setPlainToolTip(title, subject);
    first->addWidget(title, 1);
    auto* time = new OrvuText(mailRadarReceivedAtText(item.receivedAt), OrvuTextRole::labelSmall, inside);
    time->setObjectName(QStringLiteral("mail-radar-card-time"));
    time->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    first->addWidget(time, 0, Qt::AlignVCenter);
    column->addLayout(first);

    auto* summary = new OrvuText(
        item.analysisPending ? QStringLiteral("Mirel分析待重试") : item.summaryZh, OrvuTextRole::bodySmall, inside);
    summary->setObjectName(QStringLiteral("mail-radar-card-summary"));
    summary->setMaxLines(2);
    summary->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    column->addWidget(summary);

    const QList<std::pair<QString, QColor>> badges = badgesOf(t, item);
    // The wrapper is created only when there are badges; an empty one would still cost the
    // column's 6 pixels of spacing.
    if (!badges.isEmpty()) {
        auto* wrap = new QWidget(inside);
        wrap->setObjectName(QStringLiteral("mail-radar-card-badges"));
        auto* flow = new OrvuWrapLayout(6, 6, wrap);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const auto& [text, color] : badges) {
            flow->addWidget(new Badge(text, color, wrap));
        }
        column->addWidget(wrap);
    }
    row->addLayout(column, 1);

    // The tap handler outlives this call and the reference, so it keeps its own copy. A tap opens
    // the item as it was when the card was built.
    const MailRadarItem copy = item;
    auto* card = new OrvuSurfaceCard(
        inside, { .padding = QMargins(12, 12, 14, 12), .onTap = [this, copy] { _openItem(copy); } }, parent);
    card->setObjectName(QStringLiteral("mail-radar-card-") + item.key);
    card->setAccessibleName(subject);
    return card;
}

// Builds the short form for the collapsed sections, with one line each for subject and summary. It
// has no text for a pending analysis, because the tests of those sections let no pending item
// through.
QWidget* MailRadarView::_itemTile(QWidget* parent, const MailRadarItem& item)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    const MailRadarItem copy = item;
    auto* tile = new ItemTile([this, copy] { _openItem(copy); }, parent);
    tile->setObjectName(QStringLiteral("mail-radar-row-") + item.key);
    tile->setAccessibleName(item.subject);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(4, 8, 4, 8);
    row->setSpacing(12);
    auto* icon = new OrvuIconView(item.completed ? icons::completedRow : icons::openRow, 22, tile);
    // Called without forAccent, so the colour follows category and priority; whether the item is
    // completed shows in the glyph alone.
    icon->setColor(mailRadarItemColor(t, item, false));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    if (item.isUnread) {
        first->addWidget(new UnreadDot(item.key, 8, OrvuThemeExtension::color(t.danger), tile), 0, Qt::AlignVCenter);
    }
    auto* title = new OrvuText(item.subject, OrvuTextRole::bodyMedium, tile);
    title->setObjectName(QStringLiteral("mail-radar-row-subject"));
    title->setMaxLines(1);
    setPlainToolTip(title, item.subject);
    first->addWidget(title, 1);
    column->addLayout(first);
    auto* summary = new OrvuText(item.summaryZh, OrvuTextRole::bodySmall, tile);
    summary->setObjectName(QStringLiteral("mail-radar-row-summary"));
    summary->setMaxLines(1);
    summary->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    column->addWidget(summary);
    row->addLayout(column, 1);
    return tile;
}

namespace {

// The callbacks as the detail sheet awaits them; the copies live in the coroutine frames.
QCoro::Task<> openMessageWith(MailRadarView::OpenMessage open, MailRadarItem item)
{
    // An unset callback ends the task quietly. One that throws does so inside the coroutine, so
    // the exception is kept in the task and comes out where the detail sheet awaits it.
    if (open) {
        open(item);
    }
    co_return;
}

QCoro::Task<> replyWith(MailRadarView::Reply reply, MailMessageDetail detail)
{
    if (reply) {
        reply(detail);
    }
    co_return;
}

} // namespace

// Opens the detail sheet without waiting for it. The view is passed as its context, and the item
// goes in by value, so the row that was tapped may be replaced meanwhile.
void MailRadarView::_openItem(const MailRadarItem& item)
{
    // Local copies, so that the lambdas do not reach into the view. The lambdas are plain
    // functions that pass the callback on by value, which means the running task does not depend
    // on the lambda still existing.
    const OpenMessage open = _onOpenMessage;
    const Reply reply = _onReply;
    detach(showMailRadarItemDetail(
        _controller, item, _assistant,
        [open](MailRadarItem opened) { return openMessageWith(open, std::move(opened)); },
        [reply](MailMessageDetail detail) { return replyWith(reply, std::move(detail)); }, this));
}

// Runs the same retry as the scan button, but as a task that the pull control can wait for. After
// the controller has been read, nothing of the view is used, so it may close during the retry.
QCoro::Task<> MailRadarView::_refresh()
{
    QPointer<MailRadarController> controller = _controller;
    if (!controller) {
        co_return;
    }
    // Failures end here in the log, so the awaiting pull callback finishes normally; the status
    // block tells the user what the controller reports.
    try {
        auto retrying = controller->retryNow();
        co_await std::move(retrying);
    } catch (const std::exception& error) {
        qCWarning(lcMailRadar) << "the radar refresh failed:" << failureText(error);
    }
}

} // namespace orvu
