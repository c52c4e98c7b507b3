#pragma once

#include "core/exceptions.h"

namespace orvu {

// The directory client's own failure; the message is the sentence the page shows.
class CampusDirectoryException : public OrvuError {
public:
    using OrvuError::OrvuError;
};

} // namespace orvu
