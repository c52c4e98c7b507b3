#pragma once

#include "core/json_view.h"
#include "services/moodle/moodle_api_client.h"

namespace orvu {

struct MoodleApiClient::_AssignmentRecord {
    JsonDocument answer;
    JsonView record;
};

} // namespace orvu
