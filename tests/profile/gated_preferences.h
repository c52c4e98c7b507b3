#pragma once

#include "core/completer.h"
#include "services/profile/shared_preferences_student_avatar_store.h"
#include "support/in_memory_preferences.h"

#include <QCoroTask>

#include <deque>
#include <memory>

namespace orvu::test {

// In-memory preferences whose every open waits, while held, until the test lets it through, so a
// test decides when each read or write of a store happens.
class GatedPreferences {
public:
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();

    void hold() { _held = true; }
    // Lets every waiting open through, and later ones at once.
    void releaseAll()
    {
        _held = false;
        while (!_waiting.empty()) {
            releaseNext();
        }
    }
    // Lets the oldest waiting open through; false when none waits.
    bool releaseNext()
    {
        if (_waiting.empty()) {
            return false;
        }
        Completer<bool> next = _waiting.front();
        _waiting.pop_front();
        next.complete(true);
        return true;
    }
    [[nodiscard]] int waiting() const { return int(_waiting.size()); }
    [[nodiscard]] int opens() const { return _opens; }

    [[nodiscard]] SharedPreferencesStudentAvatarStore::PreferencesOpener opener()
    {
        return [this]() -> QCoro::Task<std::shared_ptr<Preferences>> {
            ++_opens;
            if (_held) {
                Completer<bool> gate;
                _waiting.push_back(gate);
                auto waiting = gate.future();
                co_await std::move(waiting);
            }
            // A copy: co_return of the member itself would move it out (g++ 12).
            std::shared_ptr<Preferences> opened = preferences;
            co_return opened;
        };
    }

private:
    bool _held = false;
    int _opens = 0;
    std::deque<Completer<bool>> _waiting;
};

} // namespace orvu::test
