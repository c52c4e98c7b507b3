#pragma once

#include <QImage>
#include <QWidget>

namespace orvu {

// The assistant's logo: the picture for the theme's brightness at size × size, optionally tinted to
// one colour. Announced once, as the image "Mirel".
class MirelLogo : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kDarkTint = 0xFFF3F3EF;
    static constexpr QRgb kLightTint = 0xFF171715;

    explicit MirelLogo(int size, bool monochrome = false, QWidget* parent = nullptr);

    [[nodiscard]] int logoSize() const { return _size; }
    [[nodiscard]] bool isMonochrome() const { return _monochrome; }
    [[nodiscard]] bool isDarkVariant() const { return _dark; }
    [[nodiscard]] QSize sizeHint() const override { return { _size, _size }; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void _refresh();

    int _size;
    bool _monochrome;
    bool _dark = false;
    QWidget* _picture;
};

} // namespace orvu
