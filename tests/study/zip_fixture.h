#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace orvu::test {

// One entry of an archive made in memory for the reader's tests.
struct ZipFixtureEntry {
    QByteArray name;
    QByteArray data; // stored as is unless compressed is set
    std::optional<QByteArray> compressed {}; // raw deflate data (method 8) in place of data
    std::optional<quint32> crc {}; // the true CRC of data unless set
    std::optional<quint32> declaredSize {}; // data's size unless set
};

// A ZIP archive written by hand, so tests can make archives no ordinary writer would: wrong CRCs,
// lying sizes, many thousand entries, a stream that inflates to gigabytes.
[[nodiscard]] QByteArray zipFixture(const QList<ZipFixtureEntry>& entries);

// Raw deflate data of `mebibytes` MiB of zero bytes, made from one repeated block (fast).
[[nodiscard]] QByteArray deflatedZeros(int mebibytes);

} // namespace orvu::test
