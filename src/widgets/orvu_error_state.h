#pragma once

#include "widgets/orvu_state_panel.h"

namespace orvu {

// Pages pass a retry button as the action when the failed load can be repeated.
class OrvuErrorState : public OrvuStatePanel {
    Q_OBJECT
public:
    explicit OrvuErrorState(
        const QString& title, const QString& message = {}, QWidget* action = nullptr, QWidget* parent = nullptr);
};

} // namespace orvu
