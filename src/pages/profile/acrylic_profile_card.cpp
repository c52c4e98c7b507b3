/*
 * Draws a clickable identity card with a student's name, major and email over a blurred backdrop.
 * The constructor builds the labels, and setIdentity refills them and shows or hides the progress
 * ring. Mouse and key handlers run the tap callback, while the press state and a fading value feed
 * a highlight that paintEvent lays over the backdrop, veil and bubbles. The blurred images come
 * from frosted and shadow, which keep recent results in small caches; paintEvent itself calls
 * neither and draws only what setBackdrop stored.
 */
#include "pages/profile/acrylic_profile_card.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_accessibility.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_text.h"

#include <QCache>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace orvu {

namespace {

constexpr double kRadius = 20;
constexpr int kContentMaxWidth = 420;
constexpr char32_t kMajorGlyph = 0xE80C; // school
constexpr char32_t kEmailGlyph = 0xE0BE; // email

// The university's mark, tinted: white on a dark page, the brand colour on a light one.
class BrandLogo : public QWidget {
public:
    explicit BrandLogo(QWidget* parent)
        : QWidget(parent)
        , _svg(QStringLiteral(":/assets/user/user_logo.svg"))
    {
        setObjectName(QStringLiteral("user-hero-brand-logo"));
        setFixedSize(34, 34);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    [[nodiscard]] QColor tint() const
    {
        return OrvuTheme::of(this).isDark() ? QColor(Qt::white) : QColor::fromRgba(orvuTheme(this).brand);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal dpr = devicePixelRatioF();
        const QColor color = tint();
        // The SVG is rendered again only when the tint or the pixel ratio changes. Size is not
        // checked because it is fixed at 34 by 34.
        if (_tinted.isNull() || _tintedColor != color || _tinted.devicePixelRatio() != dpr) {
            _tinted = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
            // Set before the painter opens, so drawing uses logical units: at a ratio of 1.5 the
            // image holds 51 by 51 pixels but is still addressed as 34 by 34.
            _tinted.setDevicePixelRatio(dpr);
            _tinted.fill(Qt::transparent);
            QPainter p(&_tinted);
            _svg.render(&p, QRectF(0, 0, width(), height()));
            // SourceIn keeps the fill only where the mark already has coverage, so its shape and
            // soft edges survive while its own colours are replaced. The SVG must therefore be
            // rendered first.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(QRectF(0, 0, width(), height()), color);
            _tintedColor = color;
        }
        QPainter painter(this);
        painter.drawImage(0, 0, _tinted);
    }

private:
    QSvgRenderer _svg;
    QImage _tinted;
    QColor _tintedColor;
};

// Identifies one cached image. QImage::cacheKey changes when a picture's pixels are modified, so
// an edited source misses the cache instead of returning its old blur.
struct FrostKey {
    qint64 source;
    int width;
    int height;
    bool dark;
    friend bool operator==(const FrostKey&, const FrostKey&) = default;
};
size_t qHash(const FrostKey& k, size_t seed = 0) noexcept
{
    return qHashMulti(seed, k.source, k.width, k.height, k.dark);
}

// A blur of about 24 at a fraction of the cost: shrink a lot, smooth, and grow back.
QImage softened(const QImage& image, double radius)
{
    // Radius 24 divides each side by 12, so 420 by 180 shrinks to 35 by 15 before growing back. A
    // radius of 2 or less does not shrink, and the 1 by 1 floor keeps a thin image from vanishing.
    const QSize small = (QSizeF(image.size()) / std::max(1.0, radius / 2)).toSize().expandedTo(QSize(1, 1));
    return image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// Places every shape relative to the bottom right corner, so the pattern stays there at any size.
// The two rings are centred outside the given size and rely on the caller's clip to cut them, as
// paintEvent does with the rounded path.
void IdentityBubblePainter::paint(QPainter& painter, QSizeF size) const
{
    const double w = size.width();
    const double h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(_stroke, 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(w + 8, h + 4), 92, 92);
    painter.drawEllipse(QPointF(w + 8, h + 4), 62, 62);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_fill);
    painter.drawEllipse(QPointF(w - 54, h - 22), 18, 18);
    painter.setPen(QPen(_stroke, 1.2));
    painter.setBrush(Qt::NoBrush);
    // Clockwise from 0.88 π through 0.82 π, as Qt counts angles the other way round.
    const QRectF square(w - 26 - 42, h - 18 - 42, 84, 84);
    // Qt takes sixteenths of a degree, and negative values run clockwise. The start is -2534 and
    // the span -2362, so the arc runs from about 158 to 306 degrees clockwise from three o'clock,
    // passing the left side and the top.
    painter.drawArc(square, int(std::lround(-0.88 * 180 * 16)), int(std::lround(-0.82 * 180 * 16)));
    painter.restore();
}

IdentityMetadata::IdentityMetadata(char32_t icon, const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* glyph = new OrvuIconView(icon, 18, this);
    glyph->setFixedSize(28, 28);
    glyph->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    row->addWidget(glyph);
    auto* name = new OrvuText(label, OrvuTextRole::labelSmall, this);
    name->setWeight(600);
    name->setMaxLines(1);
    // A fixed label width makes the values of stacked rows start at the same x, whatever each
    // label says.
    name->setFixedWidth(38);
    name->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    // Label and value stand level with the icon's box, which is taller than either line.
    row->addWidget(name, 0, Qt::AlignVCenter);
    _value = new OrvuText(value, OrvuTextRole::bodyMedium, this);
    _value->setWeight(600);
    _value->setMaxLines(1);
    _value->setColor(tokenColor(&OrvuThemeExtension::textPrimary));
    row->addWidget(_value, 1, Qt::AlignVCenter);
}

void IdentityMetadata::setValue(const QString& value) { _value->setText(value); }

QString IdentityMetadata::value() const { return _value->text(); }

AcrylicProfileCard::AcrylicProfileCard(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , _onTap(std::move(onTap))
    , _splash(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("user-profile-card"));
    setAccessibleRole(this, QAccessible::Button);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // paintEvent leaves the corners outside the rounded path unpainted, so what lies behind the
    // card has to show through there.
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _splash->setDuration(200);
    // Each animation step stores the highlight strength and repaints; paintEvent reads the stored
    // value, not the animation.
    connect(_splash, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _splashValue = v.toDouble();
        update();
    });

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 18);
    auto* content = new QWidget(this);
    // This also covers the children, so a click on a label or icon lands on the card itself and
    // its press and release handlers see it.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->setMaximumWidth(kContentMaxWidth);
    outer->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    _name = new OrvuText(QStringLiteral("学生"), OrvuTextRole::headlineSmall, content);
    _name->setObjectName(QStringLiteral("user-profile-name"));
    _name->setWeight(700);
    _name->setMaxLines(2);
    top->addWidget(_name, 1, Qt::AlignVCenter);
    _ring = new OrvuProgressRing(18, 2, content);
    _ring->setFixedSize(18, 18);
    // A hidden widget takes no room in the layout, so the name gets the ring's space until loading
    // starts.
    _ring->hide();
    top->addWidget(_ring, 0, Qt::AlignVCenter);
    _brandMark = new QWidget(content);
    _brandMark->setObjectName(QStringLiteral("user-hero-brand-mark"));
    _brandMark->setAccessibleName(QStringLiteral("澄川联合学院"));
    _brandMark->setFixedSize(34, 34);
    // The logo needs no layout: it has the same fixed size as its holder and sits at the holder's
    // origin.
    _logo = new BrandLogo(_brandMark);
    top->addWidget(_brandMark, 0, Qt::AlignVCenter);
    column->addLayout(top);

    // The colour is given as a function of the theme instead of a fixed value, so it is worked out
    // from whichever theme is passed in.
    auto* divider = new OrvuColorFill(
        OrvuTokenColor([](const OrvuThemeExtension& t) { return OrvuThemeExtension::withOpacity(t.textMuted, 0.3); }),
        0, content);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    _major = new IdentityMetadata(kMajorGlyph, QStringLiteral("专业"), QStringLiteral("--"), content);
    _major->setObjectName(QStringLiteral("user-profile-major"));
    column->addWidget(_major);
    _email = new IdentityMetadata(kEmailGlyph, QStringLiteral("邮箱"), QStringLiteral("--"), content);
    _email->setObjectName(QStringLiteral("user-profile-email"));
    column->addWidget(_email);
    // Has to come last, since setIdentity writes to the name, both rows and the ring. It also
    // gives the card an accessible name before real data arrives.
    setIdentity(StudentIdentity { QStringLiteral("学生"), QStringLiteral("--"), QStringLiteral("--") }, false);
}

void AcrylicProfileCard::setIdentity(const StudentIdentity& identity, bool isProfileLoading)
{
    _identity = identity;
    _name->setText(identity.name);
    _major->setValue(identity.major);
    _email->setValue(identity.email);
    _ring->setVisible(isProfileLoading);
    setAccessibleName(identity.accessibleLabel());
    // The name may wrap to a second line, which changes the card's height, so the parent layout
    // must ask for the size again.
    updateGeometry();
}

// isHidden reports the ring's own flag. isVisible would also be false whenever the card or a
// parent is not on screen, even during loading.
bool AcrylicProfileCard::isShowingProgress() const { return !_ring->isHidden(); }

// The offset is the point in the blurred picture that falls under the card's top left corner. With
// offset (16, 120) and a card of 460 by 180, the region from (16, 120) to (476, 300) is drawn. It
// must be passed again when the card moves over its background.
void AcrylicProfileCard::setBackdrop(const QImage& blurred, QPoint offset)
{
    _backdrop = blurred;
    _backdropOffset = offset;
    update();
}

int AcrylicProfileCard::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

// At 460 wide, the side margins of 20 each leave exactly the 420 that the content may use at most.
QSize AcrylicProfileCard::sizeHint() const { return { 460, heightForWidth(460) }; }

// Returns a reference into the cache, which holds six images at the default cost of 1 each. A
// later call may evict the image, so copy the QImage to keep it; copies share pixels until one is
// changed.
const QImage& AcrylicProfileCard::frosted(const QImage& source, QSize size, bool dark)
{
    static QCache<FrostKey, QImage> cache(6);
    const FrostKey key { source.cacheKey(), size.width(), size.height(), dark };
    if (QImage* hit = cache.object(key)) {
        return *hit;
    }
    // Cover the size with the picture, centred, then blur.
    QImage cover(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    cover.fill(Qt::transparent);
    // A null picture skips the drawing and yields a transparent image of the requested size.
    if (!source.isNull()) {
        QPainter p(&cover);
        // Scales until both sides are covered, and the overhang is cut off evenly. A 1600 by 900
        // picture on 400 by 400 becomes about 711 by 400, drawn from x = -155.6.
        const QSizeF scaled = QSizeF(source.size()).scaled(QSizeF(cover.size()), Qt::KeepAspectRatioByExpanding);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(
            QRectF(QPointF((cover.width() - scaled.width()) / 2, (cover.height() - scaled.height()) / 2), scaled),
            source);
    }
    auto* blurred = new QImage(softened(cover, 24));
    cache.insert(key, blurred);
    return *cache.object(key);
}

// The image is larger than the card by kShadowMargin on every side, giving the blur room to fade
// out. To line up, it has to be drawn that far left of and above the card. The returned reference
// has the same limited life as the one from frosted.
const QImage& AcrylicProfileCard::shadow(QSize size, bool dark)
{
    static QCache<FrostKey, QImage> cache(6);
    // No picture is involved, so the source part stays 0 and only size and theme tell entries
    // apart.
    const FrostKey key { 0, size.width(), size.height(), dark };
    if (QImage* hit = cache.object(key)) {
        return *hit;
    }
    QImage image(size + QSize(2 * kShadowMargin, 2 * kShadowMargin), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before softened reads the image. The shape sits 14
        // pixels lower than the card, so the shadow falls downwards.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, dark ? 110 : 60));
        p.drawRoundedRect(QRectF(QPointF(kShadowMargin, kShadowMargin + 14), QSizeF(size)), kRadius, kRadius);
    }
    auto* blurred = new QImage(softened(image, 28));
    cache.insert(key, blurred);
    return *cache.object(key);
}

void AcrylicProfileCard::paintEvent(QPaintEvent*)
{
    const bool dark = OrvuTheme::of(this).isDark();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the one pixel outline on pixel centres, which keeps its straight
    // edges sharp and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    painter.save();
    // Keeps the square backdrop and the oversized bubbles inside the rounded corners. The restore
    // further down lifts the clip before the outline is stroked, so its outer half is not cut off.
    painter.setClipPath(path);
    if (!_backdrop.isNull()) {
        painter.drawImage(QPointF(0, 0), _backdrop, QRectF(QPointF(_backdropOffset), QSizeF(size())));
    }
    QLinearGradient veil(box.topLeft(), box.bottomRight());
    if (dark) {
        veil.setColorAt(0, QColor(18, 27, 39, 190));
        veil.setColorAt(1, QColor(18, 27, 39, 140));
    } else {
        veil.setColorAt(0, QColor(255, 255, 255, 205));
        veil.setColorAt(1, QColor(255, 255, 255, 150));
    }
    painter.fillPath(path, veil);
    const QColor bubbleStroke
        = dark ? QColor(255, 255, 255, 40) : OrvuThemeExtension::withOpacity(orvuTheme(this).brand, 0.18);
    const QColor bubbleFill
        = dark ? QColor(255, 255, 255, 22) : OrvuThemeExtension::withOpacity(orvuTheme(this).brand, 0.08);
    IdentityBubblePainter(bubbleStroke, bubbleFill).paint(painter, size());
    if (_splashValue > 0 || _pressed) {
        // A held press always shows full strength, even if an earlier fade is still running. After
        // release the opacity follows the animation: 0.06 at 1.0, 0.03 at 0.5.
        const double strength = _pressed ? 1.0 : _splashValue;
        painter.fillPath(path, OrvuThemeExtension::withOpacity(orvuTheme(this).textPrimary, 0.06 * strength));
    }
    painter.restore();
    painter.setPen(QPen(QColor(255, 255, 255, dark ? 46 : 150), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    if (hasFocus()) {
        painter.setPen(QPen(OrvuThemeExtension::withOpacity(orvuTheme(this).brand, 0.6), 2));
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }
}

void AcrylicProfileCard::mousePressEvent(QMouseEvent* event)
{
    // Accepting the left press makes the card the receiver of the matching release. Other buttons
    // go to the base class, which lets them pass on to the parent.
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AcrylicProfileCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release that follows a left press on this card counts. The fade starts either way,
    // but dragging off the card before letting go cancels the tap.
    if (_pressed && event->button() == Qt::LeftButton) {
        _pressed = false;
        _splash->stop();
        _splash->setStartValue(1.0);
        _splash->setEndValue(0.0);
        _splash->start();
        if (rect().contains(event->position().toPoint()) && _onTap) {
            _onTap();
        }
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AcrylicProfileCard::keyPressEvent(QKeyEvent* event)
{
    // Without a callback, or when tapOnKey returns false, the key goes on to the base class so
    // that ordinary key handling continues.
    if (_onTap && tapOnKey(event, _onTap)) {
        return;
    }
    QWidget::keyPressEvent(event);
}

void AcrylicProfileCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // A repaint is enough, because the logo works out its tint on each paint and rebuilds its
        // image when the colour differs.
        _logo->update();
    }
}

} // namespace orvu
