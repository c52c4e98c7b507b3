#pragma once

#include "core/exceptions.h"
#include "core/write_chain.h"
#include "models/profile/student_avatar_profile.h"
#include "platform/preferences.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvu {

// The preferences refused to keep an avatar.
class StudentAvatarStorageException : public OrvuError {
public:
    using OrvuError::OrvuError;
};

// Each owner's avatar as one JSON text under "orvu.student_avatar.v1." + the owner's digest.
// Writes run one after another; a load waits for the writes queued before it.
class SharedPreferencesStudentAvatarStore {
public:
    // Opens the preferences for one read or write (the platform's open may wait).
    using PreferencesOpener = std::function<QCoro::Task<std::shared_ptr<Preferences>>()>;
    static inline const QString kKeyPrefix = QStringLiteral("orvu.student_avatar.v1.");
    static constexpr int kMaxOwnerLength = 320;

    // Without an opener the process-wide preferences are used, asked for on every call.
    explicit SharedPreferencesStudentAvatarStore(PreferencesOpener open = {});

    // The stored profile, or nothing when none is stored or the stored text cannot be read as one
    // (the text is kept). An invalid owner fails the task with ArgumentException.
    [[nodiscard]] QCoro::Task<std::optional<StudentAvatarProfile>> load(QString owner);
    // Queues the write and gives its task, which fails with StudentAvatarStorageException
    // "Unable to persist student avatar" when the preferences do not keep it. An invalid owner
    // throws ArgumentException at once, before anything is queued.
    [[nodiscard]] QCoro::Task<> save(const QString& owner, const StudentAvatarProfile& profile);

    // Trimmed and lower-cased, 1 to 320 UTF-16 units; otherwise ArgumentException "Invalid avatar owner".
    [[nodiscard]] static QString normalizedOwner(const QString& owner);
    [[nodiscard]] static QString keyFor(const QString& normalizedOwner);

private:
    PreferencesOpener _open;
    WriteChain _writes;
};

} // namespace orvu
