/*
 * Starts the animation runtime on the first request and keeps the shared task, so later callers
 * get the same result until a reset. The task and the test override live in function-local
 * statics, created on first use.
 */
#include "widgets/student_avatar_rive_runtime.h"

#include "core/exceptions.h"
#include "core/shared_task.h"
#include "platform/vector_animation_runtime.h"
#include "services/profile/profile_logging.h"

#include <QFile>

namespace orvu {

namespace {

SharedTask<bool>& memoised()
{
    static SharedTask<bool> task;
    return task;
}

std::optional<bool>& assetOverride()
{
    static std::optional<bool> listed;
    return listed;
}

QCoro::Task<bool> initializeRuntime()
{
    try {
        auto initializing = VectorAnimationRuntime::instance().initialize();
        const bool ready = co_await std::move(initializing);
        co_return ready;
    } catch (const OrvuError& error) {
        qCInfo(orvuProfileLog, "animation runtime unavailable: %s", error.what());
        co_return false;
    }
}

} // namespace

QCoro::Task<bool> StudentAvatarRiveRuntime::initialize()
{
    SharedTask<bool>& task = memoised();
    // An invalid task means that nothing was started yet or that a reset dropped it.
    if (!task.isValid()) {
        task = SharedTask<bool>(initializeRuntime());
    }
    return task.get();
}

// A value set by a test wins; otherwise the resource ":/assets/avatar/student_avatar.riv" has to
// exist.
bool StudentAvatarRiveRuntime::assetListed()
{
    if (assetOverride()) {
        return *assetOverride();
    }
    return QFile::exists(QStringLiteral(":/") + kAssetPath);
}

void StudentAvatarRiveRuntime::resetForTesting() { memoised().reset(); }

void StudentAvatarRiveRuntime::setAssetListedForTesting(std::optional<bool> listed) { assetOverride() = listed; }

} // namespace orvu
