#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace orvu::fuzz {

inline QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Answers are decoded the way the clients decode them: UTF-8, malformed sequences replaced.
inline QString textOf(const uint8_t* data, size_t size) { return QString::fromUtf8(bytesOf(data, size)); }

} // namespace orvu::fuzz
