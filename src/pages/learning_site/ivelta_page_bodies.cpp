/*
 * Builds the widget trees of the dashboard, the course list, the inline course and the
 * announcements panel from the state the page and its controller hold at the moment of the call.
 * The trees do not follow later changes of that state, so new data or a new choice shows only once
 * a body is built again. Body builders return a widget without a parent, which the caller has to
 * place. Input travels back through callbacks that hold the page in a QPointer and call its
 * setters or start its coroutines. The dashboard and course list builders dereference the
 * controller directly, so it has to be alive when they run.
 */
#include "pages/learning_site/ivelta_page.h"

#include "core/detach.h"
#include "pages/learning_site/activity_glyph_box.h"
#include "pages/learning_site/learning_site_activity.h"
#include "state/session/app_session_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_empty_state.h"
#include "widgets/orvu_expandable_card.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_loading_bar.h"
#include "widgets/orvu_notice.h"
#include "widgets/orvu_section_header.h"
#include "widgets/orvu_status_badge.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace orvu {

namespace {

namespace A = LearningSiteActivity;
namespace T = IveltaTimeline;

// These code points lie in Unicode's private use area, so they mean something only in the icon
// font they are drawn with.
constexpr char32_t kFilterGlyph = 0xE152; // filter_list
constexpr char32_t kSortGlyph = 0xE164; // sort
constexpr char32_t kDropDownGlyph = 0xE5C5; // arrow_drop_down
constexpr char32_t kRefreshGlyph = 0xE5D5;
constexpr char32_t kHeroGlyph = 0xE80C; // school
constexpr char32_t kCourseGlyph = 0xE865; // class
constexpr char32_t kDueGlyph = 0xE855; // alarm
constexpr char32_t kConnectedGlyph = 0xE86C; // check_circle
constexpr char32_t kForumGlyph = 0xE0BF; // forum-like chat

// Entries are built in steps as the list scrolls; this many logical pixels are assumed per entry
// when deciding how many the first screen needs.
constexpr int kEntryEstimate = 80;
// Logical pixels below the visible part that should already hold entries. At 80 pixels per entry
// this is a reserve of about 10 entries.
constexpr int kBuildAhead = 800;

// Glyph and both colours come from the activity key's spec; only the sizes are chosen by the
// caller, the box edge first and the glyph second. The box is created without a parent and gets
// one when it is added to a layout.
ActivityGlyphBox* kindBox(const QString& key, int box, int glyphSize)
{
    const ActivityIconSpec spec = A::activityIconSpec(key);
    return new ActivityGlyphBox(
        spec.glyph, QColor::fromRgba(spec.foreground), QColor::fromRgba(spec.background), box, glyphSize);
}

// A 6 px bar with fully rounded ends filled to a fraction.
class ProgressTrack : public QWidget {
public:
    // The fraction is clamped once here, so painting can rely on 0 to 1: a course reported at 120
    // percent arrives as 1.2 and fills the bar exactly. The clamped value, not the one passed in,
    // is what the property exposes.
    explicit ProgressTrack(double fraction, QWidget* parent = nullptr)
        : QWidget(parent)
        , _fraction(std::clamp(fraction, 0.0, 1.0))
    {
        setFixedHeight(6);
        setProperty("fraction", _fraction);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(t.border));
        painter.drawRoundedRect(QRectF(rect()), 3, 3);
        // Zero leaves the bare track. Any larger fraction is drawn at least 6 px wide, because the
        // two end radii of 3 px need that much: 1 percent of a 300 px bar would be 3 px and is
        // widened to 6.
        if (_fraction > 0) {
            painter.setBrush(QColor::fromRgba(t.brand));
            painter.drawRoundedRect(QRectF(0, 0, std::max(6.0, width() * _fraction), height()), 3, 3);
        }
    }

private:
    double _fraction;
};

// The dashboard bar of wide pages: the surface at 0.82 opacity with a line along its bottom.
class TopBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        // The fill is translucent, so whatever the parent paints underneath shines through. The
        // line is drawn second and covers the lowest pixel row; the layout given to this bar keeps
        // one more pixel free at the bottom than at the top for it.
        painter.fillRect(rect(), OrvuThemeExtension::withOpacity(t.surface, 0.82));
        painter.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(t.border));
    }
};

// A selector chip: leading glyph, the current choice (one line, ellipsised) and a drop-down arrow.
class SelectorChip : public QAbstractButton {
public:
    SelectorChip(char32_t glyph, const QString& text, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , _glyph(glyph)
    {
        // A plain QAbstractButton reacts to the space bar but not to Enter, hence the extra call.
        activateOnEnter(this);
        setText(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(40);
        // Ignored makes the layout disregard the width hint. Two chips with equal stretch
        // therefore share a row evenly however long their labels are, and a long label is
        // shortened in paintEvent instead of widening the page.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    [[nodiscard]] QSize sizeHint() const override { return { 120, 40 }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor::fromRgba(t.border));
        painter.setBrush(isDown() ? OrvuThemeExtension::withOpacity(t.brand, 0.10) : QColor::fromRgba(t.surfaceMuted));
        // The half pixel inset centres the 1 px outline on pixel centres, which keeps it sharp and
        // inside the widget. Half the height as radius gives a full pill, 20 px at the fixed
        // height of 40.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
        OrvuIcons::paint(painter, QRectF(12, (height() - 18) / 2.0, 18, 18), _glyph, QColor::fromRgba(t.brand), 18);
        // The arrow is 20 px wide and ends 10 px before the right edge; the label starts at 38,
        // after the 12 px margin, the 18 px glyph and an 8 px gap. A chip 200 px wide has its
        // arrow at 170 and leaves 132 px for the text before it is ellipsised.
        const int right = width() - 10 - 20;
        QFont font = textStyleOf(OrvuTheme::of(this).textTheme, OrvuTextRole::labelLarge).font();
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(t.textPrimary));
        const QRect label(12 + 18 + 8, 0, right - (12 + 18 + 8), height());
        painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
            painter.fontMetrics().elidedText(text(), Qt::ElideRight, label.width()));
        OrvuIcons::paint(
            painter, QRectF(right, (height() - 20) / 2.0, 20, 20), kDropDownGlyph, QColor::fromRgba(t.textMuted), 20);
    }

private:
    char32_t _glyph;
};

// The dashboard's entries, built in steps: the first screen at once, the rest as the list scrolls
// towards them.
class LazyEntryList : public QWidget {
public:
    using Build = std::function<QWidget*(const TimelineEntry&, QWidget*)>;

    // The need argument is the distance from the top of the scroll content to the lower edge of
    // the viewport. The list must later sit inside the scroll area's content widget, since scroll
    // events are ignored while it does not.
    LazyEntryList(QList<TimelineEntry> entries, QScrollArea* scroll, int need, Build build, QWidget* parent)
        : QWidget(parent)
        , _entries(std::move(entries))
        , _scroll(scroll)
        , _build(std::move(build))
    {
        setObjectName(QStringLiteral("ivelta-timeline-list"));
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(0, 0, 0, 0);
        _column->setSpacing(0);
        // Built before the list has a geometry, so the count rests on the estimate. With a need of
        // 600 this is (600 + 800) / 80 + 1 = 18 entries; a page rebuilt while scrolled down to
        // 1200 has a need of 1800 and gets 33, so the old scroll position has content again.
        _buildTo((need + kBuildAhead) / kEntryEstimate + 1);
        // Two signals are needed. Scrolling changes the value, while a resize or newly laid out
        // entries change the range without a scroll. The second one also keeps the building going:
        // a step that makes the content taller changes the range, and that checks again whether
        // more is needed.
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _buildVisible(); });
        connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { _buildVisible(); });
    }
    [[nodiscard]] int builtCount() const { return _built; }

private:
    void _buildVisible()
    {
        // A list of an earlier build may still hear the scroll bar while it is replaced.
        if (_built >= _entries.size() || !_scroll || !_scroll->widget() || !_scroll->widget()->isAncestorOf(this)) {
            return;
        }
        // Both edges are measured in the coordinates of the scroll content. Scrolled to 1000 with
        // a viewport of 600, the list has to reach 2400; if it ends at 2100, another step is
        // built.
        const int bottom = _scroll->verticalScrollBar()->value() + _scroll->viewport()->height() + kBuildAhead;
        const int reached = mapTo(_scroll->widget(), QPoint(0, height())).y();
        if (reached < bottom) {
            // A fixed step rather than a computed count: real heights differ from the estimate,
            // and the range change that follows triggers another check if 20 entries were not
            // enough.
            _buildTo(_built + 20);
        }
    }
    // The count is a total, not a number to add, and is capped at the number of entries. A total
    // at or below what is already built does nothing, so no entry gets a second widget.
    void _buildTo(qsizetype count)
    {
        const qsizetype end = std::min<qsizetype>(count, _entries.size());
        for (; _built < end; ++_built) {
            _column->addWidget(_build(_entries[_built], this));
        }
        setProperty("builtCount", int(_built));
    }

    // The list's own snapshot. Entries that are built late come from the same data as the first
    // screen, even if the controller's timeline has changed since.
    QList<TimelineEntry> _entries;
    // The scroll area is not owned and may be destroyed first, which is why _buildVisible tests
    // this pointer before using it.
    QPointer<QScrollArea> _scroll;
    Build _build;
    QVBoxLayout* _column;
    // Entries before this index have a widget in the column, in the same order; it only grows.
    // Once it equals the number of entries, scroll events return at once.
    qsizetype _built = 0;
};

// Runs from the start and has no link to the load it stands for. It disappears when the body is
// rebuilt after the loading flag has been cleared.
OrvuLoadingBar* loadingBar(QWidget* parent)
{
    auto* bar = new OrvuLoadingBar(parent);
    bar->setObjectName(QStringLiteral("ivelta-loading-bar"));
    bar->setRunning(true);
    return bar;
}

OrvuNotice* errorNotice(const QString& text, QWidget* parent)
{
    auto* notice = new OrvuNotice(text, OrvuStatusKind::danger, OrvuGlyph::danger, nullptr, parent);
    notice->setObjectName(QStringLiteral("ivelta-error-notice"));
    return notice;
}

QWidget* emptyState(const QString& title, const QString& subtitle, QWidget* parent)
{
    auto* panel = new OrvuEmptyState(title, subtitle, nullptr, parent);
    panel->setObjectName(QStringLiteral("ivelta-empty-state"));
    return panel;
}

// Lines beyond maxLines are not shown, which bounds the height of cards whose names come from the
// site.
OrvuText* text(const QString& value, OrvuTextRole role, int maxLines, QWidget* parent)
{
    auto* label = new OrvuText(value, role, parent);
    label->setMaxLines(maxLines);
    return label;
}

// Insets one widget without wrapping it in another. The returned layout has no parent, so it must
// be passed to addLayout, which takes ownership of it and parents the widget.
QHBoxLayout* padded(QWidget* widget, int horizontal)
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(horizontal, 0, horizontal, 0);
    row->addWidget(widget);
    return row;
}

} // namespace

// Shared heading card of the course list, the inline course and the announcements panel. Title and
// subtitle are limited to two lines each, and the stretch below them keeps both at the top next to
// the glyph box when the row is taller than the text.
QWidget* IveltaPage::_buildHeroCard(const QString& title, const QString& subtitle)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* inside = new QWidget();
    auto* row = new QHBoxLayout(inside);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(
        new ActivityGlyphBox(kHeroGlyph, Qt::white, QColor::fromRgba(t.brand), 48, 26, -1, inside), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* titleText = text(title, OrvuTextRole::titleMedium, 2, inside);
    titleText->setObjectName(QStringLiteral("ivelta-hero-title"));
    titleText->setWeight(700);
    auto* subtitleText = text(subtitle, OrvuTextRole::bodySmall, 2, inside);
    subtitleText->setObjectName(QStringLiteral("ivelta-hero-subtitle"));
    subtitleText->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    texts->addWidget(titleText);
    texts->addWidget(subtitleText);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    OrvuSurfaceCardOptions options;
    options.color = QColor::fromRgba(t.surfaceMuted);
    auto* card = new OrvuSurfaceCard(inside, options);
    card->setObjectName(QStringLiteral("ivelta-hero-card"));
    return card;
}

// Stacks the control panel, an error if there is one, a loading bar while the timeline loads, and
// then the entries. The error and the bar do not replace the list, so entries already held by the
// controller stay readable during a refresh or after a failed one. The current scroll position is
// read from _dashboardScroll, so this has to run before that area's content is exchanged.
QWidget* IveltaPage::_buildDashboardBody()
{
    const Band band = _band();
    const bool wide = band == Band::wide || band == Band::desktop;
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("ivelta-dashboard"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // Gaps are added by hand together with the part they belong to, so an absent error or loading
    // bar leaves no empty space behind.
    column->setSpacing(0);
    QWidget* panel = _buildControlPanel();
    // On wide pages the panel is a bar that spans the full width and brings its own margins; on
    // narrower ones it is a card that needs a 16 px inset from the page edges.
    if (wide) {
        column->addWidget(panel);
    } else {
        column->addSpacing(12);
        column->addLayout(padded(panel, 16));
    }
    if (_controller->errorMessage()) {
        column->addSpacing(12);
        column->addLayout(padded(errorNotice(*_controller->errorMessage(), content), 16));
    }
    if (_controller->isLoadingTimeline()) {
        column->addSpacing(10);
        column->addWidget(loadingBar(content));
    }

    // Read once and used for everything below. The entry builder captures it too, so a card built
    // minutes later while scrolling judges overdue against the same instant the list was filtered
    // with.
    const Instant now = _options.clock->now();
    QList<TimelineEntry> entries = T::entries(_controller->timeline(), _dateFilter, _sortMode, now);
    auto* listHolder = new QWidget(content);
    auto* listColumn = new QVBoxLayout(listHolder);
    listColumn->setContentsMargins(16, 12, 16, 16);
    listColumn->setSpacing(0);
    if (entries.isEmpty()) {
        listColumn->addWidget(
            emptyState(QStringLiteral("暂无进行中的课程"), QStringLiteral("当前筛选条件下没有数据"), listHolder));
    } else {
        QPointer<IveltaPage> self(this);
        // Includes what lies above the viewport, because the list is built from its top: with 1200
        // px scrolled away and 600 visible, 1800 px of entries are needed.
        const int need = _dashboardScroll->verticalScrollBar()->value() + _dashboardScroll->viewport()->height();
        auto* list = new LazyEntryList(
            std::move(entries), _dashboardScroll, need,
            [self, now](const TimelineEntry& entry, QWidget* parent) -> QWidget* {
                auto* holder = new QWidget(parent);
                auto* holderColumn = new QVBoxLayout(holder);
                holderColumn->setContentsMargins(0, 0, 0, 0);
                holderColumn->setSpacing(0);
                // Headers and cards go through the same builder, each wrapped in a holder that
                // carries its own spacing. The list itself has no spacing, which allows 12 px
                // above and 4 px below a header but 10 px below a card.
                if (entry.isHeader) {
                    holderColumn->addSpacing(12);
                    auto* header = new OrvuSectionHeader(entry.label, nullptr, holder);
                    header->setObjectName(QStringLiteral("ivelta-timeline-header"));
                    holderColumn->addWidget(header);
                    holderColumn->addSpacing(4);
                } else if (self) {
                    holderColumn->addWidget(self->_buildTimelineCard(entry.item, now, holder));
                    holderColumn->addSpacing(10);
                }
                // A holder is returned in every case, even an empty one if the page is gone,
                // because the list adds the result to its column without checking it.
                return holder;
            },
            listHolder);
        listColumn->addWidget(list);
    }
    column->addWidget(listHolder);
    column->addStretch(1);
    return content;
}

namespace {

// A chip naming the current choice; a tap opens the menu of all of them, the current one checked.
// The current value is read when the menu opens, so a choice made meanwhile is the one checked.
template <typename Value, std::size_t N>
SelectorChip* choiceChip(QPointer<IveltaPage> self, QWidget* parent, char32_t glyph, const QString& key,
    const Value (&values)[N], Value (IveltaPage::*current)() const, void (IveltaPage::*choose)(Value))
{
    // The label is fixed when the chip is built; after a choice the new text appears with the next
    // build of the panel. The page must be alive here, as it is read without a check.
    auto* chip = new SelectorChip(glyph, T::label((self.data()->*current)()), parent);
    chip->setObjectName(QStringLiteral("ivelta-timeline-") + key + QStringLiteral("-control"));
    QObject::connect(chip, &QAbstractButton::clicked, self.data(), [self, chip, key, &values, current, choose] {
        if (!self) {
            return;
        }
        // The menu belongs to the page, not to the chip, so replacing the chip during a rebuild
        // does not destroy a menu that is still open. As popup returns at once and nobody keeps
        // the pointer, the menu has to delete itself when it closes.
        auto* menu = new QMenu(self);
        menu->setObjectName(QStringLiteral("ivelta-timeline-") + key + QStringLiteral("-menu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 24px; }"));
        for (Value value : values) {
            QAction* action = menu->addAction(T::label(value));
            action->setObjectName(QStringLiteral("ivelta-timeline-") + key + QLatin1Char('-') + T::memberName(value));
            action->setCheckable(true);
            action->setChecked(value == (self.data()->*current)());
            // Picking the value that is already checked also triggers the action, so the setter
            // must cope with being given the current value.
            QObject::connect(action, &QAction::triggered, self.data(), [self, value, choose] {
                if (self) {
                    (self.data()->*choose)(value);
                }
            });
        }
        menu->setMinimumWidth(chip->width());
        // Opens directly below the chip and at least as wide. The position is worked out at the
        // click, since the window may have moved since the chip was built.
        menu->popup(chip->mapToGlobal(QPoint(0, chip->height())));
    });
    return chip;
}

} // namespace

// The width band decides both the contents and the frame. The navigation button stands first on
// medium pages, last on compact ones and is absent on wide and desktop pages; the refresh button
// exists on desktop pages only. The row then goes into a flat bar on wide and desktop pages,
// otherwise into a card.
QWidget* IveltaPage::_buildControlPanel()
{
    const Band band = _band();
    QPointer<IveltaPage> self(this);
    auto* rowWidget = new QWidget();
    rowWidget->setFixedHeight(48);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (band == Band::medium) {
        row->addWidget(_navigationButton(QStringLiteral("ivelta-top-bar-navigation-button")));
    }

    auto* filter = choiceChip(self, rowWidget, kFilterGlyph, QStringLiteral("filter"), T::kDateFilters,
        &IveltaPage::dateFilter, &IveltaPage::updateDateFilter);
    row->addWidget(filter, 1);

    auto* sort = choiceChip(self, rowWidget, kSortGlyph, QStringLiteral("sort"), T::kSortModes, &IveltaPage::sortMode,
        &IveltaPage::updateSortMode);
    row->addWidget(sort, 1);

    if (band == Band::compact) {
        row->addWidget(_navigationButton(QStringLiteral("ivelta-top-bar-navigation-button")));
    }
    if (band == Band::desktop) {
        auto* refresh = new OrvuIconButton(kRefreshGlyph, 24, QStringLiteral("刷新"), rowWidget);
        refresh->setObjectName(QStringLiteral("timeline-desktop-refresh"));
        // Read once at build time: the button changes between enabled and disabled only when the
        // panel is built again.
        refresh->setEnabled(!_controller->isBusy());
        connect(refresh, &QAbstractButton::clicked, this, [self] {
            // The page may outlive the controller, which it does not own, so both pointers are
            // tested at the click.
            if (self && self->_controller) {
                detach(self->_controller->refreshTimeline());
            }
        });
        row->addWidget(refresh);
    }

    if (band == Band::wide || band == Band::desktop) {
        auto* bar = new TopBar();
        bar->setObjectName(QStringLiteral("ivelta-desktop-top-bar"));
        auto* barLayout = new QVBoxLayout(bar);
        // The fifth pixel at the bottom is for the line the bar paints there. With the 48 px row
        // the bar is 57 px high.
        barLayout->setContentsMargins(16, 4, 16, 5);
        barLayout->addWidget(rowWidget);
        return bar;
    }
    OrvuSurfaceCardOptions options;
    options.padding = QMargins(8, 4, 8, 4);
    auto* card = new OrvuSurfaceCard(rowWidget, options);
    card->setObjectName(QStringLiteral("ivelta-compact-top-bar"));
    return card;
}

// Two columns separated by a rule: time and due hint on the left, kind, name and course on the
// right. Overdue is decided once from the instant passed in and colours both time and badge, so
// the two cannot disagree within a card.
QWidget* IveltaPage::_buildTimelineCard(const TimelineItem& item, Instant now, QWidget* parent)
{
    const bool overdue = T::countsAsOverdue(item, now);
    auto* inside = new QWidget();
    auto* row = new QHBoxLayout(inside);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto* timeColumn = new QWidget(inside);
    timeColumn->setMinimumSize(48, 48);
    auto* timeLayout = new QVBoxLayout(timeColumn);
    timeLayout->setContentsMargins(0, 0, 0, 0);
    timeLayout->setSpacing(6);
    // The time is converted to the device's time zone. An item without one shows dashes of the
    // same shape, which keeps the column aligned with the other cards.
    auto* time
        = text(item.time ? item.time->toLocalDateTime().toString(QStringLiteral("HH:mm")) : QStringLiteral("--:--"),
            OrvuTextRole::titleMedium, 1, timeColumn);
    time->setObjectName(QStringLiteral("ivelta-timeline-card-time"));
    time->setWeight(700);
    time->setAlignment(Qt::AlignRight);
    time->setColor(tokenColor(overdue ? &OrvuThemeExtension::danger : &OrvuThemeExtension::brand));
    timeLayout->addWidget(time, 0, Qt::AlignRight);
    auto* badge = new OrvuStatusBadge(
        T::dueHint(item, now), overdue ? OrvuStatusKind::danger : OrvuStatusKind::neutral, std::nullopt, timeColumn);
    badge->setObjectName(QStringLiteral("ivelta-timeline-card-hint"));
    timeLayout->addWidget(badge, 0, Qt::AlignRight);
    timeLayout->addStretch(1);
    row->addWidget(timeColumn, 0, Qt::AlignVCenter);

    auto* rule = orvuVerticalDivider(inside);
    rule->setFixedHeight(60);
    row->addWidget(rule, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(6);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    titleRow->addWidget(kindBox(T::typeKey(item), 28, 16), 0, Qt::AlignTop);
    auto* name = text(item.name, OrvuTextRole::titleSmall, 2, inside);
    name->setObjectName(QStringLiteral("ivelta-timeline-card-name"));
    name->setWeight(700);
    titleRow->addWidget(name, 1);
    texts->addLayout(titleRow);
    QString subtitle = A::activityLabel(item.activityType);
    // The separator is added only with a course name, so an item without a course shows just its
    // activity label and no dangling dot.
    if (!item.courseName.isEmpty()) {
        subtitle += QStringLiteral(" · ") + item.courseName;
    }
    auto* subtitleText = text(subtitle, OrvuTextRole::bodySmall, 2, inside);
    subtitleText->setObjectName(QStringLiteral("ivelta-timeline-card-subtitle"));
    subtitleText->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    texts->addWidget(subtitleText);
    row->addLayout(texts, 1);
    auto* chevron = new OrvuIconView(OrvuGlyph::chevronRight, 20, inside);
    chevron->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    row->addWidget(chevron, 0, Qt::AlignVCenter);

    QPointer<IveltaPage> self(this);
    OrvuSurfaceCardOptions options;
    options.padding = QMargins(12, 12, 12, 12);
    // The item is captured by value, because the entry it came from belongs to a list that a
    // rebuild may already have replaced. The callback is no coroutine and cannot await the task,
    // so it hands it to detach.
    options.onTap = [self, item] {
        if (self) {
            detach(A::openTimelineDetail(self, self->_controller, item));
        }
    };
    auto* card = new OrvuSurfaceCard(inside, options, parent);
    card->setObjectName(QStringLiteral("ivelta-timeline-card-") + QString::number(item.id));
    card->setAccessibleName(item.name);
    return card;
}

// Whether a course is active is the only switch between the two bodies. _buildInlineCourse and
// _buildModuleTile dereference _activeCourse without a test and depend on this check.
QWidget* IveltaPage::_buildCoursesBody() { return _activeCourse ? _buildInlineCourse() : _buildCourseList(); }

// Courses appear in the controller's order. Loading and error parts are placed above the cards
// instead of replacing them, so known courses can still be opened during a refresh.
QWidget* IveltaPage::_buildCourseList()
{
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("ivelta-my-courses-content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    const QList<CourseSummary>& courses = _controller->courses();
    column->addWidget(_buildHeroCard(QStringLiteral("我的课程"), QStringLiteral("共 %1 门课程").arg(courses.size())));
    if (_controller->isLoadingCourses()) {
        column->addSpacing(10);
        column->addWidget(loadingBar(content));
    }
    if (_controller->errorMessage()) {
        column->addSpacing(12);
        column->addWidget(errorNotice(*_controller->errorMessage(), content));
    }
    column->addSpacing(12);
    if (courses.isEmpty()) {
        column->addWidget(emptyState(QStringLiteral("暂无课程数据"), QStringLiteral("下拉刷新或稍后重试"), content));
    } else {
        for (qsizetype i = 0; i < courses.size(); ++i) {
            if (i > 0) {
                column->addSpacing(10);
            }
            column->addWidget(_buildCourseCard(courses[i]));
        }
    }
    column->addStretch(1);
    return content;
}

// Category and progress are optional and leave no gap when missing, whereas a missing short name
// gets a placeholder text, so that line is present on each card.
QWidget* IveltaPage::_buildCourseCard(const CourseSummary& course)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* inside = new QWidget();
    auto* row = new QHBoxLayout(inside);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new ActivityGlyphBox(
                       kCourseGlyph, QColor::fromRgba(t.brand), QColor::fromRgba(t.surfaceMuted), 48, 24, -1, inside),
        0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* name = text(course.fullName, OrvuTextRole::titleSmall, 2, inside);
    name->setObjectName(QStringLiteral("ivelta-course-card-name"));
    name->setWeight(700);
    texts->addWidget(name);
    auto* shortName = text(course.shortName.isEmpty() ? QStringLiteral("未提供简称") : course.shortName,
        OrvuTextRole::bodySmall, 1, inside);
    shortName->setObjectName(QStringLiteral("ivelta-course-card-short-name"));
    shortName->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    texts->addWidget(shortName);
    if (!course.categoryName.isEmpty()) {
        auto* category = text(QStringLiteral("分类：") + course.categoryName, OrvuTextRole::bodySmall, 1, inside);
        category->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        texts->addWidget(category);
    }
    // Tests whether a progress value exists, not whether it is above zero: a course at 0 percent
    // shows an empty track and its text, one without a value shows neither. A value of 45 becomes
    // the fraction 0.45; the text prints the number as received, without the clamping the track
    // applies.
    if (course.progress) {
        texts->addSpacing(4);
        auto* track = new ProgressTrack(double(*course.progress) / 100.0, inside);
        track->setObjectName(QStringLiteral("ivelta-course-card-progress"));
        texts->addWidget(track);
        auto* progress = text(QStringLiteral("进度：%1%").arg(*course.progress), OrvuTextRole::labelSmall, 1, inside);
        progress->setObjectName(QStringLiteral("ivelta-course-card-progress-text"));
        progress->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        texts->addWidget(progress);
    }
    row->addLayout(texts, 1);
    auto* chevron = new OrvuIconView(OrvuGlyph::chevronRight, 20, inside);
    chevron->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    row->addWidget(chevron, 0, Qt::AlignVCenter);

    QPointer<IveltaPage> self(this);
    OrvuSurfaceCardOptions options;
    // Holds its own copy of the course, so the tap does not depend on the controller's list, which
    // may have been reloaded by then.
    options.onTap = [self, course] {
        if (self) {
            detach(self->openCourseInline(course));
        }
    };
    auto* card = new OrvuSurfaceCard(inside, options);
    card->setObjectName(QStringLiteral("ivelta-course-card-") + QString::number(course.id));
    card->setAccessibleName(course.fullName);
    return card;
}

// Shows the active course with whatever sections have arrived so far. The heading counts the
// sections held now, so it reads 0 as long as none are there. Requires _activeCourse to be set.
QWidget* IveltaPage::_buildInlineCourse()
{
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("ivelta-inline-course"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(_buildHeroCard(
        _activeCourse->fullName, QStringLiteral("我的课程 · 章节 %1").arg(_activeCourseSections.size())));
    if (_activeCourseLoading) {
        column->addSpacing(10);
        column->addWidget(loadingBar(content));
    }
    if (_activeCourseError) {
        column->addSpacing(12);
        column->addWidget(errorNotice(*_activeCourseError, content));
    }
    column->addSpacing(12);
    // The empty message is limited to a load that has ended without an error. Without the first
    // two tests a course would be called empty while its sections are still on their way, or right
    // beside the notice that loading them failed.
    if (!_activeCourseLoading && !_activeCourseError && _activeCourseSections.isEmpty()) {
        column->addWidget(emptyState(QStringLiteral("该课程暂无内容"), QStringLiteral("下拉刷新或稍后重试"), content));
    }
    for (qsizetype i = 0; i < _activeCourseSections.size(); ++i) {
        if (i > 0) {
            column->addSpacing(10);
        }
        column->addWidget(_buildSectionCard(_activeCourseSections[i]));
    }
    column->addStretch(1);
    return content;
}

// The tiles of a section are created even if its card starts closed, so opening it needs no
// further building.
QWidget* IveltaPage::_buildSectionCard(const CourseContentSection& section)
{
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (section.modules.isEmpty()) {
        auto* none = text(QStringLiteral("该章节暂无活动"), OrvuTextRole::bodySmall, 1, body);
        none->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        column->addWidget(none);
    }
    for (const CourseModule& module : section.modules) {
        column->addWidget(_buildModuleTile(module));
    }
    const qint64 number = section.sectionNumber;
    // What the user did last wins; otherwise sections 0 and 1 start open and those from 2 on
    // closed. If section 1 is closed by hand, false is stored under 1 and the next build keeps it
    // closed. The key is the section number, not the position in the list.
    const bool expanded = _sectionExpansion.value(number, number <= 1);
    auto* card = new OrvuExpandableCard(
        section.name, QStringLiteral("第 %1 节 · %2 个活动").arg(number).arg(section.modules.size()), body, expanded);
    card->setObjectName(QStringLiteral("ivelta-section-card-") + QString::number(number));
    QPointer<IveltaPage> self(this);
    // Connected after construction, so the initial state passed to the card is not recorded as a
    // choice of the user. Nothing is rebuilt here: the card has already changed, and the entry
    // only matters to the next build.
    connect(card, &OrvuExpandableCard::expandedChanged, this, [self, number](bool open) {
        if (self) {
            self->_sectionExpansion.insert(number, open);
        }
    });
    return card;
}

// The key that picks the icon is normalized first, while the label is looked up with the module's
// raw name. Called only while a course is active, because the tile copies it for its tap.
QWidget* IveltaPage::_buildModuleTile(const CourseModule& module)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* inside = new QWidget();
    auto* row = new QHBoxLayout(inside);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(kindBox(A::normalizeActivityTypeKey(module.modName), 40, 22), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    auto* name = text(module.name, OrvuTextRole::bodyMedium, 2, inside);
    name->setObjectName(QStringLiteral("ivelta-module-tile-name"));
    name->setWeight(700);
    texts->addWidget(name);
    auto* label = text(A::activityLabel(module.modName), OrvuTextRole::bodySmall, 1, inside);
    label->setObjectName(QStringLiteral("ivelta-module-tile-label"));
    label->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    texts->addWidget(label);
    for (const CourseModuleDate& date : module.dates) {
        // Matches by substring and without regard to case: an id such as DueDate counts, one such
        // as timeopen is passed over.
        if (!date.dataId.toLower().contains(QLatin1String("due"))) {
            continue;
        }
        // Only the first due date counts, with or without a time.
        if (const std::optional<Instant> when = date.dateTime()) {
            auto* badge = new OrvuStatusBadge(
                QStringLiteral("截止 ") + when->toLocalDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                OrvuStatusKind::warning, kDueGlyph, inside);
            badge->setObjectName(QStringLiteral("ivelta-module-tile-due"));
            texts->addWidget(badge, 0, Qt::AlignLeft);
        }
        // Placed outside the test for a time, so a first due date without one ends the search and
        // the tile shows no badge, even if another due date follows.
        break;
    }
    row->addLayout(texts, 1);
    auto* chevron = new OrvuIconView(OrvuGlyph::chevronRight, 20, inside);
    chevron->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    row->addWidget(chevron, 0, Qt::AlignVCenter);

    QPointer<IveltaPage> self(this);
    // Copied now rather than read at the tap. The module is thus opened together with the course
    // it was listed under, even if the page has meanwhile switched to another course or closed it.
    const CourseSummary course = *_activeCourse;
    OrvuSurfaceCardOptions options;
    options.color = QColor::fromRgba(t.surfaceMuted);
    options.borderColor = QColor(Qt::transparent);
    options.padding = QMargins(10, 10, 10, 10);
    options.onTap = [self, course, module] {
        if (self) {
            detach(A::openCourseModule(self, self->_controller, course, module));
        }
    };
    auto* tile = new OrvuSurfaceCard(inside, options);
    tile->setObjectName(QStringLiteral("ivelta-module-tile-") + QString::number(module.id));
    tile->setAccessibleName(module.name);
    return tile;
}

// Fixed content: neither the controller nor any loading state is read, so the badge says nothing
// about the current connection. The forum is contacted only through the button, which starts
// openSiteAnnouncementForum.
QWidget* IveltaPage::_buildSiteAnnouncementsBody()
{
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("ivelta-site-announcements"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(_buildHeroCard(QStringLiteral("站点公告"), QStringLiteral("查看论坛公告与帖子内容")));

    auto* inside = new QWidget();
    auto* cardColumn = new QVBoxLayout(inside);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(8);
    auto* titleRow = new QHBoxLayout();
    auto* title = text(QStringLiteral("站点公告"), OrvuTextRole::titleSmall, 1, inside);
    title->setWeight(700);
    titleRow->addWidget(title, 1);
    auto* badge = new OrvuStatusBadge(QStringLiteral("已接入"), OrvuStatusKind::info, kConnectedGlyph, inside);
    badge->setObjectName(QStringLiteral("ivelta-announcements-badge"));
    titleRow->addWidget(badge);
    cardColumn->addLayout(titleRow);
    auto* body
        = text(QStringLiteral("论坛能力已接入：支持查看讨论列表与帖子内容。"), OrvuTextRole::bodyMedium, 3, inside);
    body->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    cardColumn->addWidget(body);
    column->addWidget(new OrvuSurfaceCard(inside));

    // The icon is made for the colour scheme in force at this moment, using the colour meant for
    // content on the primary colour. The button has no parent until the column takes it in below.
    auto* open = new QPushButton(
        OrvuIcons::icon(kForumGlyph, OrvuTheme::of(this).colorScheme.onPrimary, 18), QStringLiteral("打开论坛详情"));
    open->setObjectName(QStringLiteral("ivelta-announcements-open-forum"));
    open->setCursor(Qt::PointingHandCursor);
    QPointer<IveltaPage> self(this);
    connect(open, &QPushButton::clicked, this, [self] {
        if (self) {
            detach(self->openSiteAnnouncementForum());
        }
    });
    column->addWidget(open, 0, Qt::AlignLeft);
    column->addStretch(1);
    return content;
}

} // namespace orvu
