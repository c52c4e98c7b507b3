/*
 * Draws the parts a teacher review is shown with: static stars, rating bars, a connected option
 * row, a list of course evidence and the review row that combines several of them. Most widgets
 * take their data in the constructor and are not changed afterwards; a new value means a new
 * widget. The option row is the exception: a click only reports the wanted index, and the
 * highlight moves once the owner calls setSelected(). The paintEvent() methods read theme colours
 * at paint time, so a repaint picks up the current theme values.
 */
#include "pages/teacher_reviews/teacher_review_widgets.h"

#include "pages/campus/campus_directory_widgets.h"
#include "platform/system_appearance.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_notice.h"
#include "widgets/orvu_status_badge.h"
#include "widgets/orvu_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace orvu {

namespace {

constexpr char32_t kStarGlyph = 0xE838; // star
constexpr char32_t kStarOutlineGlyph = 0xE83A; // star_border
constexpr char32_t kCourseGlyph = 0xE80C; // school
constexpr int kAnimationMs = 180;

// The member pointer names the theme field, so one helper serves any colour token. fromRgba()
// keeps the token's alpha, which the plain QColor(QRgb) constructor would drop.
QColor tokenOf(const QWidget* context, QRgb OrvuThemeExtension::*field)
{
    return QColor::fromRgba(orvuTheme(context).*field);
}

// Straight interpolation of each channel, alpha included: red 0.2 to 0.6 at t = 0.5 gives 0.4. t
// is not clamped, so callers must keep it within 0..1; the segment's highlight does, since
// OutCubic does not overshoot.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
        float(a.greenF() + (b.greenF() - a.greenF()) * t), float(a.blueF() + (b.blueF() - a.blueF()) * t),
        float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

// Without a SystemAppearance instance this gives false, so animations run by default.
bool teacherReviewReducedMotion()
{
    SystemAppearance* appearance = SystemAppearance::instance();
    return appearance && !appearance->animationsEnabled();
}

// -------------------------------------------------------------------------------------------------

int TeacherReviewStaticStars::litFor(double value)
{
    // Must come before the cast: std::clamp lets NaN through, and converting NaN to int is
    // undefined. Infinity also ends here and lights no star, rather than five.
    if (!std::isfinite(value)) {
        return 0;
    }
    // Clamped while still a double, so a huge value cannot overflow the int. 3.4 lights 3, 3.5
    // lights 4, 7.2 lights 5 and -2 lights none.
    return int(std::clamp(std::round(value), 0.0, 5.0));
}

TeacherReviewStaticStars::TeacherReviewStaticStars(double value, int size, QWidget* parent)
    : QWidget(parent)
    , _lit(litFor(value))
{
    setObjectName(QStringLiteral("teacher-review-stars"));
    // Carries the value to one decimal, which the stars cannot show: 4.4 lights four stars but is
    // announced as 4.4.
    setAccessibleName(QStringLiteral("评分 ") + QString::number(value, 'f', 1) + QStringLiteral(" / 5"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (int i = 0; i < 5; ++i) {
        auto* star = new OrvuIconView(i < _lit ? kStarGlyph : kStarOutlineGlyph, size, this);
        star->setColor(
            i < _lit ? tokenColor(&OrvuThemeExtension::warning) : tokenColor(&OrvuThemeExtension::textMuted));
        layout->addWidget(star);
    }
    // Takes up spare width on the right, so the stars stay packed together at the left.
    layout->addStretch(1);
}

// -------------------------------------------------------------------------------------------------

TeacherReviewBar::TeacherReviewBar(double fraction, QWidget* parent)
    : QWidget(parent)
    , _fraction(std::clamp(fraction, 0.0, 1.0))
{
    // Same 8 px as sizeHint(). Only the width may grow, and paintEvent() derives its 4 px corner
    // radius from this height.
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TeacherReviewBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    const double r = track.height() / 2;
    QPainterPath back;
    back.addRoundedRect(track, r, r);
    painter.fillPath(back, tokenOf(this, &OrvuThemeExtension::surfaceMuted));
    // At 0 only the track is drawn, so an empty rating shows no coloured dot at its left end.
    if (_fraction > 0) {
        QPainterPath fill;
        // The fill starts at the track's left edge and scales its width: a 120 px bar at 0.5 is
        // filled for 60 px. For very short fills Qt limits the radius to half the width.
        fill.addRoundedRect(QRectF(track.left(), track.top(), track.width() * _fraction, track.height()), r, r);
        painter.fillPath(fill, tokenOf(this, &OrvuThemeExtension::warning));
    }
}

// Bars are scaled to the largest count, not to the total, so the most frequent rating fills its
// bar. Counts {0, 1, 2, 4, 8} give 5 stars a full bar, 4 stars a half, 3 stars a quarter and 1
// star none.
TeacherReviewDistribution::TeacherReviewDistribution(const QList<qint64>& counts, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("teacher-review-rating-distribution"));
    const OrvuThemeExtension& t = orvuTheme(parent);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(int(t.spaceSm));
    grid->setVerticalSpacing(int(t.spaceXs));
    // max_element() on an empty list returns end(), which must not be dereferenced. A largest of 0
    // then also keeps the division below from running.
    const qint64 largest = counts.isEmpty() ? 0 : *std::max_element(counts.begin(), counts.end());
    QStringList spoken;
    // Sized before the loop because the bars are stored from index 4 down to 0. The two indexes
    // run in opposite directions: 5 stars sits in grid row 0 but in _bars[4], where bar(5) looks
    // for it.
    _bars.resize(5);
    for (int stars = 5; stars >= 1; --stars) {
        // value() gives 0 for a missing index, so a list shorter than five still fills all rows.
        const qint64 count = counts.value(stars - 1);
        const int row = 5 - stars;
        grid->addWidget(new OrvuText(QString::number(stars), OrvuTextRole::labelMedium, this), row, 0);
        auto* star = new OrvuIconView(kStarGlyph, 14, this);
        star->setColor(tokenColor(&OrvuThemeExtension::warning));
        grid->addWidget(star, row, 1);
        // Both counts are converted before dividing; in integers, each count below the largest
        // would come out as 0.
        auto* bar = new TeacherReviewBar(largest > 0 ? double(count) / double(largest) : 0.0, this);
        bar->setObjectName(QStringLiteral("teacher-review-bar-") + QString::number(stars));
        _bars[stars - 1] = bar;
        grid->addWidget(bar, row, 2);
        auto* number = new OrvuText(QString::number(count), OrvuTextRole::labelMedium, this);
        number->setAlignment(Qt::AlignRight);
        number->setMinimumWidth(28);
        number->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        grid->addWidget(number, row, 3);
        spoken.append(QString::number(stars) + QStringLiteral(" 星 ") + QString::number(count) + QStringLiteral(" 条"));
    }
    // Only the bar column stretches, so digits, stars and counts keep their natural width.
    grid->setColumnStretch(2, 1);
    // The bars are only painted, so the figures are given to screen readers here, from 5 stars
    // down, as in "5 星 8 条，4 星 4 条".
    setAccessibleName(spoken.join(QStringLiteral("，")));
}

// -------------------------------------------------------------------------------------------------

TeacherReviewSegment::TeacherReviewSegment(const QString& text, int minHeight, QWidget* parent)
    : QAbstractButton(parent)
    , _minHeight(minHeight)
    , _animation(new QVariantAnimation(this))
{
    activateOnEnter(this);
    setText(text);
    // Needed for setChecked() to have any effect. The overridden nextCheckState() does nothing, so
    // a click emits clicked() but leaves the state alone; only setSelected() changes it.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _animation->setDuration(kAnimationMs);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each step is stored in _highlight, which is what paintEvent() reads. Stopping the animation
    // therefore leaves the last visible value in place.
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _highlight = value.toDouble();
        update();
    });
}

void TeacherReviewSegment::setSelected(bool selected)
{
    // Nothing to switch. A running animation is already heading for this state and is left to
    // finish; otherwise the highlight is set to its end value.
    if (selected == isChecked()) {
        if (_animation->state() != QAbstractAnimation::Running) {
            _highlight = selected ? 1.0 : 0.0;
            update();
        }
        return;
    }
    setChecked(selected);
    // The weight goes onto the widget's font, not only the painter's, so that sizeHint() measures
    // the label as it is drawn; bold text is usually wider.
    QFont bold = font();
    bold.setBold(selected);
    setFont(bold);
    const double target = selected ? 1.0 : 0.0;
    _animation->stop();
    // A hidden segment jumps to its end value. This covers the first selection, made by
    // TeacherReviewSegments in its constructor, so a new row appears with its choice already
    // highlighted.
    if (teacherReviewReducedMotion() || !isVisible()) {
        _highlight = target;
        update();
        return;
    }
    // Starts from the current value, not from the opposite end: an option deselected at 0.4 fades
    // from 0.4 to 0 without first flashing to 1.
    _animation->setStartValue(_highlight);
    _animation->setEndValue(target);
    _animation->start();
}

// Leaves 12 px at each side of the label and 6 px above and below, but no less than the minimum
// height: a 20 px font with a minimum of 44 gives max(44, 32) = 44. minimumSizeHint() returns the
// same, so layouts do not squeeze the label.
QSize TeacherReviewSegment::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 24, std::max(_minHeight, metrics.height() + 12));
}

void TeacherReviewSegment::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OrvuThemeExtension& t = orvuTheme(this);
    const QColor brand = QColor::fromRgba(t.brand);
    if (_highlight > 0) {
        QColor fill = brand;
        // The fill fades in with the highlight, up to 14 % of the brand colour, so the text on it
        // stays readable.
        fill.setAlphaF(float(0.14 * _highlight));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), t.radiusSm, t.radiusSm);
        painter.fillPath(path, fill);
    }
    if (hasFocus()) {
        // The half-pixel inset centres the 1 px pen on whole pixels, which keeps the focus frame
        // sharp under antialiasing.
        painter.setPen(QPen(brand, 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), t.radiusSm, t.radiusSm);
    }
    QFont f = font();
    f.setBold(isChecked());
    painter.setFont(f);
    // The text colour follows the animated highlight, while the weight above follows the checked
    // state and switches at once.
    painter.setPen(mix(QColor::fromRgba(t.textSecondary), brand, _highlight));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

TeacherReviewSegments::TeacherReviewSegments(const QStringList& labels, int selected, int minHeight, QWidget* parent)
    : QWidget(parent)
    , _selected(selected)
{
    auto* layout = new QHBoxLayout(this);
    // One pixel is left free around the options for the frame drawn in paintEvent().
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* option = new TeacherReviewSegment(labels.at(i), minHeight, this);
        option->setSelected(i == selected);
        // Only reports the choice; _selected stays as it is until the owner calls setSelected() or
        // builds a new row. _selected is read at click time, so later changes by the owner are
        // respected.
        connect(option, &QAbstractButton::clicked, this, [this, i] {
            if (i != _selected) {
                Q_EMIT picked(i);
            }
        });
        _options.append(option);
        layout->addWidget(option);
    }
}

// An index outside the options, such as -1, deselects them all. It emits nothing, so it can be
// called from a picked() handler without a loop.
void TeacherReviewSegments::setSelected(int index)
{
    _selected = index;
    for (int i = 0; i < _options.size(); ++i) {
        _options.at(i)->setSelected(i == index);
    }
}

void TeacherReviewSegments::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OrvuThemeExtension& t = orvuTheme(this);
    painter.setPen(QPen(QColor::fromRgba(t.border), 1));
    painter.setBrush(QColor::fromRgba(t.surface));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.radiusSm + 2, t.radiusSm + 2);
    // Thin separators between options.
    for (int i = 1; i < _options.size(); ++i) {
        // Read from the laid-out geometry on each paint, so the lines follow a resize. The options
        // are painted on top, but their fill is inset by 2 px and leaves the line visible.
        const int x = _options.at(i)->geometry().left();
        painter.drawLine(QPointF(x, 8), QPointF(x, height() - 8));
    }
}

// -------------------------------------------------------------------------------------------------

QWidget* makeTeacherReviewEvidenceRail(const QList<TeacherReviewCourseEvidence>& evidence, QWidget* parent)
{
    const OrvuThemeExtension& t = orvuTheme(parent);
    // Owned by the parent; the caller still has to place it in a layout.
    auto* rail = new QWidget(parent);
    rail->setObjectName(QStringLiteral("teacher-review-evidence"));
    auto* layout = new QVBoxLayout(rail);
    layout->setContentsMargins(int(t.spaceSm), 0, 0, 0);
    layout->setSpacing(int(t.spaceXs));
    for (const TeacherReviewCourseEvidence& item : evidence) {
        auto* line = new QHBoxLayout();
        line->setSpacing(int(t.spaceXs));
        auto* icon = new OrvuIconView(kCourseGlyph, 14, rail);
        icon->setColor(tokenColor(&OrvuThemeExtension::success));
        // Aligned to the top so that the icon stays beside the first line when a label takes
        // several.
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* text = new OrvuText(item.displayLabel(), OrvuTextRole::bodySmall, rail);
        text->setObjectName(QStringLiteral("teacher-review-evidence-item"));
        text->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        line->addWidget(text, 1);
        layout->addLayout(line);
    }
    return rail;
}

// -------------------------------------------------------------------------------------------------

TeacherReviewRow::TeacherReviewRow(const TeacherReviewEntry& entry, bool own, bool wide, bool canWrite, QWidget* parent)
    : QWidget(parent)
    , _own(own)
    , _hidden(entry.moderationStatus == TeacherReviewModerationStatus::hidden)
{
    // The own review has a fixed name, whatever its id; the others are told apart by id.
    setObjectName(own ? QStringLiteral("teacher-review-mine") : QStringLiteral("teacher-review-") + entry.id);
    const OrvuThemeExtension& t = orvuTheme(parent);
    auto* layout = new QVBoxLayout(this);
    const int pad = int(t.spaceLg);
    // The extra 4 px on the left is the width of the stripe in paintEvent(); the two must change
    // together.
    layout->setContentsMargins(pad + 4, pad, pad, pad);
    layout->setSpacing(int(t.spaceSm));

    auto* who
        = new OrvuText(own ? QStringLiteral("我的评价") : QStringLiteral("匿名同学"), OrvuTextRole::titleSmall, this);
    who->setObjectName(QStringLiteral("teacher-review-author"));
    who->setWeight(600);
    who->setMaxLines(1);
    // Badges, date and button are created before the arrangement is chosen, so both branches below
    // place the same widgets.
    QList<QWidget*> badges;
    if (entry.courseLinked) {
        badges.append(new OrvuStatusBadge(QStringLiteral("课表匹配"), OrvuStatusKind::success, std::nullopt, this));
    }
    if (_hidden) {
        badges.append(new OrvuStatusBadge(QStringLiteral("管理员已隐藏"), OrvuStatusKind::warning, std::nullopt, this));
    }
    auto* date = new OrvuText(
        entry.updatedAt.toLocalDateTime().toString(QStringLiteral("yyyy-MM-dd")), OrvuTextRole::bodySmall, this);
    date->setObjectName(QStringLiteral("teacher-review-date"));
    date->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    // Stays null for a classmate's review, which both branches check before placing it.
    QPushButton* edit = nullptr;
    if (own) {
        edit = new QPushButton(QStringLiteral("编辑"), this);
        edit->setProperty("orvuVariant", QStringLiteral("outlined"));
        edit->setObjectName(QStringLiteral("teacher-review-mine-edit-action"));
        edit->setEnabled(canWrite);
        // Passed on as a signal; the row does not know the editor, and its owner opens it.
        connect(edit, &QPushButton::clicked, this, &TeacherReviewRow::editRequested);
    }
    if (wide) {
        auto* header = new QHBoxLayout();
        header->setSpacing(int(t.spaceSm));
        header->addWidget(who, 0, Qt::AlignVCenter);
        for (QWidget* badge : badges) {
            header->addWidget(badge, 0, Qt::AlignVCenter);
        }
        header->addStretch(1);
        header->addWidget(date, 0, Qt::AlignVCenter);
        if (edit) {
            header->addWidget(edit, 0, Qt::AlignVCenter);
        }
        layout->addLayout(header);
    } else {
        // Narrow arrangement: name and badges on the first line, date and button on the second. It
        // is fixed at construction, so a change of width needs a new row.
        auto* first = new QHBoxLayout();
        first->setSpacing(int(t.spaceSm));
        first->addWidget(who, 0, Qt::AlignVCenter);
        for (QWidget* badge : badges) {
            first->addWidget(badge, 0, Qt::AlignVCenter);
        }
        first->addStretch(1);
        layout->addLayout(first);
        auto* second = new QHBoxLayout();
        second->addWidget(date, 0, Qt::AlignVCenter);
        second->addStretch(1);
        if (edit) {
            second->addWidget(edit, 0, Qt::AlignVCenter);
        }
        layout->addLayout(second);
    }

    auto* rating = new QHBoxLayout();
    rating->setSpacing(int(t.spaceSm));
    rating->addWidget(new TeacherReviewStaticStars(double(entry.overallRating), 16, this));
    // The rating is a whole number, so ".0" is simply appended: 4 becomes "4.0", in the same
    // one-decimal form as an average.
    auto* ratingText
        = new OrvuText(QString::number(entry.overallRating) + QStringLiteral(".0"), OrvuTextRole::labelLarge, this);
    ratingText->setObjectName(QStringLiteral("teacher-review-rating"));
    rating->addWidget(ratingText);
    rating->addStretch(1);
    layout->addLayout(rating);

    if (!entry.courseEvidence.isEmpty()) {
        layout->addWidget(makeTeacherReviewEvidenceRail(entry.courseEvidence, this));
    }

    QStringList dimensions { QStringLiteral("认真度 %1/5").arg(entry.teachingEngagement),
        QStringLiteral("给分 %1/5").arg(entry.gradingGenerosity),
        QStringLiteral("点名 %1/5").arg(entry.attendanceFrequency) };
    // A review without a workload leaves the entry out rather than showing 0/5.
    if (entry.courseWorkload) {
        dimensions.append(QStringLiteral("负担 %1/5").arg(*entry.courseWorkload));
    }
    auto* values = new QWidget(this);
    values->setObjectName(QStringLiteral("teacher-review-dimensions"));
    auto* flow = new DirectoryFlowLayout(values, int(t.spaceMd));
    for (const QString& text : dimensions) {
        auto* value = new OrvuText(text, OrvuTextRole::bodySmall, values);
        value->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        flow->addWidget(value);
    }
    layout->addWidget(values);

    if (!entry.comment.isEmpty()) {
        auto* comment = new DirectorySelectableText(entry.comment, this);
        comment->setObjectName(QStringLiteral("teacher-review-comment"));
        layout->addWidget(comment);
    }
    // Trimmed only for the test, so a reason of nothing but spaces adds no empty notice; the text
    // itself is shown as it came.
    if (_hidden && !entry.hiddenReason.trimmed().isEmpty()) {
        auto* reason = new OrvuNotice(entry.hiddenReason, OrvuStatusKind::warning, std::nullopt, nullptr, this);
        reason->setObjectName(QStringLiteral("teacher-review-hidden-reason"));
        layout->addWidget(reason);
    }
}

void TeacherReviewRow::paintEvent(QPaintEvent*)
{
    // A classmate's visible review gets no background of its own.
    if (!_own && !_hidden) {
        return;
    }
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    // Hidden wins over own: the student's own review, once hidden, is drawn in the warning colours
    // and not in the brand ones.
    const QColor tint = QColor::fromRgba(_hidden ? t.warningSoft : t.infoSoft);
    const QColor stripe = QColor::fromRgba(_hidden ? t.warning : t.brand);
    QColor soft = tint;
    // Replaces the token's alpha, it does not multiply it.
    soft.setAlphaF(0.6F);
    painter.fillRect(rect(), soft);
    // Painted after the tint, so the stripe keeps its full colour.
    painter.fillRect(QRect(0, 0, 4, height()), stripe);
}

} // namespace orvu
