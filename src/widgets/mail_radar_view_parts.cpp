/*
 * Supplies the parts the mail radar screen is assembled from: fixed texts, badge lists, dialog
 * contents, small painted widgets and a column that builds its rows only near the viewport.
 * LazyColumn lays rows out by an estimated height until they are built, then by the measured one,
 * and corrects its total when the two differ. ItemMetrics works out such estimates by arithmetic
 * alone, so its constants have to follow the real sizes of Badge and AccentBar. The confirm
 * content and MemoryEditor hand back their answer by closing the modal route around them, so they
 * have to be shown inside one.
 */
#include "widgets/mail_radar_view_parts.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/mail_radar_view.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_modal_frame.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orvu::mail_radar_view {

const QStringList& consentParagraphs()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const QStringList paragraphs {
        QStringLiteral("Mirel会分析所选时间范围内的邮件主题、正文和安全附件，生成摘要、优先级、截止时间与下一步行动；"
                       "外语邮件还会生成中文翻译。"),
        QStringLiteral(
            "图片和二维码会在邮件详情中直接展示；PDF、Word、PPT、Excel 和常见文本可交给Mirel分析，单个源附件上限 "
            "20 MB。压缩包、程序、脚本及未知格式不会发送，二维码链接不会自动打开。"),
        QStringLiteral("不会发送邮箱密码、Cookie、Token 或其他登录凭据。分析结果仅在本机按当前账号保存。"),
    };
    return paragraphs;
}

// The number counts the items of this section alone; an item that sits in two sections is counted
// in both. Three items give the title, two spaces and "3".
QString sectionHeading(const MailRadarSection& section)
{
    return section.title + QStringLiteral("  ") + QString::number(section.items.size());
}

// The tests run in order of precedence: a pending item gets the waiting badge and nothing else,
// even if it is also a recall notice, and an analysed recall notice gets no badge. Other items get
// two badges, or three with a deadline: category and sender role for direct mail, priority and
// category for the rest.
QList<std::pair<QString, QColor>> badgesOf(const OrvuThemeExtension& t, const MailRadarItem& item)
{
    if (item.analysisPending) {
        return { { QStringLiteral("等待分析"), OrvuThemeExtension::color(t.textMuted) } };
    }
    if (item.isRecallNotice) {
        return {};
    }
    QList<std::pair<QString, QColor>> badges;
    const bool direct = item.category == MailRadarCategory::direct;
    if (!direct) {
        badges.append({ label(item.priority), mailRadarItemColor(t, item, false) });
    }
    badges.append({ label(item.category), OrvuThemeExtension::color(t.brand) });
    if (direct) {
        badges.append({ label(item.senderRole), OrvuThemeExtension::color(t.info) });
    }
    if (!item.deadlineText.isEmpty()) {
        badges.append({ item.deadlineText, OrvuThemeExtension::color(t.warning) });
    }
    return badges;
}

// The parent argument is ignored: the content is returned without a parent, and whoever shows it
// has to take it over. The answer travels as the result of the modal route, false for the cancel
// button and true for the action button.
QWidget* buildConfirmContent(QWidget*, const QString& title, const QString& text, const QString& action)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);
    auto* heading = new OrvuText(title, OrvuTextRole::titleLarge, content);
    heading->setObjectName(QStringLiteral("mail-radar-confirm-title"));
    column->addWidget(heading);
    auto* body = new OrvuText(text, OrvuTextRole::bodyMedium, content);
    body->setObjectName(QStringLiteral("mail-radar-confirm-text"));
    column->addWidget(body);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), content);
    cancel->setObjectName(QStringLiteral("mail-radar-confirm-cancel"));
    cancel->setProperty("orvuVariant", QStringLiteral("text"));
    auto* confirm = new QPushButton(action, content);
    confirm->setObjectName(QStringLiteral("mail-radar-confirm-action"));
    confirm->setProperty("orvuVariant", QStringLiteral("danger"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { border-radius: 8px; padding: 6px 16px; }"));
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addLayout(actions);
    // With content as the context object, both connections end when it is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { closeEnclosingModalRoute(content, false); });
    QObject::connect(confirm, &QPushButton::clicked, content, [content] { closeEnclosingModalRoute(content, true); });
    return content;
}

// ---- Height estimates ----

namespace {

const OrvuTextStyle& styleOf(const QWidget* context, OrvuTextRole role)
{
    return textStyleOf(OrvuTheme::of(context).textTheme, role);
}

} // namespace

// Reads the theme's line heights and font sizes once, so that estimating many items needs no
// further font lookups. The values are those in force at construction; a later change of text
// theme needs a new object. badgeHeight uses the same formula as Badge::sizeHint.
ItemMetrics::ItemMetrics(const QWidget* context)
    : titleLine(styleOf(context, OrvuTextRole::titleSmall).lineHeight())
    , timeLine(styleOf(context, OrvuTextRole::labelSmall).lineHeight())
    , summaryLine(styleOf(context, OrvuTextRole::bodySmall).lineHeight())
    , tileTitleLine(styleOf(context, OrvuTextRole::bodyMedium).lineHeight())
    , tileSummaryLine(styleOf(context, OrvuTextRole::bodySmall).lineHeight())
    , summarySize(styleOf(context, OrvuTextRole::bodySmall).size)
    , badgeSize(styleOf(context, OrvuTextRole::labelSmall).size)
    , badgeHeight(std::ceil(QFontMetricsF(styleOf(context, OrvuTextRole::labelSmall).font()).height()) + 6)
{
}

// At size 12 the text "AB " followed by one CJK character gives 2 * 6.96 + 3.6 + 12 = 29.52.
double ItemMetrics::approximateAdvance(const QString& text, double size)
{
    // Shaping a thousand summaries costs more than the whole build; an estimate only has to be close,
    // as a built card measures itself. Wide (CJK) characters take about one em, others about half.
    double width = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A surrogate pair is one character. Its high half lies above 0x2E80 and already counts as
        // a full em, so the low half adds nothing.
        if (c.isLowSurrogate()) {
            continue;
        }
        width += u >= 0x2E80 ? size : u == u' ' ? 0.3 * size : 0.58 * size;
    }
    return width;
}

// Mirrors the card's layout (padding 12/14, a 4-wide bar and 12 of spacing, lines 6 apart, badges
// wrapping 6 apart).
int ItemMetrics::cardHeight(const MailRadarItem& item, const QList<std::pair<QString, QColor>>& badges, int width) const
{
    // A card 360 wide leaves 360 - 42 = 318 for the text column. The lower bound of 1 keeps the
    // column positive on a very narrow card.
    const double column = std::max(1, width - 12 - 14 - 4 - 12);
    // The title row is as tall as its tallest part; 9 is what the unread dot asks for.
    double height = std::max({ std::ceil(titleLine), std::ceil(timeLine), item.isUnread ? 9.0 : 0.0 });
    const QString& text = item.analysisPending ? pendingSummary() : item.summaryZh;
    // The summary is counted as one line or two, however long it is. A line break forces two,
    // since the width estimate knows nothing of breaks.
    const bool oneLine = !text.contains(QLatin1Char('\n')) && approximateAdvance(text, summarySize) <= column;
    height += 6 + std::ceil((oneLine ? 1 : 2) * summaryLine);
    if (!badges.isEmpty()) {
        int rows = 1;
        double x = 0;
        for (const auto& entry : badges) {
            // The 17 is the horizontal allowance of Badge::sizeHint. The cap at the column width
            // gives an overlong badge a row of its own, where it is elided.
            const double w = std::min(column, approximateAdvance(entry.first, badgeSize) + 17);
            // The test x > 0 keeps the first badge of a row from wrapping. In a column of 318,
            // badges of 150, 100 and 80 put x at 156, then 262; 262 + 80 exceeds 318, so the third
            // opens row two. With a badgeHeight of 20 that adds 6 + 40 + 6 = 52.
            if (x > 0 && x + w > column) {
                ++rows;
                x = 0;
            }
            x += w + 6;
        }
        height += 6 + rows * badgeHeight + (rows - 1) * 6;
    }
    // 24 is the padding above and below. The floor of 58 is the fixed height of AccentBar, so a
    // card is estimated at 82 or more.
    return int(std::ceil(24 + std::max(58.0, height)));
}

// Title and summary count as one line each, so the width plays no part. Lines of 20 and 16 give 16
// + 38 = 54; the floor of 22 applies when the text is lower than that.
int ItemMetrics::tileHeight() const
{
    return int(16 + std::max(22.0, std::ceil(tileTitleLine) + 2 + std::ceil(tileSummaryLine)));
}

// Stands in for the summary of an item whose analysis is pending. It returns a reference to a
// static string because cardHeight binds a reference to either this or the item's own summary.
const QString& pendingSummary()
{
    static const QString text = QStringLiteral("Mirel分析待重试");
    return text;
}

// ---- Badge ----

Badge::Badge(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , _text(text)
    , _color(color)
{
    setObjectName(QStringLiteral("mail-radar-badge"));
    setAccessibleName(text);
    // Maximum lets a layout squeeze the badge down to minimumSizeHint but not stretch it past its
    // text.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// The style's own font, not the widget's: the size must not change once the badge is shown.
QFont Badge::_font() const { return textStyleOf(OrvuTheme::of(this).textTheme, OrvuTextRole::labelSmall).font(); }

// The 17 is the 8 of inset that paintEvent leaves on each side plus one spare pixel; the 6 is its
// 3 above and below. Text 40.2 wide gives 41 + 17 = 58. A change here has to be repeated in
// paintEvent and in ItemMetrics.
QSize Badge::sizeHint() const
{
    const QFontMetricsF metrics(_font());
    return { int(std::ceil(metrics.horizontalAdvance(_text))) + 17, int(std::ceil(metrics.height())) + 6 };
}

// Room for the ellipsis alone, as paintEvent elides what does not fit. The min keeps this from
// exceeding sizeHint when the text is narrower than an ellipsis.
QSize Badge::minimumSizeHint() const
{
    const QFontMetricsF metrics(_font());
    return { std::min(sizeHint().width(), int(std::ceil(metrics.horizontalAdvance(QStringLiteral("…")))) + 17),
        int(std::ceil(metrics.height())) + 6 };
}

// Both size hints come from the theme's font, so the layout has to be told to ask for them again
// when font or style changes.
void Badge::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
    }
}

void Badge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = _color;
    fill.setAlphaF(0.12f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const QRectF box = QRectF(rect());
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QFont font = _font();
    painter.setFont(font);
    painter.setPen(_color);
    const QRectF inner = QRectF(rect()).adjusted(8, 3, -8, -3);
    // The half pixel of slack keeps rounding from eliding a text that just fits.
    painter.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetricsF(font).elidedText(_text, Qt::ElideRight, inner.width() + 0.5));
}

// ---- Accent bar, unread dot, divider ----

AccentBar::AccentBar(const QColor& color, QWidget* parent)
    : QWidget(parent)
    , _color(color)
{
    setObjectName(QStringLiteral("mail-radar-accent"));
    // The height of 58 is also the minimum content height in ItemMetrics::cardHeight; the two have
    // to change together.
    setFixedSize(4, 58);
}

void AccentBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_color);
    painter.drawRoundedRect(QRectF(rect()), 2, 2);
}

UnreadDot::UnreadDot(const QString& itemKey, int size, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , _color(color)
{
    // The item key in the name tells the dots of different items apart.
    setObjectName(QStringLiteral("mail-radar-unread-indicator-") + itemKey);
    setAccessibleName(QStringLiteral("未读"));
    setFixedSize(size, size);
}

void UnreadDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_color);
    painter.drawEllipse(QRectF(rect()));
}

// ---- Scan button ----

ScanButton::ScanButton(bool scanning, QWidget* parent)
    : OrvuIconButton(icons::scan, 22, QStringLiteral("分析新邮件"), parent)
{
    setFixedSize(40, 40);
    // The ring exists only if the button is made while scanning, and paintEvent takes its presence
    // as the sign to leave the icon out.
    if (scanning) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        _ring = new OrvuProgressRing(20, 2, this);
        _ring->setObjectName(QStringLiteral("mail-radar-scan-spinner"));
        // Without this the ring would take the clicks meant for the button beneath it.
        _ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(_ring, 0, Qt::AlignCenter);
    }
}

void ScanButton::paintEvent(QPaintEvent* event)
{
    // With a ring the whole base painting is skipped, as the icon would otherwise show through it.
    if (!_ring) {
        OrvuIconButton::paintEvent(event);
    }
}

// ---- Look-back selector ----

RangeButton::RangeButton(int days, bool compact, QWidget* parent)
    : QAbstractButton(parent)
    , _compact(compact)
{
    activateOnEnter(this);
    setText(QString::number(days) + QStringLiteral(" 天"));
    setAccessibleName(QStringLiteral("分析时间范围"));
    setToolTip(QStringLiteral("分析时间范围"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont RangeButton::_font() const { return textStyleOf(OrvuTheme::of(this).textTheme, OrvuTextRole::labelLarge).font(); }

QSize RangeButton::sizeHint() const
{
    const int padding = _compact ? 8 : 12;
    const int textWidth = QFontMetrics(_font()).horizontalAdvance(text());
    // Adds up the same steps that paintEvent walks with x: padding, icon 18, gap 6, text, then gap
    // 4 and arrow 16 unless compact. Text 40 wide gives 108 in full form and 80 in compact form.
    // The two methods have to stay in step or the content is cut off.
    const int width = padding + 18 + 6 + textWidth + (_compact ? 0 : 4 + 16) + padding;
    return { width, 48 };
}

void RangeButton::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RangeButton::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void RangeButton::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The button is 48 high but its frame only 35, so the clickable area reaches beyond the
    // visible box. The half pixels centre the 1-wide pen on whole pixels and keep it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 6.5, -0.5, -6.5);
    painter.setPen(QPen(QColor::fromRgba(t.border), 1));
    painter.setBrush(
        _hovered || isDown() || hasFocus() ? OrvuThemeExtension::withOpacity(t.brand, 0.08) : QColor(Qt::transparent));
    painter.drawRoundedRect(box, t.radiusSm, t.radiusSm);
    const int padding = _compact ? 8 : 12;
    const QColor foreground = QColor::fromRgba(t.textPrimary);
    int x = padding;
    OrvuIcons::paint(painter, QRectF(x, 0, 18, height()), icons::range, QColor::fromRgba(t.brand), 18);
    x += 18 + 6;
    const QFont font = _font();
    painter.setFont(font);
    painter.setPen(foreground);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text());
    painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth;
    if (!_compact) {
        OrvuIcons::paint(painter, QRectF(x + 4, 0, 16, height()), icons::dropDown, QColor::fromRgba(t.textMuted), 16);
    }
}

// ---- Collapsed section head ----

SectionHead::SectionHead(char32_t icon, const QString& title, bool expanded, QWidget* parent)
    : QAbstractButton(parent)
    , _expanded(expanded)
{
    activateOnEnter(this);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(8);
    auto* glyph = new OrvuIconView(icon, 20, this);
    glyph->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    auto* text = new OrvuText(title, OrvuTextRole::titleSmall, this);
    text->setObjectName(QStringLiteral("mail-radar-section-title"));
    text->setWeight(700);
    text->setMaxLines(1);
    // The title takes all the spare width, which holds the arrow at the right edge.
    row->addWidget(text, 1);
    _arrow = new OrvuIconView(expanded ? icons::expandLess : icons::expandMore, 22, this);
    _arrow->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    row->addWidget(_arrow, 0, Qt::AlignVCenter);
}

// Changes only the recorded state and the arrow; showing or hiding the section's rows is up to the
// caller.
void SectionHead::setExpanded(bool expanded)
{
    _expanded = expanded;
    _arrow->setGlyph(expanded ? icons::expandLess : icons::expandMore);
}

QSize SectionHead::sizeHint() const { return layout()->sizeHint(); }

QSize SectionHead::minimumSizeHint() const { return layout()->minimumSize(); }

// QAbstractButton leaves paintEvent pure virtual, so an override is required. It stays empty
// because the child widgets draw the icon, title and arrow.
void SectionHead::paintEvent(QPaintEvent*) { }

// ---- List row ----

ItemTile::ItemTile(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , _onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void ItemTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        update();
    }
    // Accepting the press of any button keeps it from going on to the parent widget and brings the
    // matching release here.
    event->accept();
}

void ItemTile::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap needs a left press that began on this row and a release inside it, so dragging off the
    // row before letting go cancels it.
    const bool tapped = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    update();
    if (tapped && _onTap) {
        // The tap may replace this row.
        const std::function<void()> tap = _onTap;
        // Runs from a local copy, which outlives the member if the row is destroyed during the
        // call. For the same reason no member is touched afterwards.
        tap();
    }
}

void ItemTile::keyPressEvent(QKeyEvent* event)
{
    // Keys that do not count as a tap, and all keys when there is no callback, go on to the
    // default handling.
    if (_onTap && tapOnKey(event, _onTap)) {
        return;
    }
    QWidget::keyPressEvent(event);
}

void ItemTile::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ItemTile::leaveEvent(QEvent* event)
{
    _hovered = false;
    _pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void ItemTile::paintEvent(QPaintEvent*)
{
    // At rest nothing is painted and the background shows through. Keyboard focus gets the same
    // tint as hovering, a press a stronger one.
    if (!_hovered && !_pressed && !hasFocus()) {
        return;
    }
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(OrvuThemeExtension::withOpacity(t.textPrimary, _pressed ? 0.08 : 0.04));
    painter.drawRoundedRect(QRectF(rect()), t.radiusSm, t.radiusSm);
}

// ---- Lazy column ----

LazyColumn::LazyColumn(QScrollArea* scroll, int spacing, QWidget* parent)
    : QWidget(parent)
    , _scroll(scroll)
    , _viewport(scroll ? scroll->viewport() : nullptr)
    , _spacing(spacing)
{
    // Fixed makes the layout give the column exactly the height of sizeHint, which is the sum of
    // its rows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without a scroll area there is no visible range to go by: _place returns at once, no row is
    // built, and the column only reports estimated heights.
    if (_scroll) {
        connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _place(); });
        _viewport->installEventFilter(this);
    }
}

void LazyColumn::addRow(Row row)
{
    // The -1 widths match no real width, so the first height request calls the row's estimate.
    _rows.append(Entry { std::move(row), {}, -1, 0, -1, 0 });
    // Drops the cached total, which lacks the new row.
    _totalWidth = -1;
    updateGeometry();
}

// Counts the rows that have a widget at this moment; the number falls again when _place lets
// distant rows go.
int LazyColumn::builtCount() const
{
    return int(std::count_if(_rows.begin(), _rows.end(), [](const Entry& e) { return bool(e.widget); }));
}

// A measured height counts only for the width it was measured at. At another width even a built
// row falls back to its estimate, computed once per width, until _place measures it again.
int LazyColumn::_height(Entry& entry, int width) const
{
    if (entry.widget && entry.builtWidth == width) {
        return entry.height;
    }
    if (entry.estimatedWidth != width) {
        entry.estimated = entry.row.estimate(width);
        entry.estimatedWidth = width;
    }
    return entry.estimated;
}

// The total is cached for one width at a time, as layouts ask for it repeatedly. Rows of 80, 100
// and 60 with a spacing of 8 give 240 + 16 = 256.
int LazyColumn::heightForWidth(int width) const
{
    if (width == _totalWidth) {
        return _total;
    }
    int total = 0;
    for (Entry& entry : _rows) {
        total += _height(entry, width);
    }
    // Spacing goes between rows only, and the check keeps an empty column at 0 instead of a
    // negative height.
    total += _rows.isEmpty() ? 0 : _spacing * int(_rows.size() - 1);
    _totalWidth = width;
    _total = total;
    return total;
}

// The height at the width the column has now; a new width asks the layout again (resizeEvent).
QSize LazyColumn::sizeHint() const
{
    // Before the first layout the width can be 0, so 360 serves as a provisional width for the
    // estimate.
    const int w = width() > 0 ? width() : 360;
    return { w, heightForWidth(w) };
}

// A minimum width of 0 lets the column narrow freely, while the full height as minimum keeps rows
// from being squeezed.
QSize LazyColumn::minimumSizeHint() const { return { 0, sizeHint().height() }; }

void LazyColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Row heights depend on the width alone, so a mere change of height does not ask the layout
    // again.
    if (event->size().width() != event->oldSize().width()) {
        updateGeometry();
    }
    _place();
}

// The visible range is computed relative to the column's position, so a move can bring other rows
// into reach.
void LazyColumn::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    _schedulePlace();
}

void LazyColumn::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _schedulePlace();
}

bool LazyColumn::eventFilter(QObject* watched, QEvent* event)
{
    // Compared by the viewport kept at construction: while the scroll area is being destroyed it is
    // no longer a scroll area, and its viewport still gets events.
    if (_viewport && watched == _viewport && event->type() == QEvent::Resize) {
        _schedulePlace();
    }
    // The filter only observes; returning false lets the viewport handle the event as usual.
    return false;
}

// Gathers any number of requests within one turn of the event loop into a single placement. The
// timer is bound to this object, so it does not fire once the column is gone.
void LazyColumn::_schedulePlace()
{
    if (_placePending) {
        return;
    }
    _placePending = true;
    QTimer::singleShot(0, this, [this] {
        _placePending = false;
        _place();
    });
}

void LazyColumn::_place()
{
    // Building, measuring or showing a row can raise events that lead back here, and _placing
    // stops that recursion. A hidden column builds nothing; showEvent schedules the pass it
    // missed.
    if (_placing || !_scroll || !isVisible() || width() <= 0) {
        return;
    }
    _placing = true;
    const int w = width();
    QWidget* viewport = _scroll->viewport();
    // The viewport's top edge in the column's own coordinates. It is negative, for example -200,
    // while the column starts 200 below that edge.
    const int visibleTop = mapFrom(viewport, QPoint(0, 0)).y();
    const int view = viewport->height();
    // Build what is within a screen of the visible part; let go of what is further than three.
    const int buildFrom = visibleTop - view;
    const int buildTo = visibleTop + 2 * view;
    // With a view of 600 and visibleTop at 1000, rows are built from 400 to 2200 and kept from
    // -800 to 3400. The wider keep range stops a row near the limit from being built and dropped
    // again on small scrolls.
    const int keepFrom = visibleTop - 3 * view;
    const int keepTo = visibleTop + 4 * view;
    bool changed = false;
    int top = 0;
    for (Entry& entry : _rows) {
        int h = _height(entry, w);
        const bool wanted = top + h >= buildFrom && top <= buildTo;
        if (!entry.widget && wanted) {
            entry.widget = entry.row.build(this);
            // Forces the measurement just below, which also serves rows built earlier at another
            // width.
            entry.builtWidth = -1;
        }
        if (entry.widget && entry.builtWidth != w) {
            QWidget* widget = entry.widget;
            const int measured = widget->hasHeightForWidth() ? widget->heightForWidth(w) : widget->sizeHint().height();
            entry.builtWidth = w;
            entry.height = measured;
            if (entry.row.measured) {
                // Lets the owner remember the height beyond the life of this column.
                entry.row.measured(w, measured);
            }
            // A row built again later starts from what it measured.
            entry.estimated = measured;
            entry.estimatedWidth = w;
            // Only a difference from the height used so far matters. An estimate of 82 measured as
            // 98 moves the following rows down by 16 in this same pass, through h, and makes the
            // cached total stale.
            changed = changed || measured != h;
            h = measured;
        }
        if (entry.widget) {
            if (top + h < keepFrom || top > keepTo) {
                entry.widget->hide();
                // Hidden now but deleted later, as this pass may run while an event of that very
                // row is still being handled. Its measured height stays in estimated, so the total
                // does not jump.
                entry.widget->deleteLater();
                entry.widget = nullptr;
                entry.builtWidth = -1;
            } else {
                // Set on each pass, even for rows already built, since a corrected height above
                // shifts everything below it.
                entry.widget->setGeometry(0, top, w, h);
                entry.widget->show();
            }
        }
        top += h + _spacing;
    }
    _placing = false;
    if (changed) {
        // The new total reaches the layout, whose resize runs _place again. Rows already measured
        // at this width are not measured twice, so the cycle settles.
        _totalWidth = -1;
        updateGeometry();
    }
}

// ---- Memory candidate editor ----

MemoryEditor::MemoryEditor(OrvuAdaptiveModalPresentation presentation, const QString& content, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mail-radar-memory-editor-content"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* label = new OrvuText(QStringLiteral("记忆内容"), OrvuTextRole::labelLarge, body);
    label->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    column->addWidget(label);
    _field = new QPlainTextEdit(body);
    _field->setObjectName(QStringLiteral("mail-radar-memory-editor"));
    _field->setAccessibleName(QStringLiteral("记忆内容"));
    // Tab moves on to the next control instead of inserting a tab character.
    _field->setTabChangesFocus(true);
    _field->setPlainText(content.left(kMaxLength));
    const int line = _field->fontMetrics().lineSpacing();
    // Between three and six lines of text: a line spacing of 20 allows heights from 78 to 138.
    _field->setMinimumHeight(line * 3 + 18);
    _field->setMaximumHeight(line * 6 + 18);
    column->addWidget(_field);
    _counter = new OrvuText(QString(), OrvuTextRole::bodySmall, body);
    _counter->setObjectName(QStringLiteral("mail-radar-memory-editor-counter"));
    _counter->setAlignment(Qt::AlignRight);
    _counter->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    column->addWidget(_counter);
    // Connected after the field is filled and the counter exists, because _limit writes to the
    // counter. The initial text is counted by the explicit call at the end of the constructor.
    connect(_field, &QPlainTextEdit::textChanged, this, [this] { _limit(); });

    auto* footer = new QWidget;
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->addStretch(1);
    _saveButton = new QPushButton(QStringLiteral("保存"), footer);
    _saveButton->setObjectName(QStringLiteral("mail-radar-memory-editor-save"));
    _saveButton->setMinimumHeight(40);
    footerRow->addWidget(_saveButton);
    connect(_saveButton, &QPushButton::clicked, this, [this] { _save(); });

    OrvuModalFrameOptions options;
    options.footer = footer;
    auto* frame = new OrvuModalFrame(presentation, QStringLiteral("编辑记忆候选"), icons::edit, body, options, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    _limit();
}

void MemoryEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _field->setFocus();
    // Puts the cursor behind the existing text, ready for adding to it.
    _field->moveCursor(QTextCursor::End);
}

void MemoryEditor::_limit()
{
    const QString text = _field->toPlainText();
    if (text.size() > kMaxLength) {
        // setPlainText emits textChanged, so _limit runs again inside this call and updates the
        // counter for the shortened text. That is why the outer call returns without doing so. The
        // cursor then goes to the end, as replacing the text resets it.
        _field->setPlainText(text.left(kMaxLength));
        _field->moveCursor(QTextCursor::End);
        return;
    }
    // The size is in UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two.
    _counter->setText(QString::number(text.size()) + QStringLiteral("/") + QString::number(kMaxLength));
}

void MemoryEditor::_save()
{
    const QString text = _field->toPlainText().trimmed();
    // Text of nothing but whitespace leaves the editor open with no result. Otherwise the trimmed
    // text becomes the result of the modal route.
    if (text.isEmpty()) {
        return;
    }
    closeEnclosingModalRoute(this, text);
}

} // namespace orvu::mail_radar_view
