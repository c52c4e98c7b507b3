#pragma once

#include "models/campus/campus_user_place.h"

#include <QCoroTask>

#include <optional>

class QWidget;

namespace orvu {

// Asks for a place's name and note: "标记地点" for a new place, "编辑地点" for an existing one.
// Nothing when the user cancels.
[[nodiscard]] QCoro::Task<std::optional<CampusUserPlaceDraft>> showCampusUserPlaceEditor(
    QWidget* context, std::optional<CampusUserPlace> place);

} // namespace orvu
