#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace orvu {

class OrvuIconView;
class OrvuProgressRing;
class OrvuSwitch;
class OrvuText;

// One row of a settings list: icon, title, and at the end a progress ring, a switch or a value, and
// a chevron when it opens something.
struct ActionTileSpec {
    char32_t icon = 0;
    QString title;
    std::optional<QString> value {};
    std::optional<bool> switchValue {};
    bool isLoading = false;
    bool isBusy = false;
    bool isDestructive = false;
    std::function<void()> onTap {};
    std::function<void(bool)> onChanged {};
    // The tile's key (objectName); none leaves it unnamed.
    QString key {};
};

// A tile reacts only with an action, and not while busy; a tap on a switch tile asks for the
// other value.
class ActionTile : public QWidget {
    Q_OBJECT
public:
    explicit ActionTile(ActionTileSpec spec, QWidget* parent = nullptr);

    [[nodiscard]] const ActionTileSpec& spec() const { return _spec; }
    [[nodiscard]] bool isActionable() const { return bool(_spec.onTap) || bool(_spec.onChanged); }
    [[nodiscard]] OrvuSwitch* switchControl() const { return _switch; }
    [[nodiscard]] OrvuProgressRing* progressRing() const { return _ring; }
    [[nodiscard]] OrvuText* valueText() const { return _value; }
    [[nodiscard]] OrvuText* titleText() const { return _title; }
    [[nodiscard]] bool hasChevron() const { return _chevron != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void _activate();

    ActionTileSpec _spec;
    OrvuIconView* _icon;
    OrvuText* _title;
    OrvuText* _value = nullptr;
    OrvuSwitch* _switch = nullptr;
    OrvuProgressRing* _ring = nullptr;
    OrvuIconView* _chevron = nullptr;
    bool _pressed = false;
    bool _hovered = false;
};

} // namespace orvu
