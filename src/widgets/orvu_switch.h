#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace orvu {

// An on/off switch in the brand colour. It shows the value it is given: a click asks for the other
// value through toggledByUser() and leaves showing to whoever holds the value.
class OrvuSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit OrvuSwitch(QWidget* parent = nullptr);

    void setOn(bool on);
    [[nodiscard]] bool isOn() const { return isChecked(); }
    [[nodiscard]] QSize sizeHint() const override { return { 52, 32 }; }

Q_SIGNALS:
    void toggledByUser(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    QVariantAnimation* _knob;
    double _position = 0;
};

} // namespace orvu
