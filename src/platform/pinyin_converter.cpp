/*
 * Converts mixed text to toneless pinyin in one scan from left to right. toPinyin simplifies the
 * whole text, then collects it in two buffers: Han characters wait for ICU, other text waits to be
 * copied as it is. A word found in the override table is written from the table instead. Each
 * buffer is flushed before the other starts to fill, which keeps the output in the order of the
 * input. The override table is shared by all threads, while the ICU objects belong to one thread.
 */
#include "platform/pinyin_converter.h"

#include <QHash>
#include <QLoggingCategory>
#include <QStringList>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

Q_LOGGING_CATEGORY(lcPinyin, "orvu.platform.pinyin")

namespace orvu {

namespace {

// Words read differently from their characters taken one by one (ICU reads character by
// character): common in unit names and a few compound surnames.
struct Override {
    const char16_t* word;
    const char* pinyin;
};

// Words must be in simplified characters, because the lookup runs after simplification, and at
// least two code units long, because the search stops there. The pinyin is written out as it
// stands, so it must already be toneless.
constexpr Override kOverrides[] = {
    { u"银行", "yin hang" },
    { u"行长", "hang zhang" },
    { u"音乐", "yin yue" },
    { u"乐器", "yue qi" },
    { u"乐团", "yue tuan" },
    { u"会计", "kuai ji" },
    { u"长沙", "chang sha" },
    { u"长春", "chang chun" },
    { u"长江", "chang jiang" },
    { u"长安", "chang an" },
    { u"长聘", "chang pin" },
    { u"长期", "chang qi" },
    { u"厦门", "xia men" },
    { u"六安", "lu an" },
    { u"蚌埠", "bang bu" },
    { u"地质", "di zhi" },
    { u"地理", "di li" },
    { u"弹性", "tan xing" },
    { u"调控", "tiao kong" },
    { u"调节", "tiao jie" },
    { u"调整", "tiao zheng" },
    { u"薄膜", "bo mo" },
    { u"宝藏", "bao zang" },
    { u"西藏", "xi zang" },
    { u"藏族", "zang zu" },
    { u"还原", "huan yuan" },
    { u"给予", "ji yu" },
    { u"供给", "gong ji" },
    { u"差异", "cha yi" },
    { u"尉迟", "yu chi" },
    { u"万俟", "mo qi" },
    { u"单于", "chan yu" },
};

struct OverrideTable {
    QHash<QString, QString> words;
    int longest = 0;

    OverrideTable()
    {
        for (const Override& entry : kOverrides) {
            const QString word = QString::fromUtf16(entry.word);
            words.insert(word, QString::fromLatin1(entry.pinyin));
            // Limits how far toPinyin looks ahead; with the present entries it is 2.
            longest = std::max(longest, int(word.size()));
        }
    }
};

const OverrideTable& overrides()
{
    static const OverrideTable table;
    return table;
}

// One transliterator per thread: ICU's instances are not safe to share while they work.
struct Transliterators {
    // Each pointer is null when ICU cannot supply that transliterator; the step is then skipped.
    std::unique_ptr<icu::Transliterator> simplify;
    std::unique_ptr<icu::Transliterator> toLatin;
    std::unique_ptr<icu::Transliterator> toAscii;

    Transliterators()
    {
        UErrorCode status = U_ZERO_ERROR;
        simplify.reset(icu::Transliterator::createInstance("Traditional-Simplified", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) {
            qCWarning(lcPinyin) << "no Traditional-Simplified transliterator:" << u_errorName(status);
            simplify.reset();
        }
        // ICU calls do nothing when handed a status that already holds a failure, so one missing
        // transliterator would otherwise take the next ones with it.
        status = U_ZERO_ERROR;
        toLatin.reset(icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) {
            qCWarning(lcPinyin) << "no Han-Latin transliterator:" << u_errorName(status);
            toLatin.reset();
        }
        status = U_ZERO_ERROR;
        toAscii.reset(icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) {
            qCWarning(lcPinyin) << "no Latin-ASCII transliterator:" << u_errorName(status);
            toAscii.reset();
        }
    }
};

Transliterators& transliterators()
{
    thread_local Transliterators instances;
    return instances;
}

icu::UnicodeString toIcu(const QString& text)
{
    // Both libraries hold UTF-16, so the code units are copied without conversion, and the size
    // counts code units.
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text)
{
    // The length is passed because ICU's buffer need not end in a null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

bool isHan(QChar c)
{
    // Adds the compatibility ideographs U+F900 to U+FAFF to the public range. Characters beyond
    // U+FFFF arrive as surrogate halves, match neither range and pass through as other text.
    return PinyinConverter::isChineseCharacter(c.unicode()) || (c.unicode() >= 0xF900 && c.unicode() <= 0xFAFF);
}

// Han characters without an override, through ICU; "ü" (with or without its tone) becomes "v".
QString transliterateRun(const QString& run)
{
    Transliterators& t = transliterators();
    if (!t.toLatin) {
        return run;
    }
    icu::UnicodeString text = toIcu(run);
    t.toLatin->transliterate(text);
    QString latin = fromIcu(text);
    static const QString umlauts = QStringLiteral("\u00FC\u01D6\u01D8\u01DA\u01DC\u00DC");
    // Must come before Latin-ASCII, which would turn "ü" into a plain "u": 吕 goes from "lǚ" to
    // "lv" here, not to "lu".
    for (QChar& c : latin) {
        if (umlauts.contains(c)) {
            c = QLatin1Char('v');
        }
    }
    // Strips the remaining tone marks, "háng" to "hang"; without this transliterator they stay.
    if (t.toAscii) {
        icu::UnicodeString ascii = toIcu(latin);
        t.toAscii->transliterate(ascii);
        latin = fromIcu(ascii);
    }
    return latin.simplified();
}

void appendPart(QString& out, const QString& part)
{
    // flushHan runs before each non-Han character, often with nothing waiting, and must not add a
    // blank then.
    if (part.isEmpty()) {
        return;
    }
    if (!out.isEmpty() && !out.endsWith(QLatin1Char(' '))) {
        out.append(QLatin1Char(' '));
    }
    out.append(part);
}

} // namespace

QString PinyinConverter::toPinyin(const QString& input)
{
    QString text = input;
    Transliterators& t = transliterators();
    // Lets a traditional word such as 銀行 match its simplified table entry.
    if (t.simplify) {
        icu::UnicodeString simplified = toIcu(text);
        t.simplify->transliterate(simplified);
        text = fromIcu(simplified);
    }
    const OverrideTable& table = overrides();
    QString out;
    QString han; // characters waiting for ICU
    QString other; // non-Han text, passed through
    const auto flushHan = [&] {
        appendPart(out, transliterateRun(han));
        han.clear();
    };
    const auto flushOther = [&] {
        if (!other.isEmpty()) {
            // Puts a blank between pinyin and the text after it unless one is there: "楼A" gives
            // "lou A".
            if (!out.isEmpty() && !out.endsWith(QLatin1Char(' ')) && !other.startsWith(QLatin1Char(' '))) {
                out.append(QLatin1Char(' '));
            }
            out.append(other);
            other.clear();
        }
    };
    for (qsizetype i = 0; i < text.size();) {
        if (!isHan(text.at(i))) {
            flushHan();
            other.append(text.at(i));
            ++i;
            continue;
        }
        flushOther();
        // Longest override first.
        bool matched = false;
        // Capped by the text left, so mid returns the full length. In 中国银行, neither 中国 nor 国银 is
        // listed, so 中 and 国 wait for ICU; 银行 then matches, giving "zhong guo yin hang".
        for (int length = std::min<qsizetype>(table.longest, text.size() - i); length >= 2; --length) {
            const auto found = table.words.constFind(text.mid(i, length));
            if (found != table.words.constEnd()) {
                // The waiting characters stand before this word, so they are written first.
                flushHan();
                appendPart(out, *found);
                i += length;
                matched = true;
                break;
            }
        }
        if (!matched) {
            han.append(text.at(i));
            ++i;
        }
    }
    // At most one buffer still holds text here, so the order of these two calls does not matter.
    flushHan();
    flushOther();
    return out;
}

} // namespace orvu
