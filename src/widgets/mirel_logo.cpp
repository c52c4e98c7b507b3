/*
 * Draws the logo through a child widget and keeps it in step with the theme. MirelLogo picks the
 * asset and tint in _refresh, which its constructor, changeEvent and the theme signal call.
 * LogoPicture scales the asset to device pixels and keeps the result until the asset, tint or size
 * changes. An accessibility factory, installed with the first logo, presents the whole as one
 * image without children.
 */
#include "widgets/mirel_logo.h"

#include "theme/orvu_theme.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>

namespace orvu {

namespace {

// Draws the picture; the logo around it is what assistive technology sees.
class LogoPicture final : public QWidget {
public:
    explicit LogoPicture(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Hides QWidget::show() on this type. An unchanged request returns early while the cached
    // picture still fits; before the first paint the cache is null, so the call goes on to
    // update().
    void show(const QString& asset, bool monochrome, QRgb tint)
    {
        if (asset == _asset && monochrome == _monochrome && tint == _tint && _scaled.size() == pixelSize()) {
            return;
        }
        _asset = asset;
        _monochrome = monochrome;
        _tint = tint;
        _scaled = QImage();
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { _scaled = QImage(); }

    void paintEvent(QPaintEvent*) override
    {
        // Checked at paint time too, because the pixel ratio can change without a resize, as on a
        // move to another screen.
        if (_scaled.isNull() || _scaled.size() != pixelSize()) {
            _scaled = _render();
        }
        QPainter painter(this);
        // At 24 logical pixels and ratio 1.5 a square picture has 36 pixels, 36 / 1.5 = 24, so its
        // offset is 0.
        const QSizeF logical = QSizeF(_scaled.size()) / _scaled.devicePixelRatio();
        painter.drawImage(QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2), _scaled);
    }

private:
    [[nodiscard]] QSize pixelSize() const
    {
        const double ratio = devicePixelRatioF();
        return QSize(qRound(width() * ratio), qRound(height() * ratio));
    }

    [[nodiscard]] QImage _render() const
    {
        QImage source(_asset);
        // A missing asset or an empty widget gives a null image, and drawing that paints nothing.
        if (source.isNull() || width() <= 0 || height() <= 0) {
            return {};
        }
        // Fitted inside the square without cropping, with smooth filtering.
        QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                           .scaled(pixelSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (_monochrome) {
            QPainter painter(&image);
            // SourceIn keeps the picture's alpha and replaces its colour, so the shape and its
            // soft edges survive the tint.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), QColor::fromRgba(_tint));
        }
        image.setDevicePixelRatio(devicePixelRatioF());
        return image;
    }

    QString _asset;
    bool _monochrome = false;
    QRgb _tint = 0;
    QImage _scaled;
};

// One image node named "Mirel"; the picture inside is not announced by itself.
class LogoAccessible final : public QAccessibleWidget {
public:
    explicit LogoAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Graphic, QStringLiteral("Mirel"))
    {
    }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QStringLiteral("Mirel") : QAccessibleWidget::text(t);
    }
};

// Matches the namespaced meta-object name, so renaming or moving the class needs a change here.
// Null leaves other objects to the remaining factories.
QAccessibleInterface* logoFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("orvu::MirelLogo") && object && object->isWidgetType()) {
        return new LogoAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

} // namespace

MirelLogo::MirelLogo(int size, bool monochrome, QWidget* parent)
    : QWidget(parent)
    , _size(size)
    , _monochrome(monochrome)
    , _picture(new LogoPicture(this))
{
    // The static makes the installation happen once per process, however many logos are built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(logoFactory);
        return true;
    }();
    (void)factoryInstalled;
    setObjectName(QStringLiteral("mirel-logo-body"));
    setAccessibleName(QStringLiteral("Mirel"));
    setFixedSize(size, size);
    _picture->setGeometry(0, 0, size, size);
    _refresh();
    // A scope that installs its own theme after the application's switch sends no palette change
    // when its palette comes out the same; the switch itself always says so.
    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, [this](QWidget* scope) {
        if (!scope || scope == this || scope->isAncestorOf(this)) {
            _refresh();
        }
    });
}

void MirelLogo::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new parent can lie under another theme scope, so it counts like a palette change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        _refresh();
    }
}

void MirelLogo::_refresh()
{
    _dark = OrvuTheme::of(this).isDark();
    _picture->setObjectName(_dark ? QStringLiteral("mirel-logo-dark") : QStringLiteral("mirel-logo-light"));
    static_cast<LogoPicture*>(_picture)->show(_dark ? QStringLiteral(":/assets/branding/mirel_dark.png")
                                                    : QStringLiteral(":/assets/branding/mirel_light.png"),
        _monochrome, _dark ? kDarkTint : kLightTint);
}

} // namespace orvu
