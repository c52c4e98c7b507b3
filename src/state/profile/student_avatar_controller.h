#pragma once

#include "core/liveness.h"
#include "models/profile/student_avatar_profile.h"
#include "services/profile/shared_preferences_student_avatar_store.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace orvu {

// The signed-in student's avatar as the user page shows and the editor changes it. Follows the
// owner it is told, loads that owner's stored avatar and stores every change at once; while no
// owner is set, changes live in memory only.
class StudentAvatarController : public QObject {
    Q_OBJECT
public:
    // Without an opener the store uses the process-wide preferences.
    explicit StudentAvatarController(
        SharedPreferencesStudentAvatarStore::PreferencesOpener preferences = {}, QObject* parent = nullptr);

    // Trimmed and lower-cased; none while nobody is signed in.
    [[nodiscard]] const std::optional<QString>& owner() const { return _owner; }
    [[nodiscard]] const StudentAvatarProfile& profile() const { return _profile; }
    // True while the latest save for the current owner runs.
    [[nodiscard]] bool isSaving() const { return _isSaving; }
    // Whether the wide user page shows the stage; not stored, back to true on an owner switch.
    [[nodiscard]] bool isRevealed() const { return _isRevealed; }

    // A new owner (an empty one is none) resets to the default avatar and loads the stored one;
    // the same owner again changes nothing and notifies nobody.
    [[nodiscard]] QCoro::Task<> switchOwner(std::optional<QString> owner);
    // Shows the profile at once, then stores it for the current owner. Failures are swallowed.
    [[nodiscard]] QCoro::Task<> update(StudentAvatarProfile profile);
    [[nodiscard]] QCoro::Task<> reset();
    void toggleReveal();

Q_SIGNALS:
    void changed();

private:
    SharedPreferencesStudentAvatarStore _store;
    std::optional<QString> _owner;
    StudentAvatarProfile _profile;
    bool _isSaving = false;
    bool _isRevealed = true;
    int _ownerGeneration = 0;
    int _saveSequence = 0;
    Liveness _alive;
};

} // namespace orvu
