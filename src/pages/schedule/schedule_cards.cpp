#include "pages/schedule/schedule_cards.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_tooltip.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>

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
            // Whole pixels up, or the painted names come out ellipsised at their own width.
            const QFontMetricsF metrics(_font());
            _hint = QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 1 + 4 + 16 + 4, 44);
        }
        return *_hint;
    }
    [[nodiscard]] QSize minimumSizeHint() const override { return { 16 + 24, 44 }; }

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
        const QColor brand = QColor::fromRgba(orvuTheme(this).brand);
        if (isDown() || underMouse()) {
            QColor tint = brand;
            tint.setAlphaF(0.08f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            painter.drawRoundedRect(rect(), orvuTheme(this).radiusSm, orvuTheme(this).radiusSm);
        }
        painter.setFont(_font());
        painter.setPen(brand);
        const QRect textRect(2, 0, width() - 2 - 4 - 16 - 2, height());
        // Measured as the size hint measures, so names given their width are never cut.
        const QFontMetricsF metrics(painter.font());
        const bool elided = metrics.horizontalAdvance(text()) > textRect.width();
        // Read by tests, which cannot see the painted text.
        setProperty("textElided", elided);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
            elided ? metrics.elidedText(text(), Qt::ElideRight, textRect.width()) : text());
        OrvuIcons::paint(
            painter, QRectF(width() - 18, (height() - 16) / 2.0, 16, 16), ScheduleGlyph::profileLink, brand, 16);
    }

private:
    [[nodiscard]] QFont _font() const
    {
        QFont font = textStyleOf(OrvuTheme::of(this).textTheme, OrvuTextRole::bodySmall).font();
        font.setWeight(QFont::Bold);
        font.setUnderline(true);
        return font;
    }

    mutable std::optional<QSize> _hint;
};

[[nodiscard]] OrvuText* text(const QString& value, OrvuTextRole role, QWidget* parent)
{
    return new OrvuText(value, role, parent);
}

// Lines of text wrapped at a width, at most maxLines, the last one ellipsised when cut.
[[nodiscard]] QStringList wrappedLines(const QString& value, const QFont& font, double width, int maxLines)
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

// The inside of a summary card, drawn in one widget: the accent bar, the time row (icon, time in
// the accent, chevron), the title of up to two lines and a last line (place or course). A list
// shows hundreds of these, so only the keyed accent bar and the teacher link are widgets of their own.
class ScheduleSummaryContent : public QWidget {
public:
    struct Content {
        QColor accent;
        // The accent bar's height; none runs it down the whole card.
        std::optional<int> accentHeight;
        char32_t timeGlyph = 0;
        QString time;
        bool chevron = false;
        QString title;
        // The last line's icon; 0 for none.
        char32_t lineGlyph = 0;
        QString line;
        int minimumHeight = 0;
    };

    explicit ScheduleSummaryContent(Content content)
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
        const Geometry& g = _geometry(width());
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        if (!_accentBar) {
            painter.fillRect(QRectF(0, 0, kAccentWidth, _content.accentHeight.value_or(height())), _content.accent);
        }
        OrvuIcons::paint(painter, g.timeIcon, _content.timeGlyph, _content.accent, kTimeIconSize);
        drawLines(painter, g.time, { g.timeText }, g.fonts.time, _content.accent);
        if (_content.chevron) {
            OrvuIcons::paint(painter, g.chevron, ScheduleGlyph::chevron, QColor::fromRgba(t.textMuted), kChevronSize);
        }
        drawLines(painter, g.title, g.titleLines, g.fonts.title, QColor::fromRgba(t.textPrimary));
        if (_content.lineGlyph != 0) {
            OrvuIcons::paint(painter, g.lineIcon, _content.lineGlyph, QColor::fromRgba(t.textMuted), kLineIconSize);
        }
        drawLines(painter, g.line, { g.lineText }, g.fonts.line, QColor::fromRgba(t.textSecondary));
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
    static constexpr int kAccentWidth = 5;
    static constexpr int kTimeIconSize = 17;
    static constexpr int kChevronSize = 19;
    static constexpr int kLineIconSize = 16;
    static constexpr int kLinkGap = 12;

    struct Fonts {
        QFont time;
        QFont title;
        QFont line;
        double timeHeight = 0;
        double titleHeight = 0;
        double lineHeight = 0;
    };
    struct Geometry {
        int width = -1;
        Fonts fonts;
        QRectF timeIcon, time, chevron, title, lineIcon, line;
        QString timeText, lineText;
        QStringList titleLines;
        QRect trailing;
        QSize trailingHint;
        int height = 0;
    };

    static void drawLines(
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

    [[nodiscard]] Fonts _fonts() const
    {
        const OrvuTextTheme& theme = OrvuTheme::of(this).textTheme;
        const OrvuTextStyle time = textStyleOf(theme, OrvuTextRole::labelLarge).withWeight(800);
        const OrvuTextStyle title = textStyleOf(theme, OrvuTextRole::titleMedium).withWeight(800);
        const OrvuTextStyle line = textStyleOf(theme, OrvuTextRole::bodySmall);
        return { time.font(font()), title.font(font()), line.font(font()), time.lineHeight(), title.lineHeight(),
            line.lineHeight() };
    }

    [[nodiscard]] int _estimatedHeight() const
    {
        const Fonts f = _fonts();
        const double trailing = _trailing ? _trailing->sizeHint().height() : 0;
        const double rows = std::max({ double(kTimeIconSize), std::ceil(f.timeHeight), double(kChevronSize) }) + 12
            + std::ceil(f.titleHeight) + 8 + std::max({ double(kLineIconSize), std::ceil(f.lineHeight), trailing });
        return std::max(_content.minimumHeight, int(std::ceil(12 + rows + 12)));
    }

    // Kept per width and per look: the card may be measured before it reaches its theme.
    [[nodiscard]] const Geometry& _geometry(int width) const
    {
        Fonts fonts = _fonts();
        const QSize trailing = _trailing ? _trailing->sizeHint() : QSize();
        for (const Geometry& entry : _cache) {
            if (entry.width == width && entry.trailingHint == trailing && entry.fonts.time == fonts.time
                && entry.fonts.title == fonts.title && entry.fonts.line == fonts.line) {
                return entry;
            }
        }
        if (_cache.size() >= 3) {
            _cache.removeFirst();
        }
        _cache.append(_compute(width, std::move(fonts), trailing));
        return _cache.last();
    }

    [[nodiscard]] Geometry _compute(int width, Fonts fonts, QSize trailingHint) const
    {
        Geometry g;
        g.width = width;
        g.fonts = std::move(fonts);
        g.trailingHint = trailingHint;
        const Fonts& f = g.fonts;
        const double left = kAccentWidth + 16;
        const double right = width - 12;
        const double inner = std::max(1.0, right - left);
        double y = 12;

        const double timeHeight = std::ceil(f.timeHeight);
        const double timeRow
            = std::max({ double(kTimeIconSize), timeHeight, _content.chevron ? double(kChevronSize) : 0.0 });
        g.timeIcon = QRectF(left, y + (timeRow - kTimeIconSize) / 2, kTimeIconSize, kTimeIconSize);
        const double timeLeft = left + kTimeIconSize + 8;
        const double timeRight = _content.chevron ? right - kChevronSize - 8 : right;
        g.time = QRectF(timeLeft, y + (timeRow - timeHeight) / 2, std::max(0.0, timeRight - timeLeft), timeHeight);
        g.timeText = QFontMetricsF(f.time).elidedText(_content.time, Qt::ElideRight, std::max(1.0, g.time.width()));
        if (_content.chevron) {
            g.chevron = QRectF(right - kChevronSize, y + (timeRow - kChevronSize) / 2, kChevronSize, kChevronSize);
        }
        y += timeRow + 12;

        g.titleLines = wrappedLines(_content.title, f.title, inner, 2);
        const double titleHeight = std::ceil(double(std::max<qsizetype>(1, g.titleLines.size())) * f.titleHeight);
        g.title = QRectF(left, y, inner, titleHeight);
        y += titleHeight + 8;

        const double lineHeight = std::ceil(f.lineHeight);
        const double iconSize = _content.lineGlyph != 0 ? kLineIconSize : 0;
        double lineRow = std::max(iconSize, lineHeight);
        double lineLeft = left;
        double lineRight = right;
        if (_trailing) {
            const QSize hint = trailingHint;
            const int least = _trailing->minimumSizeHint().width();
            lineRow = std::max(lineRow, double(hint.height()));
            const double room = right - left - iconSize - (iconSize > 0 ? 4 : 0)
                - QFontMetricsF(f.line).horizontalAdvance(QStringLiteral("中…")) - kLinkGap;
            const int linkWidth = std::max(least, std::min(hint.width(), int(room)));
            g.trailing
                = QRect(int(right) - linkWidth, int(y + (lineRow - hint.height()) / 2), linkWidth, hint.height());
            lineRight = g.trailing.left() - kLinkGap;
        }
        if (iconSize > 0) {
            g.lineIcon = QRectF(lineLeft, y + (lineRow - iconSize) / 2, iconSize, iconSize);
            lineLeft += iconSize + 4;
        }
        g.line = QRectF(lineLeft, y + (lineRow - lineHeight) / 2, std::max(0.0, lineRight - lineLeft), lineHeight);
        g.lineText = QFontMetricsF(f.line).elidedText(_content.line, Qt::ElideRight, std::max(1.0, g.line.width()));
        y += lineRow + 12;
        g.height = std::max(_content.minimumHeight, int(std::ceil(y)));
        return g;
    }

    void _place()
    {
        if (_accentBar) {
            _accentBar->setGeometry(0, 0, kAccentWidth, _content.accentHeight.value_or(height()));
        }
        if (_trailing) {
            _trailing->setGeometry(_geometry(width()).trailing);
        }
    }

    Content _content;
    QPointer<QWidget> _accentBar;
    QPointer<QWidget> _trailing;
    mutable QList<Geometry> _cache;
};

[[nodiscard]] OrvuSurfaceCard* squareCard(QWidget* content, const std::function<void()>& onTap, QWidget* parent)
{
    OrvuSurfaceCardOptions options;
    options.padding = QMargins();
    options.borderRadius = 0;
    options.onTap = onTap;
    return new OrvuSurfaceCard(content, options, parent);
}

} // namespace

QWidget* buildScheduleCourseSummaryCard(
    const ScheduleMeetingBlock& block, const QString& keyPrefix, ScheduleCardActions actions, QWidget* parent)
{
    const QString room = block.meeting.room.isEmpty() ? QStringLiteral("--") : block.meeting.room;
    const QString suffix = block.course.code + u'-' + QString::number(block.meeting.startMinutes);

    ScheduleSummaryContent::Content content;
    content.accent = block.color;
    content.timeGlyph = ScheduleGlyph::time;
    content.time = block.meeting.startLabel + QStringLiteral(" - ") + block.meeting.endLabel;
    content.chevron = actions.showChevron;
    content.title = block.course.name;
    content.lineGlyph = ScheduleGlyph::location;
    content.line = room;
    auto* inner = new ScheduleSummaryContent(std::move(content));
    auto* card = squareCard(inner, actions.onTap, parent);
    card->setObjectName(keyPrefix + QStringLiteral("-course-") + suffix);
    card->setAccessibleName(QStringLiteral("课程：") + block.course.name);
    card->setAccessibleDescription(
        block.meeting.startLabel + u'-' + block.meeting.endLabel + QStringLiteral("，") + room);
    auto* bar = new AccentBar(block.color, 5, std::nullopt, inner);
    bar->setObjectName(keyPrefix + QStringLiteral("-accent-") + suffix);
    inner->setAccentBar(bar);

    const QStringList names = ScheduleWeek::teacherNames(block.course.teacher);
    if (!block.course.teacher.isEmpty() && !block.isTaBlock() && !names.isEmpty()) {
        auto* link = new TeacherLink(names.join(QStringLiteral(" · ")), inner);
        link->setObjectName(QStringLiteral("schedule-teacher-link-") + block.course.teacher);
        link->setAccessibleName(QStringLiteral("打开教师档案：") + names.join(QStringLiteral(" · ")));
        setPlainToolTip(link, link->accessibleName());
        auto onTeacher = actions.onTeacher;
        QObject::connect(link, &QAbstractButton::clicked, link, [onTeacher, names] {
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
    const QString label = ScheduleWeek::deadlineLabel(item);
    const QColor accent = scheduleDeadlineAccentColor(item, orvuTheme(parent));
    ScheduleSummaryContent::Content content;
    content.accent = accent;
    content.accentHeight = 116;
    content.timeGlyph = ScheduleGlyph::deadline;
    content.time = label;
    content.chevron = actions.showChevron;
    content.title = item.name;
    content.line = item.courseName.isEmpty() ? QStringLiteral("DDL") : item.courseName;
    content.minimumHeight = 116;
    auto* card = squareCard(new ScheduleSummaryContent(std::move(content)), actions.onTap, parent);
    card->setObjectName(key);
    card->setAccessibleName(QStringLiteral("DDL：") + item.name);
    card->setAccessibleDescription(QStringLiteral("截止时间 ") + label);
    card->setProperty("accentColor", accent);
    return card;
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
