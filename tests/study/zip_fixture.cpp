/*
 * Builds ZIP archives byte by byte in memory, and deflate data that is tiny for what it inflates
 * to. One pass over the entries writes each local header and payload to the output while
 * collecting the matching directory records in a second buffer, appended before the end records.
 * The deflate data can serve as an entry's compressed payload.
 */
#include "zip_fixture.h"

#include <QtEndian>

#include <zlib.h>

namespace orvu::test {

namespace {

void put16(QByteArray& out, quint16 value)
{
    const quint16 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), 2);
}

void put32(QByteArray& out, quint32 value)
{
    const quint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

} // namespace

QByteArray zipFixture(const QList<ZipFixtureEntry>& entries)
{
    QByteArray out;
    QByteArray central;
    for (const ZipFixtureEntry& entry : entries) {
        // Taken before the local header is written, because the directory record must point at
        // that header's signature.
        const quint32 offset = quint32(out.size());
        const QByteArray& payload = entry.compressed ? *entry.compressed : entry.data;
        const quint16 method = entry.compressed ? 8 : 0;
        // CRC and size come from data even when compressed replaces it as payload, so an entry
        // with only compressed set declares CRC 0 and size 0 unless both are overridden.
        const quint32 crc = entry.crc.value_or(
            quint32(crc32(0, reinterpret_cast<const Bytef*>(entry.data.constData()), uInt(entry.data.size()))));
        const quint32 size = entry.declaredSize.value_or(quint32(entry.data.size()));
        // The local header and the directory record share this run of fields, so an overridden CRC
        // or size reads the same in both.
        const auto header = [&](QByteArray& to) {
            put16(to, 20); // version needed
            put16(to, 0x0800); // names in UTF-8
            put16(to, method);
            put16(to, 0); // time
            put16(to, 0x21); // date
            put32(to, crc);
            put32(to, quint32(payload.size()));
            put32(to, size);
            put16(to, quint16(entry.name.size()));
            put16(to, 0); // extra
        };
        put32(out, 0x04034b50);
        header(out);
        out.append(entry.name);
        out.append(payload);

        put32(central, 0x02014b50);
        put16(central, 20); // made by
        header(central);
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, 0); // external attributes
        put32(central, offset);
        central.append(entry.name);
    }
    const quint32 centralOffset = quint32(out.size());
    out.append(central);
    if (entries.size() >= 0xFFFF) {
        // More entries than the classic end record counts: the ZIP64 end record and its locator.
        const quint32 recordOffset = quint32(out.size());
        put32(out, 0x06064b50);
        // Bytes that follow this 8-byte size field: 2+2+4+4 plus four 8-byte values. Each 64-bit
        // value is written as two halves, low half first.
        put32(out, 44);
        put32(out, 0);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put32(out, quint32(entries.size()));
        put32(out, 0);
        put32(out, quint32(entries.size()));
        put32(out, 0);
        put32(out, quint32(central.size()));
        put32(out, 0);
        put32(out, centralOffset);
        put32(out, 0);
        put32(out, 0x07064b50);
        put32(out, 0);
        put32(out, recordOffset);
        put32(out, 0);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // Capped, not truncated: 70000 entries give 65535, which sends readers to the ZIP64 record,
    // where a plain cast would give 4464.
    put16(out, quint16(std::min<qsizetype>(entries.size(), 0xFFFF)));
    put16(out, quint16(std::min<qsizetype>(entries.size(), 0xFFFF)));
    put32(out, quint32(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

QByteArray deflatedZeros(int mebibytes)
{
    z_stream stream {};
    // Negative window bits give raw deflate without zlib header or trailer, as ZIP method 8
    // expects.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray zeros(1024 * 1024, '\0');
    QByteArray block(64 * 1024, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
    stream.avail_in = uInt(zeros.size());
    stream.next_out = reinterpret_cast<Bytef*>(block.data());
    stream.avail_out = uInt(block.size());
    // A full flush ends the block on a byte boundary with no history, so the block can be repeated.
    deflate(&stream, Z_FULL_FLUSH);
    block.resize(block.size() - qsizetype(stream.avail_out));
    QByteArray end(64, '\0');
    stream.next_out = reinterpret_cast<Bytef*>(end.data());
    stream.avail_out = uInt(end.size());
    // The input is used up by now, so this yields just the stream's closing bytes. They are kept
    // apart from the block because nothing may follow a final block.
    deflate(&stream, Z_FINISH);
    end.resize(end.size() - qsizetype(stream.avail_out));
    deflateEnd(&stream);
    QByteArray out;
    out.reserve(block.size() * mebibytes + end.size());
    for (int i = 0; i < mebibytes; ++i) {
        out.append(block);
    }
    out.append(end);
    return out;
}

} // namespace orvu::test
