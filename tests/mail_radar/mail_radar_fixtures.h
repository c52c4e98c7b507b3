#pragma once

#include "study/zip_fixture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtEndian>

#include <zlib.h>

namespace orvu::test {

inline QByteArray encodedImage(const QImage& image, const char* format, int quality = -1)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return buffer.data();
}

// A PNG whose header claims the size and which carries next to no pixel data.
inline QByteArray pngHeaderClaiming(quint32 width, quint32 height)
{
    const auto chunk = [](const QByteArray& type, const QByteArray& data) {
        QByteArray out;
        const quint32 length = qToBigEndian(quint32(data.size()));
        out.append(reinterpret_cast<const char*>(&length), 4);
        const QByteArray body = type + data;
        out += body;
        const quint32 crc
            = qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
        out.append(reinterpret_cast<const char*>(&crc), 4);
        return out;
    };
    QByteArray header;
    const quint32 w = qToBigEndian(width);
    const quint32 h = qToBigEndian(height);
    header.append(reinterpret_cast<const char*>(&w), 4);
    header.append(reinterpret_cast<const char*>(&h), 4);
    header.append("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, no interlace
    // One tiny compressed block, so the header reads as a complete picture.
    const QByteArray data("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", data) + chunk("IEND", {});
}

// An Office-like archive of that many small, empty XML parts.
inline QByteArray manyEntryZip(int count)
{
    QList<ZipFixtureEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        entries.append(ZipFixtureEntry { "word/part" + QByteArray::number(i) + ".xml", {} });
    }
    return zipFixture(entries);
}

} // namespace orvu::test
