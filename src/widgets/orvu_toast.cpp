/*
 * Shows short notices over a navigator, with one current notice registered for each.
 * showInOverlay() drops the previous notice at once, builds an entry and records it in a Session.
 * The entry then runs itself: it slides in, waits for its timer, the close button or hide(), plays
 * its exit and emits dismissed(), which takes the session out of the registry and deletes the
 * widget. One animation serves both directions, and its value sets opacity and vertical offset
 * together in _apply().
 */
#include "widgets/orvu_toast.h"

#include "platform/system_appearance.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_accessibility.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_status_kind.h"
#include "widgets/orvu_text.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <memory>

namespace orvu {

namespace {

// Room around the card for its shadow (blur 28, 10 downwards).
constexpr int kShadowBlur = 28;
constexpr int kShadowOffset = 10;
// The shadow lies 10 lower than the card, so the room is uneven: 18 above, 38 below and 28 at
// either side.
const QMargins kShadowMargins(kShadowBlur, kShadowBlur - kShadowOffset, kShadowBlur, kShadowBlur + kShadowOffset);

OrvuStatusKind statusKindOf(OrvuToastKind kind)
{
    switch (kind) {
    case OrvuToastKind::success:
        return OrvuStatusKind::success;
    case OrvuToastKind::warning:
        return OrvuStatusKind::warning;
    case OrvuToastKind::danger:
        return OrvuStatusKind::danger;
    case OrvuToastKind::info:
        break;
    }
    // Info, and a value that matches no case, ends up here.
    return OrvuStatusKind::info;
}

// Ties a registry slot to its widget. The widget belongs to its Qt parent and can be destroyed
// from there, so the session only watches it through a QPointer that then turns null.
struct Session {
    QPointer<OrvuToastEntry> entry;
    bool removed = false;
};

QHash<const OrvuNavigator*, std::shared_ptr<Session>>& registry()
{
    static QHash<const OrvuNavigator*, std::shared_ptr<Session>> sessions;
    return sessions;
}

// Removes the session's entry at once, without animation, and only once.
void removeNow(const std::shared_ptr<Session>& session)
{
    if (session->removed) {
        return;
    }
    session->removed = true;
    if (session->entry) {
        session->entry->hide();
        // Deletion waits for the event loop, because this can run from a signal of the entry
        // itself, whose code is still on the stack.
        session->entry->deleteLater();
    }
}

// Blurs the alpha channel in place with three box passes (close to a Gaussian).
void blurAlpha(QImage& image, int radius)
{
    const int w = image.width();
    const int h = image.height();
    // Results go to this buffer first: the running sum still needs the old values of pixels that
    // have already been averaged.
    std::vector<int> line(std::max(w, h));
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto px = [&](int i) -> uchar* {
                const int x = horizontal ? i : o;
                const int y = horizontal ? o : i;
                // On a little-endian machine the fourth byte of an ARGB32 pixel is its alpha.
                // Blurring that alone is enough here, as the shadow is pure black.
                return image.scanLine(y) + x * 4 + 3;
            };
            int sum = 0;
            for (int i = -radius; i <= radius; ++i) {
                sum += *px(std::clamp(i, 0, inner - 1));
            }
            for (int i = 0; i < inner; ++i) {
                line[i] = sum / (2 * radius + 1);
                // Slides the window by one pixel, adding the one that enters and taking off the
                // one that leaves, so the cost per pixel does not grow with the radius. Past the
                // ends the edge pixel is repeated; with radius 4 the window is 9 wide.
                sum += *px(std::min(i + radius + 1, inner - 1)) - *px(std::max(i - radius, 0));
            }
            for (int i = 0; i < inner; ++i) {
                *px(i) = uchar(line[i]);
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

bool animationsOff() { return !SystemAppearance::instance()->animationsEnabled(); }

// The glyph on its soft circle.
class KindBadge : public QWidget {
public:
    KindBadge(OrvuToastKind kind, QWidget* parent)
        : QWidget(parent)
        , _kind(kind)
    {
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const OrvuStatusStyle s = statusStyle(statusKindOf(_kind), orvuTheme(this));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(s.background);
        painter.drawEllipse(rect());
        OrvuIcons::paint(painter, rect(), s.glyph, s.foreground, 17);
    }

private:
    OrvuToastKind _kind;
};

} // namespace

OrvuToastCard::OrvuToastCard(const QString& message, OrvuToastKind kind, QWidget* parent)
    : QWidget(parent)
    , _kind(kind)
    , _message(new OrvuText(message, OrvuTextRole::bodyMedium))
{
    setObjectName(QStringLiteral("orvu-notice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    row->addSpacing(14);
    row->addWidget(new KindBadge(kind, this), 0, Qt::AlignVCenter);
    _message->setWeight(600);
    _message->setColor(tokenColor(&OrvuThemeExtension::textPrimary));
    _message->setMaxLines(3);
    // Ignoring the text's natural width keeps a long message from widening the card; it takes the
    // space that is left and wraps, up to three lines.
    _message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* messageBox = new QWidget(this);
    auto* messageLayout = new QHBoxLayout(messageBox);
    messageLayout->setContentsMargins(12, 14, 12, 14);
    messageLayout->addWidget(_message);
    row->addWidget(messageBox, 1, Qt::AlignVCenter);
    _close = new OrvuIconButton(OrvuGlyph::close, 16, QStringLiteral("关闭通知"), this);
    _close->setObjectName(QStringLiteral("orvu-notice-close"));
    connect(_close, &QAbstractButton::clicked, this, &OrvuToastCard::closeRequested);
    row->addWidget(_close, 0, Qt::AlignVCenter);
    setMinimumHeight(64);
    setAccessibleRole(this, QAccessible::Notification);
    setAccessibleName(message);
}

QString OrvuToastCard::message() const { return _message->text(); }

void OrvuToastCard::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    const OrvuStatusStyle s = statusStyle(statusKindOf(_kind), t);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset of half a pixel puts the 1-wide outline, which is centred on the path, wholly
    // inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.radiusMd, t.radiusMd);
    painter.fillPath(path, QColor::fromRgba(t.surface));
    painter.save();
    // Clipping to the card's shape makes the coloured strip at the left follow the rounded
    // corners.
    painter.setClipPath(path);
    painter.fillRect(QRectF(0, 0, 4, height()), s.foreground);
    painter.restore();
    painter.setPen(QPen(QColor::fromRgba(t.border), 1.0));
    painter.drawPath(path);
}

OrvuToastEntry::OrvuToastEntry(
    OrvuNavigator* overlay, const QString& message, OrvuToastKind kind, std::chrono::milliseconds duration)
    : QWidget(overlay)
    , _overlay(overlay)
    , _card(new OrvuToastCard(message, kind, this))
    , _opacity(new QGraphicsOpacityEffect(this))
    , _animation(new QVariantAnimation(this))
    , _timer(new QTimer(this))
{
    setObjectName(QStringLiteral("orvu-notice-entry"));
    setGraphicsEffect(_opacity);
    connect(_card, &OrvuToastCard::closeRequested, this, &OrvuToastEntry::dismiss);

    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    // With a duration of 0 the animation finishes inside start(), so its signals must be connected
    // before it is started.
    _animation->setDuration(animationsOff() ? 0 : OrvuToast::kEnterMs);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { _apply(v.toDouble()); });
    connect(_animation, &QAbstractAnimation::finished, this, [this] {
        if (_dismissing) {
            // The end state is set outright, so the result does not hang on the last value the
            // animation reported.
            _apply(0.0);
            Q_EMIT dismissed();
        } else {
            _apply(1.0);
        }
    });

    _timer->setSingleShot(true);
    _timer->setInterval(int(duration.count()));
    connect(_timer, &QTimer::timeout, this, &OrvuToastEntry::dismiss);

    // The entry follows the size of its navigator through eventFilter(), which places it again on
    // a resize.
    overlay->installEventFilter(this);
    _place();
    _apply(0.0);
    _animation->start();
    _timer->start();
    announce(_card);
}

QRect OrvuToastEntry::restingCardGeometry() const
{
    const int hostWidth = _overlay->width();
    const int top = 12;
    int left;
    int width;
    // A host 400 wide gets a card of 376 with 12 free at either side; a host 1000 wide gets 360
    // starting at 620, which leaves 20 at the right.
    if (hostWidth < 600) {
        left = 12;
        width = std::max(0, hostWidth - 24);
    } else {
        width = 360;
        left = hostWidth - 20 - width;
    }
    // heightForWidth() lets a wrapped message make the card taller, while the minimum of 64 holds
    // for a short one.
    const int height = std::max(_card->minimumHeight(), _card->heightForWidth(width));
    return QRect(left, top, width, height);
}

void OrvuToastEntry::_place()
{
    const QRect card = restingCardGeometry();
    // The entry is larger than its card by the shadow margins: a card of 360 by 64 at (620, 12)
    // gives an entry of 416 by 120 at (592, -6), with the card at (28, 18) inside it.
    setGeometry(card.marginsAdded(kShadowMargins));
    _card->setGeometry(QRect(QPoint(kShadowMargins.left(), kShadowMargins.top()), card.size()));
    // Applying the current value again keeps a running slide at its progress when the host is
    // resized.
    _apply(_animation->currentValue().isValid() ? _animation->currentValue().toDouble() : 0.0);
}

void OrvuToastEntry::_apply(double value)
{
    _opacity->setOpacity(value);
    // Slides down from 0.32 of its own height above its resting place.
    const QRect card = restingCardGeometry();
    // For a card 64 high the offset is -20 at value 0, -10 at 0.5 and 0 at 1, so the same formula
    // serves the way in and the way out.
    const int offset = int(std::lround(-0.32 * card.height() * (1.0 - value)));
    move(card.left() - kShadowMargins.left(), card.top() - kShadowMargins.top() + offset);
}

void OrvuToastEntry::paintEvent(QPaintEvent*)
{
    // The card's soft shadow (black at 16 %, 10 down, blur 28), drawn here because graphics effects
    // do not nest under the entry's fade.
    const QRect card = _card->geometry();
    // The blur walks over the whole image six times, so its result is kept and reused while the
    // size stays the same; the fade can then repaint cheaply.
    if (_shadow.size() != size()) {
        QImage image(size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 41));
            const double r = orvuTheme(this).radiusMd;
            painter.drawRoundedRect(QRectF(card.translated(0, kShadowOffset)), r, r);
        }
        // The integer division gives radius 4, so the three rounds spread the edge by at most 12
        // pixels, well within the margins.
        blurAlpha(image, kShadowBlur / 6);
        _shadow = image;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, _shadow);
}

void OrvuToastEntry::dismiss()
{
    // The timer, the close button and hide() can all ask for this; a second request must not
    // restart the exit.
    if (_dismissing) {
        return;
    }
    _dismissing = true;
    ++_exitCount;
    _timer->stop();
    // Read before the animation is set up anew, since the calls below change what currentValue()
    // is worked out from.
    const double from = _animation->currentValue().toDouble();
    _animation->stop();
    _animation->setEasingCurve(QEasingCurve::InCubic);
    _animation->setStartValue(0.0);
    // The exit plays backward from the value reached so far to 0: a notice closed at 0.6 of its
    // entry leaves from 0.6 without jumping to full opacity first.
    _animation->setEndValue(from);
    _animation->setDirection(QAbstractAnimation::Backward);
    _animation->setDuration(animationsOff() ? 0 : OrvuToast::kExitMs);
    _animation->start();
}

bool OrvuToastEntry::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _overlay && event->type() == QEvent::Resize) {
        _place();
    }
    return QWidget::eventFilter(watched, event);
}

void OrvuToast::show(
    const QWidget* context, const QString& message, OrvuToastKind kind, std::chrono::milliseconds duration)
{
    OrvuNavigator* overlay = OrvuNavigator::rootOf(context);
    if (!overlay || message.trimmed().isEmpty()) {
        return;
    }
    showInOverlay(overlay, message, kind, duration);
}

void OrvuToast::showInOverlay(
    OrvuNavigator* overlay, const QString& message, OrvuToastKind kind, std::chrono::milliseconds duration)
{
    const QString text = message.trimmed();
    if (!overlay || text.isEmpty()) {
        return;
    }
    auto& sessions = registry();
    // take() also gives up the registry's hold on the old session, so a late dismissed() from the
    // old entry can no longer touch the new one.
    if (auto previous = sessions.take(overlay)) {
        removeNow(previous);
    }
    auto session = std::make_shared<Session>();
    auto* entry = new OrvuToastEntry(overlay, text, kind, duration);
    session->entry = entry;
    sessions.insert(overlay, session);
    QObject::connect(overlay, &QObject::destroyed, entry, [overlay] { registry().remove(overlay); });
    std::weak_ptr<Session> weak = session;
    QObject::connect(entry, &OrvuToastEntry::dismissed, entry, [overlay, weak] {
        // The registry holds the lasting reference, so this is null once the notice has been
        // replaced. While it is valid, self keeps the session alive past the erase below, until
        // removeNow() is done with it.
        auto self = weak.lock();
        if (!self) {
            return;
        }
        auto& all = registry();
        auto it = all.find(overlay);
        if (it != all.end() && it.value() == self) {
            all.erase(it);
        }
        removeNow(self);
    });
    overlay->insertOverlay(entry, OrvuOverlayLayer::toast);
}

void OrvuToast::hide(const QWidget* context)
{
    OrvuNavigator* overlay = OrvuNavigator::rootOf(context);
    if (!overlay) {
        return;
    }
    auto it = registry().constFind(overlay);
    if (it != registry().constEnd() && it.value()->entry) {
        // This only starts the exit. The session stays registered until dismissed(), so current()
        // still returns the card while it slides out.
        it.value()->entry->dismiss();
    }
}

QWidget* OrvuToast::current(const QWidget* context)
{
    OrvuNavigator* overlay = OrvuNavigator::rootOf(context);
    if (!overlay) {
        return nullptr;
    }
    auto it = registry().constFind(overlay);
    if (it == registry().constEnd() || !it.value()->entry || it.value()->removed) {
        return nullptr;
    }
    return it.value()->entry->card();
}

} // namespace orvu
