/*
 * Stores each owner's places as one JSON array in the preferences and reads them back leniently.
 * Saves check and serialise their input first, then queue the write on a shared chain; loads drain
 * that chain before reading, so they see the saves queued earlier. Writing is strict and reports
 * failures, whereas unreadable stored data is logged and left out.
 */
#include "services/campus/shared_preferences_campus_user_place_store.h"

#include "core/exceptions.h"
#include "core/owner_digest.h"
#include "platform/shared_preferences.h"
#include "services/campus/campus_logging.h"

#include <algorithm>

namespace orvu {

namespace {

constexpr int kMaxOwnerLength = 320;

} // namespace

SharedPreferencesCampusUserPlaceStore::SharedPreferencesCampusUserPlaceStore(
    std::function<std::shared_ptr<Preferences>()> preferences)
    : _preferences(preferences ? std::move(preferences) : [] { return sharedPreferences(); })
{
}

QString SharedPreferencesCampusUserPlaceStore::keyFor(const QString& owner)
{
    // Case and outer blanks do not separate owners: " Li " and "li" share one entry. The length
    // limit applies to this normalised form.
    const QString normalised = owner.trimmed().toLower();
    if (normalised.isEmpty() || normalised.size() > kMaxOwnerLength) {
        throw ArgumentException(QStringLiteral("Invalid campus place owner"));
    }
    return kKeyPrefix + ownerDigest(normalised);
}

QCoro::Task<> SharedPreferencesCampusUserPlaceStore::save(QString owner, QList<CampusUserPlace> places)
{
    if (places.size() > kMaxPlaces) {
        throw ArgumentException(QStringLiteral("Too many places"));
    }
    // The key and the text are made before queueing, so a bad owner fails without a write and the
    // queued job holds a fixed snapshot.
    const QString key = keyFor(owner);
    Json array = Json::array();
    for (const CampusUserPlace& place : places) {
        array.push_back(place.toJson());
    }
    const QString text = dumpJsonText(array);
    auto preferences = _preferences;
    // The job captures copies and not this, so it does not depend on the store object still
    // existing when its turn comes.
    auto writing = _writes->enqueue([preferences, key, text]() -> QCoro::Task<> {
        std::shared_ptr<Preferences> store = preferences();
        if (!store || !store->setString(key, text)) {
            throw PlatformException(
                QStringLiteral("campus_places_write_failed"), QStringLiteral("Unable to persist campus places"));
        }
        co_return;
    });
    co_await std::move(writing);
}

QCoro::Task<QList<CampusUserPlace>> SharedPreferencesCampusUserPlaceStore::load(QString owner)
{
    const QString key = keyFor(owner);
    // Members are copied before the first suspension, because the store may be destroyed while the
    // load waits.
    std::shared_ptr<WriteChain> writes = _writes;
    auto preferences = _preferences;
    co_await writes->drain();
    std::shared_ptr<Preferences> store = preferences();
    const std::optional<QString> text = store ? store->getString(key) : std::nullopt;
    QList<CampusUserPlace> places;
    if (!text || text->isEmpty()) {
        co_return places;
    }
    Json array;
    try {
        array = parseJson(text->toUtf8());
    } catch (const FormatException& error) {
        qCWarning(lcCampus) << "stored campus places are not JSON, read as none:" << error.message();
        co_return places;
    }
    if (!array.is_array()) {
        qCWarning(lcCampus) << "stored campus places are not a list, read as none";
        co_return places;
    }
    for (const Json& element : array) {
        if (!element.is_object()) {
            continue;
        }
        try {
            places.append(CampusUserPlace::fromJson(element));
        } catch (const FormatException& error) {
            qCInfo(lcCampus) << "stored campus place skipped:" << error.message();
            continue;
        }
        // Counts readable entries only, in stored order and before sorting: with 3 broken entries
        // among 53, the other 50 are all returned.
        if (places.size() == kMaxPlaces) {
            break;
        }
    }
    // Places with the same update time keep their stored order.
    std::stable_sort(places.begin(), places.end(),
        [](const CampusUserPlace& a, const CampusUserPlace& b) { return a.updatedAt > b.updatedAt; });
    co_return places;
}

} // namespace orvu
