#pragma once

#include "widgets/orvu_status_kind.h"

#include <QWidget>

#include <optional>

namespace orvu {

class OrvuIconView;
class OrvuText;

// A small pill with an optional glyph and a one-line label (at most 180 wide) in the kind's colours.
class OrvuStatusBadge : public QWidget {
    Q_OBJECT
public:
    OrvuStatusBadge(const QString& label, OrvuStatusKind kind, std::optional<char32_t> icon = std::nullopt,
        QWidget* parent = nullptr);

    [[nodiscard]] OrvuStatusKind kind() const { return _kind; }
    [[nodiscard]] OrvuText* labelText() const { return _label; }
    [[nodiscard]] OrvuIconView* iconView() const { return _icon; }
    static constexpr int kMaxLabelWidth = 180;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OrvuStatusKind _kind;
    OrvuText* _label;
    OrvuIconView* _icon = nullptr;
};

} // namespace orvu
