/*
 * Keeps copies of an account's resource files in a private folder, with a JSON manifest that says
 * which of them belong to the library. Importing and deleting both begin with load(), which checks
 * the manifest against the files on disk, and end with writeManifest(), which replaces the
 * manifest as a whole. File contents are copied on a worker thread under a temporary name and
 * renamed once complete. The order of steps matters throughout: a file is in place before the
 * manifest names it, and is removed before the manifest forgets it.
 */
#include "services/assistant/assistant_resource_library_store.h"

#include "core/owner_digest.h"
#include "core/whitespace.h"
#include "models/assistant/assistant_logging.h"
#include "services/session/native_actions.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace orvu {

namespace {

const QString kRootFolder = QStringLiteral("Mirel Resources");
const QString kManifestName = QStringLiteral("manifest.json");
const QString kManifestTemporaryName = QStringLiteral("manifest.json.tmp");
// 1 MiB, so a copy holds one block in memory rather than the whole file.
constexpr qint64 kCopyBlockBytes = 1 << 20;
constexpr QFile::Permissions kFolderPermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kFilePermissions = QFile::ReadOwner | QFile::WriteOwner;

AssistantResourceLibraryException noAccount()
{
    return AssistantResourceLibraryException(QStringLiteral("当前登录账号不可用。"));
}

AssistantResourceLibraryException invalidManifest()
{
    return AssistantResourceLibraryException(QStringLiteral("Mirel资源库索引格式无效。"));
}

// One path component we wrote ourselves: nothing that leads elsewhere or that the safe-name rule
// would change.
bool isSafeStoredName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && NativeActions::safeAttachmentFileName(name) == name;
}

qsizetype utf8Size(const QString& text) { return text.toUtf8().size(); }

// The longest start of the text within the byte budget, never splitting a surrogate pair.
QString cutToUtf8Bytes(const QString& text, qsizetype budget)
{
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        const qsizetype size = utf8Size(text.mid(end, units));
        // Whole characters only: with a budget of 5, "ab" and a 4-byte emoji would need 6 bytes,
        // so the cut falls after "ab".
        if (bytes + size > budget) {
            break;
        }
        bytes += size;
        end += units;
    }
    return text.left(end);
}

// Shortened so that prefix + name stays within the file system's 255 bytes, extension kept.
QString fitFileName(QString name, qsizetype budget)
{
    if (utf8Size(name) <= budget) {
        return name;
    }
    const QString extension = NativeActions::fileExtension(name);
    const qsizetype extensionBytes = utf8Size(extension);
    // The extension is paid for first: with a budget of 230 and a 4-byte extension, the stem gets
    // 226 bytes. An extension that would use up the whole budget is cut like any other text.
    if (!extension.isEmpty() && extensionBytes < budget) {
        name = cutToUtf8Bytes(name.left(name.size() - extension.size()), budget - extensionBytes).trimmed() + extension;
    } else {
        name = cutToUtf8Bytes(name, budget).trimmed();
    }
    return NativeActions::safeAttachmentFileName(name);
}

QString bounded(const QString& text, int limit)
{
    // Whitespace is collapsed before measuring, so runs of blanks do not use up the limit. The
    // limit counts UTF-16 units and must be above 0, since back() needs a character; a pair split
    // by the cut loses its first half too, leaving limit - 1 units.
    QString result = collapseWhitespace(text);
    if (result.size() > limit) {
        result.truncate(limit);
        if (result.back().isHighSurrogate()) {
            result.chop(1);
        }
    }
    return result;
}

void makePrivateFolder(const QString& path)
{
    // An existing folder passes mkpath() and has its permissions set to owner-only again. Only the
    // last folder of the path gets them, not parents created on the way.
    if (!QDir().mkpath(path) || !QFile::setPermissions(path, kFolderPermissions)) {
        throw AssistantResourceLibraryException(QStringLiteral("无法创建Mirel资源库目录。"));
    }
}

// tooLarge is kept apart from a plain failure so that importFile() can choose the message. On
// failure, bytes holds what was read so far, not the size of a stored file.
struct CopyOutcome {
    bool ok = false;
    qint64 bytes = 0;
    bool tooLarge = false;
};

// Runs on a worker: the copy goes to a temporary sibling first and takes the stored name only when
// complete, and never over an existing file.
CopyOutcome copyIntoLibrary(const QString& sourcePath, const QString& temporaryPath, const QString& targetPath)
{
    CopyOutcome outcome;
    QFile source(sourcePath);
    QFile target(temporaryPath);
    // A leftover from an interrupted copy has to go first, because NewOnly refuses to open an
    // existing file.
    QFile::remove(temporaryPath);
    if (!source.open(QIODevice::ReadOnly)
        || !target.open(QIODevice::WriteOnly | QIODevice::NewOnly, kFilePermissions)) {
        return outcome;
    }
    bool ok = true;
    while (ok) {
        const QByteArray block = source.read(kCopyBlockBytes);
        if (block.isEmpty()) {
            // An empty block means either the end of the file or a read error; only the end counts
            // as success.
            ok = source.atEnd();
            break;
        }
        outcome.bytes += block.size();
        // Counted during the copy as well, since the source may have grown after importFile()
        // measured it.
        if (outcome.bytes > FileSystemAssistantResourceLibraryStore::kMaxResourceBytes) {
            outcome.tooLarge = true;
            ok = false;
            break;
        }
        ok = target.write(block) == block.size();
    }
    // The data is forced to disk before the rename, so the final name does not appear ahead of its
    // contents.
    ok = ok && target.flush() && ::fsync(target.handle()) == 0;
    target.close();
    // QFile::rename() fails when the target exists, which is what keeps a stored file from being
    // overwritten. An empty copy is refused as well, matching the lower limit of 1 byte in
    // importFile().
    ok = ok && outcome.bytes > 0 && QFile::rename(temporaryPath, targetPath);
    if (!ok) {
        QFile::remove(temporaryPath);
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

void writeManifest(const QString& folder, const QList<AssistantResourceItem>& items)
{
    makePrivateFolder(folder);
    Json resources = Json::array();
    // Items past the hundredth would be left out. importFile() never gets there: it stops at 100
    // current items, so it passes at most 99 and the new one.
    for (qsizetype i = 0; i < items.size() && i < FileSystemAssistantResourceLibraryStore::kMaxResources; ++i) {
        resources.push_back(items.at(i).toManifestJson());
    }
    Json manifest = Json::object();
    manifest["version"] = 1;
    manifest["resources"] = std::move(resources);
    const QByteArray text = dumpJson(manifest);

    const QDir dir(folder);
    const QString temporary = dir.filePath(kManifestTemporaryName);
    const AssistantResourceLibraryException failed(QStringLiteral("无法写入Mirel资源库索引。"));
    // A stale or planted temporary name is removed, never written through.
    QFile::remove(temporary);
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kFilePermissions)) {
        throw failed;
    }
    // Flushed and synced before the rename below; otherwise a crash could leave the manifest's
    // name on incomplete data.
    const bool written = file.write(text) == text.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    // rename(2) replaces the old manifest in one step: a reader sees the old one or the new one.
    if (!written
        || std::rename(
               QFile::encodeName(temporary).constData(), QFile::encodeName(dir.filePath(kManifestName)).constData())
            != 0) {
        QFile::remove(temporary);
        throw failed;
    }
}

} // namespace

FileSystemAssistantResourceLibraryStore::FileSystemAssistantResourceLibraryStore()
    : FileSystemAssistantResourceLibraryStore(Options {})
{
}

FileSystemAssistantResourceLibraryStore::FileSystemAssistantResourceLibraryStore(Options options)
    : _options(std::move(options))
{
    // Empty options are filled in here once, so the other methods call all three functions without
    // checking them.
    if (!_options.documentsDirectory) {
        _options.documentsDirectory
            = [] { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); };
    }
    if (!_options.randomBytes) {
        _options.randomBytes = [](int count) {
            QByteArray bytes(count, Qt::Uninitialized);
            for (char& byte : bytes) {
                byte = char(QRandomGenerator::system()->bounded(256));
            }
            return bytes;
        };
    }
    if (!_options.now) {
        _options.now = [] { return Instant::now(); };
    }
}

// Throws for a blank owner before anything touches the disk; load(), importFile() and deleteItem()
// all start here.
QString FileSystemAssistantResourceLibraryStore::folderOf(const QString& owner) const
{
    if (owner.trimmed().isEmpty()) {
        throw noAccount();
    }
    const QString documents = _options.documentsDirectory();
    if (documents.isEmpty()) {
        throw AssistantResourceLibraryException(QStringLiteral("无法创建Mirel资源库目录。"));
    }
    return QDir(QDir(documents).filePath(kRootFolder)).filePath(ownerDigest(owner).left(32));
}

QCoro::Task<QList<AssistantResourceItem>> FileSystemAssistantResourceLibraryStore::load(QString owner)
{
    const QString folder = folderOf(owner);
    const QDir dir(folder);
    QFile file(dir.filePath(kManifestName));
    // No manifest yet means an empty library, not an error.
    if (!file.exists()) {
        co_return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw AssistantResourceLibraryException(QStringLiteral("无法读取Mirel资源库索引。"));
    }
    const Json manifest = parseJson(file.readAll());
    file.close();
    if (!manifest.is_object()) {
        throw invalidManifest();
    }
    const auto version = manifest.find("version");
    const auto resources = manifest.find("resources");
    // Only the integer 1 is accepted as version; a string "1" or a 2 makes the whole manifest
    // invalid, unlike a bad entry, which costs only itself. importFile() and deleteItem() write
    // back the list made here, so a skipped entry is gone from the manifest after the next such
    // write.
    if (version == manifest.end() || !version->is_number_integer() || version->get<qint64>() != 1
        || resources == manifest.end() || !resources->is_array()) {
        throw invalidManifest();
    }

    QList<AssistantResourceItem> items;
    // Counts entries looked at, not kept: of 120 entries the last 20 are ignored even if some of
    // the first 100 are skipped.
    const size_t examined = std::min<size_t>(resources->size(), kMaxResources);
    for (size_t i = 0; i < examined; ++i) {
        const Json& entry = (*resources)[i];
        if (!entry.is_object()) {
            continue;
        }
        const auto stored = entry.find("stored_name");
        if (stored == entry.end() || !stored->is_string()) {
            continue;
        }
        const QString storedName = toQString(stored->get<std::string>());
        if (!isSafeStoredName(storedName)) {
            continue;
        }
        const QString path = dir.filePath(storedName);
        const QFileInfo info(path);
        // Only plain files we copied in: a link could lead anywhere.
        if (info.isSymLink() || !info.isFile()) {
            continue;
        }
        try {
            AssistantResourceItem item = AssistantResourceItem::fromManifestJson(entry, path);
            // A size that differs from the recorded one means the file is no longer the copy that
            // was imported, so the entry is not offered.
            if (item.storedName != storedName || info.size() != item.byteCount) {
                continue;
            }
            items.append(std::move(item));
        } catch (const FormatException& error) {
            qCInfo(lcAssistant) << "skipping a resource-library entry:" << error.message();
        }
    }
    // Equal times keep their manifest order, in which importFile() puts the newer item first.
    std::stable_sort(items.begin(), items.end(),
        [](const AssistantResourceItem& a, const AssistantResourceItem& b) { return a.createdAt > b.createdAt; });
    co_return items;
}

// Runs the checks first, then the copy, then the manifest, so a refused import leaves no file
// behind. The parameters are taken by value because they are still needed after the coroutine has
// been suspended.
QCoro::Task<AssistantResourceItem> FileSystemAssistantResourceLibraryStore::importFile(QString owner, QString fileName,
    AssistantResourceKind kind, QString mimeType, QString sourcePath, QString sourceTitle, QString summary)
{
    const QString folder = folderOf(owner);
    const QFileInfo source(sourcePath);
    if (sourcePath.isEmpty() || !source.isFile()) {
        throw AssistantResourceLibraryException(QStringLiteral("要保存的资源文件不存在。"));
    }
    const qint64 length = source.size();
    if (length < 1 || length > kMaxResourceBytes) {
        throw AssistantResourceLibraryException(QStringLiteral("资源文件大小超出允许范围。"));
    }
    auto loading = load(owner);
    const QList<AssistantResourceItem> current = co_await std::move(loading);
    if (current.size() >= kMaxResources) {
        throw AssistantResourceLibraryException(QStringLiteral("Mirel资源库已达到 100 项，请先删除不再需要的资源。"));
    }
    // Starts with the new file: four files of 512 MiB make exactly 2147483648 bytes and are
    // allowed, one byte more is not.
    qint64 total = length;
    for (const AssistantResourceItem& item : current) {
        total += item.byteCount;
    }
    if (total > kMaxTotalBytes) {
        throw AssistantResourceLibraryException(QStringLiteral("Mirel资源库已达到 2 GB，请先删除不再需要的资源。"));
    }
    // The shared parent is handled on its own, since creating the account folder alone would leave
    // the parent with default permissions. Cutting at the last slash drops the digest folder.
    makePrivateFolder(folder.left(folder.lastIndexOf(QLatin1Char('/'))));
    makePrivateFolder(folder);

    const QString ownerKey = owner.trimmed().toLower();
    const Instant now = _options.now();
    const QByteArray random = _options.randomBytes(16);
    // 25 bytes are set aside for the 24 digits of the id and the underscore, which leaves 230 for
    // the name and keeps storedName within 255.
    const QString safeName = fitFileName(NativeActions::safeAttachmentFileName(fileName), kMaxStoredNameBytes - 25);
    // The zero characters keep neighbouring parts from running together. Time and random bytes
    // give the same file a new id on each import, so two copies can stand side by side.
    const QString seed = ownerKey + QChar(0) + safeName + QChar(0) + QString::number(now.microsecondsSinceEpoch())
        + QChar(0) + QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding));
    const QString id
        = QString::fromLatin1(QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));

    AssistantResourceItem item;
    item.id = id;
    item.fileName = safeName;
    item.storedName = id + QLatin1Char('_') + safeName;
    const QDir dir(folder);
    item.path = dir.filePath(item.storedName);
    // Placed in the same folder as the target, so the rename stays within one file system. The
    // manifest never holds this name.
    const QString temporary = dir.filePath(QLatin1Char('.') + id + QStringLiteral(".partial"));
    // The arguments are copied into the task, so the worker does not depend on this coroutine's
    // locals.
    QFuture<CopyOutcome> copying = QtConcurrent::run(copyIntoLibrary, source.absoluteFilePath(), temporary, item.path);
    const CopyOutcome copied = co_await copying;
    if (copied.tooLarge) {
        throw AssistantResourceLibraryException(QStringLiteral("资源文件大小超出允许范围。"));
    }
    if (!copied.ok) {
        throw AssistantResourceLibraryException(QStringLiteral("无法保存资源文件。"));
    }
    const QString mime = mimeType.trimmed().toLower();
    item.mimeType = mime.isEmpty() ? QStringLiteral("application/octet-stream") : mime;
    // The copy is what the library holds, should the source have changed since it was measured.
    item.byteCount = copied.bytes;
    item.createdAt = now;
    item.kind = kind;
    item.sourceTitle = bounded(sourceTitle, kMaxSourceTitleLength);
    item.summary = bounded(summary, kMaxSummaryLength);

    // The new item goes in front, keeping the manifest newest first.
    QList<AssistantResourceItem> next { item };
    next.append(current);
    try {
        writeManifest(folder, next);
    } catch (...) {
        // The manifest never named it: without this the copy would stay behind unseen.
        if (!QFile::remove(item.path) && QFile::exists(item.path)) {
            qCWarning(lcAssistant) << "could not remove a resource copy after a failed manifest write";
        }
        // The caller sees the manifest error, even when removing the copy failed too.
        throw;
    }
    co_return item;
}

// An unknown id ends quietly without rewriting anything. The file goes before the manifest entry:
// if the removal fails, the item stays listed and can be deleted again; if the manifest write
// fails, load() skips the entry because its file is gone.
QCoro::Task<> FileSystemAssistantResourceLibraryStore::deleteItem(QString owner, AssistantResourceItem item)
{
    const QString folder = folderOf(owner);
    auto loading = load(owner);
    const QList<AssistantResourceItem> current = co_await std::move(loading);
    QList<AssistantResourceItem> remaining;
    std::optional<AssistantResourceItem> removed;
    for (const AssistantResourceItem& entry : current) {
        if (entry.id == item.id) {
            removed = entry;
        } else {
            remaining.append(entry);
        }
    }
    if (!removed) {
        co_return;
    }
    // The name comes from the manifest just read and checked, never from the caller; checked once
    // more right before the removal.
    const QDir dir(folder);
    const QString path = dir.filePath(removed->storedName);
    // A file that has already disappeared is no error; its entry is still dropped from the
    // manifest.
    if (isSafeStoredName(removed->storedName) && QFileInfo(path).absolutePath() == dir.absolutePath()
        && QFileInfo(path).exists() && !QFile::remove(path)) {
        throw AssistantResourceLibraryException(QStringLiteral("无法删除这个资源。"));
    }
    writeManifest(folder, remaining);
}

} // namespace orvu
