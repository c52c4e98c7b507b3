#include "widgets/student_avatar_painter.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <cmath>

namespace orvu {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr QRgb kOutline = 0xFF071827;

QColor rgba(QRgb argb, double opacity = 1.0)
{
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

QColor mixTowardsWhite(const QColor& c, double amount)
{
    return QColor::fromRgbF(float(c.redF() + (1 - c.redF()) * amount), float(c.greenF() + (1 - c.greenF()) * amount),
        float(c.blueF() + (1 - c.blueF()) * amount), c.alphaF());
}

template <typename E, std::size_t N> QColor pick(const std::array<QRgb, N>& table, E member)
{
    return QColor::fromRgba(table[std::size_t(member)]);
}

// Qt measures arc angles counter-clockwise in degrees × 16; the figure's arcs are given clockwise
// in radians.
int arcAngle(double clockwiseRadians) { return int(std::lround(-clockwiseRadians * 180.0 / kPi * 16.0)); }

void strokeArc(QPainter& p, const QRectF& bounds, double start, double sweep, const QPen& pen)
{
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(bounds, arcAngle(start), arcAngle(sweep));
}

QPen linePen(const QColor& color, double width, Qt::PenCapStyle cap = Qt::FlatCap)
{
    QPen pen(color, width);
    pen.setCapStyle(cap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void fillRoundedRect(QPainter& p, const QRectF& r, double radius, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(r, radius, radius);
}

void outlineRoundedRect(QPainter& p, const QRectF& r, double radius)
{
    p.setPen(linePen(rgba(kOutline, 0.22), 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, radius, radius);
}

void disc(QPainter& p, QPointF centre, double radius, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(centre, radius, radius);
}

// Separable box blur run three times: close to a Gaussian of the given sigma. Only alpha is
// blurred (the shadow is black).
void blurAlpha(QImage& image, double sigma)
{
    const int w = image.width();
    const int h = image.height();
    const int radius = std::max(1, int(std::lround((std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) - 1.0) / 2.0)));
    std::vector<int> line(std::size_t(std::max(w, h)));
    auto alphaAt = [&](int x, int y) -> uchar& { return image.scanLine(y)[x * 4 + 3]; };
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                line[std::size_t(x)] = alphaAt(x, y);
            }
            int sum = 0;
            for (int x = -radius; x <= radius; ++x) {
                sum += line[std::size_t(std::clamp(x, 0, w - 1))];
            }
            for (int x = 0; x < w; ++x) {
                alphaAt(x, y) = uchar(sum / (2 * radius + 1));
                sum += line[std::size_t(std::min(x + radius + 1, w - 1))] - line[std::size_t(std::max(x - radius, 0))];
            }
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y) {
                line[std::size_t(y)] = alphaAt(x, y);
            }
            int sum = 0;
            for (int y = -radius; y <= radius; ++y) {
                sum += line[std::size_t(std::clamp(y, 0, h - 1))];
            }
            for (int y = 0; y < h; ++y) {
                alphaAt(x, y) = uchar(sum / (2 * radius + 1));
                sum += line[std::size_t(std::min(y + radius + 1, h - 1))] - line[std::size_t(std::max(y - radius, 0))];
            }
        }
    }
}

// The ground shadow, blurred once per device scale and kept: blurring on every frame would cost
// far more than drawing the whole figure.
struct GroundShadow {
    QImage image;
    double margin = 0; // figure units around the oval
};

const GroundShadow& groundShadow(double devicePixelsPerUnit)
{
    static QCache<int, GroundShadow> cache(8);
    const int key = int(std::lround(devicePixelsPerUnit * 100));
    if (GroundShadow* cached = cache.object(key)) {
        return *cached;
    }
    const double k = std::max(0.05, key / 100.0);
    auto* shadow = new GroundShadow;
    shadow->margin = 36; // three sigmas of 12
    const int width = int(std::ceil((172 + 2 * shadow->margin) * k));
    const int height = int(std::ceil((24 + 2 * shadow->margin) * k));
    shadow->image = QImage(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    shadow->image.fill(Qt::transparent);
    {
        QPainter p(&shadow->image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(k, k);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(shadow->margin, shadow->margin, 172, 24));
    }
    blurAlpha(shadow->image, 12 * k);
    // Premultiplied black: the colour channels stay 0, only the alpha was spread.
    cache.insert(key, shadow);
    return *cache.object(key);
}

constexpr std::array<QRgb, 5> kSkin { 0xFFFFE3D5, 0xFFF2C8B0, 0xFFDDA47E, 0xFFB97855, 0xFF74462F };
constexpr std::array<QRgb, 5> kHair { 0xFF111820, 0xFF30221E, 0xFF6C3E2C, 0xFF736F72, 0xFF172B46 };
constexpr std::array<QRgb, 4> kTop { 0xFF112F59, 0xFF1E4D7B, 0xFF8DB4D5, 0xFF182B3C };
constexpr std::array<QRgb, 3> kTrousers { 0xFF8B9199, 0xFF1B232D, 0xFF587B9C };
constexpr std::array<QRgb, 3> kShoes { 0xFFF1F4F7, 0xFF152D4A, 0xFFD8DADD };

struct Arms {
    double left;
    double right;
};

Arms armAngles(StudentAvatarMood mood, double t)
{
    switch (mood) {
    case StudentAvatarMood::happy:
        return { -2.25 - 0.05 * t, -0.89 + 0.05 * t };
    case StudentAvatarMood::thinking:
        return { 2.06, -1.76 + 0.04 * t };
    case StudentAvatarMood::calm:
    case StudentAvatarMood::focused:
        break;
    }
    return { 2.06 - 0.025 * t, 1.08 + 0.025 * t };
}

void drawLeg(QPainter& p, double x, double y, const QColor& trousers, const QColor& shoe)
{
    const QRectF leg(QPointF(x, y), QPointF(x + 60, y + 116));
    fillRoundedRect(p, leg, 22, trousers);
    outlineRoundedRect(p, leg, 22);
    const QRectF foot(QPointF(x - 7, y + 98), QPointF(x + 66, y + 133));
    fillRoundedRect(p, foot, 16, shoe);
    outlineRoundedRect(p, foot, 16);
    p.setPen(linePen(rgba(0xFFFFFFFF, 0.72), 3));
    p.drawLine(QPointF(x + 3, y + 119), QPointF(x + 56, y + 119));
}

void drawTopDetails(QPainter& p, StudentAvatarTop top, const QColor& topColor)
{
    const QColor detail = mixTowardsWhite(topColor, 0.3);
    switch (top) {
    case StudentAvatarTop::campusHoodie: {
        QColor rim = detail;
        rim.setAlphaF(float(detail.alphaF() * 0.62));
        strokeArc(p, QRectF(QPointF(-38, -58), QPointF(38, 4)), 0.1, kPi - 0.2, linePen(rim, 4));
        p.setPen(linePen(detail, 3));
        p.drawLine(QPointF(-12, -18), QPointF(-15, 24));
        p.drawLine(QPointF(12, -18), QPointF(15, 24));
        break;
    }
    case StudentAvatarTop::varsityJacket:
        p.setPen(linePen(detail, 4));
        p.drawLine(QPointF(0, -42), QPointF(0, 116));
        disc(p, QPointF(0, 2), 3, detail);
        disc(p, QPointF(0, 30), 3, detail);
        break;
    case StudentAvatarTop::smartShirt: {
        QPainterPath collar(QPointF(-24, -44));
        collar.lineTo(0, -14);
        collar.lineTo(24, -44);
        p.setPen(linePen(detail, 5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(collar);
        p.setPen(linePen(detail, 3));
        p.drawLine(QPointF(0, -14), QPointF(0, 112));
        break;
    }
    case StudentAvatarTop::winterCoat: {
        QColor zip = detail;
        zip.setAlphaF(float(detail.alphaF() * 0.72));
        p.setPen(linePen(zip, 5));
        p.drawLine(QPointF(-20, -40), QPointF(8, 116));
        disc(p, QPointF(1, 6), 4, detail);
        disc(p, QPointF(7, 40), 4, detail);
        break;
    }
    }
}

void drawArm(QPainter& p, QPointF shoulder, QPointF elbow, QPointF hand, const QColor& sleeve, const QColor& skin)
{
    const QColor outline = rgba(kOutline, 0.22);
    // Upper and lower arm lie on one straight line, so one round-capped stroke draws both.
    Q_UNUSED(elbow);
    for (const auto& [color, width] : { std::pair { outline, 42.0 }, std::pair { sleeve, 38.0 } }) {
        p.setPen(linePen(color, width, Qt::RoundCap));
        p.drawLine(shoulder, hand);
    }
    disc(p, hand, 17, outline);
    disc(p, hand, 15, skin);
}

void drawHair(QPainter& p, const StudentAvatarFigureGeometry& g, const QColor& hair)
{
    const double L = -62, T = -175, R = 62, Cx = 0, Cy = -119;
    QPainterPath cap(QPointF(L + 4, Cy - 6));
    cap.quadTo(QPointF(L + 2, T - 13), QPointF(Cx, T - 16));
    cap.quadTo(QPointF(R - 1, T - 12), QPointF(R - 3, Cy + 2));
    cap.quadTo(QPointF(R - 18, T + 18), QPointF(Cx + 14, T + 28));
    cap.quadTo(QPointF(Cx - 7, T + 13), QPointF(L + 4, Cy - 6));
    cap.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(hair);
    p.drawPath(cap);
    if (g.sideLocks) {
        fillRoundedRect(p, QRectF(QPointF(L - 2, T + 30), QPointF(L + 16, T + 112)), 9, hair);
        fillRoundedRect(p, QRectF(QPointF(R - 16, T + 30), QPointF(R + 2, T + 112)), 9, hair);
    }
    if (g.bun) {
        disc(p, QPointF(Cx + 28, T - 10), 25, hair);
    }
}

void drawFace(QPainter& p, const StudentAvatarFigureGeometry& g)
{
    const QColor eye = QColor::fromRgba(0xFF101820);
    if (g.arcEyes) {
        const QPen pen = linePen(eye, 4, Qt::RoundCap);
        strokeArc(p, QRectF(QPointF(-32, -126), QPointF(-14, -114)), 0.15, kPi - 0.3, pen);
        strokeArc(p, QRectF(QPointF(14, -126), QPointF(32, -114)), 0.15, kPi - 0.3, pen);
    } else {
        disc(p, QPointF(-23, -121), 4, eye);
        disc(p, QPointF(23, -121), 4, eye);
    }
    QPainterPath mouth(QPointF(-12, -92));
    mouth.quadTo(g.mouthControl, QPointF(12, -92));
    p.setPen(linePen(QColor::fromRgba(0xFF8B3F43), 3, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mouth);
}

void drawAccessory(QPainter& p, StudentAvatarAccessory accessory)
{
    switch (accessory) {
    case StudentAvatarAccessory::none:
        break;
    case StudentAvatarAccessory::crossbody:
        p.setPen(linePen(QColor::fromRgba(0xFF111C28), 12, Qt::RoundCap));
        p.drawLine(QPointF(-54, -34), QPointF(53, 112));
        break;
    case StudentAvatarAccessory::headphones:
        strokeArc(p, QRectF(QPointF(-66, -173), QPointF(66, -61)), kPi, kPi, linePen(QColor::fromRgba(0xFF142F52), 9));
        break;
    case StudentAvatarAccessory::backpack:
        strokeArc(p, QRectF(QPointF(-83, -26), QPointF(83, 124)), kPi, kPi, linePen(QColor::fromRgba(0xFF071827), 9));
        break;
    case StudentAvatarAccessory::scarf:
        fillRoundedRect(p, QRectF(QPointF(-48, -56), QPointF(48, -23)), 14, QColor::fromRgba(0xFF4F73A1));
        break;
    }
}

} // namespace

QColor studentAvatarSkinColor(StudentAvatarSkinTone tone) { return pick(kSkin, tone); }
QColor studentAvatarHairColor(StudentAvatarHairColor color) { return pick(kHair, color); }
QColor studentAvatarTopColor(StudentAvatarTop top) { return pick(kTop, top); }
QColor studentAvatarTrouserColor(StudentAvatarBottom bottom) { return pick(kTrousers, bottom); }
QColor studentAvatarShoeColor(StudentAvatarShoes shoes) { return pick(kShoes, shoes); }

StudentAvatarPainter::StudentAvatarPainter(const StudentAvatarProfile& profile, double t)
    : _profile(profile)
    , _t(t)
{
}

bool StudentAvatarPainter::shouldRepaint(const StudentAvatarPainter& old) const
{
    return old._profile != _profile || old._t != _t;
}

StudentAvatarFigureGeometry StudentAvatarPainter::geometry(QSizeF size) const
{
    StudentAvatarFigureGeometry g;
    g.scale = std::min(size.width() / 320.0, size.height() / 520.0);
    g.origin = QPointF(size.width() / 2.0, 0.49 * size.height() + 14 - 4 * (_t - 0.5));
    const Arms arms = armAngles(_profile.mood, _t);
    g.leftArmAngle = arms.left;
    g.rightArmAngle = arms.right;
    auto place = [](QPointF shoulder, double angle, QPointF& elbow, QPointF& hand) {
        const QPointF d(std::cos(angle), std::sin(angle));
        elbow = shoulder + 76 * d;
        hand = elbow + 54 * d;
    };
    g.leftShoulder = QPointF(-76, -15);
    g.rightShoulder = QPointF(76, -15);
    place(g.leftShoulder, g.leftArmAngle, g.leftElbow, g.leftHand);
    place(g.rightShoulder, g.rightArmAngle, g.rightElbow, g.rightHand);
    g.sideLocks
        = _profile.hairStyle == StudentAvatarHairStyle::bob || _profile.hairStyle == StudentAvatarHairStyle::shag;
    g.bun = _profile.hairStyle == StudentAvatarHairStyle::bun;
    g.arcEyes = _profile.mood == StudentAvatarMood::happy;
    g.mouthControl = QPointF(0, _profile.mood == StudentAvatarMood::focused ? -87 : -82);
    return g;
}

void StudentAvatarPainter::paint(QPainter& p, QSizeF size) const
{
    const StudentAvatarFigureGeometry g = geometry(size);
    if (g.scale <= 0) {
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(g.origin);
    p.scale(g.scale, g.scale);

    const GroundShadow& shadow = groundShadow(g.scale * p.device()->devicePixelRatioF());
    p.save();
    p.setOpacity(p.opacity() * 0.14);
    p.drawImage(QRectF(-86 - shadow.margin, 219 - shadow.margin, 172 + 2 * shadow.margin, 24 + 2 * shadow.margin),
        shadow.image);
    p.restore();

    const QColor skin = studentAvatarSkinColor(_profile.skinTone);
    const QColor hair = studentAvatarHairColor(_profile.hairColor);
    const QColor top = studentAvatarTopColor(_profile.top);
    const QColor trousers = studentAvatarTrouserColor(_profile.bottom);
    const QColor shoes = studentAvatarShoeColor(_profile.shoes);

    drawLeg(p, -42, 100, trousers, shoes);
    drawLeg(p, 18, 100, trousers, shoes);

    const QRectF torso(QPointF(-83, -45), QPointF(83, 125));
    fillRoundedRect(p, torso, 40, top);
    outlineRoundedRect(p, torso, 40);
    drawTopDetails(p, _profile.top, top);

    drawArm(p, g.leftShoulder, g.leftElbow, g.leftHand, top, skin);
    drawArm(p, g.rightShoulder, g.rightElbow, g.rightHand, top, skin);

    fillRoundedRect(p, QRectF(QPointF(-23, -74), QPointF(23, -32)), 18, skin);

    const QRectF head(QPointF(-62, -175), QPointF(62, -63));
    p.setPen(Qt::NoPen);
    p.setBrush(skin);
    p.drawEllipse(head);
    p.setPen(linePen(rgba(kOutline, 0.22), 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(head);

    drawHair(p, g, hair);
    drawFace(p, g);
    drawAccessory(p, _profile.accessory);
    p.restore();
}

QColor AvatarStageBackdropPainter::accent() const { return QColor::fromRgba(_isDark ? 0xFF3B91D2 : 0xFF1779C6); }

void AvatarStageBackdropPainter::paint(QPainter& p, QSizeF size) const
{
    const double w = size.width();
    const double h = size.height();
    if (w <= 0 || h <= 0) {
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor hatch = accent();
    hatch.setAlphaF(_isDark ? 0.08f : 0.065f);
    p.setPen(QPen(hatch, 1));
    for (double x = -h; x < w + h; x += 32) {
        p.drawLine(QPointF(x, 0), QPointF(x - h, h));
    }
    QColor centre = accent();
    centre.setAlphaF(_isDark ? 0.22f : 0.18f);
    QColor rim = accent();
    rim.setAlphaF(0);
    QRadialGradient glow(QPointF(0.5 * w, 0.6 * h), 0.58 * std::min(w, h));
    glow.setColorAt(0, centre);
    glow.setColorAt(1, rim);
    glow.setSpread(QGradient::PadSpread);
    p.fillRect(QRectF(0, 0, w, h), glow);
    p.restore();
}

} // namespace orvu
