#include "models/ecard/student_ecard_data.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace orvu {

namespace {

// Lower case with everything but a-z, 0-9 and the CJK unified ideographs removed.
QString compact(const QString& text)
{
    const QString lower = text.toLower();
    QString out;
    out.reserve(lower.size());
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || (u >= 0x4E00 && u <= 0x9FFF)) {
            out.append(c);
        }
    }
    return out;
}

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.toLower().unicode();
    return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

// Whether token stands in text on its own: no ASCII letter or digit right before or after it.
bool containsToken(const QString& text, const QString& token)
{
    for (qsizetype at = text.indexOf(token, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(token, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + token.size();
        const bool before = at > 0 && isAsciiAlnum(text.at(at - 1));
        const bool after = end < text.size() && isAsciiAlnum(text.at(end));
        if (!before && !after) {
            return true;
        }
    }
    return false;
}

struct CollegeRow {
    const char* abbreviation;
    std::initializer_list<const char*> keywords;
};

const std::array<CollegeRow, 6>& collegeTable()
{
    static const std::array<CollegeRow, 6> rows { {
        { "QMR",
            { "qmr", "faculty of science and technology", "理工科技学院", "data science", "数据科学", "statistics",
                "统计", "computer science", "计算机", "mathematics", "数学", "environmental science", "环境科学",
                "food science", "食品科学", "life science", "生命科学" } },
        { "VKL",
            { "vkl", "faculty of business and management", "工商管理学院", "accounting", "会计", "finance", "金融",
                "economics", "经济", "marketing", "市场营销", "business management", "工商管理" } },
        { "DWJN",
            { "dwjn", "faculty of humanities and social sciences", "人文社科学院", "translation", "翻译", "social work",
                "社会工作", "international relations", "国际关系" } },
        { "PYX",
            { "pyx", "school of culture and creativity", "文化与创意学院", "cinema", "影视", "media arts", "媒体艺术",
                "culture and creativity", "文化创意" } },
        { "GZE", { "gze", "school of ai", "澄明智能学院", "artificial intelligence", "人工智能" } },
        { "WUK", { "wuk", "school of general education", "通识教育学院" } },
    } };
    return rows;
}

struct IdentityRow {
    const char* line;
    std::initializer_list<const char*> phrases;
    const char* token;
};

const std::array<IdentityRow, 4>& identityTable()
{
    static const std::array<IdentityRow, 4> rows { {
        { "ORVU Student RPG/STUDENT", { "researchpostgraduate", "研究型研究生", "rpgstudent", "mphil", "phd", "博士" },
            "rpg" },
        { "ORVU Student TPG/STUDENT", { "taughtpostgraduate", "授课型研究生", "tpgstudent" }, "tpg" },
        { "ORVU Student UG/STUDENT", { "undergraduate", "本科生", "本科", "ugstudent" }, "ug" },
        { "ORVU Student PG/STUDENT", { "postgraduate", "graduatestudent", "研究生", "pgstudent" }, "pg" },
    } };
    return rows;
}

} // namespace

StudentEcardData StudentEcardData::fromSources(const std::optional<PortalAccountProfile>& portalProfile,
    const QString& sessionDisplayName, const QStringList& courseCodes,
    const std::optional<TimetableProfile>& timetableProfile, const QString& signInUserName)
{
    const PortalAccountProfile portal = portalProfile.value_or(PortalAccountProfile {});
    const TimetableProfile timetable = timetableProfile.value_or(TimetableProfile {});
    StudentEcardData data;
    data.name = _firstNonEmpty({ portal.userName, timetable.name, sessionDisplayName, QStringLiteral("学生") });
    data.studentId = _firstNonEmpty({ timetable.studentId, _studentIdFromUsername(signInUserName) });
    data.college = _collegeDisplayName(_firstNonEmpty({ portal.college, portal.department, timetable.programme }));
    data.identity = _studentIdentity(portal.jobs.trimmed(), portal.studentLevel.trimmed(), courseCodes);
    data.gender = _displayGender(portal.gender);
    data.residence = portal.dormitory.trimmed();
    return data;
}

QString StudentEcardData::_firstNonEmpty(const QStringList& texts)
{
    for (const QString& text : texts) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    return {};
}

QString StudentEcardData::_studentIdFromUsername(const QString& userName)
{
    const QString id = userName.section(QLatin1Char('@'), 0, 0).trimmed();
    static const QRegularExpression digits(QStringLiteral("^[0-9]{6,20}$"));
    return digits.match(id).hasMatch() ? id : QString();
}

QString StudentEcardData::_displayGender(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QString key = trimmed.toLower();
    if (key == QStringLiteral("男") || key == QStringLiteral("male") || key == QStringLiteral("m")
        || key == QStringLiteral("0")) {
        return QStringLiteral("男/MALE");
    }
    if (key == QStringLiteral("女") || key == QStringLiteral("female") || key == QStringLiteral("f")
        || key == QStringLiteral("1")) {
        return QStringLiteral("女/FEMALE");
    }
    return trimmed.isEmpty() ? QStringLiteral("--") : trimmed;
}

QString StudentEcardData::_studentIdentity(
    const QString& jobs, const QString& studentLevel, const QStringList& courseCodes)
{
    const QString plain = (studentLevel + u' ' + jobs).trimmed().toLower();
    const QString compactText = compact(plain);
    for (const IdentityRow& row : identityTable()) {
        bool matches = containsToken(plain, QString::fromLatin1(row.token));
        for (const char* phrase : row.phrases) {
            const QString key = compact(QString::fromUtf8(phrase));
            matches = matches || (!key.isEmpty() && compactText.contains(key));
        }
        if (matches) {
            return QString::fromLatin1(row.line);
        }
    }
    switch (_courseLevelFromCodes(courseCodes)) {
    case 2:
        return QStringLiteral("ORVU Student PG/STUDENT");
    case 1:
        return QStringLiteral("ORVU Student UG/STUDENT");
    default:
        return QStringLiteral("ORVU Student/STUDENT");
    }
}

int StudentEcardData::_courseLevelFromCodes(const QStringList& codes)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Z]{2,10}([0-9])[0-9]{3}[A-Z]?$"));
    bool undergraduate = false;
    for (const QString& code : codes) {
        QString cleaned;
        for (const QChar c : code.trimmed().toUpper()) {
            if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
                cleaned.append(c);
            }
        }
        const QRegularExpressionMatch match = shape.match(cleaned);
        if (!match.hasMatch()) {
            continue;
        }
        const int d = match.captured(1).toInt();
        if (d >= 7) {
            return 2;
        }
        if (d >= 1 && d <= 4) {
            undergraduate = true;
        }
    }
    return undergraduate ? 1 : 0;
}

QString StudentEcardData::_collegeDisplayName(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("--");
    }
    const QString key = compact(trimmed);
    for (const CollegeRow& row : collegeTable()) {
        for (const char* keyword : row.keywords) {
            const QString word = compact(QString::fromUtf8(keyword));
            if (!word.isEmpty() && key.contains(word)) {
                return QString::fromLatin1(row.abbreviation);
            }
        }
    }
    return QStringLiteral("--");
}

} // namespace orvu
