#pragma once

namespace orvu {

// Window size classes: OrvuWindowClass::forWidth(w) == OrvuWindowClass::compact.
struct OrvuWindowClass {
    enum Value { compact, medium, expanded };

    // compact up to 699 logical pixels, medium up to 1099, expanded above.
    [[nodiscard]] static constexpr Value forWidth(double width)
    {
        if (width <= 699) {
            return compact;
        }
        if (width <= 1099) {
            return medium;
        }
        return expanded;
    }
};

} // namespace orvu
