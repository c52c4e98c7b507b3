#include "pages/schedule/schedule_cards.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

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
        const QFontMetrics metrics(_font());
        return { metrics.horizontalAdvance(text()) + 4 + 16 + 4, 44 };
    }
    [[nodiscard]] QSize minimumSizeHint() const override { return { 16 + 24, 44 }; }

protected:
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
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
            painter.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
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
};

[[nodiscard]] OrvuSurfaceCard* squareCard(QWidget* content, const std::function<void()>& onTap, QWidget* parent)
{
    OrvuSurfaceCardOptions options;
    options.padding = QMargins();
    options.borderRadius = 0;
    options.onTap = onTap;
    auto* card = new OrvuSurfaceCard(content, options, parent);
    return card;
}

[[nodiscard]] OrvuText* text(const QString& value, OrvuTextRole role, QWidget* parent)
{
    return new OrvuText(value, role, parent);
}

// A card's first row: the leading icon and the time in the card's colour, and the chevron of a
// card that opens details.
void addTimeRow(
    QVBoxLayout* column, char32_t glyph, const QString& label, const QColor& color, bool showChevron, QWidget* inner)
{
    auto* timeRow = new QHBoxLayout();
    timeRow->setSpacing(8);
    auto* icon = new OrvuIconView(glyph, 17, inner);
    icon->setColor(color);
    timeRow->addWidget(icon);
    auto* time = text(label, OrvuTextRole::labelLarge, inner);
    time->setObjectName(QStringLiteral("schedule-card-time"));
    time->setColor(color);
    time->setWeight(800);
    time->setMaxLines(1);
    timeRow->addWidget(time, 1);
    if (showChevron) {
        auto* chevron = new OrvuIconView(ScheduleGlyph::chevron, 19, inner);
        chevron->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        timeRow->addWidget(chevron);
    }
    column->addLayout(timeRow);
    column->addSpacing(12);
}

} // namespace

QWidget* buildScheduleCourseSummaryCard(
    const ScheduleMeetingBlock& block, const QString& keyPrefix, ScheduleCardActions actions, QWidget* parent)
{
    const QString room = block.meeting.room.isEmpty() ? QStringLiteral("--") : block.meeting.room;
    const QString suffix = block.course.code + u'-' + QString::number(block.meeting.startMinutes);

    auto* content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* bar = new AccentBar(block.color, 5, std::nullopt, content);
    bar->setObjectName(keyPrefix + QStringLiteral("-accent-") + suffix);
    row->addWidget(bar);

    auto* inner = new QWidget(content);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 12, 12, 12);
    column->setSpacing(0);

    addTimeRow(column, ScheduleGlyph::time, block.meeting.startLabel + QStringLiteral(" - ") + block.meeting.endLabel,
        block.color, actions.showChevron, inner);

    auto* name = text(block.course.name, OrvuTextRole::titleMedium, inner);
    name->setObjectName(QStringLiteral("schedule-card-title"));
    name->setWeight(800);
    name->setMaxLines(2);
    column->addWidget(name);
    column->addSpacing(8);

    auto* placeRow = new QHBoxLayout();
    placeRow->setSpacing(4);
    auto* placeIcon = new OrvuIconView(ScheduleGlyph::location, 16, inner);
    placeIcon->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    placeRow->addWidget(placeIcon, 0, Qt::AlignVCenter);
    auto* roomText = text(room, OrvuTextRole::bodySmall, inner);
    roomText->setObjectName(QStringLiteral("schedule-card-room"));
    roomText->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    roomText->setMaxLines(1);
    placeRow->addWidget(roomText, 1, Qt::AlignVCenter);
    const QStringList names = ScheduleWeek::teacherNames(block.course.teacher);
    if (!block.course.teacher.isEmpty() && !block.isTaBlock() && !names.isEmpty()) {
        placeRow->addSpacing(12);
        auto* link = new TeacherLink(names.join(QStringLiteral(" · ")), inner);
        link->setObjectName(QStringLiteral("schedule-teacher-link-") + block.course.teacher);
        link->setAccessibleName(QStringLiteral("打开教师档案：") + names.join(QStringLiteral(" · ")));
        link->setToolTip(link->accessibleName());
        auto onTeacher = actions.onTeacher;
        QObject::connect(link, &QAbstractButton::clicked, link, [onTeacher, names] {
            if (onTeacher) {
                onTeacher(names);
            }
        });
        placeRow->addWidget(link, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    column->addLayout(placeRow);
    row->addWidget(inner, 1);

    auto* card = squareCard(content, actions.onTap, parent);
    card->setObjectName(keyPrefix + QStringLiteral("-course-") + suffix);
    card->setAccessibleName(QStringLiteral("课程：") + block.course.name);
    card->setAccessibleDescription(
        block.meeting.startLabel + u'-' + block.meeting.endLabel + QStringLiteral("，") + room);
    return card;
}

QWidget* buildScheduleDeadlineSummaryCard(
    const TimelineItem& item, const QString& key, ScheduleCardActions actions, QWidget* parent)
{
    const QString label = ScheduleWeek::deadlineLabel(item);
    auto* content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QColor accent = scheduleDeadlineAccentColor(item, orvuTheme(parent));
    row->addWidget(new AccentBar(accent, 5, 116, content), 0, Qt::AlignTop);

    auto* inner = new QWidget(content);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 12, 12, 12);
    column->setSpacing(0);
    addTimeRow(column, ScheduleGlyph::deadline, label, accent, actions.showChevron, inner);
    auto* name = text(item.name, OrvuTextRole::titleMedium, inner);
    name->setObjectName(QStringLiteral("schedule-card-title"));
    name->setWeight(800);
    name->setMaxLines(2);
    column->addWidget(name);
    column->addSpacing(8);
    auto* course
        = text(item.courseName.isEmpty() ? QStringLiteral("DDL") : item.courseName, OrvuTextRole::bodySmall, inner);
    course->setObjectName(QStringLiteral("schedule-card-course"));
    course->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    course->setMaxLines(1);
    column->addWidget(course);
    column->addStretch(1);
    row->addWidget(inner, 1);

    auto* card = squareCard(content, actions.onTap, parent);
    card->setObjectName(key);
    card->setAccessibleName(QStringLiteral("DDL：") + item.name);
    card->setAccessibleDescription(QStringLiteral("截止时间 ") + label);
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
