/*
 * Checks how a sender string turns into a badge: a label and colour, plus an office code, a brand
 * or an icon where one applies. The fixture fixes the web and mail domains, because the same local
 * part is read as an office on one and as a person on the other. The early tests call the
 * resolving functions directly, the later ones build the widgets and look up their children by
 * object name. The last one draws a gallery in both themes and saves it as pictures.
 */
#include "widgets/mail_sender_avatar.h"

#include "support/scoped_app_config.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QSet>

#include <gtest/gtest.h>

namespace orvu::test {
namespace {

class MailSenderAvatarTest : public ::testing::Test {
protected:
    ScopedAppConfig config { [](AppConfigValues& values) {
        values.webDomain = QStringLiteral("orvu.edu");
        values.mailDomain = QStringLiteral("stu.orvu.edu");
    } };
};

TEST_F(MailSenderAvatarTest, AppearanceByBrandOfficeOrInitials)
{
    // An empty code or brand is an expectation that there is none. An empty glyph is weaker: the
    // icon must be absent only if code and brand are empty too, so the foo.bar row says nothing
    // about its icon.
    struct Case {
        QString sender;
        QString label;
        std::optional<QString> code;
        std::optional<QString> brand;
        std::optional<char32_t> glyph;
        QString color; // empty: not checked
    };
    const char32_t college = 0xE84F;
    const char32_t academic = 0xE80C;
    const QList<Case> cases {
        { QStringLiteral("Registry <ar@orvu.edu>"), QStringLiteral("AR"), QStringLiteral("AR"), {}, academic,
            QStringLiteral("#7c2d12") },
        { QStringLiteral("rir-physics@orvu.edu"), QStringLiteral("RIR"), QStringLiteral("RIR"), {}, college, {} },
        { QStringLiteral("教务 <gs_rpg-office@orvu.edu>"), QStringLiteral("GS"), QStringLiteral("GS"), {}, {}, {} },
        { QStringLiteral("foo.bar@orvu.edu"), QStringLiteral("FB"), QStringLiteral("FB"), {}, {}, {} },
        { QStringLiteral("Library <library@lib.orvu.edu>"), QStringLiteral("LIB"), QStringLiteral("LIB"), {}, 0xE54B,
            {} },
        { QStringLiteral("ugss"), QStringLiteral("UGSS"), QStringLiteral("UGSS"), {}, 0xF233, {} },
        { QStringLiteral("John Smith <js@example.org>"), QStringLiteral("JS"), {}, {}, {}, {} },
        { QStringLiteral("bob@stu.orvu.edu"), QStringLiteral("BS"), {}, {}, {}, {} },
        { QStringLiteral("张三"), QStringLiteral("张三"), {}, {}, {}, {} },
        { QStringLiteral("a"), QStringLiteral("A"), {}, {}, {}, {} },
        { QStringLiteral("  "), QStringLiteral("邮"), {}, {}, {}, {} },
        { QStringLiteral("GitHub <noreply@github.com>"), QStringLiteral("GH"), {}, QStringLiteral("github"), 0xF09B,
            QStringLiteral("#181717") },
        { QStringLiteral("Claude Code <no-reply@anthropic.com>"), QStringLiteral("CC"), {},
            QStringLiteral("claude-code"), {}, QStringLiteral("#d97757") },
        { QStringLiteral("team@mail.anthropic.com"), QStringLiteral("CL"), {}, QStringLiteral("claude"), {}, {} },
        { QStringLiteral("alerts@aws.amazon.com"), QStringLiteral("AWS"), {}, QStringLiteral("amazon"), {}, {} },
        { QStringLiteral("x@notgithub.com"), QStringLiteral("XN"), {}, {}, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender.toStdString());
        const MailSenderAvatarAppearance appearance = resolveMailSenderAvatarAppearance(c.sender);
        EXPECT_EQ(appearance.label, c.label);
        EXPECT_EQ(appearance.organizationCode, c.code);
        EXPECT_EQ(appearance.brandKey, c.brand);
        if (c.glyph) {
            // Must be an ASSERT, since the next line dereferences the optional. A failure here
            // ends the test and leaves the remaining cases unchecked.
            ASSERT_TRUE(appearance.icon);
            EXPECT_EQ(appearance.icon->codePoint, *c.glyph);
        }
        if (!c.code && !c.brand) {
            EXPECT_FALSE(appearance.icon);
        }
        if (!c.color.isEmpty()) {
            EXPECT_EQ(appearance.color.name(), c.color);
        }
    }
}

TEST_F(MailSenderAvatarTest, BrandDomainsComeFromTheSetting)
{
    const ScopedAppConfig brands { [](AppConfigValues& values) {
        values.webDomain = QStringLiteral("orvu.edu");
        values.mailDomain = QStringLiteral("stu.orvu.edu");
        // Entries are split by semicolons and the domains of one brand by commas, so slack has two
        // here.
        values.mailBrandDomains = QStringLiteral("github=code.example;slack=chat.example,talk.example");
    } };
    // A subdomain of a configured domain counts too.
    EXPECT_EQ(
        resolveMailSenderAvatarAppearance(QStringLiteral("bot@ci.code.example")).brandKey, QStringLiteral("github"));
    EXPECT_EQ(resolveMailSenderAvatarAppearance(QStringLiteral("x@talk.example")).brandKey, QStringLiteral("slack"));
    // The setting replaces the built-in domains instead of adding to them: github.com is no longer
    // listed, and the display name "GitHub" alone does not make a brand.
    EXPECT_FALSE(resolveMailSenderAvatarAppearance(QStringLiteral("GitHub <noreply@github.com>")).brandKey);
    {
        // A malformed setting costs the brands, not the badge.
        const ScopedAppConfig broken { [](AppConfigValues& values) {
            values.webDomain = QStringLiteral("orvu.edu");
            values.mailDomain = QStringLiteral("stu.orvu.edu");
            values.mailBrandDomains = QStringLiteral("github");
        } };
        // "github" has no equals sign and so no domain. The sender drops to initials, N from
        // noreply and C from code, and office codes go on working.
        const MailSenderAvatarAppearance appearance
            = resolveMailSenderAvatarAppearance(QStringLiteral("noreply@code.example"));
        EXPECT_FALSE(appearance.brandKey);
        EXPECT_EQ(appearance.label, QStringLiteral("NC"));
        EXPECT_EQ(resolveMailSenderAvatarAppearance(QStringLiteral("ar@orvu.edu")).label, QStringLiteral("AR"));
    }
}

// A plain TEST, not TEST_F, so the fixture's domains are not in force here.
TEST(MailSenderAvatarBuiltIn, OfficesAreKnownWithTheBuiltInDomains)
{
    // Nothing replaced: an office of the university's web domain gets its code, a student of the
    // mail domain initials.
    const QString web = AppConfig::orvuWebDomain();
    EXPECT_EQ(resolveMailSenderAvatarAppearance(QStringLiteral("Registry <ar@") + web + u'>').organizationCode,
        QStringLiteral("AR"));
    const MailSenderAvatarAppearance student
        = resolveMailSenderAvatarAppearance(QStringLiteral("bob@") + AppConfig::orvuMailDomain());
    EXPECT_FALSE(student.organizationCode);
    EXPECT_EQ(student.label, QStringLiteral("BS"));
}

TEST_F(MailSenderAvatarTest, OfficeCodesFollowTheTableThenThePieces)
{
    // The last rows show the limits of the piecewise path: "a.b.c.d" has four pieces but yields
    // three letters, the single piece "newsletter" is cut to its first three, and "..." holds no
    // letters at all and ends at ORV.
    const QList<std::pair<QString, QString>> cases {
        { QStringLiteral("academicsuccess"), QStringLiteral("AS") },
        { QStringLiteral("ugcourse"), QStringLiteral("UGC") },
        { QStringLiteral("qensge"), QStringLiteral("VUZ") },
        { QStringLiteral("itsc_support"), QStringLiteral("ITS") },
        { QStringLiteral("hr"), QStringLiteral("HR") },
        { QStringLiteral("sdac_news"), QStringLiteral("SDA") },
        { QStringLiteral("a.b.c.d"), QStringLiteral("ABC") },
        { QStringLiteral("newsletter"), QStringLiteral("NEW") },
        { QStringLiteral("..."), QStringLiteral("ORV") },
    };
    for (const auto& [localPart, code] : cases) {
        EXPECT_EQ(_officialAbbreviation(localPart), code) << localPart.toStdString();
    }
    // Each character is added after multiplying the sum so far by 31: A is 65 and R is 82, giving
    // 2097. Order counts, as "RA" would give 2607.
    EXPECT_EQ(_stableHash(QStringLiteral("AR")), 65 * 31 + 82);
}

TEST_F(MailSenderAvatarTest, EveryBrandAndOfficeGroupHasItsOwnGlyphInItsFont)
{
    // Without the real fonts the glyph checks below would be asking some substitute font, so the
    // test stops here.
    ASSERT_TRUE(MailBrandFont::available());
    ASSERT_TRUE(OrvuIcons::available());
    const QFontMetrics brandMetrics(MailBrandFont::font(24));
    QFont lineFont = OrvuIcons::font(24);
    // With merging on, Qt may answer for a character found only in a fallback font, and a glyph
    // missing from the icon font would go unnoticed. It has to be set before the metrics are made,
    // as they keep the font they were given.
    lineFont.setStyleStrategy(QFont::NoFontMerging);
    const QFontMetrics lineMetrics(lineFont);
    // Keyed by code point and font together, because the same code point can be a different
    // picture in each of the two fonts.
    QSet<std::pair<char32_t, bool>> seen;
    for (const auto& [key, glyph] : mailBrandGlyphs()) {
        EXPECT_TRUE(
            glyph.brandFont ? brandMetrics.inFontUcs4(glyph.codePoint) : lineMetrics.inFontUcs4(glyph.codePoint))
            << key.toStdString();
        EXPECT_FALSE(seen.contains({ glyph.codePoint, glyph.brandFont })) << key.toStdString();
        seen.insert({ glyph.codePoint, glyph.brandFont });
    }
    EXPECT_EQ(seen.size(), 18);
    QSet<char32_t> groups;
    // Thirteen local parts, one for each group. Two that shared an icon would leave fewer than 13
    // code points in the set.
    for (const QString& localPart : { QStringLiteral("ar"), QStringLiteral("sao"), QStringLiteral("zuv"),
             QStringLiteral("gs"), QStringLiteral("library"), QStringLiteral("admission"), QStringLiteral("emo"),
             QStringLiteral("pur"), QStringLiteral("hr"), QStringLiteral("international"), QStringLiteral("doctor"),
             QStringLiteral("mpro"), QStringLiteral("someone") }) {
        const MailAvatarGlyph glyph = _officialIconFor(localPart);
        EXPECT_TRUE(lineMetrics.inFontUcs4(glyph.codePoint)) << localPart.toStdString();
        groups.insert(glyph.codePoint);
    }
    EXPECT_EQ(groups.size(), 13);
}

TEST_F(MailSenderAvatarTest, BadgesAreKeyedByWhatTheyShow)
{
    MailSenderAvatar brand(QStringLiteral("GitHub <noreply@github.com>"), 40);
    EXPECT_TRUE(brand.findChild<QWidget*>(QStringLiteral("mail-avatar-fallback")));
    EXPECT_TRUE(brand.findChild<QWidget*>(QStringLiteral("mail-brand-github")));
    // The accessible name starts with the display name if the sender has one, otherwise with the
    // address, as for the office below.
    EXPECT_EQ(brand.accessibleName(), QStringLiteral("GitHub头像"));
    MailSenderAvatar office(QStringLiteral("ar@orvu.edu"), 40);
    // The badge is never shown, so isVisible would be false whatever its state; isVisibleTo asks
    // whether the tag would appear once its badge does.
    EXPECT_TRUE(office.findChild<QWidget*>(QStringLiteral("mail-organization-AR"))->isVisibleTo(&office));
    EXPECT_EQ(office.accessibleName(), QStringLiteral("ar@orvu.edu头像"));
    MailSenderAvatar small(QStringLiteral("ar@orvu.edu"), 24);
    EXPECT_FALSE(small.findChild<QWidget*>(QStringLiteral("mail-organization-AR"))) << "no tag under 28 pixels";
    // The number passed first becomes part of the object names, which lets a single row's avatar
    // and its unread mark be found among many.
    MailRowAvatar unseen(7, QStringLiteral("张老师 <zhang@orvu.edu>"), true, false, nullptr);
    EXPECT_EQ(unseen.objectName(), QStringLiteral("mail-avatar-7"));
    EXPECT_TRUE(unseen.findChild<QWidget*>(QStringLiteral("mail-unread-indicator-7")));
    MailRowAvatar seen(8, QStringLiteral("张老师 <zhang@orvu.edu>"), false, true, nullptr);
    EXPECT_FALSE(seen.findChild<QWidget*>(QStringLiteral("mail-unread-indicator-8")));
    EXPECT_EQ(seen.size(), QSize(36, 36));
}

// Draws the badges in both themes for viewing by eye. The only expectation is that each picture
// can be saved; nothing compares the pixels.
TEST_F(MailSenderAvatarTest, BadgeGallery)
{
    const QStringList senders { QStringLiteral("GitHub <noreply@github.com>"),
        QStringLiteral("Claude <team@anthropic.com>"), QStringLiteral("Claude Code <claude-code@anthropic.com>"),
        QStringLiteral("OpenAI <news@openai.com>"), QStringLiteral("Google <no-reply@google.com>"),
        QStringLiteral("Apple <id@apple.com>"), QStringLiteral("Notion <team@notion.so>"),
        QStringLiteral("Figma <hi@figma.com>"), QStringLiteral("Zoom <no-reply@zoom.us>"),
        QStringLiteral("Dropbox <no-reply@dropbox.com>"), QStringLiteral("Discord <noreply@discord.com>"),
        QStringLiteral("Stripe <support@stripe.com>"), QStringLiteral("Vercel <team@vercel.com>"),
        QStringLiteral("Cloudflare <noreply@cloudflare.com>"), QStringLiteral("Atlassian <info@atlassian.com>"),
        QStringLiteral("Microsoft <account@microsoft.com>"), QStringLiteral("AWS <aws@amazon.com>"),
        QStringLiteral("Slack <feedback@slack.com>"), QStringLiteral("教务处 <ar@orvu.edu>"),
        QStringLiteral("rir-physics@orvu.edu"), QStringLiteral("图书馆 <library@orvu.edu>"),
        QStringLiteral("itsc_support@orvu.edu"), QStringLiteral("hr@orvu.edu"), QStringLiteral("foo.bar@orvu.edu"),
        QStringLiteral("张三 <zhangsan@stu.orvu.edu>"), QStringLiteral("John Smith <js@example.org>"), QString() };
    for (const bool dark : { false, true }) {
        QWidget gallery;
        OrvuTheme::install(&gallery, std::make_shared<OrvuThemeData>(dark ? AppTheme::dark() : AppTheme::light()));
        // The layout hands the badges created below to the gallery as children, so they are
        // destroyed with it at the end of each pass.
        auto* grid = new QGridLayout(&gallery);
        grid->setSpacing(12);
        for (int i = 0; i < senders.size(); ++i) {
            // Nine to a row: the 27 senders fill rows 0 to 2, the last one landing at row 2,
            // column 8.
            grid->addWidget(new MailSenderAvatar(senders[i], 44), i / 9, i % 9);
        }
        // Row 3 is free only while there are at most 27 senders; a 28th would land in this same
        // cell and be drawn over it.
        grid->addWidget(new MailRowAvatar(1, QStringLiteral("ar@orvu.edu"), true, false, nullptr), 3, 0);
        grid->addWidget(new MailRowAvatar(2, QStringLiteral("张三"), true, true, nullptr), 3, 1);
        gallery.resize(gallery.sizeHint());
        gallery.show();
        EXPECT_TRUE(gallery.grab().save(screenshotPath(
            QStringLiteral("mail"), dark ? QStringLiteral("badges-dark") : QStringLiteral("badges-light"))));
    }
}

} // namespace
} // namespace orvu::test
