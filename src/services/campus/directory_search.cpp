/*
 * Scores how well a typed query fits a teacher or an organisation; lower is better and 0 is an
 * exact hit. Query and fields are turned into sets of aliases (compact forms, single words,
 * pinyin, initials and, for names, other word orders), and BestScore keeps the lowest aliasScore
 * among the pairs until it reaches 0. Alias sets are cached in two static tables without a lock,
 * so scoring calls must stay on one thread. The exact-name and membership checks compare whole
 * normalised forms instead, with no near matches and no cache.
 */
#include "services/campus/directory_search.h"

#include "platform/pinyin_converter.h"

#include <QHash>
#include <QSet>

#include <cstdlib>

namespace orvu {

namespace {

using AliasSet = DirectorySearch::AliasSet;

bool isHonorific(const QString& word)
{
    static const QSet<QString> honorifics { QStringLiteral("dr"), QStringLiteral("mr"), QStringLiteral("mrs"),
        QStringLiteral("ms"), QStringLiteral("prof"), QStringLiteral("professor") };
    return honorifics.contains(word);
}

bool isWordUnit(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); }

bool containsChinese(const QString& text)
{
    for (const QChar c : text) {
        if (PinyinConverter::isChineseCharacter(c.unicode())) {
            return true;
        }
    }
    return false;
}

// Runs of a-z and 0-9 of an already lower-cased text.
QStringList wordsOfLowered(const QString& lowered)
{
    QStringList result;
    qsizetype start = -1;
    // Runs one step past the end, so that a word reaching the last character is closed too. "a-bc
    // 2" gives "a", "bc" and "2"; a Chinese character separates words just as a space does.
    for (qsizetype i = 0; i <= lowered.size(); ++i) {
        const bool inWord = i < lowered.size() && isWordUnit(lowered.at(i).unicode());
        if (inWord && start < 0) {
            start = i;
        } else if (!inWord && start >= 0) {
            result.append(lowered.mid(start, i - start));
            start = -1;
        }
    }
    return result;
}

QStringList withoutHonorifics(const QStringList& words)
{
    QStringList kept;
    for (const QString& word : words) {
        if (!isHonorific(word)) {
            kept.append(word);
        }
    }
    return kept;
}

// An insertion-ordered set of texts.
class OrderedSet {
public:
    void add(const QString& text)
    {
        if (!text.isEmpty() && !_seen.contains(text)) {
            _seen.insert(text);
            _items.append(text);
        }
    }
    // Kept even when empty (the exact person aliases keep an empty normalised key).
    void addAllowingEmpty(const QString& text)
    {
        if (!_seen.contains(text)) {
            _seen.insert(text);
            _items.append(text);
        }
    }
    void addRotations(const QStringList& words)
    {
        // The plain order is left to the caller, so i starts at 1: words a, b, c give "bca" and
        // "cab", and a single word gives nothing.
        for (qsizetype i = 1; i < words.size(); ++i) {
            QString rotated;
            for (qsizetype k = 0; k < words.size(); ++k) {
                rotated += words.at((i + k) % words.size());
            }
            add(rotated);
        }
    }
    [[nodiscard]] QStringList take() { return std::move(_items); }

private:
    QSet<QString> _seen;
    QStringList _items;
};

QStringList pinyinWords(const QString& key) { return wordsOfLowered(PinyinConverter::toPinyin(key).toLower()); }

QStringList buildAliases(const QString& key, DirectorySearch::AliasMode mode)
{
    const bool nameMode = mode == DirectorySearch::AliasMode::name;
    OrderedSet set;
    set.add(DirectorySearch::normalize(key));
    const qsizetype at = key.indexOf(QLatin1Char('@'));
    // Lets an e-mail address be found by the part before the @ alone. An @ at the start gives an
    // empty text, which add drops.
    if (at >= 0) {
        set.add(DirectorySearch::normalize(key.left(at)));
    }
    // The normalised key above still holds the honorific: "dr red green" gives "drredgreen" there
    // and "redgreen" here.
    const QStringList words = withoutHonorifics(wordsOfLowered(key));
    if (!words.isEmpty()) {
        set.add(words.join(QString()));
        for (const QString& word : words) {
            set.add(word);
        }
        // Only names get other word orders: "red green blue" adds "bluegreenred", "greenbluered"
        // and "blueredgreen".
        if (nameMode && words.size() >= 2) {
            QStringList reversed(words.rbegin(), words.rend());
            set.add(reversed.join(QString()));
            set.addRotations(words);
        }
    }
    if (containsChinese(key)) {
        const QStringList syllables = pinyinWords(key);
        if (!syllables.isEmpty()) {
            set.add(syllables.join(QString()));
            QString initials;
            // at(0) is valid because wordsOfLowered returns no empty words. Syllables "zhong",
            // "wen", "xi" give "zhongwenxi", each syllable alone and the initials "zwx".
            for (const QString& syllable : syllables) {
                set.add(syllable);
                initials.append(syllable.at(0));
            }
            set.add(initials);
            if (nameMode && syllables.size() >= 2) {
                set.addRotations(syllables);
            }
        }
    }
    return set.take();
}

// One table per mode, because the same text can have more aliases as a name than as a field.
QHash<QString, AliasSet>& cacheFor(DirectorySearch::AliasMode mode)
{
    static QHash<QString, AliasSet> nameCache;
    static QHash<QString, AliasSet> fieldCache;
    return mode == DirectorySearch::AliasMode::name ? nameCache : fieldCache;
}

// The best score of any alias of the values against any query alias; stops at 0.
class BestScore {
public:
    // Keeps only a reference, so the query list has to outlive this object.
    explicit BestScore(const QStringList& query)
        : _query(query)
    {
    }
    // False once the score is 0 (nothing can do better).
    bool add(const QString& value, DirectorySearch::AliasMode mode)
    {
        if (_best == 0) {
            return false;
        }
        const AliasSet candidates = DirectorySearch::aliases(value, mode);
        for (const QString& q : _query) {
            if (q.isEmpty()) {
                continue;
            }
            for (const QString& c : *candidates) {
                const int s = DirectorySearch::aliasScore(c, q);
                if (s < _best) {
                    _best = s;
                    if (_best == 0) {
                        return false;
                    }
                }
            }
        }
        return true;
    }
    bool addAll(const QStringList& values, DirectorySearch::AliasMode mode)
    {
        for (const QString& value : values) {
            if (!add(value, mode)) {
                return false;
            }
        }
        return true;
    }
    [[nodiscard]] int best() const { return _best; }

private:
    const QStringList& _query;
    int _best = DirectorySearch::kNoMatch;
};

void addLinkNames(QStringList& values, const QList<OfficialTeacherLink>& links)
{
    for (const OfficialTeacherLink& link : links) {
        values.append(link.name);
    }
}

// Flattens the profile into one list, so a hit in the office counts as much as a hit in the name,
// and the score does not tell which field matched.
QStringList teacherValues(const OfficialTeacherProfile& p)
{
    QStringList values { p.name, p.nameEn, p.email, p.title, p.titleEn, p.position, p.office, p.telephone, p.academicCn,
        p.academicEn, p.educationCn, p.educationEn };
    addLinkNames(values, p.primaryAppointments);
    addLinkNames(values, p.crossAppointments);
    addLinkNames(values, p.profileLinks);
    if (p.timetable) {
        values.append(p.timetable->name);
    }
    for (const OfficialTeacherSection& section : p.sections) {
        values.append(section.name);
        for (const OfficialTeacherSectionItem& item : section.items) {
            values.append(item.title);
            values.append(item.content);
        }
    }
    values.append(p.unitNames);
    return values;
}

} // namespace

QString DirectorySearch::normalize(const QString& text)
{
    const QString lowered = text.trimmed().toLower();
    QString result;
    result.reserve(lowered.size());
    for (const QChar c : lowered) {
        const char16_t u = c.unicode();
        // Spaces, punctuation and accented letters are dropped: "Rm. 2-05" becomes "rm205", and
        // text with nothing to keep becomes empty.
        if (isWordUnit(u) || PinyinConverter::isChineseCharacter(u)) {
            result.append(c);
        }
    }
    return result;
}

QStringList DirectorySearch::words(const QString& text) { return wordsOfLowered(text.trimmed().toLower()); }

DirectorySearch::AliasSet DirectorySearch::aliases(const QString& value, AliasMode mode)
{
    // Shared by all blank values, so callers can dereference the result without a null check.
    static const AliasSet empty = std::make_shared<const QStringList>();
    const QString key = value.trimmed().toLower();
    if (key.isEmpty()) {
        return empty;
    }
    QHash<QString, AliasSet>& cache = cacheFor(mode);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd()) {
        return *found;
    }
    AliasSet set = std::make_shared<const QStringList>(buildAliases(key, mode));
    // Dropping the whole table keeps its size bounded without tracking use. Sets handed out
    // earlier live on through their shared pointers; score relies on this, as it holds the query's
    // set while later values may cause this clear.
    if (cache.size() >= kAliasCacheLimit) {
        cache.clear();
    }
    cache.insert(key, set);
    return set;
}

// Leaves out the aliases that buildAliases adds for partial hits (single words, initials, the part
// before an @), so sharing one word of a longer name is not an exact match.
QStringList DirectorySearch::exactPersonAliases(const QString& text)
{
    const QString key = text.trimmed().toLower();
    if (key.isEmpty()) {
        return {};
    }
    OrderedSet set;
    set.addAllowingEmpty(normalize(key));
    const QStringList words = withoutHonorifics(wordsOfLowered(key));
    if (!words.isEmpty()) {
        set.add(words.join(QString()));
        if (words.size() >= 2) {
            set.addRotations(words);
        }
    }
    if (containsChinese(key)) {
        const QStringList syllables = pinyinWords(key);
        if (!syllables.isEmpty()) {
            set.add(syllables.join(QString()));
            if (syllables.size() >= 2) {
                set.addRotations(syllables);
            }
        }
    }
    return set.take();
}

// Walks both texts together and allows one added, missing or changed character. For "green" and
// "gren" the first three match, "e" against "n" uses the edit and skips the extra "e", and the
// final "n" matches. Swapped letters need two changes, so "red" and "rde" fail.
bool DirectorySearch::isWithinOneEdit(const QString& a, const QString& b)
{
    const qsizetype la = a.size();
    const qsizetype lb = b.size();
    if (std::abs(la - lb) > 1) {
        return false;
    }
    qsizetype i = 0;
    qsizetype j = 0;
    int edits = 0;
    while (i < la && j < lb) {
        if (a.at(i) == b.at(j)) {
            ++i;
            ++j;
            continue;
        }
        if (edits == 1) {
            return false;
        }
        ++edits;
        if (la > lb) {
            ++i;
        } else if (lb > la) {
            ++j;
        } else {
            ++i;
            ++j;
        }
    }
    // Without an edit so far, the longer text has one character left, as with "red" and "reds".
    // After an edit nothing is left and the count stays 1.
    if (i < la || j < lb) {
        ++edits;
    }
    return edits <= 1;
}

// For the query "green", candidate "green" scores 0, "greenhill" 4, "evergreen" 8 and "gren" 16.
// An empty query would be a prefix of everything, so BestScore skips empty ones.
int DirectorySearch::aliasScore(const QString& candidate, const QString& query)
{
    if (candidate == query) {
        return 0;
    }
    if (candidate.startsWith(query)) {
        return 4;
    }
    if (candidate.contains(query)) {
        return 8;
    }
    // In a two-letter query one edit would already let "ab" match "ac" or "b".
    if (query.size() >= 3 && isWithinOneEdit(candidate, query)) {
        return 16;
    }
    return kNoMatch;
}

int DirectorySearch::score(const QString& query, const QStringList& names, const QStringList& values)
{
    const AliasSet q = aliases(query, AliasMode::field);
    // A blank query, or one of punctuation alone, has no aliases and scores 0 against each entry.
    if (q->isEmpty()) {
        return 0;
    }
    BestScore best(*q);
    // Names are tried only if no field reached 0. The query "greenred" misses "Red Green" as a
    // field, but equals the rotated alias it has as a name.
    if (best.addAll(values, AliasMode::field)) {
        best.addAll(names, AliasMode::name);
    }
    return best.best();
}

int DirectorySearch::scoreTeacher(const OfficialTeacherProfile& profile, const QString& query)
{
    return score(query, { profile.name, profile.nameEn }, teacherValues(profile));
}

int DirectorySearch::scoreOrganization(const CampusDirectoryOrganization& o, const QString& query)
{
    QStringList values { o.nameCn, o.nameEn, o.shortName, o.teacherUnit, o.office };
    values.append(o.phones);
    values.append(o.emails);
    values.append(o.responsibilities);
    QStringList names;
    for (const CampusDirectoryContact& contact : o.contacts) {
        values.append(contact.nameCn);
        values.append(contact.nameEn);
        values.append(contact.office);
        values.append(contact.phones);
        values.append(contact.emails);
        values.append(contact.responsibilities);
        names.append(contact.nameCn);
        names.append(contact.nameEn);
    }
    // Staff texts count for the organisation, so a search for a teacher also finds the
    // organisation that lists them.
    for (const OfficialTeacherProfile& teacher : o.staff) {
        values.append(teacherValues(teacher));
        names.append(teacher.name);
        names.append(teacher.nameEn);
    }
    return score(query, names, values);
}

bool DirectorySearch::matchesOrganization(const CampusDirectoryOrganization& organization, const QString& query)
{
    return scoreOrganization(organization, query) < kNoMatch;
}

bool DirectorySearch::isExactTeacherName(const OfficialTeacherProfile& profile, const QString& query)
{
    const QStringList q = exactPersonAliases(query);
    if (q.isEmpty()) {
        return false;
    }
    // The query "Prof. Green Red" yields "profgreenred", "greenred" and "redgreen"; the name "Red
    // Green" yields "redgreen" and "greenred", so they share an alias.
    const auto shares = [&q](const QString& name) {
        for (const QString& alias : exactPersonAliases(name)) {
            if (q.contains(alias)) {
                return true;
            }
        }
        return false;
    };
    return shares(profile.name) || shares(profile.nameEn);
}

bool DirectorySearch::isExactOrganizationName(const CampusDirectoryOrganization& organization, const QString& query)
{
    const QString q = normalize(query);
    // Without this, a query of punctuation alone would equal an organisation whose short name is
    // empty.
    if (q.isEmpty()) {
        return false;
    }
    return q == normalize(organization.nameCn) || q == normalize(organization.nameEn)
        || q == normalize(organization.shortName);
}

bool DirectorySearch::teacherBelongsToOrganization(
    const OfficialTeacherProfile& profile, const CampusDirectoryOrganization& organization)
{
    QSet<QString> units;
    for (const QString& unit : profile.unitNames) {
        const QString normalised = normalize(unit);
        // An empty key in the set would match an organisation that lacks one of its names.
        if (!normalised.isEmpty()) {
            units.insert(normalised);
        }
    }
    if (units.isEmpty()) {
        return false;
    }
    QStringList names { organization.nameCn, organization.nameEn, organization.teacherUnit };
    for (const CampusDirectoryContact& contact : organization.contacts) {
        names.append(contact.nameCn);
        names.append(contact.nameEn);
    }
    for (const QString& name : names) {
        if (units.contains(normalize(name))) {
            return true;
        }
    }
    return false;
}

int DirectorySearch::aliasCacheSize(AliasMode mode) { return int(cacheFor(mode).size()); }

// Costs only the rebuilding of aliases; sets still held by a caller stay valid.
void DirectorySearch::clearAliasCaches()
{
    cacheFor(AliasMode::name).clear();
    cacheFor(AliasMode::field).clear();
}

} // namespace orvu
