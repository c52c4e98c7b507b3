#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orvu {

// The avatar's animation runtime, prepared once per process: the entry point awaits it before the
// main window (never before a study window), and every stage asks for the same answer.
class StudentAvatarRiveRuntime {
public:
    static inline const QString kAssetPath = QStringLiteral("assets/avatar/student_avatar.riv");

    // The one memoised initialisation: true when the runtime can play the file; false on any
    // failure. Never fails.
    [[nodiscard]] static QCoro::Task<bool> initialize();
    // Whether the application's resources list the animation file.
    [[nodiscard]] static bool assetListed();

    // Tests: forget the memoised answer, and pretend the file is (or is not) listed; none goes back
    // to the resources.
    static void resetForTesting();
    static void setAssetListedForTesting(std::optional<bool> listed);
};

} // namespace orvu
