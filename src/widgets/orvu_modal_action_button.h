#pragma once

#include "widgets/orvu_icon_button.h"

#include <functional>

namespace orvu {

// The small square icon button of modal headers: exactly 40 × 40, icon 18, surface with a hairline
// side; without onPressed it is disabled (muted) but still shows its tooltip.
class OrvuModalActionButton : public OrvuIconButton {
    Q_OBJECT
public:
    OrvuModalActionButton(
        const QString& tooltip, std::function<void()> onPressed, char32_t icon, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return QSize(40, 40); }
    [[nodiscard]] QColor background() const;
    [[nodiscard]] QColor foreground() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::function<void()> _onPressed;
};

} // namespace orvu
