/*
 * Implements the building blocks of the directory: a wrapping layout, a badge, a portrait, a
 * contact chip, two card factories, a card grid and a selectable text label. The factories
 * assemble a content widget, hand it to a surface card along with the tap callback, and return the
 * card under the given parent. Painted widgets read the theme at each paint, so a repaint is
 * enough to pick up new colours. Only the portrait works asynchronously: it paints a glyph until
 * its image arrives, then repaints and emits a signal. The layout and the grid both place children
 * by the width they are given, one by wrapping and the other by switching column count.
 */
#include "pages/campus/campus_directory_widgets.h"

#include "core/detach.h"
#include "core/liveness.h"
#include "services/campus/teacher_portrait_loader.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orvu {

namespace {

constexpr char32_t kPersonGlyph = 0xE7FD; // person

} // namespace

// ---- DirectoryFlowLayout

DirectoryFlowLayout::DirectoryFlowLayout(QWidget* parent, int spacing)
    : QLayout(parent)
    , _spacing(spacing)
{
    // _arrange starts at the raw rectangle and does not subtract margins, so they have to stay
    // zero.
    setContentsMargins(0, 0, 0, 0);
}

DirectoryFlowLayout::~DirectoryFlowLayout()
{
    // The layout owns its items, and takeAt(0) returns null once the list is empty, which ends the
    // loop. Deleting a widget's item leaves the widget itself to its parent.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void DirectoryFlowLayout::addItem(QLayoutItem* item) { _items.append(item); }

QLayoutItem* DirectoryFlowLayout::takeAt(int index)
{
    // Qt walks a layout by index until it gets null, so an index out of range must return null and
    // not reach the list.
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

// A dry run of the same pass that places the items, so the reported height cannot drift from the
// real one. The zero height does no harm because _arrange never reads it.
int DirectoryFlowLayout::heightForWidth(int width) const { return _arrange(QRect(0, 0, width, 0), false); }

void DirectoryFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    _arrange(rect, true);
}

QSize DirectoryFlowLayout::sizeHint() const { return minimumSize(); }

QSize DirectoryFlowLayout::minimumSize() const
{
    // The largest item in each direction, not the sum, since every item may end up on a row of its
    // own. Items of 80 by 44 and 120 by 30 give 120 by 44.
    QSize size;
    for (const QLayoutItem* item : _items) {
        size = size.expandedTo(item->minimumSize());
    }
    return size;
}

// Fills rows from left to right and returns the height used, moving items only when apply is set.
// With width 200 and spacing 8, items of 90x44, 90x44 and 50x30 go to x 0, x 98 and then a new row
// at y 52, because 196 + 50 passes 200. The result is 82, and 0 when there are no items.
int DirectoryFlowLayout::_arrange(const QRect& rect, bool apply) const
{
    int x = rect.x();
    int y = rect.y();
    int lineHeight = 0;
    for (QLayoutItem* item : _items) {
        if (item->isEmpty()) {
            // Hidden widgets take neither room nor spacing.
            continue;
        }
        // An item wider than the row is cut to the row's width; its height is left as it is.
        QSize hint = item->sizeHint().boundedTo(QSize(rect.width(), QWIDGETSIZE_MAX));
        // QRect::right() is one less than the true edge, so the 1 lets an item that ends exactly
        // at the edge stay on the row.
        if (x > rect.x() && x + hint.width() > rect.right() + 1) {
            x = rect.x();
            y += lineHeight + _spacing;
            lineHeight = 0;
        }
        if (apply) {
            item->setGeometry(QRect(QPoint(x, y), hint));
        }
        x += hint.width() + _spacing;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y();
}

// ---- DirectoryBadge

DirectoryBadge::DirectoryBadge(const QString& text, int size, QWidget* parent)
    : QWidget(parent)
    , _text(text)
{
    setFixedSize(size, size);
    setAccessibleName(text);
}

void DirectoryBadge::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(OrvuThemeExtension::withOpacity(t.brand, 0.12));
    painter.drawRoundedRect(QRectF(rect()), t.radiusMd, t.radiusMd);
    // The pixel size follows the badge: at 44 wide, one or two characters get 17 pixels and longer
    // text gets 11.
    QFont font = OrvuTheme::of(this).textTheme.titleMedium.withWeight(700).font();
    // Long short names shrink to fit the badge.
    font.setPixelSize(_text.size() > 2 ? int(width() * 0.26) : int(width() * 0.4));
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(t.brand));
    // The text is elided to the width less 4, which matches the inset of 2 on either side. The
    // metrics come from the painter, so its font must be set first.
    painter.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignCenter,
        painter.fontMetrics().elidedText(_text, Qt::ElideRight, width() - 4));
}

// ---- TeacherPortrait

TeacherPortrait::TeacherPortrait(const OfficialTeacherProfile& profile, int size, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(size, size);
    setAccessibleName(profile.displayName());
    // Without an address nothing is loaded: the glyph stays and photoSettled is not emitted, so do
    // not wait for it in that case.
    if (profile.photoUrl.isEmpty()) {
        return;
    }
    _loading = true;
    QPointer<TeacherPortrait> self(this);
    // The lambda captures nothing and takes its data as parameters, which are copied into the
    // coroutine's frame. Captures would live in the temporary lambda object, which is gone by the
    // time the load resumes.
    detach([](QPointer<TeacherPortrait> portrait, QString url) -> QCoro::Task<> {
        QImage image = co_await TeacherPortraitLoader::shared().load(std::move(url));
        // The widget may have been deleted during the load; the guarded pointer is then null and
        // the image is dropped.
        if (!portrait) {
            co_return;
        }
        // The state is complete before the signal goes out, so a listener sees the final values. A
        // null image also ends up here and leaves the glyph showing.
        portrait->_loading = false;
        portrait->_photo = std::move(image);
        portrait->update();
        Q_EMIT portrait->photoSettled();
    }(self, profile.photoUrl));
}

void TeacherPortrait::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Capped at a quarter of the width so that small portraits do not turn into circles: at 64
    // wide the radius is at most 16.
    const double radius = std::min<double>(t.radiusLg, width() / 4.0);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius, radius);
    if (!_photo.isNull()) {
        painter.setClipPath(clip);
        // Cover the square, cutting the longer side.
        const QImage scaled
            = _photo.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // Works in device pixels to stay sharp on dense screens, and takes the middle of the
        // scaled photo. At ratio 2, a 300x600 photo in a 64 portrait scales to 128x256, and the
        // source is the 128 square starting at y 64.
        const QRectF source((scaled.width() - width() * devicePixelRatioF()) / 2,
            (scaled.height() - height() * devicePixelRatioF()) / 2, width() * devicePixelRatioF(),
            height() * devicePixelRatioF());
        painter.drawImage(QRectF(rect()), scaled, source);
        return;
    }
    painter.fillPath(clip, QColor::fromRgba(t.surfaceMuted));
    const int glyph = std::max(1, int(width() * 0.42));
    OrvuIcons::paint(painter, QRectF(rect()), kPersonGlyph, QColor::fromRgba(t.textMuted), glyph);
}

// ---- DirectoryContactChip

DirectoryContactChip::DirectoryContactChip(
    char32_t glyph, const QString& text, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , _action(std::move(action))
    , _text(new OrvuText(text, OrvuTextRole::bodyMedium, this))
{
    const OrvuThemeExtension& t = orvuTheme(this);
    setMinimumHeight(44);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(int(t.spaceMd), 0, int(t.spaceMd), 0);
    layout->setSpacing(int(t.spaceSm));
    auto* icon = new OrvuIconView(glyph, 18, this);
    // Test _action here, not the parameter, which has been moved from. An empty action makes the
    // chip plain information: neutral colours, no hand cursor and no focus.
    icon->setColor(tokenColor(_action ? &OrvuThemeExtension::brand : &OrvuThemeExtension::textSecondary));
    layout->addWidget(icon);
    _text->setMaxLines(1);
    _text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _text->setColor(tokenColor(_action ? &OrvuThemeExtension::brand : &OrvuThemeExtension::textPrimary));
    layout->addWidget(_text);
    setAccessibleName(text);
    if (_action) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
}

QString DirectoryContactChip::text() const { return _text->text(); }

void DirectoryContactChip::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the chip does not count, so the user can drag away to cancel.
    if (_action && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        _action();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void DirectoryContactChip::keyPressEvent(QKeyEvent* event)
{
    if (_action && tapOnKey(event, _action)) {
        return;
    }
    QWidget::keyPressEvent(event);
}

void DirectoryContactChip::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(t.border), 1));
    painter.setBrush(QColor::fromRgba(_action ? t.surface : t.surfaceMuted));
    // The inset of half a pixel centres the 1 wide pen inside the widget; otherwise the outer half
    // of the border would be cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.radiusMd, t.radiusMd);
}

// ---- Tiles and cards

OrvuSurfaceCard* makeOrganizationTile(
    const CampusDirectoryOrganization& organization, bool selected, std::function<void()> onTap, QWidget* parent)
{
    auto* content = new QWidget();
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new DirectoryBadge(organization.badgeText(), 44, content));
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    auto* nameCn = new OrvuText(organization.nameCn, OrvuTextRole::titleSmall, content);
    nameCn->setMaxLines(1);
    names->addWidget(nameCn);
    auto* nameEn = new OrvuText(organization.nameEn, OrvuTextRole::bodySmall, content);
    nameEn->setMaxLines(1);
    nameEn->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    // Hidden rather than left out when empty. A box layout gives a hidden widget no room, so the
    // first name is then centred alone.
    nameEn->setVisible(!organization.nameEn.isEmpty());
    names->addWidget(nameEn);
    layout->addLayout(names, 1);
    auto* chevron = new OrvuIconView(OrvuGlyph::chevronRight, 20, content);
    chevron->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    layout->addWidget(chevron);
    content->setMinimumHeight(44);

    OrvuSurfaceCardOptions options;
    options.padding = QMargins(14, 14, 12, 14);
    options.onTap = std::move(onTap);
    if (selected) {
        // A function of the theme rather than a fixed colour, so the tint is worked out from
        // whichever theme it is called with.
        options.colorToken = [](const OrvuThemeExtension& t) { return OrvuThemeExtension::withOpacity(t.brand, 0.10); };
    }
    auto* tile = new OrvuSurfaceCard(content, options, parent);
    tile->setMinimumHeight(72);
    tile->setAccessibleName(organization.nameCn);
    // A dynamic property, so the selection can be read back from the card with
    // property("selected").
    tile->setProperty("selected", selected);
    if (selected) {
        tile->setBorderColor(OrvuThemeExtension::withOpacity(orvuTheme(parent).brand, 0.45));
    }
    return tile;
}

OrvuSurfaceCard* makeTeacherCard(const OfficialTeacherProfile& teacher, std::function<void()> onTap, QWidget* parent)
{
    auto* content = new QWidget();
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Kept at the top, so the portrait stays level with the name when the texts grow taller than
    // 64.
    layout->addWidget(new TeacherPortrait(teacher, 64, content), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* name = new OrvuText(teacher.displayName(), OrvuTextRole::titleSmall, content);
    name->setMaxLines(1);
    texts->addWidget(name);
    // displayName() can equal the English name, and the card would then show the same line twice.
    if (!teacher.nameEn.isEmpty() && teacher.nameEn != teacher.displayName()) {
        auto* nameEn = new OrvuText(teacher.nameEn, OrvuTextRole::bodySmall, content);
        nameEn->setMaxLines(1);
        nameEn->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        texts->addWidget(nameEn);
    }
    if (!teacher.displayTitle().isEmpty()) {
        auto* title = new OrvuText(teacher.displayTitle(), OrvuTextRole::bodySmall, content);
        title->setMaxLines(2);
        title->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        texts->addWidget(title);
    }
    // Takes up the spare height below, so short texts sit at the top beside the portrait.
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    auto* chevron = new OrvuIconView(OrvuGlyph::chevronRight, 20, content);
    chevron->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    layout->addWidget(chevron, 0, Qt::AlignVCenter);

    OrvuSurfaceCardOptions options;
    options.padding = QMargins(12, 12, 10, 12);
    options.onTap = std::move(onTap);
    auto* card = new OrvuSurfaceCard(content, options, parent);
    card->setAccessibleName(teacher.displayName());
    return card;
}

// ---- DirectoryCardGrid

DirectoryCardGrid::DirectoryCardGrid(int wide, int medium, QWidget* parent)
    : QWidget(parent)
    , _wide(wide)
    , _medium(medium)
    , _grid(new QGridLayout(this))
{
    _grid->setContentsMargins(0, 0, 0, 0);
    const int gap = int(orvuTheme(this).spaceMd);
    _grid->setHorizontalSpacing(gap);
    _grid->setVerticalSpacing(gap);
}

// Both limits are inclusive. With wide 900 and medium 600, a width of 900 gives 3 columns, 899
// gives 2 and 599 gives 1. The test for wide comes first, so medium has to be the smaller for two
// columns to occur.
int DirectoryCardGrid::columnsFor(int width, int wide, int medium)
{
    if (width >= wide) {
        return 3;
    }
    return width >= medium ? 2 : 1;
}

// Cards fill the grid row by row in the order they are added. With two columns, the fifth card has
// index 4 and goes to row 2, column 0.
void DirectoryCardGrid::addCard(QWidget* card)
{
    card->setParent(this);
    _cards.append(card);
    const int index = int(_cards.size()) - 1;
    _grid->addWidget(card, index / _columns, index % _columns);
}

void DirectoryCardGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int columns = columnsFor(width(), _wide, _medium);
    // Cards are moved only when the column count changes; other resizes are left to the grid's own
    // stretching.
    if (columns != _columns) {
        _relayout(columns);
    }
}

// Takes every card out before putting any back, so no old cell is still occupied. removeWidget
// does not delete the card or change its parent.
void DirectoryCardGrid::_relayout(int columns)
{
    for (QWidget* card : _cards) {
        _grid->removeWidget(card);
    }
    // A grid layout keeps a column's stretch even when the column is empty. Going from 3 columns
    // to 2, the third must return to 0 or it would still claim a share of the width.
    for (int c = 0; c < 3; ++c) {
        _grid->setColumnStretch(c, c < columns ? 1 : 0);
    }
    _columns = columns;
    for (int i = 0; i < _cards.size(); ++i) {
        _grid->addWidget(_cards.at(i), i / columns, i % columns);
    }
}

// ---- DirectorySelectableText

DirectorySelectableText::DirectorySelectableText(const QString& text, QWidget* parent)
    : QLabel(parent)
    , _plain(text)
{
    // Escape first, then add the breaks; the other way round the tags would be escaped too and
    // show as text. "a<b", a newline and "c" become "a&lt;b<br>c". Rich text would otherwise fold
    // a newline into a space.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    setTextFormat(Qt::RichText);
    setText(QStringLiteral("<div style=\"line-height:170%;\">") + escaped + QStringLiteral("</div>"));
    setWordWrap(true);
    // Selection by mouse and keyboard only: the flags that make links active are left out.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Links in the text stay text.
    setOpenExternalLinks(false);
    setFont(OrvuTheme::of(this).textTheme.bodyMedium.font());
    // The colour is the theme's primary text, which a label inherits and keeps across a theme change.
    setAccessibleName(text);
}

} // namespace orvu
