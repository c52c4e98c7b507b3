/*
 * Lets the user pick photos and gives back paths of re-encoded copies, not of the originals. Both
 * pick methods await the chooser and pass its paths to _reencodeAll, which prepares the owner-only
 * folders and sends the photos to a worker thread one after another. There reencodePickedImage
 * checks the size, decodes, shrinks and saves. A PlatformException from any of these steps ends
 * the whole pick and reaches the awaiting caller.
 */
#include "platform/image_picker.h"

#include "core/exceptions.h"
#include "platform/file_picker.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>
#include <QtConcurrent>

#include <algorithm>

namespace orvu {

namespace {

Q_LOGGING_CATEGORY(lcImagePicker, "orvu.platform.image_picker")

// 8000 × 8000; a larger photo is refused before its pixels are decoded.
constexpr qint64 kMaxDecodedPixels = 64LL * 1000 * 1000;
// At 4 bytes a pixel, 64,000,000 pixels take 256,000,000 bytes, about 244.1 MiB. The division cuts
// that to 244, and the added 1 makes the limit 245, so an image of exactly the allowed size still
// fits.
constexpr int kDecoderAllocationLimitMb = int(kMaxDecodedPixels * 4 / (1024 * 1024)) + 1;
constexpr QFile::Permissions kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
// A folder needs the execute bit before its owner can open anything inside it.
constexpr QFile::Permissions kOwnerOnlyFolder = kOwnerOnlyFile | QFile::ExeOwner;
// Copies of earlier picks are read into the composer at once; older folders are left-overs.
constexpr qint64 kPickFolderLifetimeSeconds = 3600;

QString defaultOutputFolder()
{
    QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty()) {
        cache = QDir::home().absoluteFilePath(QStringLiteral(".cache/orvu"));
    }
    return QDir(cache).absoluteFilePath(QStringLiteral("picked-images"));
}

void makePrivateFolder(const QString& folder)
{
    // mkpath also succeeds for a folder that is already there, so the permissions are set anew on
    // every call.
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, kOwnerOnlyFolder)) {
        qCWarning(lcImagePicker) << "cannot prepare the picked-image folder";
        throw PlatformException(QStringLiteral("write_failed"), QStringLiteral("无法保存所选图片。"));
    }
}

void removeOldPickFolders(const QString& root)
{
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-kPickFolderLifetimeSeconds);
    // Links are left out, so clearing never follows one to a folder elsewhere. Loose files in the
    // root are not touched.
    const QFileInfoList folders = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& folder : folders) {
        // A pick at 12:00 removes folders last changed before 11:00. One that cannot be removed is
        // only logged, since it does not hinder the new pick.
        if (folder.lastModified().toUTC() < cutoff && !QDir(folder.absoluteFilePath()).removeRecursively()) {
            qCInfo(lcImagePicker) << "an old picked-image folder stays:" << folder.fileName();
        }
    }
}

QString imageNameFilter()
{
    QStringList extensions;
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    // Formats such as HEIC depend on the installed Qt image plugins, so only those this process
    // can decode are offered.
    for (const char* format : { "jpg", "jpeg", "png", "webp", "gif", "bmp", "heic", "heif" }) {
        if (readable.contains(QByteArray(format))) {
            extensions.append(QString::fromLatin1(format));
        }
    }
    return filePickerNameFilter(QStringLiteral("图片"), extensions);
}

bool hasTransparentPixel(const QImage& image)
{
    if (!image.hasAlphaChannel()) {
        return false;
    }
    // The cast below needs 32-bit pixels laid out as QRgb, which this format guarantees whatever
    // the source had.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // One pixel that is not fully opaque decides it. An image that has an alpha channel
            // but is opaque throughout gives false and can become a JPEG.
            if (qAlpha(line[x]) != 255) {
                return true;
            }
        }
    }
    return false;
}

// What the worker hands back: path counts only while failure is empty.
struct Reencoded {
    QString path;
    std::optional<PlatformException> failure;
};

QCoro::Task<QString> reencodeOnWorker(QString source, QString folder, ImagePickerOptions options)
{
    // The worker hands its failure back as a value: an exception that is not a QException would
    // arrive as an unhandled one.
    QFuture<Reencoded> work = QtConcurrent::run([source, folder, options]() -> Reencoded {
        try {
            return { reencodePickedImage(source, folder, options), std::nullopt };
        } catch (const PlatformException& error) {
            return { QString(), error };
        }
    });
    Reencoded done = co_await work;
    if (done.failure) {
        // Thrown again on the awaiting side, so callers see the same exception as from a direct
        // call.
        throw *done.failure;
    }
    co_return done.path;
}

class QtImagePicker final : public ImagePicker {
public:
    QtImagePicker(QString outputFolder, Chooser chooser)
        : _root(std::move(outputFolder))
        , _chooser(std::move(chooser))
    {
    }

    QCoro::Task<QStringList> pickMultiImage(QWidget* parent, ImagePickerOptions options) override
    {
        auto choosing = _chooser(parent, QStringLiteral("选择照片"), imageNameFilter());
        const QStringList chosen = co_await std::move(choosing);
        auto writing = _reencodeAll(chosen, options);
        co_return co_await std::move(writing);
    }

    QCoro::Task<std::optional<QString>> pickImage(QWidget* parent, ImagePickerSource source, ImagePickerOptions options,
        ImagePickerCamera preferredCamera) override
    {
        Q_UNUSED(preferredCamera);
        // There is no camera support here, so this source fails before a dialog is shown.
        if (source == ImagePickerSource::camera) {
            throw PlatformException(QStringLiteral("no_camera"), imagePickerNoCameraMessage());
        }
        auto choosing = _chooser(parent, QStringLiteral("选择照片"), imageNameFilter());
        QStringList chosen = co_await std::move(choosing);
        if (chosen.isEmpty()) {
            co_return std::nullopt;
        }
        // Only the first path is used, even if a chooser answers several.
        auto writing = _reencodeAll({ chosen.first() }, options);
        const QStringList written = co_await std::move(writing);
        // first() is valid here: _reencodeAll gives one path per source or throws.
        co_return written.first();
    }

private:
    QCoro::Task<QStringList> _reencodeAll(QStringList sources, ImagePickerOptions options)
    {
        // A cancelled pick neither creates folders nor clears old ones.
        if (sources.isEmpty()) {
            co_return QStringList();
        }
        makePrivateFolder(_root);
        removeOldPickFolders(_root);
        // One folder per pick, so two photos with the same name do not overwrite each other.
        QStringList written;
        for (const QString& source : sources) {
            // "a/x.png" and "b/x.png" may both become "x.jpg"; the random folder name keeps them
            // apart, also between picks running at once.
            const QString folder = QDir(_root).absoluteFilePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
            makePrivateFolder(folder);
            auto writing = reencodeOnWorker(source, folder, options);
            // Waiting inside the loop keeps one decoded photo of this pick in memory at a time. If
            // a later photo fails, the copies already written stay until a pick clears them by
            // age.
            written.append(co_await std::move(writing));
        }
        co_return written;
    }

    QString _root;
    Chooser _chooser;
};

} // namespace

QString imagePickerNoCameraMessage() { return QStringLiteral("这台设备没有可用的相机。"); }

// Blocks while it decodes and writes, and touches no widgets, so it can run on a worker. The
// output folder must exist already, because QSaveFile does not create it.
QString reencodePickedImage(const QString& sourcePath, const QString& outputFolder, const ImagePickerOptions& options)
{
    const QFileInfo source(sourcePath);
    const QString unreadable = source.fileName() + QStringLiteral(" 无法作为图片读取。");
    QImageReader reader(sourcePath);
    // A PNG named "photo.jpg" is still decoded as a PNG.
    reader.setDecideFormatFromContent(true);
    // Applies the rotation stored in the photo, so the bounds below are compared with the upright
    // width and height.
    reader.setAutoTransform(true);
    // This limit is static in Qt and holds for every QImageReader in the process, not just this
    // one.
    QImageReader::setAllocationLimit(kDecoderAllocationLimitMb);
    const QSize size = reader.size();
    // The size comes from the reader before any full decode; a format that cannot tell it is
    // refused as well. 8000 × 8000 is exactly the limit and passes, 8001 × 8000 does not. The
    // product is taken in 64 bits, since 70000 × 70000 would overflow an int.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * qint64(size.height()) > kMaxDecodedPixels) {
        qCInfo(lcImagePicker) << "picked image refused before decoding, size" << size;
        throw PlatformException(QStringLiteral("invalid_image"), unreadable);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        qCInfo(lcImagePicker) << "picked image not decoded:" << reader.errorString();
        throw PlatformException(QStringLiteral("invalid_image"), unreadable);
    }
    // A zero or negative limit counts as 1 pixel, so scaling never gets an empty target. With 1600
    // × 1600, a 4000 × 3000 photo becomes 1600 × 1200; smaller photos are not enlarged.
    const QSize bounds(std::max(1, options.maxWidth), std::max(1, options.maxHeight));
    if (image.width() > bounds.width() || image.height() > bounds.height()) {
        image = image.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // Transparency needs PNG; everything else is written as JPEG at the asked quality.
    const bool transparent = hasTransparentPixel(image);
    const QByteArray format = transparent ? QByteArrayLiteral("png") : QByteArrayLiteral("jpg");
    // Only the last suffix goes: "trip.day1.heic" becomes "trip.day1.jpg". A file called just
    // ".png" has an empty base name and is saved as "image".
    QString base = source.completeBaseName();
    if (base.isEmpty()) {
        base = QStringLiteral("image");
    }
    const QString target = QDir(outputFolder).absoluteFilePath(base + u'.' + QString::fromLatin1(format));
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcImagePicker) << "cannot write the picked image:" << file.errorString();
        throw PlatformException(QStringLiteral("write_failed"), QStringLiteral("无法保存所选图片。"));
    }
    QImageWriter writer(&file, format);
    if (!transparent) {
        writer.setQuality(std::clamp(options.imageQuality, 0, 100));
        // JPEG has no alpha; at this point the pixels are all opaque, so dropping the channel
        // loses nothing.
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    // commit() runs only after a complete encode, so a failure leaves no partial image under the
    // target name.
    if (!writer.write(image) || !file.commit()) {
        qCWarning(lcImagePicker) << "cannot write the picked image:" << writer.errorString() << file.errorString();
        throw PlatformException(QStringLiteral("write_failed"), QStringLiteral("无法保存所选图片。"));
    }
    // The file has its final name only after commit(), so this cannot come earlier.
    QFile::setPermissions(target, kOwnerOnlyFile);
    return target;
}

std::shared_ptr<ImagePicker> ImagePicker::system(QString outputFolder, Chooser chooser)
{
    // An empty folder name selects the cache folder, and an empty chooser the Qt file dialog.
    return std::make_shared<QtImagePicker>(outputFolder.isEmpty() ? defaultOutputFolder() : std::move(outputFolder),
        chooser ? std::move(chooser) : FilePicker::dialogChooser());
}

} // namespace orvu
