/*
 * Checks how configured addresses, host names and domains are normalised, and how malformed ones
 * are refused. The first tests call the normalisers directly with tables of inputs; the later ones
 * override stored values for a scope and call the public readers, which normalise at the moment of
 * reading. A refusal is a FormatException whose sentence names the configuration key, so the tests
 * compare whole messages. Overrides last as long as their ScopedAppConfig object, which is why
 * many sit inside a loop body or a block of their own.
 */
#include "config/app_config.h"

#include "core/exceptions.h"
#include "platform/ios_platform_capabilities.h"
#include "support/async_test.h"
#include "support/error_message.h"
#include "support/scoped_app_config.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvu {
namespace {

// This sentence and the mail host one begin with a space because the name of the key is put in
// front. The privacy sentence already contains its key, since its normaliser is not given one.
const QString kBaseUrlSentence = QStringLiteral(" 必须是没有用户信息、查询参数或片段的有效 HTTPS Base URL。");
const QString kPrivacySentence
    = QStringLiteral("PRIVACY_POLICY_URL 必须是没有用户信息、查询参数或片段的有效 HTTPS URL。");
const QString kMailHostSentence = QStringLiteral(" 必须是有效的邮件服务器主机名。");

// Runs the call and hands back the message of the FormatException it throws, so that a refusal can
// be compared like any other value.
template <typename F> QString formatErrorOf(F&& call)
{
    return test::errorMessageOf<FormatException>(std::forward<F>(call));
}

struct Case {
    const char* input;
    const char* expected; // nullptr: refused
};

TEST(AppConfigNormalizers, BaseUrlTrimsBlanksAndEveryTrailingSlash)
{
    const Case cases[] = {
        { "  https://ivelta.orvu.edu///  ", "https://ivelta.orvu.edu" },
        { "https://handsorvu.app/updates/", "https://handsorvu.app/updates" },
        { "\thttps://a.edu\n", "https://a.edu" },
        { "not a url//", "not a url" },
        { "///", "" },
        { "", "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppConfig::normalizedBaseUrl(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
    }
}

TEST(AppConfigNormalizers, HttpsBaseUrlAcceptsAndRefuses)
{
    // The accepted cases show what is left alone: capitals in the scheme and host, an explicit
    // port, and an "@" that stands in the path. Decorations are refused even when nothing follows
    // them, such as a bare "?", a bare "#" or an "@" with no user before it. Port 99999 is above
    // the highest possible port, 65535, and "https:ivelta.orvu.edu" has no host because the two
    // slashes are absent.
    const Case cases[] = {
        { "https://ivelta.orvu.edu", "https://ivelta.orvu.edu" },
        { " https://ivelta.orvu.edu/// ", "https://ivelta.orvu.edu" },
        { "HTTPS://Sso.Orvu.EDU", "HTTPS://Sso.Orvu.EDU" },
        { "https://handsorvu.app/updates/", "https://handsorvu.app/updates" },
        { "https://api.handsorvu.app:6538", "https://api.handsorvu.app:6538" },
        { "https://a.edu/x@y", "https://a.edu/x@y" },
        { "http://ivelta.orvu.edu", nullptr },
        { "ftp://ivelta.orvu.edu", nullptr },
        { "https://user@ivelta.orvu.edu", nullptr },
        { "https://user:pw@ivelta.orvu.edu/", nullptr },
        { "https://@ivelta.orvu.edu", nullptr },
        { "https://ivelta.orvu.edu?x=1", nullptr },
        { "https://ivelta.orvu.edu/p?", nullptr },
        { "https://ivelta.orvu.edu/#part", nullptr },
        { "https://ivelta.orvu.edu#", nullptr },
        { "https://ivelta.orvu.edu:99999", nullptr },
        { "https://ivelta orvu.edu", nullptr },
        { "https://", nullptr },
        { "https:///path", nullptr },
        { "https:ivelta.orvu.edu", nullptr },
        { "ivelta.orvu.edu", nullptr },
        { "   ", nullptr },
        { "", nullptr },
    };
    for (const Case& c : cases) {
        const QString input = QString::fromUtf8(c.input);
        // A null expectation selects the refusal check, so it must be tested before the pointer is
        // turned into text.
        if (c.expected) {
            EXPECT_EQ(AppConfig::normalizedHttpsBaseUrl(input, QStringLiteral("IVELTA_BASE_URL")),
                QString::fromUtf8(c.expected))
                << c.input;
        } else {
            EXPECT_EQ(formatErrorOf(
                          [&] { (void)AppConfig::normalizedHttpsBaseUrl(input, QStringLiteral("IVELTA_BASE_URL")); }),
                QStringLiteral("IVELTA_BASE_URL") + kBaseUrlSentence)
                << c.input;
        }
    }
    // Uses a second key to show that the name in the message comes from the argument. The sentence
    // is written out in full here, which also checks the shared constant used above.
    EXPECT_EQ(formatErrorOf([] {
        (void)AppConfig::normalizedHttpsBaseUrl(QStringLiteral("http://x"), QStringLiteral("SYNC_SERVICE_BASE_URL"));
    }),
        QStringLiteral("SYNC_SERVICE_BASE_URL 必须是没有用户信息、查询参数或片段的有效 HTTPS Base URL。"));
}

TEST(AppConfigNormalizers, HttpsUrlTrimsOnlyAndRefusesDecorations)
{
    // Unlike a base address, a complete address keeps its trailing slashes, because they are part
    // of the page's path: "privacy//" comes back with both. Only blanks around it are removed, and
    // the decorations refused for a base address are refused here too.
    const Case cases[] = {
        { "https://handsorvu.app/privacy/", "https://handsorvu.app/privacy/" },
        { "  https://handsorvu.app/privacy//  ", "https://handsorvu.app/privacy//" },
        { "HTTPS://handsorvu.app", "HTTPS://handsorvu.app" },
        { "http://handsorvu.app/privacy/", nullptr },
        { "https://me@handsorvu.app/privacy/", nullptr },
        { "https://@handsorvu.app/privacy/", nullptr },
        { "https://handsorvu.app/privacy/?lang=zh", nullptr },
        { "https://handsorvu.app/privacy/?", nullptr },
        { "https://handsorvu.app/privacy/#top", nullptr },
        { "https:///privacy", nullptr },
        { "", nullptr },
    };
    for (const Case& c : cases) {
        const QString input = QString::fromUtf8(c.input);
        if (c.expected) {
            EXPECT_EQ(AppConfig::normalizedHttpsUrl(input), QString::fromUtf8(c.expected)) << c.input;
        } else {
            EXPECT_EQ(formatErrorOf([&] { (void)AppConfig::normalizedHttpsUrl(input); }), kPrivacySentence) << c.input;
        }
    }
}

TEST(AppConfigNormalizers, MailHostIsABareLowerCaseHostName)
{
    // The result is lower-cased, and a name without a dot, such as localhost, is accepted.
    // Whatever belongs to a longer address is refused and not cut off: a scheme, a user, a port, a
    // path or even a single closing slash.
    const Case cases[] = {
        { " IMAP.Orvu.EDU ", "imap.orvu.edu" },
        { "smtp.orvu.edu", "smtp.orvu.edu" },
        { "localhost", "localhost" },
        { "imap.orvu.edu:993", nullptr },
        { "imap.orvu.edu/path", nullptr },
        { "imap.orvu.edu/", nullptr },
        { "user@imap.orvu.edu", nullptr },
        { "https://imap.orvu.edu", nullptr },
        { "imap.orvu.edu?x", nullptr },
        { "imap.orvu.edu#x", nullptr },
        { "imap orvu.edu", nullptr },
        { "   ", nullptr },
        { "", nullptr },
    };
    for (const Case& c : cases) {
        const QString input = QString::fromUtf8(c.input);
        // Accepted inputs are read under the IMAP key and refused ones under the SMTP key; the key
        // appears only in the error.
        if (c.expected) {
            EXPECT_EQ(AppConfig::normalizedMailHost(input, QStringLiteral("ORVU_MAIL_IMAP_HOST")),
                QString::fromUtf8(c.expected))
                << c.input;
        } else {
            EXPECT_EQ(formatErrorOf(
                          [&] { (void)AppConfig::normalizedMailHost(input, QStringLiteral("ORVU_MAIL_SMTP_HOST")); }),
                QStringLiteral("ORVU_MAIL_SMTP_HOST") + kMailHostSentence)
                << c.input;
        }
    }
}

TEST(AppConfigNormalizers, CookieDomainLosesDotsAndCapitals)
{
    // Blanks and the dots at both ends are removed and capitals lowered, while inner dots stay:
    // "..Ivelta.ORVU.edu.." becomes "ivelta.orvu.edu". This normaliser has no refusal, so the
    // table needs no null entries.
    const Case cases[] = {
        { "..Ivelta.ORVU.edu..", "ivelta.orvu.edu" },
        { " .orvu.edu ", "orvu.edu" },
        { "orvu.edu", "orvu.edu" },
        { "...", "" },
        { "", "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppConfig::normalizedCookieDomain(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << c.input;
    }
}

TEST(AppConfig, BuiltInValuesAreWellFormed)
{
    // No override is in force here, so the built-in values are read. Each reader validates when it
    // is called and throws on a malformed value, which makes the bare calls a sufficient check;
    // the results are dropped on purpose.
    EXPECT_NO_THROW({
        (void)AppConfig::iveltaBaseUrl();
        (void)AppConfig::ssoBaseUrl();
        (void)AppConfig::misBaseUrl();
        (void)AppConfig::portalBaseUrl();
        (void)AppConfig::mailImapHost();
        (void)AppConfig::mailSmtpHost();
        (void)AppConfig::mailWebBaseUrl();
        (void)AppConfig::updateBaseUrl();
        (void)AppConfig::privacyPolicyUrl();
        (void)AppConfig::duoduoWebBaseUrl();
        (void)AppConfig::leaveFormKey();
    });
    // QUrl gives -1 when an address names no port, so this also proves that the port is written
    // out and survives normalisation.
    EXPECT_EQ(QUrl(AppConfig::syncServiceBaseUrl()).port(), 6538);
    EXPECT_TRUE(AppConfig::updateBaseUrl().endsWith(QStringLiteral("/updates")));
    EXPECT_FALSE(AppConfig::iveltaCookieDomain().isEmpty());
    EXPECT_FALSE(AppConfig::orvuWebDomain().isEmpty());
    EXPECT_FALSE(AppConfig::orvuMailDomain().isEmpty());
    EXPECT_FALSE(AppConfig::secureStorageAccountName().isEmpty());
    EXPECT_FALSE(test::await(IosPlatformCapabilities::supportsLiquidGlass()));
}

// A malformed value fails where it is read, naming its key.
TEST(AppConfig, MalformedValueFailsAtFirstUseWithItsKey)
{
    // One row ties a key to the field that stores it and to a reader that has to validate it. The
    // sentence is held by reference, so it must refer to something that outlives the table, as the
    // constants at the top do.
    struct KeyCase {
        const char* key;
        std::function<void(AppConfigValues&, const QString&)> set;
        std::function<void()> read;
        const char* malformed;
        const QString& sentence;
    };
    // The rows are malformed in different ways, so a reader that skipped one of the checks would
    // stand out. The update address is read through the manifest address, which shows that a value
    // derived from it is refused under the original key as well.
    const KeyCase cases[] = {
        { "IVELTA_BASE_URL", [](auto& v, auto& s) { v.iveltaBaseUrl = s; }, [] { (void)AppConfig::iveltaBaseUrl(); },
            "https://ivelta.orvu.edu?x", kBaseUrlSentence },
        { "ORVU_SSO_BASE_URL", [](auto& v, auto& s) { v.ssoBaseUrl = s; }, [] { (void)AppConfig::ssoBaseUrl(); },
            "http://sso.orvu.edu", kBaseUrlSentence },
        { "ORVU_MIS_BASE_URL", [](auto& v, auto& s) { v.misBaseUrl = s; }, [] { (void)AppConfig::misBaseUrl(); },
            "https://u@mis.orvu.edu", kBaseUrlSentence },
        { "ORVU_PORTAL_BASE_URL", [](auto& v, auto& s) { v.portalBaseUrl = s; },
            [] { (void)AppConfig::portalBaseUrl(); }, "https://portal.orvu.edu#x", kBaseUrlSentence },
        { "ORVU_MAIL_IMAP_HOST", [](auto& v, auto& s) { v.mailImapHost = s; }, [] { (void)AppConfig::mailImapHost(); },
            "imap.orvu.edu:993", kMailHostSentence },
        { "ORVU_MAIL_SMTP_HOST", [](auto& v, auto& s) { v.mailSmtpHost = s; }, [] { (void)AppConfig::mailSmtpHost(); },
            "smtp.orvu.edu/x", kMailHostSentence },
        { "ORVU_MAIL_WEB_BASE_URL", [](auto& v, auto& s) { v.mailWebBaseUrl = s; },
            [] { (void)AppConfig::mailWebBaseUrl(); }, "mail.orvu.edu", kBaseUrlSentence },
        { "SYNC_SERVICE_BASE_URL", [](auto& v, auto& s) { v.syncServiceBaseUrl = s; },
            [] { (void)AppConfig::syncServiceBaseUrl(); }, "https://api.handsorvu.app:6538/?a", kBaseUrlSentence },
        { "UPDATE_BASE_URL", [](auto& v, auto& s) { v.updateBaseUrl = s; },
            [] { (void)AppConfig::latestVersionManifestUrl(); }, "https://handsorvu.app/updates?v=2",
            kBaseUrlSentence },
        { "DUODUO_WEB_BASE_URL", [](auto& v, auto& s) { v.duoduoWebBaseUrl = s; },
            [] { (void)AppConfig::duoduoWebBaseUrl(); }, "", kBaseUrlSentence },
    };
    for (const KeyCase& c : cases) {
        // The override is created inside the loop and ends with each round, so a single value is
        // malformed at a time and the message can only come from that one.
        const test::ScopedAppConfig config([&](AppConfigValues& v) { c.set(v, QString::fromUtf8(c.malformed)); });
        // The expected text is the key followed directly by the sentence, whose leading space
        // separates the two.
        EXPECT_EQ(formatErrorOf(c.read), QString::fromLatin1(c.key) + c.sentence) << c.key;
    }
    // The privacy address is checked apart from the table because its sentence already includes
    // the key and must not get it twice.
    const test::ScopedAppConfig config(
        [](AppConfigValues& v) { v.privacyPolicyUrl = QStringLiteral("https://x/p?q"); });
    EXPECT_EQ(formatErrorOf([] { (void)AppConfig::privacyPolicyUrl(); }), kPrivacySentence);
    // The other values are not affected.
    EXPECT_NO_THROW((void)AppConfig::iveltaBaseUrl());
}

TEST(AppConfig, LatestVersionManifestUrlFollowsTheNormalisedFolder)
{
    // Normalising comes before joining: the blanks and three slashes are removed, and then a
    // single slash and the file name are added. Joining first would leave extra slashes, or a
    // blank, in the middle of the address.
    const test::ScopedAppConfig config(
        [](AppConfigValues& v) { v.updateBaseUrl = QStringLiteral(" https://updates.example.edu/updates/// "); });
    EXPECT_EQ(
        AppConfig::latestVersionManifestUrl(), QUrl(QStringLiteral("https://updates.example.edu/updates/latest.json")));
}

TEST(AppConfig, LeaveApplicationUrlUsesTheBarePortalBaseAndTheFormKey)
{
    // Everything after "#" is the fragment, including the second "?" and its parameters. The text
    // ends with "_key=", so the form key has to be appended last.
    const QString path = QStringLiteral(
        "/spa/workflow/static4form/index.html?_rdm=1619145184951#/main/workflow/req?iscreate=1&workflowid=57&_key=");
    {
        // Both blanks and slashes surround the portal address, to show that the base is normalised
        // before the path is added.
        const test::ScopedAppConfig config([](AppConfigValues& v) {
            v.portalBaseUrl = QStringLiteral(" https://portal.example.edu// ");
            v.leaveFormKey = QStringLiteral("0f9e1c");
        });
        EXPECT_EQ(AppConfig::orvuLeaveApplicationUrl(), QStringLiteral("https://portal.example.edu") + path + "0f9e1c");
    }
    {
        // Only the base-URL normalisation applies here, not the HTTPS check.
        const test::ScopedAppConfig config(
            [](AppConfigValues& v) { v.portalBaseUrl = QStringLiteral("http://portal.test/"); });
        // Only the portal address is overridden in this block, so the expected key is read from
        // the configuration in place of a literal that would have to follow the built-in value.
        EXPECT_EQ(AppConfig::orvuLeaveApplicationUrl(),
            QStringLiteral("http://portal.test") + path + AppConfig::leaveFormKey());
    }
    // The key must be exactly six lower-case hexadecimal digits, and it is checked when the
    // address is built. The rows break this with a capital letter, five digits and the letter g.
    // The one that goes on with "&x=1" would otherwise add a parameter of its own to the address.
    for (const char* key : { "A7E0D4", "a7e0d", "a7e0d4&x=1", "g7e0d4", "" }) {
        const test::ScopedAppConfig config([&](AppConfigValues& v) { v.leaveFormKey = QString::fromUtf8(key); });
        EXPECT_EQ(formatErrorOf([] { (void)AppConfig::orvuLeaveApplicationUrl(); }),
            QStringLiteral("ORVU_LEAVE_FORM_KEY 必须是 6 位小写十六进制字符。"))
            << key;
    }
}

TEST(AppConfig, FixedDomainsAreCookieDomainNormalised)
{
    // The three domains pass through the same normaliser, so dots at either end, blanks and
    // capitals are tried on different fields.
    const test::ScopedAppConfig config([](AppConfigValues& v) {
        v.iveltaCookieDomain = QStringLiteral(" .Ivelta.Example.EDU. ");
        v.webDomain = QStringLiteral("..Example.edu");
        v.mailDomain = QStringLiteral(" Mail.Example.edu ");
    });
    EXPECT_EQ(AppConfig::iveltaCookieDomain(), QStringLiteral("ivelta.example.edu"));
    EXPECT_EQ(AppConfig::orvuWebDomain(), QStringLiteral("example.edu"));
    EXPECT_EQ(AppConfig::orvuMailDomain(), QStringLiteral("mail.example.edu"));
}

TEST(AppConfig, StudentMailDomainIsApartFromTheWebDomainByDefault)
{
    // Offices write from the web domain and students from the mail domain: equal defaults would
    // make every office look like a student.
    const AppConfigValues builtIn = AppConfigValues::builtIn();
    EXPECT_NE(AppConfig::orvuMailDomain(), AppConfig::orvuWebDomain());
    // The dot in front makes this a check for a true subdomain; a domain that merely ended in the
    // same letters would not pass.
    EXPECT_TRUE(AppConfig::orvuMailDomain().endsWith(u'.' + AppConfig::orvuWebDomain()))
        << builtIn.mailDomain.toStdString();
    EXPECT_FALSE(AppConfig::staffPhotoHost().isEmpty());
    EXPECT_FALSE(AppConfig::graduatePhotoHost().isEmpty());
    EXPECT_EQ(AppConfig::mailBrandDomains(QStringLiteral("github")), QStringList { QStringLiteral("github.com") });
    // Domains come back in the order in which they are configured, and the comparison depends on
    // it.
    EXPECT_EQ(AppConfig::mailBrandDomains(QStringLiteral("google")),
        (QStringList { QStringLiteral("google.com"), QStringLiteral("gmail.com") }));
    // A brand that is not configured gives an empty list, not an error.
    EXPECT_TRUE(AppConfig::mailBrandDomains(QStringLiteral("nobody")).isEmpty());
}

TEST(AppConfig, BrandDomainsAndPortraitHostsAreParsedOrRefused)
{
    {
        // The text is deliberately untidy. Blanks around names and domains are trimmed, capitals
        // are lowered, and the empty entries made by ";;" and by the closing ";" are skipped. Thus
        // " GitHub = Code.Example , git.example " gives github two domains.
        const test::ScopedAppConfig config([](AppConfigValues& v) {
            v.mailBrandDomains = QStringLiteral(" GitHub = Code.Example , git.example ;; slack=chat.example; ");
            v.staffPhotoHost = QStringLiteral(" WWW.Example.edu ");
            v.graduatePhotoHost = QStringLiteral("gs.example.edu");
        });
        EXPECT_EQ(AppConfig::mailBrandDomains(QStringLiteral("github")),
            (QStringList { QStringLiteral("code.example"), QStringLiteral("git.example") }));
        EXPECT_EQ(AppConfig::mailBrandDomains(QStringLiteral("slack")), QStringList { QStringLiteral("chat.example") });
        // The override replaces the whole table and is not merged into it, so a built-in brand
        // that it does not mention is gone.
        EXPECT_TRUE(AppConfig::mailBrandDomains(QStringLiteral("google")).isEmpty());
        EXPECT_EQ(AppConfig::staffPhotoHost(), QStringLiteral("www.example.edu"));
        EXPECT_EQ(AppConfig::graduatePhotoHost(), QStringLiteral("gs.example.edu"));
    }
    // In order: no "=", no domain, no brand, a brand given twice, a blank inside a brand, a domain
    // without a dot, a good domain followed by a bad one, and an address in place of a domain. One
    // bad part refuses the whole text, so the good domain beside it is not returned either.
    for (const char* text : { "github", "github=", "=github.com", "github=github.com;github=gh.example",
             "git hub=github.com", "github=github", "github=github.com,bad domain", "github=https://github.com" }) {
        const test::ScopedAppConfig config([&](AppConfigValues& v) { v.mailBrandDomains = QString::fromUtf8(text); });
        EXPECT_EQ(formatErrorOf([] { (void)AppConfig::mailBrandDomains(QStringLiteral("github")); }),
            QStringLiteral("ORVU_MAIL_BRAND_DOMAINS 必须写成 品牌=域名,域名;品牌=域名 的形式，每个品牌一次。"))
            << text;
    }
    // A photo host is a bare host name, so one with a port is refused. Only the presence of a
    // message is checked here, not its wording.
    const test::ScopedAppConfig config(
        [](AppConfigValues& v) { v.staffPhotoHost = QStringLiteral("www.example.edu:8443"); });
    EXPECT_FALSE(formatErrorOf([] { (void)AppConfig::staffPhotoHost(); }).isEmpty());
}

} // namespace
} // namespace orvu
