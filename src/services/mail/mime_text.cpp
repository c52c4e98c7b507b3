// glib names a struct member "signals": keep Qt's keywords out of this file.
#define QT_NO_KEYWORDS
#include "services/mail/mime_text.h"

#include "services/mail/gmime_support.h"

#include <QTimeZone>

namespace orvu::mime {

namespace {

// Folds the old simplified Chinese labels into one decoder and leaves the rest to gmime's alias
// table. A label that gmime maps to nothing is passed on in lower case, so iconv_open in
// decodeCharset gives the final verdict.
QByteArray iconvName(const QByteArray& charset)
{
    const QByteArray lower = charset.trimmed().toLower();
    // Mail labelled GB2312 or GBK routinely holds characters only GB18030 (their superset) has.
    if (lower == "gb2312" || lower == "gbk" || lower == "x-gbk" || lower == "cp936" || lower == "euc-cn"
        || lower == "gb_2312-80") {
        return "GB18030";
    }
    const char* name = g_mime_charset_iconv_name(lower.constData());
    return name ? QByteArray(name) : lower;
}

// An absent charset counts as UTF-8, and ASCII is a subset of it, so 8-bit bytes in a part
// labelled us-ascii are read as UTF-8 too.
bool isUtf8Like(const QByteArray& charset)
{
    const QByteArray lower = charset.trimmed().toLower();
    return lower.isEmpty() || lower == "utf-8" || lower == "utf8" || lower == "us-ascii" || lower == "ascii";
}

// Takes ownership of text: the string is copied into a QString and then released with g_free. Pass
// only strings that glib allocated for the caller; null gives a null QString.
QString fromGChar(gchar* text)
{
    if (!text) {
        return {};
    }
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Malformed escapes stay as written: "%E4%zz" gives the byte E4 followed by the three characters
// "%zz", and a "%" with fewer than two characters after it is copied. The result is raw bytes,
// still in the sender's charset.
QByteArray percentDecoded(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.append(char(high * 16 + low));
                // Skips the two digits; the loop's own increment skips the "%".
                i += 2;
                continue;
            }
        }
        out.append(text[i]);
    }
    return out;
}

} // namespace

QString decodeHeaderText(const QByteArray& raw)
{
    if (raw.isEmpty()) {
        return {};
    }
    ensureGMime();
    bool plain = true;
    for (const char c : raw) {
        // An encoded word starts with "=?", so text with neither "=" nor a high bit is pure ASCII
        // and needs no gmime call.
        if ((c & 0x80) || c == '=') {
            plain = false;
            break;
        }
    }
    if (plain) {
        return QString::fromLatin1(raw);
    }
    const QByteArray text = raw; // gmime wants a NUL-terminated copy
    return fromGChar(g_mime_utils_header_decode_text(parserOptions(), text.constData()));
}

std::optional<QDateTime> decodeDate(const QByteArray& raw)
{
    if (raw.trimmed().isEmpty()) {
        return std::nullopt;
    }
    ensureGMime();
    const QByteArray text = raw;
    GDateTime* date = g_mime_utils_header_decode_date(text.constData());
    if (!date) {
        return std::nullopt;
    }
    const qint64 seconds = g_date_time_to_unix(date);
    // glib counts the offset in microseconds and QTimeZone wants seconds: +0800 arrives as
    // 28800000000 and becomes 28800. The sender's own offset is kept in the result instead of
    // being turned into UTC or local time.
    const int offsetSeconds = int(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND);
    g_date_time_unref(date);
    QDateTime result = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone(offsetSeconds));
    // An offset outside the range QTimeZone accepts ends here as no date.
    if (!result.isValid()) {
        return std::nullopt;
    }
    return result;
}

QByteArray decodeTransferEncoding(const QByteArray& bytes, const QByteArray& encoding)
{
    ensureGMime();
    const QByteArray name = encoding.trimmed().toLower();
    const GMimeContentEncoding kind = g_mime_content_encoding_from_string(name.constData());
    // Only these three encodings change the bytes; 7bit, 8bit, binary and unknown names pass
    // through untouched.
    if (kind != GMIME_CONTENT_ENCODING_BASE64 && kind != GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE
        && kind != GMIME_CONTENT_ENCODING_UUENCODE) {
        return bytes;
    }
    GMimeEncoding state;
    g_mime_encoding_init_decode(&state, kind);
    QByteArray out;
    // The buffer is sized from gmime's upper estimate plus some room, then cut to the count really
    // written. Flush decodes the whole input in one call, including what the decoder would hold
    // back for a next block.
    out.resize(qsizetype(g_mime_encoding_outlen(&state, size_t(bytes.size()))) + 16);
    const size_t written = g_mime_encoding_flush(&state, bytes.constData(), size_t(bytes.size()), out.data());
    out.resize(qsizetype(written));
    return out;
}

QString decodeCharset(const QByteArray& bytes, const QByteArray& charset)
{
    if (isUtf8Like(charset)) {
        return QString::fromUtf8(bytes);
    }
    const QByteArray lower = charset.trimmed().toLower();
    if (lower == "iso-8859-1" || lower == "latin1") {
        return QString::fromLatin1(bytes);
    }
    ensureGMime();
    const QByteArray name = iconvName(charset);
    iconv_t cd = g_mime_iconv_open("UTF-8", name.constData());
    if (cd != iconv_t(-1)) {
        char* converted = g_mime_iconv_strndup(cd, bytes.constData(), size_t(bytes.size()));
        // Closed before the result is looked at, so the descriptor is released on failure too. A
        // null result falls through to the guess below.
        g_mime_iconv_close(cd);
        if (converted) {
            return fromGChar(converted);
        }
    }
    // Unknown charset or bytes it cannot hold: let gmime guess among the fallback charsets.
    return fromGChar(g_mime_utils_decode_8bit(parserOptions(), bytes.constData(), size_t(bytes.size())));
}

QString decodeParameter(const QByteArray& value, bool extended)
{
    if (!extended) {
        return decodeHeaderText(value);
    }
    // The extended form is charset'language'text. For "gbk'zh'%C4%E3" the quotes are at 3 and 6,
    // the charset is "gbk" and the bytes C4 E3 decode to one character; the language is dropped.
    // Percent decoding has to come first because the escapes stand for bytes of that charset.
    const qsizetype first = value.indexOf('\'');
    const qsizetype second = first < 0 ? -1 : value.indexOf('\'', first + 1);
    // Without both quotes no charset is named, so the bytes are taken as UTF-8.
    if (first < 0 || second < 0) {
        return QString::fromUtf8(percentDecoded(value));
    }
    return decodeCharset(percentDecoded(value.mid(second + 1)), value.left(first));
}

QByteArray encodeHeaderText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    bool ascii = true;
    for (const char c : utf8) {
        if (c & 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        return utf8;
    }
    ensureGMime();
    gchar* encoded = g_mime_utils_header_encode_text(nullptr, utf8.constData(), "utf-8");
    // A null from gmime becomes an empty value.
    QByteArray result(encoded ? encoded : "");
    g_free(encoded);
    return result;
}

} // namespace orvu::mime
