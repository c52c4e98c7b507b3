/*
 * Tests the timetable cache, which keeps one JSON text per account in the preferences under a key
 * made from a digest of the user name. Saving writes the whole timetable, and loading parses it
 * again, restoring the order and uniqueness of the exams. Tests reach the stored text directly
 * through the in-memory preferences, either to inspect what was saved or to plant damaged values.
 * A stored value that cannot be used reads as no timetable, whereas a failed save is reported to
 * the caller.
 */
#include "core/exceptions.h"
#include "fixture.h"
#include "services/timetable/timetable_cache_store.h"
#include "support/async_test.h"
#include "support/in_memory_preferences.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace orvu {
namespace {

class TimetableCacheStoreTest : public testing::Test {
protected:
    // Declared before the store because members are initialised in order and the store takes this
    // pointer. GoogleTest builds a new fixture for each test, so no entries carry over.
    std::shared_ptr<test::InMemoryPreferences> preferences = std::make_shared<test::InMemoryPreferences>();
    SharedPreferencesTimetableCacheStore store { preferences };

    // Parsed anew on each call, so comparisons are made against a fresh value and not the object
    // that was saved.
    static TimetableData timetable()
    {
        return TimetableData::fromHtml(test::timetableFixture("timetable_page.html"))
            .withExamTimetable(ExamTimetableData::fromHtml(test::timetableFixture("exam_page.html")));
    }
    std::optional<TimetableData> load(const QString& user) { return test::await(store.load(user)); }
};

TEST_F(TimetableCacheStoreTest, keyIsTheDigestOfTheTrimmedLowerCaseUserName)
{
    // The digest is taken of the name already trimmed and in lower case, which is the form the key
    // must be built from.
    const QString digest
        = QString::fromLatin1(QCryptographicHash::hash("s2430012345", QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(SharedPreferencesTimetableCacheStore::cacheKey(" S2430012345\t"), "timetable.cache.v1." + digest);
    // 19 is the length of "timetable.cache.v1." and 64 that of a SHA-256 digest in hex.
    EXPECT_EQ(SharedPreferencesTimetableCacheStore::cacheKey("s2430012345").size(), 19 + 64);
    EXPECT_NE(SharedPreferencesTimetableCacheStore::cacheKey("s2430012345"),
        SharedPreferencesTimetableCacheStore::cacheKey("s2430012346"));
}

TEST_F(TimetableCacheStoreTest, roundTripsPerAccount)
{
    const TimetableData data = timetable();
    // Makes sure the round trip really carries exams.
    ASSERT_EQ(data.examAvailability, ExamTimetableAvailability::available);
    test::await(store.save("Alice", data));
    test::await(store.save("bob", TimetableData {}));

    EXPECT_EQ(load(" alice "), data);
    // A saved default timetable is a value of its own, distinct from the empty result for carol,
    // who has no entry.
    EXPECT_EQ(load("BOB"), TimetableData {});
    EXPECT_EQ(load("carol"), std::nullopt);
    // Written compactly, as the JSON form's text.
    EXPECT_EQ(preferences->values().value(SharedPreferencesTimetableCacheStore::cacheKey("alice")),
        dumpJsonText(data.toJson()));
}

TEST_F(TimetableCacheStoreTest, storedExamsComeBackDeduplicatedAndSorted)
{
    // Starts from a complete default timetable, because an object without its fields, such as {},
    // is rejected on loading.
    Json json = TimetableData {}.toJson();
    json["exams"] = Json::parse(R"([
        {"courseCode":"LATE","date":"2026-12-20","startMinutes":600,"endMinutes":700},
        {"courseCode":"EARLY","date":"2026-12-16","startMinutes":600,"endMinutes":700},
        {"courseCode":"late","date":"2026-12-20","startMinutes":600,"endMinutes":700,"remark":"r"}])");
    // Seeding goes around save, so the cleaning up has to happen on load.
    preferences->seed(SharedPreferencesTimetableCacheStore::cacheKey("alice"), dumpJsonText(json));
    const auto loaded = load("alice");
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->exams.size(), 2);
    EXPECT_EQ(loaded->exams[0].courseCode, "EARLY");
    // LATE and late are one exam; the listing with the remark is the one that stays.
    EXPECT_EQ(loaded->exams[1].remark, "r");
}

TEST_F(TimetableCacheStoreTest, badStoredValues)
{
    const QString key = SharedPreferencesTimetableCacheStore::cacheKey("alice");
    Json weekdayText = timetable().toJson();
    // One wrong type deep inside is enough to discard the whole entry.
    weekdayText["courses"][0]["meetings"][0]["weekday"] = "1";
    Json badExam = timetable().toJson();
    badExam["exams"][0]["date"] = "someday";
    struct Case {
        const char* name;
        QString stored;
        bool kept;
    };
    // Empty text and valid JSON that is not an object read as none but stay stored. Text that does
    // not parse, and objects that cannot be read as a timetable, are removed.
    const Case cases[] = {
        { "empty text", "", true },
        { "a JSON list", "[1,2]", true },
        { "a JSON text", "\"timetable\"", true },
        { "a JSON number", "42", true },
        { "not JSON", "{\"profile\":", false },
        { "not JSON at all", "timetable", false },
        { "empty object", "{}", false },
        { "weekday as text", dumpJsonText(weekdayText), false },
        { "unreadable exam", dumpJsonText(badExam), false },
    };
    for (const auto& c : cases) {
        // Seeded on every pass, since the previous load may have removed the entry.
        preferences->seed(key, c.stored);
        EXPECT_EQ(load("alice"), std::nullopt) << c.name;
        EXPECT_EQ(preferences->containsKey(key), c.kept) << c.name;
        if (c.kept) {
            EXPECT_EQ(preferences->values().value(key), c.stored) << c.name;
        }
    }
}

TEST_F(TimetableCacheStoreTest, otherAccountsSurviveADamagedEntry)
{
    test::await(store.save("bob", timetable()));
    preferences->seed(SharedPreferencesTimetableCacheStore::cacheKey("alice"), "garbage");
    EXPECT_EQ(load("alice"), std::nullopt);
    EXPECT_EQ(load("bob"), timetable());
}

TEST_F(TimetableCacheStoreTest, aFailedWriteIsAnErrorAndKeepsTheOldValue)
{
    // Saved while writes still work, so there is an old value to keep.
    test::await(store.save("alice", timetable()));
    preferences->setFailWrites(true);
    EXPECT_THROW(test::await(store.save("alice", TimetableData {})), PlatformException);
    // A damaged entry that cannot be removed still reads as none.
    preferences->seed(SharedPreferencesTimetableCacheStore::cacheKey("bob"), "garbage");
    // The error from the failed removal does not reach the caller of load.
    EXPECT_EQ(load("bob"), std::nullopt);
    preferences->setFailWrites(false);
    // The full timetable is still there; the failed save of an empty one left no trace.
    EXPECT_EQ(load("alice"), timetable());
}

} // namespace
} // namespace orvu
