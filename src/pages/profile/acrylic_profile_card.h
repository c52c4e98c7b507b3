#pragma once

#include "models/profile/student_identity.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QPainter;
class QVariantAnimation;

namespace orvu {

class OrvuProgressRing;
class OrvuText;

// The decoration behind the card's content: two rings around the lower right corner, a dot and an
// open arc. Repaints only for other colours.
class IdentityBubblePainter {
public:
    IdentityBubblePainter(QColor stroke, QColor fill)
        : _stroke(std::move(stroke))
        , _fill(std::move(fill))
    {
    }
    void paint(QPainter& painter, QSizeF size) const;
    [[nodiscard]] bool shouldRepaint(const IdentityBubblePainter& old) const
    {
        return old._stroke != _stroke || old._fill != _fill;
    }

private:
    QColor _stroke;
    QColor _fill;
};

// One labelled line of the card: icon, label ("专业"), value.
class IdentityMetadata : public QWidget {
    Q_OBJECT
public:
    IdentityMetadata(char32_t icon, const QString& label, const QString& value, QWidget* parent = nullptr);
    void setValue(const QString& value);
    [[nodiscard]] QString value() const;

private:
    OrvuText* _value;
};

// The student's frosted identity card: name, major and school address, with the university's mark.
// The whole card is one button; the frost is a blurred copy of what lies behind it, made once per
// size and brightness by whoever places the card (setBackdrop).
class AcrylicProfileCard : public QWidget {
    Q_OBJECT
public:
    explicit AcrylicProfileCard(std::function<void()> onTap = {}, QWidget* parent = nullptr);

    void setIdentity(const StudentIdentity& identity, bool isProfileLoading);
    [[nodiscard]] const StudentIdentity& identity() const { return _identity; }
    [[nodiscard]] bool isShowingProgress() const;
    // The blurred picture behind the card and where the card's top-left corner lies in it. The
    // card keeps its own (shared) copy, so the cache may drop the picture meanwhile.
    void setBackdrop(const QImage& blurred, QPoint offset);

    // The picture blurred as the frost needs it (blur 24), cached per size and brightness.
    [[nodiscard]] static const QImage& frosted(const QImage& source, QSize size, bool dark);
    // The card's soft shadow (14 below, blur 28) for a card of this size: a picture larger than the
    // card by kShadowMargin on every side, cached per size and brightness.
    [[nodiscard]] static const QImage& shadow(QSize size, bool dark);
    static constexpr int kShadowMargin = 40;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::function<void()> _onTap;
    StudentIdentity _identity;
    OrvuText* _name;
    OrvuProgressRing* _ring;
    QWidget* _brandMark;
    QWidget* _logo;
    IdentityMetadata* _major;
    IdentityMetadata* _email;
    QImage _backdrop;
    QPoint _backdropOffset;
    QVariantAnimation* _splash;
    double _splashValue = 0;
    bool _pressed = false;
};

} // namespace orvu
