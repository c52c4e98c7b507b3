/*
 * Turns a mail sender string into a round badge. The string is split into name and address and
 * matched against brand domains, then the university domain, and otherwise gets initials on a
 * colour hashed from its text. The avatar widget paints that result at once and asks its service
 * for a portrait, which fades in over it if one arrives. Each request takes a new generation
 * number, so a reply meant for an earlier sender or service is dropped. Child widgets carry object
 * names and geometry but draw no badge content themselves; the painting code reads the tag child's
 * visibility and rectangle. The mailbox row wraps the avatar in a slightly larger box to make room
 * for an unread dot.
 */
#include "widgets/mail_sender_avatar.h"

#include "config/app_config.h"
#include "core/detach.h"
#include "core/exceptions.h"
#include "platform/system_appearance.h"
#include "services/mail/mail_logging.h"
#include "services/mail/mail_sender_avatar_service.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "theme/orvu_theme_extension.h"

#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QVariantAnimation>

#include <cmath>

namespace orvu {

namespace {

constexpr int kFadeMs = 160;

// The key looks up the mail domains and ends up in object names. The label is drawn in place of
// the glyph when the glyph's font cannot be used.
struct Brand {
    const char* key;
    const char* label;
    QRgb color;
    MailAvatarGlyph glyph;
};

// The brands in the order they are tried (their mail domains are a build setting). Line icons
// come from the kit's font, logos from the brand font (its own logo where that font has one).
const QList<Brand>& brands()
{
    // The first brand with a matching domain wins, so a domain configured for two brands goes to
    // the earlier one. The flag in a glyph picks the font: true draws the code point with
    // MailBrandFont, false with OrvuIcons.
    static const QList<Brand> list {
        { "github", "GH", 0xFF181717, { 0xF09B, true } },
        { "claude", "CL", 0xFFD97757, { 0xF0D0, true } },
        { "openai", "AI", 0xFF0B6B57, { 0xE65F, false } },
        { "google", "G", 0xFF4285F4, { 0xF1A0, true } },
        { "apple", "AP", 0xFF000000, { 0xF179, true } },
        { "notion", "N", 0xFF000000, { 0xF15C, true } },
        { "figma", "F", 0xFFF24E1E, { 0xF1FC, true } },
        { "zoom", "Z", 0xFF0B5CFF, { 0xF03D, true } },
        { "dropbox", "DB", 0xFF0061FF, { 0xF16B, true } },
        { "discord", "DC", 0xFF5865F2, { 0xF11B, true } },
        { "stripe", "ST", 0xFF635BFF, { 0xF1F5, true } },
        { "vercel", "V", 0xFF000000, { 0xF0D8, true } },
        { "cloudflare", "CF", 0xFFF38020, { 0xF0C2, true } },
        { "atlassian", "AT", 0xFF0052CC, { 0xF0E8, true } },
        { "microsoft", "MS", 0xFF0067B8, { 0xF088, false } },
        { "amazon", "AWS", 0xFFB45309, { 0xE2BD, false } },
        { "slack", "SL", 0xFF4A154B, { 0xE9EF, false } },
    };
    return list;
}

// Kept out of the brand list because it has no domains of its own: it replaces the "claude" glyph
// once that brand has matched.
constexpr MailAvatarGlyph kClaudeCodeGlyph { 0xF121, true };

// Local parts of university addresses that are known offices. _officialAbbreviation tries them as
// prefixes in this order and stops at the first that fits.
const QStringList& officialKeys()
{
    static const QStringList keys { QStringLiteral("ar"), QStringLiteral("academicsuccess"), QStringLiteral("ugcourse"),
        QStringLiteral("ugrecord"), QStringLiteral("ugexam"), QStringLiteral("qa"), QStringLiteral("edoc"),
        QStringLiteral("edocument"), QStringLiteral("dravsp"), QStringLiteral("summer"), QStringLiteral("sdc"),
        QStringLiteral("sdac"), QStringLiteral("ugss"), QStringLiteral("sao"), QStringLiteral("sdo"),
        QStringLiteral("zuv"), QStringLiteral("vuru"), QStringLiteral("rir"), QStringLiteral("voz"),
        QStringLiteral("doz"), QStringLiteral("vuz"), QStringLiteral("qensge"), QStringLiteral("shc"),
        QStringLiteral("gs"), QStringLiteral("gstpg"), QStringLiteral("gs_rpg"), QStringLiteral("library"),
        QStringLiteral("admission"), QStringLiteral("emo"), QStringLiteral("ias"), QStringLiteral("rdkto"),
        QStringLiteral("mpro"), QStringLiteral("itsc_support"), QStringLiteral("qenbc"), QStringLiteral("cyl"),
        QStringLiteral("pco"), QStringLiteral("puo"), QStringLiteral("pur"), QStringLiteral("fotuition"),
        QStringLiteral("fpo"), QStringLiteral("orvuef"), QStringLiteral("hr"), QStringLiteral("alumni"),
        QStringLiteral("international"), QStringLiteral("ccdo"), QStringLiteral("londoncenter") };
    return keys;
}

// Looks for an exception first, then takes the first three letters in capitals: "library" gives
// "LIB", "ar" stays "AR", while "ugexam" gives "EX" from the table.
QString codeOfKey(const QString& key)
{
    static const QHash<QString, QString> special {
        { QStringLiteral("academicsuccess"), QStringLiteral("AS") },
        { QStringLiteral("ugexam"), QStringLiteral("EX") },
        { QStringLiteral("edoc"), QStringLiteral("ED") },
        { QStringLiteral("edocument"), QStringLiteral("ED") },
        { QStringLiteral("dravsp"), QStringLiteral("BP") },
        { QStringLiteral("qensge"), QStringLiteral("VUZ") },
        { QStringLiteral("gstpg"), QStringLiteral("GTP") },
        { QStringLiteral("gs_rpg"), QStringLiteral("GRP") },
        { QStringLiteral("qenbc"), QStringLiteral("BC") },
        { QStringLiteral("orvuef"), QStringLiteral("EF") },
    };
    if (const auto it = special.constFind(key); it != special.cend()) {
        return *it;
    }
    return key.left(3).toUpper();
}

// Requires a separator after the key, so "ar" accepts "ar-office" but not "arts". An exact match
// is not accepted here; callers test for that first.
bool startsWithKey(const QString& localPart, const QString& key)
{
    return localPart.startsWith(key + u'-') || localPart.startsWith(key + u'_');
}

// Indexed by hash modulo 12 in officialAppearance; the divisor has to change together with the
// number of colours.
constexpr QRgb kOfficialPalette[] = { 0xFF1D4ED8, 0xFF6D28D9, 0xFF0F766E, 0xFFB45309, 0xFFBE123C, 0xFF0E7490,
    0xFF166534, 0xFF9D174D, 0xFF334155, 0xFF7C2D12, 0xFF5B21B6, 0xFF1E3A8A };
// Indexed by hash modulo 6 for senders that are neither a brand nor an office; keep the divisor
// equal to the number of entries.
constexpr QRgb kGenericPalette[] = { 0xFF6D28D9, 0xFF15803D, 0xFFBE185D, 0xFFB45309, 0xFF0E7490, 0xFF4338CA };

// A malformed setting leaves every brand without domains rather than failing a badge.
QStringList brandDomains(const char* key)
{
    try {
        return AppConfig::mailBrandDomains(QString::fromLatin1(key));
    } catch (const FormatException& error) {
        qCWarning(lcMail) << "sender badges know no brand domains:" << error.what();
        return {};
    }
}

// Accepts the university domain and its subdomains, but not the exact domain from orvuMailDomain,
// whose senders get plain initials. An empty university setting must stop here, since the suffix
// test would shrink to a lone dot. The argument is expected in lower case, as mailSenderParts
// delivers it.
bool isUniversityDomain(const QString& domain)
{
    const QString university = AppConfig::orvuWebDomain().toLower();
    const QString students = AppConfig::orvuMailDomain().toLower();
    if (university.isEmpty() || domain == students) {
        return false;
    }
    return domain == university || domain.endsWith(u'.' + university);
}

// The colour comes from the code and the icon from the local part, so "edoc" and "edocument",
// which share the code "ED", also share a colour.
MailSenderAvatarAppearance officialAppearance(const QString& localPart, const QString& code)
{
    MailSenderAvatarAppearance appearance;
    appearance.label = code;
    appearance.organizationCode = code;
    appearance.color = QColor::fromRgba(kOfficialPalette[_stableHash(code) % 12]);
    appearance.icon = _officialIconFor(localPart);
    return appearance;
}

// Relative luminance as WCAG defines it: the sRGB channels are made linear, then weighted by the
// eye's sensitivity. Black gives 0 and white gives 1; the dark theme's colour swap and the tag's
// text colour depend on this scale.
double relativeLuminance(const QColor& color)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

} // namespace

// Cuts at the last @, as domain() does, so the two parts never overlap. Without an @ both are
// empty.
QString MailSenderParts::localPart() const
{
    const qsizetype at = address.lastIndexOf(u'@');
    return at < 0 ? QString() : address.left(at);
}

QString MailSenderParts::domain() const
{
    const qsizetype at = address.lastIndexOf(u'@');
    return at < 0 ? QString() : address.mid(at + 1);
}

// Tries a trailing address in angle brackets, then a bare address anywhere in the text. If neither
// is found the whole text becomes the name and the address stays empty, which later leads to
// initials. Addresses are lowered for the domain and key comparisons; the name keeps its case.
MailSenderParts mailSenderParts(const QString& sender)
{
    // The first group is greedy, so the last bracket pair at the end of the text is the one taken.
    // What stands inside the brackets is not checked for an @.
    static const QRegularExpression angled(QStringLiteral("^(.*)<([^<>]+)>\\s*$"));
    static const QRegularExpression token(QStringLiteral("[A-Za-z0-9._%+\\-]+@[A-Za-z0-9.\\-]+"));
    MailSenderParts parts;
    const QString text = sender.trimmed();
    if (const QRegularExpressionMatch match = angled.match(text); match.hasMatch()) {
        parts.name = match.captured(1).trimmed();
        parts.address = match.captured(2).trimmed().toLower();
        return parts;
    }
    if (const QRegularExpressionMatch match = token.match(text); match.hasMatch()) {
        parts.address = match.captured(0).toLower();
        // What stands before and after the address is joined into the name, so an address followed
        // by "(Ann)" leaves "(Ann)".
        parts.name = (text.left(match.capturedStart(0)) + text.mid(match.capturedEnd(0))).trimmed();
        return parts;
    }
    parts.name = text;
    return parts;
}

// Gives the same number in every run, unlike Qt's seeded qHash, so a sender keeps its colour. The
// mask holds the value to 31 bits, so the cast to int is never negative and the modulo is a valid
// index; unsigned wrap-around loses only bits the mask would drop. "AR" gives 65 * 31 + 82 = 2097,
// and 2097 % 12 picks colour 9.
int _stableHash(const QString& text)
{
    quint32 hash = 0;
    for (const QChar unit : text) {
        hash = (hash * 31 + unit.unicode()) & 0x7FFFFFFF;
    }
    return int(hash);
}

QString _officialAbbreviation(const QString& localPart)
{
    const QStringList& keys = officialKeys();
    // The exact test must cover the whole list before prefixes are tried: "gs_rpg" also begins
    // with "gs_", and "gs" comes earlier in the list, so a prefix pass alone would answer "GS"
    // instead of "GRP".
    if (keys.contains(localPart)) {
        return codeOfKey(localPart);
    }
    for (const QString& key : keys) {
        if (startsWithKey(localPart, key)) {
            return codeOfKey(key);
        }
    }
    // The class lists capitals only, which is why the local part is raised to upper case before
    // the split.
    static const QRegularExpression separators(QStringLiteral("[^A-Z0-9]+"));
    const QStringList pieces = localPart.toUpper().split(separators, Qt::SkipEmptyParts);
    // Several words give the first character of up to three of them: "exam-help-desk-team" becomes
    // "EHD". Empty pieces were skipped, so front() always has a character.
    if (pieces.size() >= 2) {
        QString code;
        for (int i = 0; i < std::min<int>(3, int(pieces.size())); ++i) {
            code += pieces[i].front();
        }
        return code;
    }
    if (pieces.size() == 1) {
        return pieces.front().left(3);
    }
    // Reached when the local part holds no Latin letter or digit, which includes an empty one.
    return QStringLiteral("ORV");
}

MailAvatarGlyph _officialIconFor(const QString& localPart)
{
    struct Group {
        QStringList keys;
        char32_t glyph;
    };
    // The loop below refers to the third group by its index 2, so inserting or moving a group
    // above it must be matched there.
    static const QList<Group> groups {
        { { QStringLiteral("ar"), QStringLiteral("academicsuccess"), QStringLiteral("ugcourse"),
              QStringLiteral("ugrecord"), QStringLiteral("ugexam"), QStringLiteral("qa"), QStringLiteral("edoc"),
              QStringLiteral("edocument"), QStringLiteral("dravsp"), QStringLiteral("summer"), QStringLiteral("ctl") },
            0xE80C }, // school
        { { QStringLiteral("ugss"), QStringLiteral("sdc"), QStringLiteral("sdac"), QStringLiteral("sao"),
              QStringLiteral("sdo"), QStringLiteral("fpo"), QStringLiteral("alumni") },
            0xF233 }, // groups
        { { QStringLiteral("zuv"), QStringLiteral("vuru"), QStringLiteral("rir"), QStringLiteral("voz"),
              QStringLiteral("doz"), QStringLiteral("vuz"), QStringLiteral("qensge"), QStringLiteral("shc") },
            0xE84F }, // account_balance: the colleges
        { { QStringLiteral("gs"), QStringLiteral("gstpg"), QStringLiteral("gs_rpg"), QStringLiteral("ias"),
              QStringLiteral("rdkto"), QStringLiteral("ic") },
            0xEA4B }, // science
        { { QStringLiteral("library") }, 0xE54B }, // local_library
        { { QStringLiteral("admission") }, 0xE174 }, // how_to_reg
        { { QStringLiteral("emo"), QStringLiteral("itsc_support"), QStringLiteral("ccdo") }, 0xE30A }, // computer
        { { QStringLiteral("fotuition"), QStringLiteral("orvuef"), QStringLiteral("pur") }, 0xEF63 }, // payments
        { { QStringLiteral("hr") }, 0xEA67 }, // badge
        { { QStringLiteral("international"), QStringLiteral("qenbc"), QStringLiteral("londoncenter") },
            0xE80B }, // public
        { { QStringLiteral("doctor") }, 0xE548 }, // local_hospital
        { { QStringLiteral("mpro") }, 0xEF49 }, // campaign
    };
    for (int i = 0; i < groups.size(); ++i) {
        const Group& group = groups[i];
        if (group.keys.contains(localPart)) {
            return { group.glyph, false };
        }
        // Only the colleges also match by prefix.
        if (i == 2) {
            for (const QString& key : group.keys) {
                if (startsWithKey(localPart, key)) {
                    return { group.glyph, false };
                }
            }
        }
    }
    // Offices outside the college group get this icon when only their prefix fits: "ar-office" has
    // the code "AR" but the envelope.
    return { 0xE0E1, false }; // mail_outline
}

// Gives one or two characters in capitals: "Ann Lee" becomes "AL", "github" becomes "GI". Blank
// text gives a fixed character, so the badge is never empty.
QString _initials(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("邮");
    }
    const QString upper = trimmed.toUpper();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, upper);
    // Counts graphemes rather than UTF-16 units, so an emoji or a letter with combining marks is
    // not cut in half. It rewinds the shared finder on each call and stops early when the text is
    // shorter than the count.
    auto firstGraphemes = [&](int count) {
        graphemes.toStart();
        qsizetype end = 0;
        for (int i = 0; i < count; ++i) {
            const qsizetype next = graphemes.toNextBoundary();
            if (next < 0) {
                break;
            }
            end = next;
        }
        return upper.left(end);
    };
    if (firstGraphemes(2) == upper && firstGraphemes(1) == upper) {
        return upper;
    }
    // Latin capitals, digits and the CJK range U+4E00 to U+9FFF form words; other characters
    // separate them.
    static const QRegularExpression separators(QStringLiteral("[^A-Z0-9\\x{4E00}-\\x{9FFF}]+"));
    const QStringList pieces = upper.split(separators, Qt::SkipEmptyParts);
    if (pieces.size() < 2) {
        // Taken from the whole text, not from the single piece, so leading characters that count
        // as separators, such as an accented letter, are kept.
        return firstGraphemes(2);
    }
    return QString(pieces[0].front()) + pieces[1].front();
}

// Covers the brand keys that resolveMailSenderAvatarAppearance can set, including "claude-code",
// which has no entry in the brand list and is added after "claude".
QList<std::pair<QString, MailAvatarGlyph>> mailBrandGlyphs()
{
    QList<std::pair<QString, MailAvatarGlyph>> glyphs;
    for (const Brand& brand : brands()) {
        glyphs.append({ QString::fromLatin1(brand.key), brand.glyph });
        if (QLatin1String(brand.key) == QLatin1String("claude")) {
            glyphs.append({ QStringLiteral("claude-code"), kClaudeCodeGlyph });
        }
    }
    return glyphs;
}

// Brands are tried before the university, and both need an address. The result always has a label
// and a colour; icon, brand key and organization code are set only where they apply.
MailSenderAvatarAppearance resolveMailSenderAvatarAppearance(const QString& sender)
{
    const MailSenderParts parts = mailSenderParts(sender);
    const QString domain = parts.domain();
    const QString localPart = parts.localPart();
    if (!domain.isEmpty()) {
        for (const Brand& brand : brands()) {
            const QStringList domains = brandDomains(brand.key);
            // The added dot admits subdomains but not a longer name that merely ends in the same
            // letters. The comparison is case-sensitive and the sender's domain is in lower case,
            // so a configured domain must be too.
            const bool matches = std::any_of(domains.cbegin(), domains.cend(),
                [&](const QString& d) { return domain == d || domain.endsWith(u'.' + d); });
            if (!matches) {
                continue;
            }
            MailSenderAvatarAppearance appearance;
            appearance.color = QColor::fromRgba(brand.color);
            appearance.label = QString::fromLatin1(brand.label);
            appearance.brandKey = QString::fromLatin1(brand.key);
            appearance.icon = brand.glyph;
            if (QLatin1String(brand.key) == QLatin1String("claude")) {
                // One set of domains serves both variants, so the name or the local part has to
                // tell them apart.
                const bool code = parts.name.toLower().contains(QStringLiteral("claude code"))
                    || localPart.contains(QStringLiteral("claude-code"))
                    || localPart.contains(QStringLiteral("claudecode"));
                if (code) {
                    appearance.label = QStringLiteral("CC");
                    appearance.brandKey = QStringLiteral("claude-code");
                    appearance.icon = kClaudeCodeGlyph;
                }
            }
            return appearance;
        }
        if (isUniversityDomain(domain)) {
            return officialAppearance(localPart, _officialAbbreviation(localPart));
        }
    }
    // Two offices are also recognised as a bare word without an address. The code is then the
    // whole word, so "ugss" shows "UGSS" here.
    const QString whole = sender.trimmed().toLower();
    if (whole == QLatin1String("ar") || whole == QLatin1String("ugss")) {
        return officialAppearance(whole, whole.toUpper());
    }
    MailSenderAvatarAppearance appearance;
    appearance.label = _initials(sender);
    // Hashed from the trimmed, lowered text, so spacing at the ends and letter case do not change
    // the colour.
    appearance.color = QColor::fromRgba(kGenericPalette[_stableHash(whole) % 6]);
    return appearance;
}

// ---- brand font ----

namespace {
QString brandFamily()
{
    // Runs once per process, at the first use, and keeps the answer: a font installed later is not
    // noticed until a restart, and the log line appears only once. An empty family means that
    // brand glyphs cannot be drawn.
    static const QString family = [] {
        const QString path = QStringLiteral("/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf");
        if (!QFile::exists(path)) {
            qCInfo(lcMail) << "the brand font is missing; brand badges show their labels";
            return QString();
        }
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.front();
    }();
    return family;
}
} // namespace

bool MailBrandFont::available() { return !brandFamily().isEmpty(); }

// Check available() first, since an empty family name makes Qt choose some other font. Merging is
// off so that a code point this font lacks is not drawn from another font, and the size is held to
// at least 1 because Qt rejects smaller pixel sizes.
QFont MailBrandFont::font(int pixelSize)
{
    QFont font(brandFamily());
    font.setPixelSize(std::max(1, pixelSize));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

// ---- the badge ----

MailSenderAvatar::MailSenderAvatar(const QString& sender, int size, MailSenderAvatarService* service, QWidget* parent)
    : QWidget(parent)
    , _sender(sender)
    , _size(size)
    , _service(service)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    // This child paints nothing; it exists to carry an object name for the badge's current state.
    // Being transparent for the mouse, it leaves clicks to the avatar.
    _key = new QWidget(this);
    _key->setAttribute(Qt::WA_TransparentForMouseEvents);
    _key->setGeometry(rect());
    // Holds the organization tag's name, place and visibility; _paintFallback draws the tag into
    // this rectangle.
    _tag = new QWidget(this);
    _tag->setAttribute(Qt::WA_TransparentForMouseEvents);
    _tag->hide();
    _animation = new QVariantAnimation(this);
    _animation->setDuration(kFadeMs);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _fade = value.toDouble();
        update();
    });
    // Must follow the creation of both children, because it names and places them through
    // _updateKeys.
    _resolve();
    _requestThumbnail();
}

MailSenderAvatar::~MailSenderAvatar() = default;

void MailSenderAvatar::setSender(const QString& sender)
{
    if (sender == _sender) {
        return;
    }
    _sender = sender;
    // Dropped before _resolve, which reads it to choose the names, and so that the former sender's
    // portrait is not shown for the new one.
    _thumbnail = QImage();
    _resolve();
    _requestThumbnail();
}

void MailSenderAvatar::setService(MailSenderAvatarService* service)
{
    if (service == _service) {
        return;
    }
    _service = service;
    _thumbnail = QImage();
    // The appearance depends on the sender alone, so a new service needs only the names brought up
    // to date, not a new _resolve.
    _updateKeys();
    _requestThumbnail();
}

void MailSenderAvatar::_resolve()
{
    _appearance = resolveMailSenderAvatarAppearance(_sender);
    const MailSenderParts parts = mailSenderParts(_sender);
    setAccessibleName((parts.name.isEmpty() ? _sender.trimmed() : parts.name) + QStringLiteral("头像"));
    _updateKeys();
    update();
}

// Brings the children's names and geometry into line with the thumbnail and the appearance. Call
// it after either of them changes.
void MailSenderAvatar::_updateKeys()
{
    if (!_thumbnail.isNull()) {
        _key->setObjectName(QStringLiteral("mail-avatar-thumbnail"));
    } else if (_appearance.brandKey) {
        _key->setObjectName(QStringLiteral("mail-avatar-fallback"));
    } else {
        _key->setObjectName(QStringLiteral("mail-avatar-fallback"));
    }
    // The brand glyph is keyed by a child of the fallback.
    QWidget* brand = _key->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // The brand child exists only while a brand's fallback is shown, and is deleted once a
    // portrait arrives or the sender stops being a brand.
    if (_thumbnail.isNull() && _appearance.brandKey) {
        if (!brand) {
            brand = new QWidget(_key);
            brand->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        brand->setObjectName(QStringLiteral("mail-brand-") + *_appearance.brandKey);
        // The same share of the size as the glyph in _paintFallback, so the child lies where the
        // glyph is drawn: a size of 40 gives a side of 20 at offset 10.
        const int side = int(std::round(_size * 0.49));
        brand->setGeometry((_size - side) / 2, (_size - side) / 2, side, side);
    } else if (brand) {
        delete brand;
    }
    // Below 28 pixels the tag is left out, even for a sender with an organization code.
    const bool tagged = _appearance.organizationCode && _size >= 28;
    _tag->setVisible(tagged);
    _tag->setObjectName(QString());
    if (tagged) {
        const QString& code = *_appearance.organizationCode;
        _tag->setObjectName(QStringLiteral("mail-organization-") + code);
        QFont font = OrvuTheme::of(this).textTheme.labelLarge.font();
        // Size and weight must match the font _paintFallback uses for the tag, or the measured
        // width no longer fits the text. At size 40, "LIB" gets round(7.6) = 8 pixels and a
        // four-letter code round(6.4) = 6.
        font.setPixelSize(std::max(1, int(std::round(_size * (code.size() < 4 ? 0.19 : 0.16)))));
        font.setWeight(QFont::ExtraBold);
        const int padding = code.size() < 3 ? 2 : 3;
        const int minSide = int(std::ceil(_size * 0.34));
        const int width = std::max(minSide, QFontMetrics(font).horizontalAdvance(code) + 2 * padding + 3);
        const int height = std::max(minSide, QFontMetrics(font).height() + 3);
        // Anchored at the lower right, reaching one pixel past the avatar's edge. At size 40 the
        // smallest tag is ceil(13.6) = 14 pixels wide and high and sits at (27, 27).
        _tag->setGeometry(_size - width + 1, _size - height + 1, width, height);
    }
}

void MailSenderAvatar::_requestThumbnail()
{
    // Raised before the service check, so taking the service away also invalidates a request still
    // under way.
    const int generation = ++_generation;
    if (!_service) {
        return;
    }
    QPointer<MailSenderAvatar> self(this);
    QPointer<MailSenderAvatarService> service = _service;
    // Captures nothing and takes its data by value: parameters are kept in the coroutine's frame,
    // whereas captures would be gone with the lambda object after the first suspension.
    auto load = [](QPointer<MailSenderAvatar> self, QPointer<MailSenderAvatarService> service, QString sender,
                    int generation) -> QCoro::Task<> {
        std::optional<QByteArray> bytes;
        try {
            auto loading = service->loadThumbnail(sender);
            bytes = co_await std::move(loading);
        } catch (const std::exception& error) {
            // A failure is only logged; bytes stays empty and the fallback remains on show.
            qCInfo(lcMail) << "sender portrait failed:" << error.what();
        }
        // The widget may have been deleted during the wait, so self is tested before its
        // generation is read. An outdated, missing or empty reply changes nothing.
        if (!self || generation != self->_generation || !bytes || bytes->isEmpty()) {
            co_return;
        }
        QImage image;
        if (!image.loadFromData(*bytes, "PNG")) {
            co_return;
        }
        self->_thumbnail = image;
        self->_updateKeys();
        const SystemAppearance* appearance = SystemAppearance::instance();
        // With system animations turned off the portrait appears at once. If there is no
        // SystemAppearance instance, it fades.
        if (appearance && !appearance->animationsEnabled()) {
            self->_fade = 1.0;
            self->update();
        } else {
            self->_fade = 0.0;
            self->_animation->start();
        }
    };
    detach(load(self, service, _sender, generation));
}

void MailSenderAvatar::_paintFallback(QPainter& painter, double opacity)
{
    const OrvuThemeExtension& theme = orvuTheme(this);
    const bool dark = OrvuTheme::of(this).isDark();
    QColor foreground = _appearance.color;
    // Black and nearly black colours would vanish on a dark surface, so a light one replaces them
    // for the glyph, the border, the fill and the tag.
    if (dark && relativeLuminance(foreground) < 0.04) {
        foreground = QColor(0xF8, 0xFA, 0xFC);
    }
    const QColor surface = OrvuThemeExtension::color(theme.surface);
    const double mix = dark ? 0.20 : 0.12;
    QColor fill;
    // Mixes the colour into the surface by hand instead of using alpha. On a white surface in the
    // light theme, a black sender colour gives 1 * 0.88 + 0 * 0.12 = 0.88 per channel.
    fill.setRgbF(surface.redF() * (1 - mix) + foreground.redF() * mix,
        surface.greenF() * (1 - mix) + foreground.greenF() * mix,
        surface.blueF() * (1 - mix) + foreground.blueF() * mix);
    painter.setOpacity(opacity);
    QColor border = foreground;
    border.setAlphaF(0.28);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // The half-pixel inset keeps the one-pixel outline inside the widget.
    painter.drawEllipse(QRectF(0.5, 0.5, _size - 1, _size - 1));
    const QRectF box(0, 0, _size, _size);
    bool drewIcon = false;
    if (_appearance.icon) {
        const int glyphSize = int(std::round(_size * 0.49));
        if (_appearance.icon->brandFont) {
            if (MailBrandFont::available()) {
                painter.setFont(MailBrandFont::font(glyphSize));
                painter.setPen(foreground);
                painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&_appearance.icon->codePoint, 1));
                drewIcon = true;
            }
        } else if (OrvuIcons::available()) {
            OrvuIcons::paint(painter, box, _appearance.icon->codePoint, foreground, glyphSize);
            drewIcon = true;
        }
    }
    // Also covers an appearance that has an icon whose font is unavailable, not just one without
    // an icon.
    if (!drewIcon) {
        QFont font = OrvuTheme::of(this).textTheme.labelLarge.font();
        font.setPixelSize(std::max(1, int(std::round(_size * 0.34))));
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(foreground);
        painter.drawText(box, Qt::AlignCenter, _appearance.label);
    }
    if (_tag->isVisible()) {
        // Inset by half the 1.5-pixel pen, so the surface-coloured ring stays within the tag's
        // rectangle.
        const QRectF tag = QRectF(_tag->geometry()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.setPen(QPen(surface, 1.5));
        painter.setBrush(foreground);
        painter.drawRoundedRect(tag, tag.height() / 2, tag.height() / 2);
        // Safe to dereference because _updateKeys shows the tag only when a code is set.
        const QString& code = *_appearance.organizationCode;
        QFont font = OrvuTheme::of(this).textTheme.labelLarge.font();
        font.setPixelSize(std::max(1, int(std::round(_size * (code.size() < 4 ? 0.19 : 0.16)))));
        font.setWeight(QFont::ExtraBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
        painter.setFont(font);
        const double l = relativeLuminance(foreground);
        // Compares the contrast of white with that of black on the tag's colour. White wins up to
        // a luminance of about 0.18; lighter colours get the dark text.
        const bool white = (1.05 / (l + 0.05)) >= ((l + 0.05) / 0.05);
        painter.setPen(white ? QColor(Qt::white) : QColor(0x0F, 0x17, 0x2A));
        painter.drawText(tag, Qt::AlignCenter, code);
    }
    painter.setOpacity(1.0);
}

void MailSenderAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (_thumbnail.isNull()) {
        _paintFallback(painter, 1.0);
        return;
    }
    // During the fade both layers are drawn with opacities that add up to 1, so at 0.25 the
    // fallback has 0.75. At 1 the fallback is skipped, and the organization tag with it.
    if (_fade < 1.0) {
        _paintFallback(painter, 1.0 - _fade);
    }
    painter.setOpacity(_fade);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, _size, _size));
    // Set after the fallback is painted, because the circle would cut off the tag in the corner.
    painter.setClipPath(circle);
    painter.drawImage(QRectF(0, 0, _size, _size), _thumbnail);
}

// ---- the mailbox row's badge ----

namespace {
// Drawn above the avatar, so its surface ring cuts into the circle.
class UnreadDot : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const OrvuThemeExtension& theme = orvuTheme(this);
        painter.setPen(QPen(OrvuThemeExtension::color(theme.surface), 2));
        painter.setBrush(OrvuThemeExtension::color(theme.brand));
        // Inset by half the two-pixel pen, so the ring is not clipped at the widget's edge.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};
} // namespace

// The box is four pixels larger than the avatar, which sits at the lower left while the dot takes
// the upper right corner. In the full size the avatar is 40 at (0, 4) and the dot 11 at (33, 0);
// in the compact size they are 32 at (0, 4) and 9 at (27, 0).
MailRowAvatar::MailRowAvatar(
    qint64 uid, const QString& sender, bool unseen, bool compact, MailSenderAvatarService* service, QWidget* parent)
    : QWidget(parent)
    , _unseen(unseen)
    , _compact(compact)
{
    setObjectName(QStringLiteral("mail-avatar-%1").arg(uid));
    const int box = compact ? 36 : 44;
    setFixedSize(box, box);
    const int inner = compact ? 32 : 40;
    _avatar = new MailSenderAvatar(sender, inner, service, this);
    _avatar->move(0, box - inner);
    if (unseen) {
        auto* dot = new UnreadDot(this);
        dot->setObjectName(QStringLiteral("mail-unread-indicator-%1").arg(uid));
        // Lets clicks on the dot through to the widgets beneath it.
        dot->setAttribute(Qt::WA_TransparentForMouseEvents);
        const int side = compact ? 9 : 11;
        dot->setGeometry(box - side, 0, side, side);
        dot->raise();
    }
}

QSize MailRowAvatar::sizeHint() const { return size(); }

} // namespace orvu
