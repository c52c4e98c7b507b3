#include "pages/schedule/schedule_cards.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_tooltip.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvu {

QColor scheduleMix(const QColor& a, const QColor& b, double t)
{
    auto channel = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(channel(a.redF(), b.redF())), float(channel(a.greenF(), b.greenF())),
        float(channel(a.blueF(), b.blueF())), float(channel(a.alphaF(), b.alphaF())));
}

QColor scheduleDeadlineAccentColor(const TimelineItem& item, const OrvuThemeExtension& theme)
{
    const QColor danger = QColor::fromRgba(theme.danger);
    return item.overdue ? danger : scheduleMix(danger, QColor::fromRgba(theme.warning), 0.18);
}

namespace {

// A bar in one colour along the card's left edge.
class AccentBar : public QWidget {
public:
    AccentBar(QColor color, int width, std::optional<int> height, QWidget* parent = nullptr)
        : QWidget(parent)
        , _color(std::move(color))
    {
        setFixedWidth(width);
        if (height) {
            setFixedHeight(*height);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), _color); }

private:
    QColor _color;
};

constexpr int kAccentWidth = 5;
constexpr int kTimeIconSize = 17;
constexpr int kChevronSize = 19;
constexpr int kLineIconSize = 16;
constexpr int kLinkGap = 12;
constexpr int kLinkHeight = 44;
constexpr int kLinkIconSize = 16;
constexpr int kLinkLeast = 16 + 24;

// Measurements of card texts, kept across builds: the list shows the same few hundred texts at the
// same widths build after build, and shaping them was most of what a build cost.
class MeasureCache {
public:
    [[nodiscard]] static QStringList wrapped(
        const QString& value, const QFont& font, const QString& fontKey, double width, int maxLines)
    {
        const Key key { Kind::wrap, maxLines, qRound64(width * 64), fontKey, value };
        if (const Entry* entry = _find(key)) {
            return entry->lines;
        }
        Entry entry;
        entry.lines = _wrap(value, font, width, maxLines);
        return _store(key, std::move(entry)).lines;
    }

    [[nodiscard]] static QString elided(const QString& value, const QFont& font, const QString& fontKey, double width)
    {
        const Key key { Kind::elide, 0, qRound64(width * 64), fontKey, value };
        if (const Entry* entry = _find(key)) {
            return entry->lines.value(0);
        }
        Entry entry;
        entry.lines = QStringList { QFontMetricsF(font).elidedText(value, Qt::ElideRight, width) };
        return _store(key, std::move(entry)).lines.value(0);
    }

    [[nodiscard]] static double advance(const QString& value, const QFont& font, const QString& fontKey)
    {
        const Key key { Kind::advance, 0, 0, fontKey, value };
        if (const Entry* entry = _find(key)) {
            return entry->advance;
        }
        Entry entry;
        entry.advance = QFontMetricsF(font).horizontalAdvance(value);
        return _store(key, std::move(entry)).advance;
    }

private:
    enum class Kind : quint8 { wrap, elide, advance };
    struct Key {
        Kind kind;
        int maxLines;
        qint64 width;
        QString font;
        QString text;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        QStringList lines;
        double advance = 0;
    };
    friend size_t qHash(const Key& key, size_t seed)
    {
        return qHashMulti(seed, quint8(key.kind), key.maxLines, key.width, key.font, key.text);
    }
    // A few weeks of a heavy timetable; past that it starts over rather than growing.
    static constexpr qsizetype kCapacity = 8192;

    [[nodiscard]] static QHash<Key, Entry>& _entries()
    {
        static QHash<Key, Entry> entries;
        return entries;
    }
    [[nodiscard]] static const Entry* _find(const Key& key)
    {
        const auto it = _entries().constFind(key);
        return it == _entries().constEnd() ? nullptr : &*it;
    }
    static const Entry& _store(const Key& key, Entry entry)
    {
        if (_entries().size() >= kCapacity) {
            _entries().clear();
        }
        return *_entries().insert(key, std::move(entry));
    }

    // Lines of text wrapped at a width, at most maxLines, the last one ellipsised when cut.
    [[nodiscard]] static QStringList _wrap(const QString& value, const QFont& font, double width, int maxLines)
    {
        QStringList lines;
        if (value.isEmpty()) {
            return lines;
        }
        const QFontMetricsF metrics(font);
        const double available = std::max(1.0, width);
        QTextLayout layout(value, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(available);
            lines << value.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        if (lines.size() > maxLines) {
            const QString rest = lines.mid(maxLines - 1).join(QString());
            lines = lines.mid(0, maxLines - 1);
            lines << metrics.elidedText(rest.simplified(), Qt::ElideRight, available);
        } else if (!lines.isEmpty() && metrics.horizontalAdvance(lines.last().trimmed()) > available) {
            lines.last() = metrics.elidedText(lines.last(), Qt::ElideRight, available);
        }
        return lines;
    }
};

// The fonts of a card's three rows, read from the context's theme on the context's own font.
struct CardFonts {
    QFont time;
    QFont title;
    QFont line;
    QFont link;
    double timeHeight = 0;
    double titleHeight = 0;
    double lineHeight = 0;
    QString timeKey;
    QString titleKey;
    QString lineKey;
    QString linkKey;

    [[nodiscard]] bool sameAs(const CardFonts& other) const
    {
        return timeKey == other.timeKey && titleKey == other.titleKey && lineKey == other.lineKey
            && linkKey == other.linkKey && timeHeight == other.timeHeight && titleHeight == other.titleHeight
            && lineHeight == other.lineHeight;
    }
};

[[nodiscard]] CardFonts cardFonts(const QWidget* context)
{
    const OrvuTextTheme& theme = OrvuTheme::of(context).textTheme;
    const OrvuTextStyle time = textStyleOf(theme, OrvuTextRole::labelLarge).withWeight(800);
    const OrvuTextStyle title = textStyleOf(theme, OrvuTextRole::titleMedium).withWeight(800);
    const OrvuTextStyle line = textStyleOf(theme, OrvuTextRole::bodySmall);
    CardFonts f;
    f.time = time.font(context->font());
    f.title = title.font(context->font());
    f.line = line.font(context->font());
    f.link = line.font(context->font());
    f.link.setWeight(QFont::Bold);
    f.link.setUnderline(true);
    f.timeHeight = time.lineHeight();
    f.titleHeight = title.lineHeight();
    f.lineHeight = line.lineHeight();
    f.timeKey = f.time.key();
    f.titleKey = f.title.key();
    f.lineKey = f.line.key();
    f.linkKey = f.link.key();
    return f;
}

// The teacher link's own size: the names whole, the profile icon, at least 44 high.
[[nodiscard]] QSize teacherLinkHint(const QString& text, const QFont& font, const QString& fontKey)
{
    // Whole pixels up, or the painted names come out ellipsised at their own width.
    return { int(std::ceil(MeasureCache::advance(text, font, fontKey))) + 1 + 4 + kLinkIconSize + 4, kLinkHeight };
}

[[nodiscard]] double teacherLinkTextWidth(int linkWidth) { return linkWidth - 2 - 4 - kLinkIconSize - 2; }

// Where everything of one card goes at one width, in the card's own coordinates.
struct CardGeometry {
    QRectF timeIcon, time, chevron, title, lineIcon, line;
    QString timeText, lineText;
    QStringList titleLines;
    // The teacher link's box; empty without a link.
    QRect link;
    bool linkElided = false;
    int height = 0;
};

[[nodiscard]] int estimatedCardHeight(const ScheduleSummaryCardModel& c, const CardFonts& f, int trailingHeight)
{
    const double rows = std::max({ double(kTimeIconSize), std::ceil(f.timeHeight), double(kChevronSize) }) + 12
        + std::ceil(f.titleHeight) + 8
        + std::max({ double(kLineIconSize), std::ceil(f.lineHeight), double(trailingHeight) });
    return std::max(c.minimumHeight, int(std::ceil(12 + rows + 12)));
}

// linkHint: the link's own size when the card has one; the link gets what it asks for while the
// last line keeps room for one character and an ellipsis.
[[nodiscard]] CardGeometry layoutCard(
    const ScheduleSummaryCardModel& c, const CardFonts& f, int width, std::optional<QSize> linkHint)
{
    CardGeometry g;
    const double left = kAccentWidth + 16;
    const double right = width - 12;
    const double inner = std::max(1.0, right - left);
    double y = 12;

    const double timeHeight = std::ceil(f.timeHeight);
    const double timeRow = std::max({ double(kTimeIconSize), timeHeight, c.chevron ? double(kChevronSize) : 0.0 });
    g.timeIcon = QRectF(left, y + (timeRow - kTimeIconSize) / 2, kTimeIconSize, kTimeIconSize);
    const double timeLeft = left + kTimeIconSize + 8;
    const double timeRight = c.chevron ? right - kChevronSize - 8 : right;
    g.time = QRectF(timeLeft, y + (timeRow - timeHeight) / 2, std::max(0.0, timeRight - timeLeft), timeHeight);
    g.timeText = MeasureCache::elided(c.time, f.time, f.timeKey, std::max(1.0, g.time.width()));
    if (c.chevron) {
        g.chevron = QRectF(right - kChevronSize, y + (timeRow - kChevronSize) / 2, kChevronSize, kChevronSize);
    }
    y += timeRow + 12;

    g.titleLines = MeasureCache::wrapped(c.title, f.title, f.titleKey, inner, 2);
    const double titleHeight = std::ceil(double(std::max<qsizetype>(1, g.titleLines.size())) * f.titleHeight);
    g.title = QRectF(left, y, inner, titleHeight);
    y += titleHeight + 8;

    const double lineHeight = std::ceil(f.lineHeight);
    const double iconSize = c.lineGlyph != 0 ? kLineIconSize : 0;
    double lineRow = std::max(iconSize, lineHeight);
    double lineLeft = left;
    double lineRight = right;
    if (linkHint) {
        const QSize hint = *linkHint;
        lineRow = std::max(lineRow, double(hint.height()));
        const double room = right - left - iconSize - (iconSize > 0 ? 4 : 0)
            - MeasureCache::advance(QStringLiteral("中…"), f.line, f.lineKey) - kLinkGap;
        const int linkWidth = std::max(kLinkLeast, std::min(hint.width(), int(room)));
        g.link = QRect(int(right) - linkWidth, int(y + (lineRow - hint.height()) / 2), linkWidth, hint.height());
        lineRight = g.link.left() - kLinkGap;
    }
    if (iconSize > 0) {
        g.lineIcon = QRectF(lineLeft, y + (lineRow - iconSize) / 2, iconSize, iconSize);
        lineLeft += iconSize + 4;
    }
    g.line = QRectF(lineLeft, y + (lineRow - lineHeight) / 2, std::max(0.0, lineRight - lineLeft), lineHeight);
    g.lineText = MeasureCache::elided(c.line, f.line, f.lineKey, std::max(1.0, g.line.width()));
    y += lineRow + 12;
    g.height = std::max(c.minimumHeight, int(std::ceil(y)));
    return g;
}

void drawTextLines(
    QPainter& painter, const QRectF& box, const QStringList& lines, const QFont& font, const QColor& color)
{
    if (box.isEmpty() || lines.isEmpty()) {
        return;
    }
    const QFontMetricsF metrics(font);
    const double lineHeight = box.height() / double(lines.size());
    // Glyphs sit in the middle of each line box, as the style's line height spreads the extra space.
    const double baseline = (lineHeight - metrics.height()) / 2.0 + metrics.ascent();
    painter.setFont(font);
    painter.setPen(color);
    for (int i = 0; i < lines.size(); ++i) {
        painter.drawText(QPointF(box.left(), box.top() + i * lineHeight + baseline), lines[i]);
    }
}

// The inside of a card: the accent bar (unless a widget of its own draws it), the time row (icon,
// time in the accent, chevron), the title of up to two lines and the last line (place or course).
void paintCardFace(QPainter& painter, const ScheduleSummaryCardModel& c, const CardGeometry& g, const CardFonts& f,
    const OrvuThemeExtension& t, int height, bool accentBar)
{
    if (accentBar) {
        painter.fillRect(QRectF(0, 0, kAccentWidth, c.accentHeight.value_or(height)), c.accent);
    }
    OrvuIcons::paint(painter, g.timeIcon, c.timeGlyph, c.accent, kTimeIconSize);
    drawTextLines(painter, g.time, { g.timeText }, f.time, c.accent);
    if (c.chevron) {
        OrvuIcons::paint(painter, g.chevron, ScheduleGlyph::chevron, QColor::fromRgba(t.textMuted), kChevronSize);
    }
    drawTextLines(painter, g.title, g.titleLines, f.title, QColor::fromRgba(t.textPrimary));
    if (c.lineGlyph != 0) {
        OrvuIcons::paint(painter, g.lineIcon, c.lineGlyph, QColor::fromRgba(t.textMuted), kLineIconSize);
    }
    drawTextLines(painter, g.line, { g.lineText }, f.line, QColor::fromRgba(t.textSecondary));
}

// The underlined teacher names and a profile icon in box; hot while pressed or under the pointer.
void paintTeacherLink(QPainter& painter, const QRect& box, const QString& text, bool elided, const QFont& font,
    const OrvuThemeExtension& t, bool hot)
{
    painter.save();
    painter.translate(box.topLeft());
    const QColor brand = QColor::fromRgba(t.brand);
    if (hot) {
        QColor tint = brand;
        tint.setAlphaF(0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(QRect(QPoint(0, 0), box.size()), t.radiusSm, t.radiusSm);
    }
    painter.setFont(font);
    painter.setPen(brand);
    const QRect textRect(2, 0, int(teacherLinkTextWidth(box.width())), box.height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
        elided ? QFontMetricsF(font).elidedText(text, Qt::ElideRight, textRect.width()) : text);
    OrvuIcons::paint(painter,
        QRectF(box.width() - 18, (box.height() - kLinkIconSize) / 2.0, kLinkIconSize, kLinkIconSize),
        ScheduleGlyph::profileLink, brand, kLinkIconSize);
    painter.restore();
}

// The card's surface: square, hairline border, a light veil while hovered, pressed or focused.
// Whole-pixel rectangles: the same pixels as the surface card's outline, at a fraction of its cost.
void paintCardSurface(QPainter& painter, const QRect& card, const OrvuThemeExtension& t, bool hot, bool pressed)
{
    const QRect inside = card.adjusted(1, 1, -1, -1);
    painter.fillRect(inside, QColor::fromRgba(t.surface));
    if (hot || pressed) {
        painter.fillRect(inside, OrvuThemeExtension::withOpacity(t.textPrimary, pressed ? 0.10 : 0.04));
    }
    const QColor border = QColor::fromRgba(t.border);
    painter.fillRect(QRect(card.left(), card.top(), card.width(), 1), border);
    painter.fillRect(QRect(card.left(), card.bottom(), card.width(), 1), border);
    painter.fillRect(QRect(card.left(), card.top() + 1, 1, card.height() - 2), border);
    painter.fillRect(QRect(card.right(), card.top() + 1, 1, card.height() - 2), border);
}

// The underlined teacher names and a profile icon; at least 44 high.
class TeacherLink : public QAbstractButton {
public:
    TeacherLink(const QString& text, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        // Cards ask for it at every measurement; the font only changes with the style.
        if (!_hint) {
            const QFont font = _font();
            _hint = teacherLinkHint(text(), font, font.key());
        }
        return *_hint;
    }
    [[nodiscard]] QSize minimumSizeHint() const override { return { kLinkLeast, kLinkHeight }; }

protected:
    bool event(QEvent* event) override
    {
        // The theme reaches the link by its ancestors' style, so a new style or parent measures anew.
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange
            || event->type() == QEvent::ParentChange) {
            _hint.reset();
        }
        return QAbstractButton::event(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = _font();
        // Measured as the size hint measures, so names given their width are never cut.
        const bool elided = MeasureCache::advance(text(), font, font.key()) > teacherLinkTextWidth(width());
        // Read by tests, which cannot see the painted text.
        setProperty("textElided", elided);
        paintTeacherLink(painter, rect(), text(), elided, font, orvuTheme(this), isDown() || underMouse());
    }

private:
    [[nodiscard]] QFont _font() const { return cardFonts(this).link; }

    mutable std::optional<QSize> _hint;
};

[[nodiscard]] OrvuText* text(const QString& value, OrvuTextRole role, QWidget* parent)
{
    return new OrvuText(value, role, parent);
}

// The inside of a summary card of the sheets, drawn in one widget; only the keyed accent bar and
// the teacher link are widgets of their own.
class ScheduleSummaryContent : public QWidget {
public:
    explicit ScheduleSummaryContent(ScheduleSummaryCardModel content)
        : _content(std::move(content))
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    // A keyed bar of its own along the left edge instead of the painted accent.
    void setAccentBar(QWidget* bar)
    {
        _accentBar = bar;
        _place();
    }

    // The widget at the end of the last line (the teacher link).
    void setTrailing(QWidget* trailing)
    {
        _trailing = trailing;
        _cache.clear();
        _place();
    }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override { return _geometry(width).height; }
    // The layout asks for the height at the real width; the hints need no text laid out.
    [[nodiscard]] QSize sizeHint() const override { return { 360, _estimatedHeight() }; }
    [[nodiscard]] QSize minimumSizeHint() const override { return { 160, _estimatedHeight() }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Entry& entry = _entry(width());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paintCardFace(painter, _content, entry.geometry, entry.fonts, orvuTheme(this), height(), !_accentBar);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        _place();
    }

    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            _cache.clear();
            updateGeometry();
        }
    }

private:
    struct Entry {
        int width = -1;
        CardFonts fonts;
        QSize trailingHint;
        CardGeometry geometry;
    };

    [[nodiscard]] int _estimatedHeight() const
    {
        return estimatedCardHeight(_content, cardFonts(this), _trailing ? _trailing->sizeHint().height() : 0);
    }

    [[nodiscard]] const CardGeometry& _geometry(int width) const { return _entry(width).geometry; }

    // Kept per width and per look: the card may be measured before it reaches its theme.
    [[nodiscard]] const Entry& _entry(int width) const
    {
        CardFonts fonts = cardFonts(this);
        const QSize trailing = _trailing ? _trailing->sizeHint() : QSize();
        for (const Entry& entry : _cache) {
            if (entry.width == width && entry.trailingHint == trailing && entry.fonts.sameAs(fonts)) {
                return entry;
            }
        }
        if (_cache.size() >= 3) {
            _cache.removeFirst();
        }
        Entry entry;
        entry.width = width;
        entry.trailingHint = trailing;
        entry.geometry
            = layoutCard(_content, fonts, width, _trailing ? std::optional<QSize>(trailing) : std::optional<QSize>());
        entry.fonts = std::move(fonts);
        _cache.append(std::move(entry));
        return _cache.last();
    }

    void _place()
    {
        if (_accentBar) {
            _accentBar->setGeometry(0, 0, kAccentWidth, _content.accentHeight.value_or(height()));
        }
        if (_trailing) {
            _trailing->setGeometry(_geometry(width()).link);
        }
    }

    ScheduleSummaryCardModel _content;
    QPointer<QWidget> _accentBar;
    QPointer<QWidget> _trailing;
    mutable QList<Entry> _cache;
};

[[nodiscard]] OrvuSurfaceCard* squareCard(QWidget* content, const std::function<void()>& onTap, QWidget* parent)
{
    OrvuSurfaceCardOptions options;
    options.padding = QMargins();
    options.borderRadius = 0;
    options.onTap = onTap;
    return new OrvuSurfaceCard(content, options, parent);
}

// One card or teacher link of a card list as assistive technology sees it.
class CardAreaAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CardAreaAccessible(ScheduleSummaryCardList* list, int index)
        : _list(list)
        , _index(index)
    {
    }

    [[nodiscard]] bool isValid() const override { return _list && _index < _list->areaCount(); }
    [[nodiscard]] QObject* object() const override { return nullptr; }
    [[nodiscard]] QWindow* window() const override
    {
        return _list && _list->window() ? _list->window()->windowHandle() : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* parent() const override
    {
        return _list ? QAccessible::queryAccessibleInterface(_list.data()) : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    [[nodiscard]] QString text(QAccessible::Text kind) const override
    {
        if (!isValid()) {
            return {};
        }
        const ScheduleSummaryCardList::Area area = _list->area(_index);
        switch (kind) {
        case QAccessible::Name:
            return area.accessibleName;
        case QAccessible::Description:
            return area.accessibleDescription;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override { }
    [[nodiscard]] QRect rect() const override
    {
        if (!isValid()) {
            return {};
        }
        const QRect area = _list->area(_index).rect;
        return { _list->mapToGlobal(area.topLeft()), area.size() };
    }
    [[nodiscard]] QAccessible::Role role() const override
    {
        return isValid() && _list->area(_index).link ? QAccessible::Link : QAccessible::Button;
    }
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.focused = _list->focusedArea() == _index;
        state.invisible = !_list->isVisible();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    [[nodiscard]] QStringList actionNames() const override { return { pressAction(), setFocusAction() }; }
    void doAction(const QString& name) override
    {
        if (!isValid()) {
            return;
        }
        if (name == pressAction()) {
            _list->activateArea(_index);
        } else if (name == setFocusAction()) {
            _list->focusArea(_index, Qt::OtherFocusReason);
        }
    }
    [[nodiscard]] QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<ScheduleSummaryCardList> _list;
    int _index;
};

// The card list itself: a group whose children are its areas.
class CardListAccessible final : public QAccessibleWidget {
public:
    explicit CardListAccessible(ScheduleSummaryCardList* list)
        : QAccessibleWidget(list, QAccessible::Grouping)
    {
    }

    [[nodiscard]] int childCount() const override { return _list()->areaCount(); }
    [[nodiscard]] QAccessibleInterface* child(int index) const override
    {
        return index >= 0 && index < childCount() ? _list()->accessibleArea(index) : nullptr;
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            if (this->child(i) == child) {
                return i;
            }
        }
        return -1;
    }
    [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override
    {
        const int index = _list()->areaAt(_list()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* focusChild() const override
    {
        const int index = _list()->focusedArea();
        return index >= 0 ? child(index) : nullptr;
    }

private:
    [[nodiscard]] ScheduleSummaryCardList* _list() const { return static_cast<ScheduleSummaryCardList*>(widget()); }
};

QAccessibleInterface* cardListFactory(const QString& className, QObject* object)
{
    if (object && className == QLatin1String("orvu::ScheduleSummaryCardList")) {
        return new CardListAccessible(static_cast<ScheduleSummaryCardList*>(object));
    }
    return nullptr;
}

} // namespace

ScheduleSummaryCardModel scheduleCourseCardModel(
    const ScheduleMeetingBlock& block, const QString& keyPrefix, ScheduleCardActions actions)
{
    const QString room = block.meeting.room.isEmpty() ? QStringLiteral("--") : block.meeting.room;
    ScheduleSummaryCardModel c;
    c.key = keyPrefix + QStringLiteral("-course-") + block.course.code + u'-'
        + QString::number(block.meeting.startMinutes);
    c.accessibleName = QStringLiteral("课程：") + block.course.name;
    c.accessibleDescription = block.meeting.startLabel + u'-' + block.meeting.endLabel + QStringLiteral("，") + room;
    c.accent = block.color;
    c.timeGlyph = ScheduleGlyph::time;
    c.time = block.meeting.startLabel + QStringLiteral(" - ") + block.meeting.endLabel;
    c.chevron = actions.showChevron;
    c.title = block.course.name;
    c.lineGlyph = ScheduleGlyph::location;
    c.line = room;
    c.onTap = std::move(actions.onTap);
    const QStringList names = ScheduleWeek::teacherNames(block.course.teacher);
    if (!block.course.teacher.isEmpty() && !block.isTaBlock() && !names.isEmpty()) {
        c.linkKey = QStringLiteral("schedule-teacher-link-") + block.course.teacher;
        c.linkText = names.join(QStringLiteral(" · "));
        c.linkAccessibleName = QStringLiteral("打开教师档案：") + c.linkText;
        c.teacherNames = names;
        c.onTeacher = std::move(actions.onTeacher);
    }
    return c;
}

ScheduleSummaryCardModel scheduleDeadlineCardModel(
    const TimelineItem& item, const QString& key, const QColor& accent, ScheduleCardActions actions)
{
    const QString label = ScheduleWeek::deadlineLabel(item);
    ScheduleSummaryCardModel c;
    c.key = key;
    c.accessibleName = QStringLiteral("DDL：") + item.name;
    c.accessibleDescription = QStringLiteral("截止时间 ") + label;
    c.accent = accent;
    c.accentHeight = 116;
    c.timeGlyph = ScheduleGlyph::deadline;
    c.time = label;
    c.chevron = actions.showChevron;
    c.title = item.name;
    c.line = item.courseName.isEmpty() ? QStringLiteral("DDL") : item.courseName;
    c.minimumHeight = 116;
    c.onTap = std::move(actions.onTap);
    return c;
}

QWidget* buildScheduleCourseSummaryCard(
    const ScheduleMeetingBlock& block, const QString& keyPrefix, ScheduleCardActions actions, QWidget* parent)
{
    const QString suffix = block.course.code + u'-' + QString::number(block.meeting.startMinutes);
    ScheduleSummaryCardModel model = scheduleCourseCardModel(block, keyPrefix, std::move(actions));
    auto* inner = new ScheduleSummaryContent(model);
    auto* card = squareCard(inner, model.onTap, parent);
    card->setObjectName(model.key);
    card->setAccessibleName(model.accessibleName);
    card->setAccessibleDescription(model.accessibleDescription);
    auto* bar = new AccentBar(block.color, kAccentWidth, std::nullopt, inner);
    bar->setObjectName(keyPrefix + QStringLiteral("-accent-") + suffix);
    inner->setAccentBar(bar);

    if (!model.linkText.isEmpty()) {
        auto* link = new TeacherLink(model.linkText, inner);
        link->setObjectName(model.linkKey);
        link->setAccessibleName(model.linkAccessibleName);
        setPlainToolTip(link, link->accessibleName());
        QObject::connect(
            link, &QAbstractButton::clicked, link, [onTeacher = model.onTeacher, names = model.teacherNames] {
                if (onTeacher) {
                    onTeacher(names);
                }
            });
        inner->setTrailing(link);
    }
    return card;
}

QWidget* buildScheduleDeadlineSummaryCard(
    const TimelineItem& item, const QString& key, ScheduleCardActions actions, QWidget* parent)
{
    const QColor accent = scheduleDeadlineAccentColor(item, orvuTheme(parent));
    ScheduleSummaryCardModel model = scheduleDeadlineCardModel(item, key, accent, std::move(actions));
    auto* card = squareCard(new ScheduleSummaryContent(model), model.onTap, parent);
    card->setObjectName(model.key);
    card->setAccessibleName(model.accessibleName);
    card->setAccessibleDescription(model.accessibleDescription);
    card->setProperty("accentColor", accent);
    return card;
}

// ---- ScheduleSummaryCardList ----

struct ScheduleSummaryCardList::Layout {
    struct Ref {
        int card = 0;
        bool link = false;
        QRect rect;
    };
    int width = -1;
    CardFonts fonts;
    QList<CardGeometry> geometry;
    QList<QRect> cardRects;
    QList<Ref> areas;
    int height = 0;
};

ScheduleSummaryCardList::ScheduleSummaryCardList(
    QList<ScheduleSummaryCardModel> cards, int expectedWidth, QWidget* parent)
    : QWidget(parent)
    , _cards(std::move(cards))
    , _expectedWidth(expectedWidth)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(cardListFactory);
        return true;
    }();
    (void)factoryInstalled;
    setObjectName(QStringLiteral("schedule-summary-card-list"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
}

ScheduleSummaryCardList::~ScheduleSummaryCardList()
{
    for (const QAccessible::Id id : std::as_const(_accessibleIds)) {
        if (id != 0) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }
}

QAccessibleInterface* ScheduleSummaryCardList::accessibleArea(int index)
{
    if (index < 0 || index >= areaCount()) {
        return nullptr;
    }
    if (_accessibleIds.size() < areaCount()) {
        _accessibleIds.resize(areaCount(), 0);
    }
    // Registered once and kept, so assistive tools see the same object for an area.
    QAccessible::Id& id = _accessibleIds[index];
    if (id == 0) {
        id = QAccessible::registerAccessibleInterface(new CardAreaAccessible(this, index));
    }
    return QAccessible::accessibleInterface(id);
}

const ScheduleSummaryCardList::Layout& ScheduleSummaryCardList::_layout(int width) const
{
    CardFonts fonts = cardFonts(this);
    for (const auto& layout : std::as_const(_layouts)) {
        if (layout->width == width && layout->fonts.sameAs(fonts)) {
            return *layout;
        }
    }
    auto layout = std::make_shared<Layout>();
    layout->width = width;
    int y = 0;
    for (int i = 0; i < _cards.size(); ++i) {
        const ScheduleSummaryCardModel& card = _cards[i];
        std::optional<QSize> hint;
        if (!card.linkText.isEmpty()) {
            hint = teacherLinkHint(card.linkText, fonts.link, fonts.linkKey);
        }
        if (i > 0) {
            y += kGap;
        }
        CardGeometry g = layoutCard(card, fonts, width, hint);
        const QRect rect(0, y, width, g.height);
        layout->areas.append({ i, false, rect });
        if (hint) {
            g.linkElided = MeasureCache::advance(card.linkText, fonts.link, fonts.linkKey)
                > teacherLinkTextWidth(g.link.width());
            layout->areas.append({ i, true, g.link.translated(rect.topLeft()) });
        }
        y += g.height;
        layout->cardRects.append(rect);
        layout->geometry.append(std::move(g));
    }
    layout->height = y;
    layout->fonts = std::move(fonts);
    // The width the layout settles at and the one it tried before.
    if (_layouts.size() >= 2) {
        _layouts.removeFirst();
    }
    _layouts.append(layout);
    return *layout;
}

int ScheduleSummaryCardList::heightForWidth(int width) const { return _layout(width).height; }

QSize ScheduleSummaryCardList::sizeHint() const
{
    const int width = _expectedWidth > 0 ? _expectedWidth : 360;
    return { width, heightForWidth(width) };
}

QSize ScheduleSummaryCardList::minimumSizeHint() const
{
    const CardFonts fonts = cardFonts(this);
    int height = 0;
    for (const ScheduleSummaryCardModel& card : _cards) {
        height += (height > 0 ? kGap : 0) + estimatedCardHeight(card, fonts, card.linkText.isEmpty() ? 0 : kLinkHeight);
    }
    // Layouts measure their height at their least width too: at the expected width that is the
    // measurement they need anyway. The page builds anew when its width changes.
    return { _expectedWidth > 0 ? _expectedWidth : 160, height };
}

int ScheduleSummaryCardList::areaCount() const
{
    int count = int(_cards.size());
    for (const ScheduleSummaryCardModel& card : _cards) {
        count += card.linkText.isEmpty() ? 0 : 1;
    }
    return count;
}

ScheduleSummaryCardList::Area ScheduleSummaryCardList::area(int index) const
{
    const Layout& layout = _current();
    if (index < 0 || index >= layout.areas.size()) {
        return {};
    }
    const Layout::Ref& ref = layout.areas[index];
    const ScheduleSummaryCardModel& card = _cards[ref.card];
    Area area;
    area.cardKey = card.key;
    area.link = ref.link;
    area.rect = ref.rect;
    if (ref.link) {
        area.key = card.linkKey;
        area.text = card.linkText;
        area.accessibleName = card.linkAccessibleName;
        area.toolTip = plainToolTipText(card.linkAccessibleName);
        area.textElided = layout.geometry[ref.card].linkElided;
    } else {
        area.key = card.key;
        area.text = card.title;
        area.accessibleName = card.accessibleName;
        area.accessibleDescription = card.accessibleDescription;
    }
    return area;
}

QList<ScheduleSummaryCardList::Area> ScheduleSummaryCardList::areas() const
{
    QList<Area> all;
    for (int i = 0; i < areaCount(); ++i) {
        all.append(area(i));
    }
    return all;
}

int ScheduleSummaryCardList::indexOfArea(const QString& key, const QString& cardKey) const
{
    const Layout& layout = _current();
    for (int i = 0; i < layout.areas.size(); ++i) {
        const Layout::Ref& ref = layout.areas[i];
        const ScheduleSummaryCardModel& card = _cards[ref.card];
        if ((ref.link ? card.linkKey : card.key) == key && (cardKey.isEmpty() || card.key == cardKey)) {
            return i;
        }
    }
    return -1;
}

int ScheduleSummaryCardList::areaAt(const QPoint& point) const
{
    const Layout& layout = _current();
    // A link lies inside its card and comes after it: the last hit wins.
    int found = -1;
    for (int i = 0; i < layout.areas.size(); ++i) {
        if (layout.areas[i].rect.contains(point)) {
            found = i;
        } else if (found >= 0) {
            break;
        }
    }
    return found;
}

void ScheduleSummaryCardList::focusArea(int index, Qt::FocusReason reason)
{
    if (index < 0 || index >= areaCount()) {
        return;
    }
    const int old = _focus;
    _focus = index;
    _keyboardFocus = reason != Qt::MouseFocusReason;
    if (!hasFocus()) {
        setFocus(reason);
    }
    _updateArea(old);
    _updateArea(_focus);
    if (_keyboardFocus) {
        _revealArea(_focus);
    }
    _notifyFocus();
}

void ScheduleSummaryCardList::activateArea(int index)
{
    const Layout& layout = _current();
    if (index < 0 || index >= layout.areas.size()) {
        return;
    }
    const Layout::Ref ref = layout.areas[index];
    const ScheduleSummaryCardModel& card = _cards[ref.card];
    if (ref.link) {
        if (card.onTeacher) {
            card.onTeacher(card.teacherNames);
        }
    } else if (card.onTap) {
        card.onTap();
    }
}

bool ScheduleSummaryCardList::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = areaAt(help->pos());
        const Area hit = area(index);
        if (index >= 0 && !hit.toolTip.isEmpty()) {
            QToolTip::showText(help->globalPos(), hit.toolTip, this, hit.rect);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void ScheduleSummaryCardList::paintEvent(QPaintEvent* event)
{
    const Layout& layout = _current();
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRect dirty = event->rect();
    const int focused = focusedArea();
    const int hoveredCard = _hover >= 0 ? layout.areas[_hover].card : -1;
    int index = 0;
    for (int i = 0; i < _cards.size(); ++i) {
        const int cardArea = index;
        const int linkArea = _cards[i].linkText.isEmpty() ? -1 : index + 1;
        index += linkArea >= 0 ? 2 : 1;
        const QRect rect = layout.cardRects[i];
        if (!rect.intersects(dirty)) {
            continue;
        }
        const CardGeometry& g = layout.geometry[i];
        painter.save();
        painter.translate(rect.topLeft());
        const QRect local(QPoint(0, 0), rect.size());
        paintCardSurface(painter, local, t, hoveredCard == i || focused == cardArea, _pressed == cardArea);
        paintCardFace(painter, _cards[i], g, layout.fonts, t, rect.height(), true);
        if (linkArea >= 0) {
            paintTeacherLink(painter, g.link, _cards[i].linkText, g.linkElided, layout.fonts.link, t,
                _hover == linkArea || _pressed == linkArea);
        }
        if (_keyboardFocus && (focused == cardArea || focused == linkArea)) {
            // The keyboard's place: a ring in the brand colour inside the area.
            const bool onLink = focused == linkArea;
            const QRectF ring = QRectF(onLink ? g.link : local).adjusted(1, 1, -1, -1);
            painter.setPen(QPen(QColor::fromRgba(t.brand), 2));
            painter.setBrush(Qt::NoBrush);
            const double radius = onLink ? t.radiusSm : 0;
            painter.drawRoundedRect(ring, radius, radius);
        }
        painter.restore();
    }
}

void ScheduleSummaryCardList::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        _layouts.clear();
        updateGeometry();
        update();
    }
}

void ScheduleSummaryCardList::mousePressEvent(QMouseEvent* event)
{
    const int index = event->button() == Qt::LeftButton ? areaAt(event->position().toPoint()) : -1;
    if (index < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    _pressed = index;
    focusArea(index, Qt::MouseFocusReason);
    _updateArea(index);
    event->accept();
}

void ScheduleSummaryCardList::mouseMoveEvent(QMouseEvent* event)
{
    _setHover(areaAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void ScheduleSummaryCardList::mouseReleaseEvent(QMouseEvent* event)
{
    if (_pressed < 0 || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int pressed = _pressed;
    _pressed = -1;
    _updateArea(pressed);
    event->accept();
    // As a button: the release must land on what was pressed (a card holds its link).
    if (area(pressed).rect.contains(event->position().toPoint())) {
        activateArea(pressed);
    }
}

void ScheduleSummaryCardList::leaveEvent(QEvent* event)
{
    _setHover(-1);
    QWidget::leaveEvent(event);
}

void ScheduleSummaryCardList::keyPressEvent(QKeyEvent* event)
{
    const bool activate
        = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (activate && event->modifiers() == Qt::NoModifier && focusedArea() >= 0) {
        _keyboardFocus = true;
        activateArea(_focus);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScheduleSummaryCardList::focusInEvent(QFocusEvent* event)
{
    if (event->reason() == Qt::TabFocusReason) {
        _focus = 0;
    } else if (event->reason() == Qt::BacktabFocusReason) {
        _focus = std::max(0, areaCount() - 1);
    }
    _focus = std::clamp(_focus, 0, std::max(0, areaCount() - 1));
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        _keyboardFocus = true;
        _revealArea(_focus);
    } else if (event->reason() == Qt::MouseFocusReason) {
        _keyboardFocus = false;
    }
    QWidget::focusInEvent(event);
    _updateArea(_focus);
    _notifyFocus();
}

void ScheduleSummaryCardList::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    _updateArea(_focus);
}

bool ScheduleSummaryCardList::focusNextPrevChild(bool next)
{
    const int target = _focus + (next ? 1 : -1);
    if (hasFocus() && target >= 0 && target < areaCount()) {
        focusArea(target, next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void ScheduleSummaryCardList::_setHover(int index)
{
    if (index == _hover) {
        return;
    }
    const int old = _hover;
    _hover = index;
    _updateArea(old);
    _updateArea(index);
    if (index >= 0) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

void ScheduleSummaryCardList::_updateArea(int index)
{
    const Layout& layout = _current();
    if (index >= 0 && index < layout.areas.size()) {
        // The whole card: its veil and its link's look go together.
        update(layout.cardRects[layout.areas[index].card]);
    }
}

void ScheduleSummaryCardList::_revealArea(int index)
{
    const QRect rect = area(index).rect;
    if (rect.isEmpty()) {
        return;
    }
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            if (scroll->widget() && scroll->widget()->isAncestorOf(this)) {
                const QPoint centre = mapTo(scroll->widget(), rect.center());
                scroll->ensureVisible(centre.x(), centre.y(), rect.width() / 2 + 8, rect.height() / 2 + 8);
            }
            return;
        }
    }
}

void ScheduleSummaryCardList::_notifyFocus()
{
    if (!QAccessible::isActive() || !hasFocus()) {
        return;
    }
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(_focus);
    QAccessible::updateAccessibility(&event);
}

QWidget* buildScheduleExamSection(const QList<ExamTimetableEntry>& exams, bool showDate, QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("schedule-exam-section"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* icon = new OrvuIconView(ScheduleGlyph::exam, 18, section);
    icon->setColor(tokenColor(&OrvuThemeExtension::danger));
    header->addWidget(icon);
    auto* title = text(QStringLiteral("考试安排"), OrvuTextRole::titleSmall, section);
    title->setWeight(800);
    header->addWidget(title, 1);
    column->addLayout(header);

    for (const ExamTimetableEntry& exam : exams) {
        column->addSpacing(8);
        auto* content = new QWidget();
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(new AccentBar(QColor::fromRgba(orvuTheme(parent).danger), 4, std::nullopt, content));
        auto* lines = new QVBoxLayout();
        lines->setSpacing(4);
        QString first = exam.timeLabel();
        if (showDate) {
            first = QStringLiteral("%1月%2日 ").arg(exam.date.month()).arg(exam.date.day())
                + ScheduleWeek::weekdayLabel(exam.date.dayOfWeek()) + QStringLiteral(" · ") + first;
        }
        auto* when = text(first, OrvuTextRole::labelLarge, content);
        when->setObjectName(QStringLiteral("schedule-exam-time"));
        when->setColor(tokenColor(&OrvuThemeExtension::danger));
        when->setWeight(800);
        lines->addWidget(when);
        auto* name = text(exam.displayName(), OrvuTextRole::titleSmall, content);
        name->setObjectName(QStringLiteral("schedule-exam-title"));
        name->setWeight(800);
        name->setMaxLines(2);
        lines->addWidget(name);
        QStringList place;
        if (!exam.room.isEmpty()) {
            place.append(exam.room);
        }
        if (!exam.seat.isEmpty()) {
            place.append(QStringLiteral("座位 ") + exam.seat);
        }
        const QStringList extra = { exam.courseCode != exam.displayName() ? exam.courseCode : QString(),
            place.join(QStringLiteral(" · ")), exam.remark };
        for (const QString& line : extra) {
            if (line.isEmpty()) {
                continue;
            }
            auto* detail = text(line, OrvuTextRole::bodySmall, content);
            detail->setObjectName(QStringLiteral("schedule-exam-detail"));
            detail->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
            lines->addWidget(detail);
        }
        row->addLayout(lines, 1);
        OrvuSurfaceCardOptions options;
        options.padding = QMargins(16, 12, 16, 12);
        options.borderRadius = 0;
        auto* card = new OrvuSurfaceCard(content, options, section);
        card->setObjectName(QStringLiteral("schedule-exam-") + exam.identityKey());
        column->addWidget(card);
    }
    return section;
}

QWidget* buildScheduleInfoRow(const QString& label, const QString& value, QWidget* parent)
{
    auto* rowWidget = new QWidget(parent);
    rowWidget->setObjectName(QStringLiteral("schedule-info-row-") + label);
    auto* column = new QVBoxLayout(rowWidget);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(4);
    auto* labelText = text(label, OrvuTextRole::labelMedium, rowWidget);
    labelText->setObjectName(QStringLiteral("schedule-info-label"));
    labelText->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    labelText->setWeight(800);
    column->addWidget(labelText);
    auto* valueText = text(value, OrvuTextRole::bodyMedium, rowWidget);
    valueText->setObjectName(QStringLiteral("schedule-info-value"));
    column->addWidget(valueText);
    return rowWidget;
}

} // namespace orvu
