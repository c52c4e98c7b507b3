/*
 * Draws a column of page cards, scrolls the chosen one into view and supplies the drag handle
 * beside the column. Selecting a page marks the matching card, which fades its own colours, and
 * leaves a pending reveal that waits until the list is visible and has a height. The list places
 * its cards itself instead of using a Qt layout, so it repeats that pass for a new set of cards
 * and on each resize. Colours are read from the theme at paint time. The handle reports movement
 * and resizes nothing itself.
 */
#include "pages/study/study_thumbnail_frame.h"

#include "theme/orvu_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace orvu {

namespace {

constexpr double radius = 10;
constexpr double insetSide = 8;
constexpr double insetBottom = 6;
constexpr double pictureAspect = 1.6;
constexpr double labelGap = 5;
constexpr int listInset = 12;

QFont labelFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setPixelSize(12);
    font.setWeight(QFont::ExtraBold);
    return font;
}

QColor mix(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
        float(from.greenF() + (to.greenF() - from.greenF()) * t), float(from.blueF() + (to.blueF() - from.blueF()) * t),
        float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

} // namespace

StudyThumbnailFrame::StudyThumbnailFrame(int pageNumber, Picture picture, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , _pageNumber(pageNumber)
    , _picture(std::move(picture))
    , _onTap(std::move(onTap))
    , _animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("study-page-thumbnail-%1").arg(pageNumber));
    setAccessibleName(QStringLiteral("第 %1 页").arg(pageNumber));
    setCursor(Qt::PointingHandCursor);
    _animation->setDuration(200);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _selection = value.toDouble();
        update();
    });
}

void StudyThumbnailFrame::setSelected(bool selected)
{
    // The list calls this on all its cards for each selection, so a card whose state stays the
    // same must not restart its fade.
    if (_selected == selected) {
        return;
    }
    _selected = selected;
    _animation->stop();
    // Starts from the blend reached so far: a card deselected at 0.4 fades from 0.4 to 0 instead
    // of jumping to 1 first.
    _animation->setStartValue(_selection);
    _animation->setEndValue(selected ? 1.0 : 0.0);
    _animation->start();
}

// Sums the same insets that pictureBox and paintEvent use, so they must change together. Width 176
// leaves a picture 160 wide and 100 high; with a font 15 high the card is 8 + 100 + 5 + 15 + 6 =
// 134. Rounding up keeps the label from losing a fraction of a pixel.
int StudyThumbnailFrame::heightForWidth(int width) const
{
    const double picture = (width - 2 * insetSide) / pictureAspect;
    return int(std::ceil(insetSide + picture + labelGap + QFontMetricsF(labelFont(this)).height() + insetBottom));
}

QRectF StudyThumbnailFrame::pictureBox() const
{
    // A card narrower than its two side insets gets an empty box, not a negative width.
    const double width = std::max(0.0, double(this->width()) - 2 * insetSide);
    return QRectF(insetSide, insetSide, width, width / pictureAspect);
}

void StudyThumbnailFrame::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double borderWidth = 1 + 0.5 * _selection;
    const QColor background
        = mix(OrvuThemeExtension::color(t.surface), OrvuThemeExtension::color(t.surfaceMuted), _selection);
    const QColor border
        = mix(OrvuThemeExtension::color(t.border), OrvuThemeExtension::color(t.textPrimary), _selection);
    // The pen is centred on the path, so pulling the path in by half the pen keeps the whole
    // stroke inside the widget: 0.75 at the selected width of 1.5.
    const QRectF card = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    painter.setPen(QPen(border, borderWidth));
    painter.setBrush(background);
    painter.drawRoundedRect(card, radius, radius);

    const QRectF box = pictureBox();
    painter.fillRect(box, Qt::white);
    if (_picture) {
        // The callback gets the card's own painter; the clip keeps it inside the box, and restore
        // undoes the clip and any state it changed before the label is drawn.
        painter.save();
        painter.setClipRect(box);
        _picture(painter, box);
        painter.restore();
    }
    painter.setFont(labelFont(this));
    // The text colour follows the flag and switches at once, while fill and border follow the
    // animated blend.
    painter.setPen(_selected ? OrvuThemeExtension::color(t.textPrimary) : OrvuThemeExtension::color(t.textSecondary));
    const QRectF label(
        insetSide, box.bottom() + labelGap, box.width(), height() - box.bottom() - labelGap - insetBottom);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, QString::number(_pageNumber));
}

void StudyThumbnailFrame::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the card cancels the tap, and an empty action is skipped.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
        _onTap();
    }
    QWidget::mouseReleaseEvent(event);
}

StudyThumbnailList::StudyThumbnailList(QWidget* parent)
    : QScrollArea(parent)
    , _content(new QWidget(this))
{
    setObjectName(QStringLiteral("study-page-thumbnail-list"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(_content);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    // setWidget switches the content's background fill on, so this has to come after it.
    _content->setAutoFillBackground(false);
}

void StudyThumbnailList::setFrames(const QList<StudyThumbnailFrame*>& frames)
{
    // The list owns its cards and deletes the previous ones here, so the new list must not contain
    // any of them.
    qDeleteAll(_frames);
    _frames = frames;
    for (StudyThumbnailFrame* frame : _frames) {
        frame->setParent(_content);
        // A child given to a parent that is already visible stays hidden until it is shown.
        frame->show();
    }
    _layoutFrames();
}

void StudyThumbnailList::select(int pageNumber)
{
    // A number without a card clears every mark and scrolls nowhere.
    _selected = pageNumber;
    for (StudyThumbnailFrame* frame : _frames) {
        frame->setSelected(frame->pageNumber() == pageNumber);
    }
    _revealPending = true;
    _revealSelected();
}

void StudyThumbnailList::_revealSelected()
{
    // Before the list has its size on screen, a reveal would scroll for a viewport a few points high
    // and leave the first card cut off once it grows; it waits for the size instead.
    if (!_revealPending || !isVisible() || viewport()->height() <= 0) {
        return;
    }
    // The request is spent once, so later resizes leave the user's scroll position alone.
    _revealPending = false;
    for (StudyThumbnailFrame* frame : _frames) {
        if (frame->pageNumber() != _selected) {
            continue;
        }
        QScrollBar* bar = verticalScrollBar();
        // The inset counts as part of the card. With y 300, height 120, a viewport of 200 and the
        // bar at 0, top is 288 and bottom 432, so the bar moves to 432 - 200 = 232, just far
        // enough.
        const int top = frame->y() - listInset;
        const int bottom = frame->geometry().bottom() + 1 + listInset;
        const int shown = viewport()->height();
        if (top < bar->value()) {
            bar->setValue(top);
        } else if (bottom > bar->value() + shown) {
            // A card taller than the list shows its top.
            bar->setValue(std::min(top, bottom - shown));
        }
        return;
    }
}

void StudyThumbnailList::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // A new width changes the height and position of the cards, so they are placed before the
    // reveal reads them.
    _layoutFrames();
    _revealSelected();
}

void StudyThumbnailList::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    _revealSelected();
}

void StudyThumbnailList::paintEvent(QPaintEvent* event)
{
    // A scroll area's paint event belongs to its viewport, so the painter has to open there.
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), OrvuThemeExtension::color(orvuTheme(this).surface));
    QScrollArea::paintEvent(event);
}

StudyThumbnailColumn::StudyThumbnailColumn(QWidget* child, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    // The free pixel on the right keeps the child from covering the border line.
    layout->setContentsMargins(0, 0, 1, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
}

void StudyThumbnailColumn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const OrvuThemeExtension& t = orvuTheme(this);
    painter.fillRect(rect(), OrvuThemeExtension::color(t.surface));
    painter.fillRect(QRect(width() - 1, 0, 1, height()), OrvuThemeExtension::color(t.border));
}

void StudyThumbnailList::_layoutFrames()
{
    const int width = std::max(0, viewport()->width() - 2 * listInset);
    int y = listInset;
    for (StudyThumbnailFrame* frame : _frames) {
        const int height = frame->heightForWidth(width);
        frame->setGeometry(listInset, y, width, height);
        // Two cards 130 high start at 12 and 154, and the content ends at 296, bottom inset
        // included.
        y += height + listInset;
    }
    _content->resize(viewport()->width(), y);
}

StudyDivider::StudyDivider(std::function<void(double)> onDrag, QWidget* parent)
    : QWidget(parent)
    , _onDrag(std::move(onDrag))
{
    setObjectName(QStringLiteral("study-thumbnail-divider"));
    setFixedWidth(6);
    setCursor(Qt::SplitHCursor);
    // Qt no longer clears the background first, so paintEvent must cover the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void StudyDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const OrvuThemeExtension& t = orvuTheme(this);
    painter.fillRect(rect(), OrvuThemeExtension::color(t.canvas));
    painter.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()), OrvuThemeExtension::color(t.border));
}

void StudyDivider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Global coordinates, because the handle itself moves when the column is resized and a
        // local x would shift with it.
        _lastX = event->globalPosition().x();
        event->accept();
    }
}

void StudyDivider::mouseMoveEvent(QMouseEvent* event)
{
    if (!_lastX) {
        return;
    }
    const double x = event->globalPosition().x();
    const double moved = x - *_lastX;
    // Each call carries the step since the last one: a press at 500 and moves to 503 and 501
    // report 3, then -2.
    _lastX = x;
    if (moved != 0 && _onDrag) {
        _onDrag(moved);
    }
}

void StudyDivider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _lastX.reset();
    }
}

} // namespace orvu
