#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// MIME decoding helpers over gmime, kept in their own translation unit (glib's headers and Qt's
// keywords do not mix).
namespace orvu::mime {

// Decodes encoded words ("=?GB18030?B?...?=") and raw 8-bit text in a header value.
[[nodiscard]] QString decodeHeaderText(const QByteArray& raw);
// An RFC 5322 date, or nothing when it cannot be read.
[[nodiscard]] std::optional<QDateTime> decodeDate(const QByteArray& raw);
// Undoes a Content-Transfer-Encoding ("base64", "quoted-printable", "x-uuencode"); any other
// encoding gives the bytes unchanged.
[[nodiscard]] QByteArray decodeTransferEncoding(const QByteArray& bytes, const QByteArray& encoding);
// Text in a named charset (GB2312 and GBK read as GB18030); UTF-8 when the charset is empty or
// unknown, with invalid sequences replaced.
[[nodiscard]] QString decodeCharset(const QByteArray& bytes, const QByteArray& charset);
// A parameter value as BODYSTRUCTURE reports it: RFC 2231 ("utf-8''%E4%BD%A0") when extended,
// else encoded words or raw 8-bit text.
[[nodiscard]] QString decodeParameter(const QByteArray& value, bool extended);
// Encodes a header value with encoded words where it needs them (non-ASCII text).
[[nodiscard]] QByteArray encodeHeaderText(const QString& text);

} // namespace orvu::mime
