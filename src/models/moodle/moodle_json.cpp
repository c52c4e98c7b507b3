#include "models/moodle/moodle_json.h"

#include "core/whitespace.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace orvu {

namespace {

const Json kNull = nullptr;

// The named references sites write: PHP's htmlspecialchars, and those its editor and
// htmlentities produce for common punctuation.
struct NamedEntity {
    QStringView name;
    char16_t value;
};
constexpr NamedEntity kNamedEntities[]
    = { { u"amp", u'&' }, { u"lt", u'<' }, { u"gt", u'>' }, { u"quot", u'"' }, { u"apos", u'\'' }, { u"nbsp", 0x00A0 },
          { u"ensp", 0x2002 }, { u"emsp", 0x2003 }, { u"thinsp", 0x2009 }, { u"ndash", 0x2013 }, { u"mdash", 0x2014 },
          { u"hellip", 0x2026 }, { u"lsquo", 0x2018 }, { u"rsquo", 0x2019 }, { u"ldquo", 0x201C }, { u"rdquo", 0x201D },
          { u"laquo", 0x00AB }, { u"raquo", 0x00BB }, { u"middot", 0x00B7 }, { u"bull", 0x2022 }, { u"copy", 0x00A9 },
          { u"reg", 0x00AE }, { u"trade", 0x2122 }, { u"times", 0x00D7 }, { u"divide", 0x00F7 }, { u"deg", 0x00B0 },
          { u"plusmn", 0x00B1 }, { u"yen", 0x00A5 }, { u"euro", 0x20AC }, { u"sect", 0x00A7 }, { u"shy", 0x00AD } };

struct Decoded {
    QString text;
    qsizetype length = 0; // of the reference, "&" to ";"
};

// The character reference that starts at text[at] (an "&"), when it is one.
std::optional<Decoded> referenceAt(QStringView text, qsizetype at)
{
    constexpr qsizetype longest = 10; // "&#x10FFFF;"
    const qsizetype semicolon = text.indexOf(u';', at + 1);
    if (semicolon < 0 || semicolon - at > longest) {
        return std::nullopt;
    }
    const QStringView body = text.sliced(at + 1, semicolon - at - 1);
    const qsizetype length = semicolon - at + 1;
    if (body.startsWith(u'#')) {
        const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
        const QStringView digits = body.sliced(hex ? 2 : 1);
        bool ok = !digits.isEmpty();
        for (const QChar c : digits) {
            const char16_t u = c.unicode();
            const bool decimal = u >= u'0' && u <= u'9';
            ok = ok && (decimal || (hex && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'))));
        }
        const uint code = ok ? digits.toUInt(&ok, hex ? 16 : 10) : 0;
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return std::nullopt;
        }
        const char32_t point = code;
        return Decoded { QString::fromUcs4(&point, 1), length };
    }
    for (const NamedEntity& entity : kNamedEntities) {
        if (body == entity.name) {
            return Decoded { QString(QChar(entity.value)), length };
        }
    }
    return std::nullopt;
}

// Whether a UTF-8 character starting with this byte can be none of the characters QString::trimmed
// removes: printable ASCII, or anything from U+4000 up (CJK and beyond hold no blanks).
constexpr bool leadsNoBlank(unsigned char lead)
{
    return (lead > 0x20 && lead < 0x7F) || (lead >= 0xE4 && lead <= 0xF4);
}

// False when the first and last characters show there is nothing to trim, which spares most texts
// a pass of trimming.
bool mayNeedTrimming(std::string_view text)
{
    if (text.empty() || !leadsNoBlank(static_cast<unsigned char>(text.front()))) {
        return true;
    }
    size_t last = text.size() - 1;
    for (int i = 0; i < 3 && last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80; ++i) {
        --last;
    }
    return !leadsNoBlank(static_cast<unsigned char>(text[last]));
}

} // namespace

const Json& MoodleJson::member(const Json& object, const char* key)
{
    if (!object.is_object()) {
        return kNull;
    }
    const auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

bool MoodleJson::present(const Json& object, const char* key) { return !member(object, key).is_null(); }

const Json& MoodleJson::firstPresent(const Json& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const Json& value = member(object, key);
        if (!value.is_null()) {
            return value;
        }
    }
    return kNull;
}

QString MoodleJson::pickText(const Json& object, std::initializer_list<const char*> keys, const QString& fallback)
{
    for (const char* key : keys) {
        const QString text = textOf(JsonView(member(object, key)));
        if (!text.isEmpty()) {
            return text;
        }
    }
    return fallback;
}

qint64 MoodleJson::toInt(const Json& value) { return toInt(JsonView(value)); }

QString MoodleJson::textOf(JsonView value)
{
    if (!value.isString()) {
        return {};
    }
    const std::string_view text = value.text();
    QString result = QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (mayNeedTrimming(text)) {
        return std::move(result).trimmed();
    }
    return result;
}

QString MoodleJson::pickText(std::initializer_list<JsonView> values, const QString& fallback)
{
    for (const JsonView& value : values) {
        QString text = textOf(value);
        if (!text.isEmpty()) {
            return text;
        }
    }
    return fallback;
}

QString MoodleJson::pickName(std::initializer_list<JsonView> values, const QString& fallback)
{
    return decodeEntities(pickText(values, fallback)).trimmed();
}

JsonView MoodleJson::firstPresent(std::initializer_list<JsonView> values)
{
    for (const JsonView& value : values) {
        if (!value.isNull()) {
            return value;
        }
    }
    return {};
}

qint64 MoodleJson::toInt(JsonView value)
{
    using Kind = JsonView::Kind;
    switch (value.kind()) {
    case Kind::unsignedInteger: {
        const std::uint64_t u = value.unsignedInteger();
        return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    case Kind::integer:
        return value.integer();
    case Kind::decimal: {
        const double d = std::trunc(value.decimal());
        if (!std::isfinite(d)) {
            return 0;
        }
        // Out-of-range decimals saturate instead of overflowing.
        if (d >= 9.2233720368547758e18) {
            return std::numeric_limits<qint64>::max();
        }
        if (d <= -9.2233720368547758e18) {
            return std::numeric_limits<qint64>::min();
        }
        return qint64(d);
    }
    case Kind::string: {
        bool ok = false;
        const qint64 parsed = textOf(value).toLongLong(&ok, 10);
        return ok ? parsed : 0;
    }
    default:
        return 0;
    }
}

qint64 MoodleJson::intOf(const Json& object, const char* key, const char* whenAbsent)
{
    const Json& first = member(object, key);
    return toInt(first.is_null() ? member(object, whenAbsent) : first);
}

bool MoodleJson::toBool(const Json& value) { return toBool(JsonView(value)); }

bool MoodleJson::toBool(JsonView value)
{
    using Kind = JsonView::Kind;
    switch (value.kind()) {
    case Kind::boolean:
        return value.boolean();
    case Kind::integer:
    case Kind::unsignedInteger:
        return toInt(value) != 0;
    case Kind::decimal:
        return value.decimal() != 0.0;
    case Kind::string: {
        const QString text = textOf(value).toLower();
        return text == u"1" || text == u"true";
    }
    default:
        return false;
    }
}

std::optional<Instant> MoodleJson::timeOf(qint64 unixSeconds)
{
    if (unixSeconds < 1) {
        return std::nullopt;
    }
    return Instant::fromUnixSecondsInRange(unixSeconds);
}

QString MoodleJson::plainTextOfHtml(QString html)
{
    // Rewritten in place: what is written never passes what was read (a tag, a run of blanks or
    // a reference gives at most as many characters as it spans), so no second buffer is needed.
    const qsizetype n = html.size();
    if (n == 0) {
        return html;
    }
    QChar* const text = html.data();
    qsizetype written = 0;
    bool pendingBlank = false;
    auto emitBlank = [&] { pendingBlank = written > 0; };
    auto put = [&](QChar c) {
        if (pendingBlank) {
            text[written++] = u' ';
            pendingBlank = false;
        }
        text[written++] = c;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'<') {
            const qsizetype close = QStringView(text, n).indexOf(u'>', i + 1);
            if (close >= 0) {
                emitBlank();
                i = close;
                continue;
            }
        } else if (c == u'&') {
            if (const std::optional<Decoded> reference = referenceAt(QStringView(text, n), i)) {
                i += reference->length - 1;
                if (reference->text.size() == 1 && isWebWhitespace(reference->text.front())) {
                    emitBlank();
                    continue;
                }
                for (const QChar decoded : reference->text) {
                    put(decoded);
                }
                continue;
            }
        } else if (isWebWhitespace(c)) {
            emitBlank();
            continue;
        }
        put(c);
    }
    html.truncate(written);
    return html;
}

QString MoodleJson::decodeEntities(const QString& text)
{
    if (!text.contains(u'&')) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&') {
            if (const std::optional<Decoded> reference = referenceAt(text, i)) {
                out.append(reference->text);
                i += reference->length - 1;
                continue;
            }
        }
        out.append(text.at(i));
    }
    return out;
}

QString MoodleJson::pickName(const Json& object, std::initializer_list<const char*> keys, const QString& fallback)
{
    return decodeEntities(pickText(object, keys, fallback)).trimmed();
}

std::vector<JsonView> MoodleJson::objects(JsonView list)
{
    std::vector<JsonView> out = list.elements();
    out.erase(
        std::remove_if(out.begin(), out.end(), [](const JsonView& element) { return !element.isObject(); }), out.end());
    return out;
}

std::vector<const Json*> MoodleJson::objects(const Json& list)
{
    std::vector<const Json*> out;
    if (!list.is_array()) {
        return out;
    }
    out.reserve(list.size());
    for (const Json& element : list) {
        if (element.is_object()) {
            out.push_back(&element);
        }
    }
    return out;
}

} // namespace orvu
