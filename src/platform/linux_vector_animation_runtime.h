#pragma once

#include "platform/vector_animation_runtime.h"

namespace orvu {

// No runtime for the avatar's animation format exists on this desktop: initialising answers false,
// so callers keep to their drawn fallback, and any view made anyway reports failed at once.
class LinuxVectorAnimationRuntime final : public VectorAnimationRuntime {
public:
    [[nodiscard]] QCoro::Task<bool> initialize() override;
    [[nodiscard]] std::unique_ptr<VectorAnimationFileLoader> fileLoader(const QString& assetPath) override;
    [[nodiscard]] VectorAnimationView* createView(
        VectorAnimationFileLoader& loader, const VectorAnimationViewOptions& options, QWidget* parent) override;
};

} // namespace orvu
