#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct zip;

namespace orvu {

// A ZIP archive read from memory one entry at a time, never inflating more than the caller allows:
// archives from outside may claim small sizes and inflate to gigabytes.
class BoundedZipArchive {
public:
    struct Entry {
        QString name; // as stored ("word/media/a.png"); directories end in "/"
        qint64 declaredSize = -1; // uncompressed size from the directory, -1 when unknown
        [[nodiscard]] bool isDirectory() const { return name.endsWith(QLatin1Char('/')); }
    };

    enum class ReadStatus { ok, unreadable, tooLarge };
    struct Read {
        ReadStatus status = ReadStatus::unreadable;
        QByteArray bytes; // only for ok
        QString error; // libzip's reason for unreadable
    };

    // Keeps a reference to the bytes while open.
    explicit BoundedZipArchive(const QByteArray& bytes);
    ~BoundedZipArchive();
    BoundedZipArchive(const BoundedZipArchive&) = delete;
    BoundedZipArchive& operator=(const BoundedZipArchive&) = delete;

    [[nodiscard]] bool isOpen() const { return _zip != nullptr; }
    // Why the bytes are no archive (libzip's words).
    [[nodiscard]] const QString& openError() const { return _openError; }

    [[nodiscard]] qint64 entryCount() const;
    [[nodiscard]] Entry entry(qint64 index) const;

    // The entry inflated. tooLarge as soon as its bytes would pass `limit` or its declared size
    // (declared sizes above the limit are refused before anything is inflated).
    [[nodiscard]] Read read(qint64 index, qint64 limit) const;

private:
    QByteArray _bytes;
    struct zip* _zip = nullptr;
    QString _openError;
};

} // namespace orvu
