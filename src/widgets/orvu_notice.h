#pragma once

#include "widgets/orvu_status_kind.h"

#include <QWidget>

#include <optional>

namespace orvu {

class OrvuIconView;
class OrvuText;

// An inline message block in the kind's colours: glyph, message (at most 4 lines) and an optional action.
class OrvuNotice : public QWidget {
    Q_OBJECT
public:
    OrvuNotice(const QString& message, OrvuStatusKind kind, std::optional<char32_t> icon = std::nullopt,
        QWidget* action = nullptr, QWidget* parent = nullptr);

    [[nodiscard]] OrvuStatusKind kind() const { return _kind; }
    [[nodiscard]] OrvuText* messageText() const { return _message; }
    [[nodiscard]] OrvuIconView* iconView() const { return _icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OrvuStatusKind _kind;
    OrvuIconView* _icon;
    OrvuText* _message;
};

} // namespace orvu
