/*
 * Declares a state panel whose icon is preset, so callers give just texts and an action.
 */
#pragma once

#include "widgets/orvu_state_panel.h"

namespace orvu {

class OrvuEmptyState : public OrvuStatePanel {
    Q_OBJECT
public:
    explicit OrvuEmptyState(
        const QString& title, const QString& subtitle = {}, QWidget* action = nullptr, QWidget* parent = nullptr);
};

} // namespace orvu
