#pragma once

#include "core/write_chain.h"
#include "models/campus/campus_user_place.h"
#include "platform/preferences.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace orvu {

// The user's own campus places, one preference entry per owner ("orvu.campus_user_places.v1." and
// the owner's digest), at most 50, written one after another; a load waits for the writes before it.
class SharedPreferencesCampusUserPlaceStore {
public:
    static constexpr int kMaxPlaces = 50;
    static inline const QString kKeyPrefix = QStringLiteral("orvu.campus_user_places.v1.");

    // Without a loader the process-wide preferences are used.
    explicit SharedPreferencesCampusUserPlaceStore(std::function<std::shared_ptr<Preferences>()> preferences = {});

    // Newest first; corrupt entries are skipped, a corrupt stored text reads as no places.
    [[nodiscard]] QCoro::Task<QList<CampusUserPlace>> load(QString owner);
    // More than 50 places, or an owner that is blank or longer than 320 characters, fail at once.
    [[nodiscard]] QCoro::Task<> save(QString owner, QList<CampusUserPlace> places);

    // ArgumentException "Invalid campus place owner" for a blank or too long owner.
    [[nodiscard]] static QString keyFor(const QString& owner);

private:
    std::function<std::shared_ptr<Preferences>()> _preferences;
    std::shared_ptr<WriteChain> _writes = std::make_shared<WriteChain>();
};

} // namespace orvu
