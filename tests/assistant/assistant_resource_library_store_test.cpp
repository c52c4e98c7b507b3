/*
 * Runs the file-system resource library store against temporary directories and checks both its
 * results and what it leaves on disk. The fixture supplies the documents directory, a settable
 * clock and predictable random bytes, so folder, ids and times repeat from run to run. Tests
 * import through the store or write a manifest by hand, then compare what load returns with the
 * files in the folder. A hand-written entry loads only if its file has the recorded length, so
 * entry normally creates both together.
 */
#include "core/json.h"
#include "core/owner_digest.h"
#include "services/assistant/assistant_resource_library_store.h"

#include "support/async_test.h"
#include "support/error_message.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::await;
using orvu::test::errorOf;

namespace {

// The spaces and the capital are deliberate: SetUp works out the folder from plain "alice", so the
// tests find their files only if the store reduces both spellings to one owner.
const QString kOwner = QStringLiteral(" Alice ");

class ResourceLibraryStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(documents.isValid());
        ASSERT_TRUE(outside.isValid());
        FileSystemAssistantResourceLibraryStore::Options options;
        options.documentsDirectory = [this] { return documents.path(); };
        // Every byte of one result has the same value, which goes up by one per call: bytes of 1
        // first, then bytes of 2. That keeps ids repeatable yet different between imports.
        options.randomBytes = [this](int count) { return QByteArray(count, char(++randomCalls)); };
        options.now = [this] { return now; };
        store = std::make_unique<FileSystemAssistantResourceLibraryStore>(options);
        folder = QDir(documents.path())
                     .filePath(QStringLiteral("Mirel Resources/") + ownerDigest(QStringLiteral("alice")).left(32));
    }

    // Writes outside the library, so a test can tell the original from the private copy. Reusing a
    // name overwrites the earlier file, and the bytes are flushed when file is destroyed on
    // return.
    QString source(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(outside.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // A file of that length that takes no disk space.
    static void sparse(const QString& path, qint64 length)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(length));
    }

    AssistantResourceItem import(const QString& name, const QByteArray& bytes = QByteArrayLiteral("PK\x03\x04zip"))
    {
        auto importing
            = store->importFile(kOwner, name, AssistantResourceKind::courseArchive, QStringLiteral("application/zip"),
                source(QStringLiteral("source.zip"), bytes), QStringLiteral("高等数学"), QStringLiteral("摘要"));
        AssistantResourceItem item = await(std::move(importing));
        // Moving the clock only after the import puts the next one a second later, so sorting by
        // creation time has no ties.
        now = now.addSeconds(1);
        return item;
    }

    QList<AssistantResourceItem> load() { return await(store->load(kOwner)); }

    Json manifest() const
    {
        QFile file(QDir(folder).filePath(QStringLiteral("manifest.json")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return parseJson(file.readAll());
    }

    // Replaces the manifest without going through the store, so tests can present contents that no
    // import produced. The folder is created first because it may not exist before the first
    // import.
    void writeManifest(const Json& value) const
    {
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(QStringLiteral("manifest.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(dumpJson(value));
    }

    // A valid entry numbered n whose stored file holds length bytes (sparse beyond a few).
    Json entry(int n, qint64 length = 3, bool withFile = true) const
    {
        // Zero-padded hexadecimal, 24 digits wide, the form real ids take: n = 99 becomes
        // twenty-two zeros followed by 63.
        const QString id = QStringLiteral("%1").arg(n, 24, 16, QLatin1Char('0'));
        const QString name = QStringLiteral("课程%1.zip").arg(n);
        const QString stored = id + QLatin1Char('_') + name;
        if (withFile) {
            QDir().mkpath(folder);
            sparse(QDir(folder).filePath(stored), length);
        }
        // byte_count repeats the length given to the sparse file, and created_at grows by a second
        // with n, so higher numbers are newer.
        return Json { { "id", toJson(id) }, { "file_name", toJson(name) }, { "stored_name", toJson(stored) },
            { "mime_type", "application/zip" }, { "byte_count", length },
            { "created_at", toJson(Instant::fromUnixSeconds(1'700'000'000 + n).toIso8601()) },
            { "kind", "course_archive" }, { "source_title", "课程" }, { "summary", "" } };
    }

    static Json manifestOf(const Json& resources) { return Json { { "version", 1 }, { "resources", resources } }; }

    QTemporaryDir documents;
    QTemporaryDir outside;
    std::unique_ptr<FileSystemAssistantResourceLibraryStore> store;
    QString folder;
    // The instant 2026-01-01T00:00:00.123456Z; the uneven microseconds reveal any rounding when
    // the time goes through the manifest.
    Instant now = Instant::fromMicroseconds(1'767'225'600'123'456);
    int randomCalls = 0;
};

TEST_F(ResourceLibraryStoreTest, importKeepsAPrivateCopyAndWritesTheManifestInItsOwnOrder)
{
    // Whitespace runs, line breaks included, shrink to one space, the ends are trimmed, and the
    // result is cut at 240: the six characters of "高等 数学 " and then 234 of the 300 x's.
    const QString title = QStringLiteral("  高等\n\n数学\t") + QString(300, QLatin1Char('x'));
    auto importing
        = store->importFile(kOwner, QStringLiteral("dir/第一章:复习?.ZIP"), AssistantResourceKind::courseArchive,
            QStringLiteral(" Application/ZIP "), source("a.zip", "abcde"), title, QString(2100, QLatin1Char('s')));
    const AssistantResourceItem item = await(std::move(importing));

    EXPECT_EQ(item.id.size(), 24);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{24}$")).match(item.id).hasMatch());
    // The directory part is dropped, and the colon and the question mark each become an
    // underscore, while the upper-case extension stays as given.
    EXPECT_EQ(item.fileName, QStringLiteral("第一章_复习_.ZIP"));
    EXPECT_EQ(item.storedName, item.id + QStringLiteral("_第一章_复习_.ZIP"));
    EXPECT_EQ(item.path, QDir(folder).filePath(item.storedName));
    EXPECT_EQ(item.mimeType, QStringLiteral("application/zip"));
    EXPECT_EQ(item.byteCount, 5);
    EXPECT_EQ(item.createdAt, now);
    EXPECT_EQ(item.sourceTitle, (QStringLiteral("高等 数学 ") + QString(300, QLatin1Char('x'))).left(240));
    EXPECT_EQ(item.summary.size(), 2000);

    QFile copy(item.path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArrayLiteral("abcde"));
    // Owner and the rest of the world (Qt's "user" bits only repeat the owner's).
    const auto mode = [](const QString& path) { return QFileInfo(path).permissions() & 0x7077; };
    // Equality also fails on any group or other bit, so these three lines demand mode 0600 for the
    // file and 0700 for both directories.
    EXPECT_EQ(mode(item.path), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(mode(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(mode(QFileInfo(folder).path()), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Only the copy and the manifest are left: no temporary names.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
        QStringList({ item.storedName, QStringLiteral("manifest.json") }));

    const Json written = manifest();
    EXPECT_EQ(written["version"], 1);
    ASSERT_EQ(written["resources"].size(), 1u);
    // Collected in the order the parsed object yields them, so the comparison checks order as well
    // as names. The expected list is not alphabetical, and a Json type that sorted its keys would
    // fail here.
    std::vector<std::string> keys;
    for (const auto& [key, value] : written["resources"][0].items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys,
        (std::vector<std::string> { "id", "file_name", "stored_name", "mime_type", "byte_count", "created_at", "kind",
            "source_title", "summary" }));
    EXPECT_EQ(written["resources"][0]["created_at"], "2026-01-01T00:00:00.123456Z");
    EXPECT_EQ(written["resources"][0]["kind"], "course_archive");

    EXPECT_EQ(load(), QList<AssistantResourceItem> { item });
}

TEST_F(ResourceLibraryStoreTest, idsDependOnTheRandomBytesAndNewestComesFirst)
{
    const AssistantResourceItem first = import(QStringLiteral("a.zip"));
    const AssistantResourceItem second = import(QStringLiteral("a.zip"));
    EXPECT_NE(first.id, second.id);
    const QList<AssistantResourceItem> items = load();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].id, second.id);
    EXPECT_EQ(items[1].id, first.id);
}

TEST_F(ResourceLibraryStoreTest, aLongNameIsShortenedSoTheStoredNameFitsTheFileSystem)
{
    const QString name = QString(200, QChar(0x8BFE)) + QStringLiteral(".zip"); // 600 bytes of 课
    const AssistantResourceItem item = import(name);
    // The limit counts UTF-8 bytes, not characters. The id and underscore take 25 and ".zip" 4,
    // which leaves room for at most 75 of the three-byte characters (225 bytes).
    EXPECT_LE(item.storedName.toUtf8().size(), 255);
    EXPECT_TRUE(item.fileName.endsWith(QStringLiteral(".zip")));
    EXPECT_TRUE(QFileInfo::exists(item.path));
    EXPECT_EQ(load().size(), 1);
}

TEST_F(ResourceLibraryStoreTest, onlyTheFirstHundredEntriesAreExaminedAndBadOnesAreSkipped)
{
    Json resources = Json::array();
    for (int n = 0; n < 120; ++n) {
        resources.push_back(entry(n));
    }
    // Entries 0 to 7 fail one check each; the twenty after the hundredth do not stand in for them.
    resources[0]["stored_name"] = "../000000000000000000000000_课程0.zip";
    resources[1]["stored_name"] = "000000000000000000000001\\课程1.zip";
    resources[2]["stored_name"] = "000000000000000000000002_课程:2.zip";
    // The entry itself stays valid; only its file is gone.
    QFile::remove(QDir(folder).filePath(toQString(resources[3]["stored_name"].get<std::string>())));
    resources[4]["byte_count"] = 4;
    resources[5]["kind"] = "lecture_video";
    // Equal to the real length in value, but a floating-point number in JSON, and only an integer
    // is accepted.
    resources[6]["byte_count"] = 3.0;
    resources[7] = "not an object";
    writeManifest(manifestOf(resources));

    const QList<AssistantResourceItem> items = load();
    // 100 entries examined less 8 rejected. A limit counted on valid entries would give 100, and
    // no limit 112.
    ASSERT_EQ(items.size(), 92);
    QSet<QString> ids;
    for (const AssistantResourceItem& item : items) {
        ids.insert(item.id);
    }
    for (int n = 0; n < 120; ++n) {
        EXPECT_EQ(ids.contains(QStringLiteral("%1").arg(n, 24, 16, QLatin1Char('0'))), n >= 8 && n < 100) << n;
    }
    // Sorted newest first by creation time.
    EXPECT_EQ(items.front().id, QStringLiteral("%1").arg(99, 24, 16, QLatin1Char('0')));

    // The next write keeps only what passed.
    import(QStringLiteral("新的.zip"));
    // The 92 accepted entries plus the new one. The import fits because only accepted entries
    // count towards the limit of 100, not the 120 that were in the file.
    EXPECT_EQ(manifest()["resources"].size(), 93u);
}

TEST_F(ResourceLibraryStoreTest, aManifestOfTheWrongShapeFailsTheLoad)
{
    EXPECT_TRUE(load().isEmpty()) << "no manifest yet";
    const QString invalid = QStringLiteral("Mirel资源库索引格式无效。");
    // In order: a root that is not an object, another version, resources that are not an array,
    // and no resources at all. Each fails the whole load, unlike a single bad entry, which is
    // skipped.
    for (const Json& value : { Json::array(), Json { { "version", 2 }, { "resources", Json::array() } },
             Json { { "version", 1 }, { "resources", Json::object() } }, Json { { "version", 1 } } }) {
        writeManifest(value);
        const auto error = errorOf<AssistantResourceLibraryException>(store->load(kOwner));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), invalid) << dumpJsonText(value).toStdString();
    }
    QFile file(QDir(folder).filePath(QStringLiteral("manifest.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{\"version\": 1, \"resources\": [");
    // Closed before the load, since the bytes could otherwise still be in Qt's buffer.
    file.close();
    // Text that does not parse surfaces as FormatException, not as the library's own exception, so
    // a caller of load has to expect both types.
    const auto notJson = errorOf<FormatException>(store->load(kOwner));
    ASSERT_TRUE(notJson);
    EXPECT_FALSE(notJson->message().isEmpty());
}

TEST_F(ResourceLibraryStoreTest, importRefusesWhatTheLibraryCannotTake)
{
    // Gives the message of the refusal, or a null string if the import went through, which then
    // fails the comparison.
    const auto refusal = [this](const QString& path) {
        auto importing = store->importFile(kOwner, QStringLiteral("x.zip"), AssistantResourceKind::courseArchive,
            QStringLiteral("application/zip"), path, QString(), QString());
        const auto error = errorOf<AssistantResourceLibraryException>(std::move(importing));
        return error ? error->message() : QString();
    };
    EXPECT_EQ(refusal(QDir(outside.path()).filePath(QStringLiteral("missing.zip"))),
        QStringLiteral("要保存的资源文件不存在。"));
    EXPECT_EQ(refusal(source("empty.zip", QByteArray())), QStringLiteral("资源文件大小超出允许范围。"));
    const QString huge = QDir(outside.path()).filePath(QStringLiteral("huge.zip"));
    // One byte past the limit. The two-gibibyte test has entries of exactly the limit, which load
    // accepts.
    sparse(huge, FileSystemAssistantResourceLibraryStore::kMaxResourceBytes + 1);
    EXPECT_EQ(refusal(huge), QStringLiteral("资源文件大小超出允许范围。"));

    const auto noAccount = errorOf<AssistantResourceLibraryException>(store->load(QStringLiteral("  ")));
    ASSERT_TRUE(noAccount);
    EXPECT_EQ(noAccount->message(), QStringLiteral("当前登录账号不可用。"));
    // Refused calls leave nothing behind, not even the owner's folder.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(ResourceLibraryStoreTest, theHundredthImportSucceedsAndTheHundredAndFirstIsRefused)
{
    Json resources = Json::array();
    // 99 valid entries written by hand stand in for 99 imports and leave exactly one free place.
    for (int n = 0; n < 99; ++n) {
        resources.push_back(entry(n));
    }
    writeManifest(manifestOf(resources));
    import(QStringLiteral("第100个.zip"));
    EXPECT_EQ(load().size(), 100);

    auto importing = store->importFile(kOwner, QStringLiteral("第101个.zip"), AssistantResourceKind::courseArchive,
        QStringLiteral("application/zip"), source("101.zip", "zip"), QString(), QString());
    const auto error = errorOf<AssistantResourceLibraryException>(std::move(importing));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("Mirel资源库已达到 100 项，请先删除不再需要的资源。"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 101) << "100 files and the manifest";
}

TEST_F(ResourceLibraryStoreTest, allResourcesTogetherStayWithinTwoGibibytes)
{
    // Three of 512 MiB and one 10 bytes short: exactly 2 GiB with a 10-byte import, over with 11.
    const qint64 most = FileSystemAssistantResourceLibraryStore::kMaxResourceBytes;
    // The sum is 2,147,483,638 bytes, 10 below 2 GiB (2,147,483,648). The files must really have
    // these lengths, or the entries would be rejected.
    writeManifest(manifestOf(Json::array({ entry(1, most), entry(2, most), entry(3, most), entry(4, most - 10) })));
    const auto importOf = [this](const QByteArray& bytes) {
        return store->importFile(kOwner, QStringLiteral("more.zip"), AssistantResourceKind::courseArchive,
            QStringLiteral("application/zip"), source("more.zip", bytes), QString(), QString());
    };
    // The import that is too large goes first: once the 10 bytes are in, the library is full, and
    // a refusal would no longer show where the limit lies.
    const auto error = errorOf<AssistantResourceLibraryException>(importOf(QByteArray(11, 'x')));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("Mirel资源库已达到 2 GB，请先删除不再需要的资源。"));
    EXPECT_EQ(load().size(), 4);
    const AssistantResourceItem fits = await(importOf(QByteArray(10, 'x')));
    EXPECT_EQ(fits.byteCount, 10);
    EXPECT_EQ(load().size(), 5);
}

TEST_F(ResourceLibraryStoreTest, aFailedManifestWriteRemovesTheCopy)
{
    const AssistantResourceItem kept = import(QStringLiteral("kept.zip"));
    const Json before = manifest();
    // A directory where the temporary manifest goes makes the write fail.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("manifest.json.tmp")));
    auto importing = store->importFile(kOwner, QStringLiteral("lost.zip"), AssistantResourceKind::courseArchive,
        QStringLiteral("application/zip"), source("lost.zip", "zip"), QString(), QString());
    const auto error = errorOf<AssistantResourceLibraryException>(std::move(importing));
    ASSERT_TRUE(error);
    // Files only, so the blocking directory is not listed. The order is by name: an id starts with
    // 0 to 9 or a to f and so sorts before "manifest.json".
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({ kept.storedName, "manifest.json" }));
    EXPECT_EQ(manifest(), before);
    EXPECT_EQ(load(), QList<AssistantResourceItem> { kept });
}

TEST_F(ResourceLibraryStoreTest, deleteRemovesOnlyTheFileTheCheckedManifestNames)
{
    const AssistantResourceItem first = import(QStringLiteral("first.zip"));
    const AssistantResourceItem second = import(QStringLiteral("second.zip"));

    // The caller's item says where to delete; only its id counts.
    const QString victim = source("victim.txt", "keep me");
    AssistantResourceItem forged = first;
    forged.storedName = QStringLiteral("../../victim.txt");
    forged.path = victim;
    await(store->deleteItem(kOwner, forged));
    EXPECT_TRUE(QFileInfo::exists(victim));
    EXPECT_FALSE(QFileInfo::exists(first.path));
    // Reading the list back also shows that the file of second is still there, since load skips
    // entries without one.
    EXPECT_EQ(load(), QList<AssistantResourceItem> { second });

    // An unknown id changes nothing.
    AssistantResourceItem unknown = second;
    unknown.id = QString(24, QLatin1Char('f'));
    await(store->deleteItem(kOwner, unknown));
    EXPECT_EQ(load(), QList<AssistantResourceItem> { second });
}

TEST_F(ResourceLibraryStoreTest, anEditedManifestNeverLeadsADeletionOutOfTheFolder)
{
    const AssistantResourceItem real = import(QStringLiteral("real.zip"));
    const QString victim = source("victim.zip", "abc");
    // One entry climbs out by name, one through a link with the victim's length.
    Json traversal = entry(1, 3, false);
    traversal["stored_name"] = "../victim.zip";
    // With a real 3-byte file at the place the name leads to, existence and length match, so the
    // entry can be rejected only for its name.
    QFile::copy(victim, QDir(folder).filePath(QStringLiteral("../victim.zip")));
    const QString climbed = QDir(folder).filePath(QStringLiteral("../victim.zip"));
    Json linked = entry(2, 3, false);
    const QString link = QDir(folder).filePath(toQString(linked["stored_name"].get<std::string>()));
    // Here the name is well formed and the target has the recorded 3 bytes, so only recognising
    // the link itself keeps the entry out.
    ASSERT_TRUE(QFile::link(victim, link));
    Json resources = manifest()["resources"];
    resources.push_back(traversal);
    resources.push_back(linked);
    writeManifest(manifestOf(resources));

    EXPECT_EQ(load(), QList<AssistantResourceItem> { real });
    // Both ids were written to the manifest, so a deletion that matched on the id alone would
    // follow the edited stored names.
    for (const Json& edited : { traversal, linked }) {
        AssistantResourceItem item;
        item.id = toQString(edited["id"].get<std::string>());
        item.storedName = toQString(edited["stored_name"].get<std::string>());
        await(store->deleteItem(kOwner, item));
    }
    EXPECT_TRUE(QFileInfo::exists(victim));
    EXPECT_TRUE(QFileInfo::exists(climbed));
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The contents are compared too, as a file emptied through the link would still exist.
    EXPECT_EQ(kept.readAll(), QByteArrayLiteral("abc"));
    EXPECT_EQ(load(), QList<AssistantResourceItem> { real });
}

} // namespace
