/*
 * Answers appearance queries from two stored values, which the setters change before they emit
 * changed, so directly connected listeners read the new value.
 */
#pragma once

#include "platform/system_appearance.h"

namespace orvu::test {

// A desktop appearance set by the test; installed as the process instance while it lives.
class FixedSystemAppearance final : public SystemAppearance {
public:
    explicit FixedSystemAppearance(SystemColorScheme scheme = SystemColorScheme::noPreference, bool animations = true)
        : _scheme(scheme)
        , _animations(animations)
    {
        SystemAppearance::setInstance(this);
    }
    // Clears the instance instead of restoring an earlier one, so keep one of these alive at a
    // time.
    ~FixedSystemAppearance() override { SystemAppearance::setInstance(nullptr); }

    [[nodiscard]] SystemColorScheme colorScheme() const override { return _scheme; }
    [[nodiscard]] bool animationsEnabled() const override { return _animations; }
    void set(SystemColorScheme scheme)
    {
        _scheme = scheme;
        // Emitted even when the scheme is the same as before.
        Q_EMIT changed();
    }
    void setAnimationsEnabled(bool enabled)
    {
        _animations = enabled;
        Q_EMIT changed();
    }

private:
    SystemColorScheme _scheme;
    bool _animations;
};

} // namespace orvu::test
