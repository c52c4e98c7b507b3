/*
 * A state panel for loading: a progress ring with a message, the ring reachable through ring().
 */
#pragma once

#include "widgets/orvu_state_panel.h"

namespace orvu {

class OrvuProgressRing;

class OrvuLoadingState : public OrvuStatePanel {
    Q_OBJECT
public:
    explicit OrvuLoadingState(const QString& message, QWidget* parent = nullptr);
    [[nodiscard]] OrvuProgressRing* ring() const;
};

} // namespace orvu
