/*
 * Checks how one stored place is read from JSON, and the store that keeps a list of places per
 * owner in preferences. The reading test takes a valid object and spoils it in one way per case.
 * The store tests share an in-memory preferences object with the store, so they can count writes,
 * make them fail and plant corrupt text under the key the store will use.
 */
#include "services/campus/shared_preferences_campus_user_place_store.h"

#include "core/exceptions.h"
#include "core/owner_digest.h"
#include "support/async_test.h"
#include "support/error_message.h"
#include "support/in_memory_preferences.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

using Store = SharedPreferencesCampusUserPlaceStore;

// Gives a valid place with a longitude and latitude pair and no map pair. The id and name follow
// n, so place(40) is "place-40". Only updated_at can be chosen, which is what the sorting test
// varies.
Json place(int n, const char* updated = "2026-03-01T08:00:00.000Z")
{
    return { { "id", "place-" + std::to_string(n) }, { "name", "地点" + std::to_string(n) }, { "note", "" },
        { "longitude", 113.9 }, { "latitude", 22.6 }, { "created_at", "2026-03-01T08:00:00.000Z" },
        { "updated_at", updated } };
}

class CampusUserPlaceStoreTest : public ::testing::Test {
protected:
    Store store() const
    {
        // The lambda holds its own shared pointer instead of the fixture's this, so the store and
        // the test look at the same preferences object.
        auto shared = preferences;
        return Store([shared] { return std::static_pointer_cast<Preferences>(shared); });
    }

    std::shared_ptr<test::InMemoryPreferences> preferences = std::make_shared<test::InMemoryPreferences>();
};

TEST(CampusUserPlaceTest, readingChecksEveryFieldInOrderWithItsMessage)
{
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        QString message;
    };
    const QList<Case> cases {
        { "id not text", [](Json& j) { j["id"] = 5; }, QStringLiteral("id must be a string") },
        { "blank id", [](Json& j) { j["id"] = "  "; }, QStringLiteral("id is invalid") },
        { "97-character id", [](Json& j) { j["id"] = std::string(97, 'x'); }, QStringLiteral("id is invalid") },
        { "no name", [](Json& j) { j.erase("name"); }, QStringLiteral("name must be a string") },
        { "61-character name", [](Json& j) { j["name"] = std::string(61, 'n'); }, QStringLiteral("name is invalid") },
        { "161-character note", [](Json& j) { j["note"] = std::string(161, 'n'); }, QStringLiteral("note is invalid") },
        { "note not text", [](Json& j) { j["note"] = 3; }, QStringLiteral("note is invalid") },
        { "both pairs",
            [](Json& j) {
                j["map_x"] = 0.5;
                j["map_y"] = 0.5;
            },
            QStringLiteral("exactly one coordinate pair must be provided") },
        { "neither pair",
            [](Json& j) {
                j.erase("longitude");
                j.erase("latitude");
            },
            QStringLiteral("exactly one coordinate pair must be provided") },
        { "only map_x, a null map_y",
            [](Json& j) {
                // A pair counts as chosen even when one half of it is null. The complaint is
                // therefore about map_y itself and not about the number of pairs.
                j.erase("longitude");
                j.erase("latitude");
                j["map_x"] = 0.5;
                j["map_y"] = nullptr;
            },
            QStringLiteral("map_y must be a finite number") },
        { "map_x past the map",
            [](Json& j) {
                j.erase("longitude");
                j.erase("latitude");
                // 1.5 is a finite number, so it passes the type check and fails on the range, with
                // another message than a null gives. The value 1 is accepted further down, so the
                // edge belongs to the map.
                j["map_x"] = 1.5;
                j["map_y"] = 0.5;
            },
            QStringLiteral("map_x is outside the campus map") },
        { "longitude 200", [](Json& j) { j["longitude"] = 200; },
            QStringLiteral("longitude is outside the valid range") },
        { "latitude as text", [](Json& j) { j["latitude"] = "22.6"; },
            QStringLiteral("latitude must be a finite number") },
        { "bad time", [](Json& j) { j["updated_at"] = "yesterday"; }, QStringLiteral("updated_at is invalid") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh valid place for each case, so that one case's damage can't cause the next one's
        // message.
        Json json = place(1);
        c.change(json);
        EXPECT_EQ(test::errorMessageOf<FormatException>([&] { (void)CampusUserPlace::fromJson(json); }), c.message);
    }
    // A map place of an older version, and a round trip keeping the key order.
    Json older = place(2);
    older.erase("longitude");
    older.erase("latitude");
    older["map_x"] = 0.25;
    // Written as an integer on purpose: it reads as the double 1.0 and goes back out as 1.0. The
    // note erased below reads as empty and is written as "".
    older["map_y"] = 1;
    older.erase("note");
    const CampusUserPlace read = CampusUserPlace::fromJson(older);
    EXPECT_EQ(read.mapY, 1.0);
    EXPECT_FALSE(read.longitude);
    // Comparing the text and not the fields pins the key order, and also that the absent longitude
    // and latitude are left out instead of written as null.
    EXPECT_EQ(dumpJson(read.toJson()),
        R"({"id":"place-2","name":"地点2","note":"","map_x":0.25,"map_y":1.0,"created_at":"2026-03-01T08:00:00.000Z","updated_at":"2026-03-01T08:00:00.000Z"})");
    // The spaces around the query are dropped before it is compared; with them it would not be
    // found in "地点2".
    EXPECT_TRUE(read.matches(QStringLiteral(" 地点 ")));
    EXPECT_FALSE(read.matches(QStringLiteral("图书馆")));
}

TEST_F(CampusUserPlaceStoreTest, ownersShareAKeyByTheirNormalisedNameAndBadOwnersAreRefused)
{
    EXPECT_EQ(Store::keyFor(QStringLiteral("  Alice ")), Store::keyFor(QStringLiteral("alice")));
    // The key is the prefix and a digest of the normalised owner. "alice" is already in normal
    // form, so its digest can be taken here directly.
    EXPECT_EQ(Store::keyFor(QStringLiteral("alice")), Store::kKeyPrefix + ownerDigest(QStringLiteral("alice")));
    // 320 characters is the longest owner accepted; 321 is refused below, by load as well as by
    // save.
    EXPECT_NO_THROW((void)Store::keyFor(QString(320, QLatin1Char('a'))));
    for (const QString& owner : { QString(321, QLatin1Char('a')), QStringLiteral("   ") }) {
        EXPECT_TRUE(test::errorOf<ArgumentException>(store().load(owner)));
        EXPECT_TRUE(test::errorOf<ArgumentException>(store().save(owner, {})));
    }
}

TEST_F(CampusUserPlaceStoreTest, savesInOrderRefusesMoreThanFiftyAndLoadsTheFirstFiftyValidNewestFirst)
{
    Store places = store();
    QList<CampusUserPlace> list;
    for (int i = 0; i < 51; ++i) {
        list.append(CampusUserPlace::fromJson(place(i)));
    }
    EXPECT_TRUE(test::errorOf<ArgumentException>(places.save(QStringLiteral("alice"), list)));
    // The refusal comes before any write, so a list that is too long leaves the stored one as it
    // was.
    EXPECT_EQ(preferences->writeCount(), 0);

    // Sixty stored: corrupt entries are skipped, the first fifty valid ones kept, then sorted.
    Json stored = Json::array({ "not an object", place(0, "2026-03-01T09:00:00.000Z") });
    // Reading refuses an object with both coordinate pairs, so this entry must be passed over like
    // the plain string, without failing the load or using up one of the fifty places.
    Json both = place(100);
    both["map_x"] = 0.5;
    both["map_y"] = 0.5;
    stored.push_back(both);
    // With place-0 from above this makes sixty valid entries. The first fifty in stored order are
    // place-0 to place-49, so place-50 is cut. Sorting comes after that: place-40 from 2 March
    // leads, then place-0 from 09:00, then those from 08:00.
    for (int i = 1; i < 60; ++i) {
        stored.push_back(place(i, i == 40 ? "2026-03-02T08:00:00.000Z" : "2026-03-01T08:00:00.000Z"));
    }
    preferences->seed(Store::keyFor(QStringLiteral("alice")), dumpJsonText(stored));
    const QList<CampusUserPlace> loaded = test::await(places.load(QStringLiteral("Alice")));
    ASSERT_EQ(loaded.size(), 50);
    EXPECT_EQ(loaded.at(0).id, QStringLiteral("place-40"));
    EXPECT_EQ(loaded.at(1).id, QStringLiteral("place-0"));
    EXPECT_FALSE(
        std::any_of(loaded.begin(), loaded.end(), [](const auto& p) { return p.id == QStringLiteral("place-50"); }));

    // Writes run in call order; a load waits for them.
    auto first = places.save(QStringLiteral("alice"), { loaded.at(0) });
    auto second = places.save(QStringLiteral("alice"), { loaded.at(1), loaded.at(2) });
    // Neither save has been awaited yet. Finding two places, and not one or the earlier fifty,
    // shows that the load ran after the second save.
    const QList<CampusUserPlace> after = test::await(places.load(QStringLiteral("alice")));
    EXPECT_EQ(after.size(), 2);
    test::await(std::move(first));
    test::await(std::move(second));

    // Saving an empty list is a write as well, so it meets the failure, which comes out with the
    // store's own message.
    preferences->setFailWrites(true);
    EXPECT_EQ(test::errorMessageOf([&] { test::await(places.save(QStringLiteral("alice"), {})); }),
        QStringLiteral("Unable to persist campus places"));
    // Stored text that is no list reads as no places.
    preferences->seed(Store::keyFor(QStringLiteral("bob")), QStringLiteral("{\"x\":1"));
    EXPECT_TRUE(test::await(places.load(QStringLiteral("bob"))).isEmpty());
}

} // namespace
} // namespace orvu
