/*
 * Supplies a runtime that plays nothing: initialising answers false, loaders merely carry their
 * path, and views are failed from the start. It also holds the process-wide choice of runtime,
 * where one set through setInstance takes precedence over the built-in one.
 */
#include "platform/linux_vector_animation_runtime.h"

namespace orvu {

namespace {

class PathOnlyLoader final : public VectorAnimationFileLoader {
public:
    explicit PathOnlyLoader(QString path)
        : _path(std::move(path))
    {
    }
    [[nodiscard]] QString assetPath() const override { return _path; }

private:
    QString _path;
};

class FailedView final : public VectorAnimationView {
public:
    using VectorAnimationView::VectorAnimationView;
    [[nodiscard]] State state() const override { return State::failed; }
    [[nodiscard]] VectorAnimationViewModelInstance* viewModelInstance() const override { return nullptr; }
};

// Returns a reference to the pointer, so setInstance can write the same slot that instance reads.
VectorAnimationRuntime*& current()
{
    static VectorAnimationRuntime* runtime = nullptr;
    return runtime;
}

} // namespace

QCoro::Task<bool> LinuxVectorAnimationRuntime::initialize() { co_return false; }

std::unique_ptr<VectorAnimationFileLoader> LinuxVectorAnimationRuntime::fileLoader(const QString& assetPath)
{
    return std::make_unique<PathOnlyLoader>(assetPath);
}

VectorAnimationView* LinuxVectorAnimationRuntime::createView(
    VectorAnimationFileLoader&, const VectorAnimationViewOptions&, QWidget* parent)
{
    return new FailedView(parent);
}

VectorAnimationRuntime& VectorAnimationRuntime::instance()
{
    static LinuxVectorAnimationRuntime own;
    VectorAnimationRuntime* set = current();
    return set ? *set : own;
}

// The pointer is not owned: the runtime must stay alive while it is set. Null brings the built-in
// one back.
void VectorAnimationRuntime::setInstance(VectorAnimationRuntime* runtime) { current() = runtime; }

} // namespace orvu
