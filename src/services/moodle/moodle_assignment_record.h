#pragma once

#include "core/json.h"
#include "services/moodle/moodle_api_client.h"

namespace orvu {

struct MoodleApiClient::_AssignmentRecord {
    Json answer;
    const Json* record = nullptr;
};

} // namespace orvu
