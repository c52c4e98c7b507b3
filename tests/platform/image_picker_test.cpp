/*
 * Runs the image picker on real files, with the file dialog replaced by a function that returns a
 * prepared list of paths. Picked images come back as new files in an output folder, scaled and
 * re-encoded, and the tests read those files again to check size, format and permissions. A
 * hand-built PNG with a huge claimed size and a text file test the refusals. The small CRC and
 * chunk helpers exist to build that PNG.
 */
#include "core/exceptions.h"
#include "platform/image_picker.h"
#include "support/async_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::await;

namespace {

// Stands in for the dialog. The list is taken by value because a coroutine parameter lives in its
// frame, whereas a reference could outlast its target.
QCoro::Task<QStringList> answer(QStringList paths) { co_return paths; }

// The CRC-32 that PNG requires for each chunk, computed one bit at a time from the low end.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) {
            // The bracket is all ones if the low bit is set and zero otherwise, so the polynomial
            // is applied without a branch. A crc of 1 becomes 0xEDB88320, a crc of 2 becomes 1.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Lays out length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data. An empty IEND therefore has length 0 and takes 12 bytes in all.
QByteArray chunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    const QByteArray body = type + data;
    out += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return out + crc;
}

// A PNG whose header claims width × height and that holds no pixels at all.
QByteArray claimedPng(quint32 width, quint32 height)
{
    // Width and height take four bytes each, then come depth and colour type. The last three bytes
    // stay zero: standard compression, standard filtering, no interlacing.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 2; // RGB
    // A little compressed data: the reader stops at the first IDAT to report the size.
    const QByteArray data = qCompress(QByteArray(64, '\0')).mid(4);
    // The first four bytes of the qCompress output were dropped because Qt puts the uncompressed
    // size there, ahead of the zlib stream that PNG expects.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", data) + chunk("IEND", {});
}

// Order matters here: out is built from dir, and picker from out. The picker's function keeps a
// pointer to this object, so a fixture must stay where it was created.
struct Fixture {
    QTemporaryDir dir;
    QString out = dir.filePath("picked");
    QStringList chosen;
    QString filterSeen;
    std::shared_ptr<ImagePicker> picker = ImagePicker::system(out, [this](QWidget*, QString, QString filter) {
        filterSeen = filter;
        return answer(chosen);
    });

    QString save(const QString& name, const QImage& image, const char* format)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
};

} // namespace

TEST(ImagePicker, ScalesDownToFitAndNamesTheWrittenFormat)
{
    Fixture f;
    // The longer side has to shrink to 2048, a factor of 0.512, which takes 3000 down to 1536 and
    // keeps the proportions.
    QImage large(4000, 3000, QImage::Format_RGB32);
    large.fill(QColor(30, 90, 160));
    QImage small(1000, 800, QImage::Format_RGB32);
    small.fill(QColor(200, 80, 40));
    // Transparent pixels cannot be kept in a JPEG, so this one must stay a PNG, while the opaque
    // diagram.png becomes a JPEG and changes its suffix.
    QImage clear(300, 200, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    f.chosen = { f.save("IMG_0001.JPG", large, "JPG"), f.save("diagram.png", small, "PNG"),
        f.save("sticker.png", clear, "PNG") };

    const QStringList written = await(f.picker->pickMultiImage(nullptr, ImagePickerOptions {}));
    EXPECT_TRUE(f.filterSeen.contains(QStringLiteral("*.jpg")));
    EXPECT_TRUE(f.filterSeen.contains(QStringLiteral("*.png")));
    ASSERT_EQ(written.size(), 3);
    struct Expected {
        QSize size;
        const char* name;
        QByteArray format;
    };
    const Expected expected[] = { { { 2048, 1536 }, "IMG_0001.jpg", "jpeg" }, { { 1000, 800 }, "diagram.jpg", "jpeg" },
        { { 300, 200 }, "sticker.png", "png" } };
    for (int i = 0; i < 3; ++i) {
        const QFileInfo info(written.at(i));
        EXPECT_EQ(info.fileName(), QString::fromLatin1(expected[i].name));
        EXPECT_TRUE(info.absoluteFilePath().startsWith(QDir(f.out).absolutePath()));
        QImageReader reader(written.at(i));
        // Qt looks at the content here, so a file that was only renamed to .jpg would not pass.
        EXPECT_EQ(QImageReader::imageFormat(written.at(i)), expected[i].format) << expected[i].name;
        EXPECT_EQ(reader.size(), expected[i].size) << expected[i].name;
        // Neither the group nor other users may read the copies.
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }
    // Two picks of photos with the same name keep both copies.
    f.chosen = { f.chosen.at(1) };
    const QStringList again = await(f.picker->pickMultiImage(nullptr, ImagePickerOptions {}));
    ASSERT_EQ(again.size(), 1);
    // The second copy of diagram.png must get a path of its own.
    EXPECT_NE(again.first(), written.at(1));
    EXPECT_TRUE(QFile::exists(written.at(1)));
}

TEST(ImagePicker, RefusesWhatItCannotSafelyDecode)
{
    Fixture f;
    QFile bomb(f.dir.filePath("bomb.png"));
    ASSERT_TRUE(bomb.open(QIODevice::WriteOnly));
    bomb.write(claimedPng(20000, 20000));
    bomb.close();
    // Makes sure that Qt can read the claimed size. Otherwise the refusal below might come from a
    // malformed header and say nothing about the 400 million pixels.
    ASSERT_EQ(QImageReader(bomb.fileName()).size(), QSize(20000, 20000));
    QFile text(f.dir.filePath("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image at all");
    text.close();
    // Both files must fail with the same code and message, so the caller needs a single case for
    // them.
    for (const QString& path : { bomb.fileName(), text.fileName() }) {
        f.chosen = { path };
        try {
            (void)await(f.picker->pickMultiImage(nullptr, ImagePickerOptions {}));
            ADD_FAILURE() << "accepted " << path.toStdString();
        } catch (const PlatformException& error) {
            EXPECT_EQ(error.code(), QStringLiteral("invalid_image"));
            EXPECT_EQ(error.message(), QFileInfo(path).fileName() + QStringLiteral(" 无法作为图片读取。"));
        }
    }
}

TEST(ImagePicker, CancelledAndCameraless)
{
    // chosen stays empty, which is what a cancelled dialog returns. It must give an empty list or
    // an empty optional, without an error.
    Fixture f;
    EXPECT_TRUE(await(f.picker->pickMultiImage(nullptr, ImagePickerOptions {})).isEmpty());
    EXPECT_FALSE(await(f.picker->pickImage(nullptr, ImagePickerSource::gallery, ImagePickerOptions {})));
    try {
        (void)await(f.picker->pickImage(nullptr, ImagePickerSource::camera, ImagePickerOptions {}));
        ADD_FAILURE() << "a camera was found";
    } catch (const PlatformException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("no_camera"));
        EXPECT_EQ(error.message(), imagePickerNoCameraMessage());
    }
}
