#pragma once

#include <QAbstractButton>

#include <optional>

namespace orvu {

class OrvuProgressRing;

// The study panels' 36 × 36 icon button: plain or filled, a progress ring while busy, and an
// optional small badge at the icon's corner. Disabled without an action.
class StudyCompactIconButton : public QAbstractButton {
    Q_OBJECT
public:
    StudyCompactIconButton(const QString& tooltip, char32_t icon, bool filled, QWidget* parent = nullptr);

    void setBusy(bool busy);
    [[nodiscard]] bool isBusy() const { return _busy; }
    void setBadge(std::optional<char32_t> badge);
    [[nodiscard]] bool hasBadge() const { return _badge.has_value(); }
    [[nodiscard]] QSize sizeHint() const override { return QSize(36, 36); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t _icon;
    bool _filled;
    bool _busy = false;
    std::optional<char32_t> _badge;
    OrvuProgressRing* _ring;
};

} // namespace orvu
