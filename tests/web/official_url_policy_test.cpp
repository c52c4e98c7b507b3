#include "services/web/official_url_policy.h"

#include "core/exceptions.h"
#include "support/error_message.h"
#include "support/scoped_app_config.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

const QString kInvalid = QStringLiteral("只能在应用内打开有效的 HTTPS 页面。");
const QString kNotOfficial = QStringLiteral("只能在应用内打开 ORVU 官方 HTTPS 页面。");
const QString kNotAllowed = QStringLiteral("该页面不在应用内网页允许列表中。");
const QString kMismatch = QStringLiteral("认证页面与学校系统来源不匹配。");

template <typename F> QString formatErrorOf(F&& call)
{
    return test::errorMessageOf<FormatException>(std::forward<F>(call));
}

// A fixed configuration, so the cases do not depend on the build's defaults.
class OfficialUrlPolicyTest : public ::testing::Test {
protected:
    test::ScopedAppConfig _config { [](AppConfigValues& v) {
        v.misBaseUrl = QStringLiteral("https://mis.orvu.edu/");
        v.portalBaseUrl = QStringLiteral("https://portal.orvu.edu");
        v.privacyPolicyUrl = QStringLiteral("https://handsorvu.app/privacy/");
        v.webDomain = QStringLiteral(".ORVU.edu");
    } };
};

struct PageCase {
    QString text;
    QString error; // empty: accepted
};

TEST_F(OfficialUrlPolicyTest, RequireOrvuUrl)
{
    const QString longPrefix = QStringLiteral("https://www.orvu.edu/");
    const PageCase cases[] = {
        { QStringLiteral("https://mis.orvu.edu/mis/student/grade.do"), {} },
        { QStringLiteral("https://portal.orvu.edu/"), {} },
        { QStringLiteral("https://www.orvu.edu/news?id=1#top"), {} },
        { QStringLiteral("https://orvu.edu"), {} },
        { QStringLiteral("HTTPS://LIB.ORVU.EDU:443/a"), {} },
        { QStringLiteral("  https://mis.orvu.edu  "), {} },
        { QStringLiteral("https://www.orvu.edu/课程/第一周"), {} },
        { longPrefix + QString(4096 - longPrefix.size(), QLatin1Char('a')), {} },
        { longPrefix + QString(4097 - longPrefix.size(), QLatin1Char('a')), kInvalid },
        { QStringLiteral("https://evil.example/"), kNotOfficial },
        { QStringLiteral("https://orvu.edu.evil.example/"), kNotOfficial },
        { QStringLiteral("https://evilorvu.edu/"), kNotOfficial },
        { QStringLiteral("https://www.orvu.edu:8443/"), kNotOfficial },
        { QStringLiteral("https://handsorvu.app/privacy/"), kNotOfficial },
        { QString(), kInvalid },
        { QStringLiteral("   "), kInvalid },
        { QStringLiteral("http://www.orvu.edu/"), kInvalid },
        { QStringLiteral("ftp://www.orvu.edu/"), kInvalid },
        { QStringLiteral("www.orvu.edu"), kInvalid },
        { QStringLiteral("https:///news"), kInvalid },
        { QStringLiteral("https://student@www.orvu.edu/"), kInvalid },
        { QStringLiteral("https://www.orvu.edu@evil.example/"), kInvalid },
        { QStringLiteral("https://@www.orvu.edu/"), kInvalid },
        { QStringLiteral("https://www orvu.edu/"), kInvalid },
    };
    for (const PageCase& c : cases) {
        if (c.error.isEmpty()) {
            EXPECT_EQ(OfficialUrlPolicy::requireOrvuUrl(c.text), QUrl(c.text.trimmed()))
                << c.text.left(60).toStdString();
        } else {
            EXPECT_EQ(formatErrorOf([&] { (void)OfficialUrlPolicy::requireOrvuUrl(c.text); }), c.error)
                << c.text.left(60).toStdString();
        }
    }
}

TEST_F(OfficialUrlPolicyTest, RequireTrustedPageUrlAddsThePrivacyPolicyOrigin)
{
    const PageCase cases[] = {
        { QStringLiteral("https://www.orvu.edu/"), {} },
        { QStringLiteral("https://handsorvu.app/privacy/"), {} },
        { QStringLiteral("https://HandsOrvu.app:443/terms?x=1"), {} },
        { QStringLiteral("https://handsorvu.app:8443/privacy/"), kNotAllowed },
        { QStringLiteral("https://www.handsorvu.app/"), kNotAllowed },
        { QStringLiteral("https://evil.example/"), kNotAllowed },
        { QStringLiteral("http://handsorvu.app/privacy/"), kInvalid },
        { QStringLiteral("https://me@handsorvu.app/"), kInvalid },
    };
    for (const PageCase& c : cases) {
        if (c.error.isEmpty()) {
            EXPECT_EQ(OfficialUrlPolicy::requireTrustedPageUrl(c.text), QUrl(c.text)) << c.text.toStdString();
        } else {
            EXPECT_EQ(formatErrorOf([&] { (void)OfficialUrlPolicy::requireTrustedPageUrl(c.text); }), c.error)
                << c.text.toStdString();
        }
    }
}

TEST_F(OfficialUrlPolicyTest, TargetForComparesOrigins)
{
    using T = OfficialWebTarget;
    const std::pair<const char*, std::optional<T>> cases[] = {
        { "https://mis.orvu.edu/mis/usr/index.do", T::mis },
        { "HTTPS://MIS.ORVU.EDU:443", T::mis },
        { "https://portal.orvu.edu/wui/index.html", T::portal },
        { "https://portal.orvu.edu:8443/", std::nullopt },
        { "http://portal.orvu.edu/", std::nullopt },
        { "https://www.orvu.edu/", std::nullopt },
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(OfficialUrlPolicy::targetFor(QUrl(QString::fromUtf8(text))), expected) << text;
    }
    // MIS is tested first.
    const test::ScopedAppConfig same([](AppConfigValues& v) {
        v.misBaseUrl = QStringLiteral("https://sys.orvu.edu/mis");
        v.portalBaseUrl = QStringLiteral("https://sys.orvu.edu/portal");
    });
    EXPECT_EQ(OfficialUrlPolicy::targetFor(QUrl(QStringLiteral("https://sys.orvu.edu/"))), T::mis);
}

TEST_F(OfficialUrlPolicyTest, ConfiguredSystemOnAnotherPortIsStillOfficial)
{
    const test::ScopedAppConfig config([](AppConfigValues& v) {
        v.misBaseUrl = QStringLiteral("https://Mis.Orvu.edu:8443/base/");
        v.webDomain = QStringLiteral("orvu.edu");
    });
    EXPECT_NO_THROW((void)OfficialUrlPolicy::requireOrvuUrl(QStringLiteral("https://mis.orvu.edu:8443/x")));
    EXPECT_EQ(
        formatErrorOf([] { (void)OfficialUrlPolicy::requireOrvuUrl(QStringLiteral("https://portal.orvu.edu:8443/")); }),
        kNotOfficial);
    EXPECT_EQ(OfficialUrlPolicy::authenticatedEntryFor(
                  OfficialWebTarget::mis, QUrl(QStringLiteral("https://mis.orvu.edu:8443"))),
        QUrl(QStringLiteral("https://mis.orvu.edu:8443/mis/usr/index.do")));
}

TEST_F(OfficialUrlPolicyTest, AuthenticatedEntryFor)
{
    using T = OfficialWebTarget;
    struct EntryCase {
        T target;
        const char* url;
        const char* expected; // nullptr: origin mismatch
    };
    const EntryCase cases[] = {
        { T::portal, "https://portal.orvu.edu", "https://portal.orvu.edu/wui/index.html" },
        { T::portal, "https://portal.orvu.edu/", "https://portal.orvu.edu/wui/index.html" },
        { T::portal, "https://PORTAL.orvu.edu:443/", "https://portal.orvu.edu/wui/index.html" },
        { T::portal, "https://portal.orvu.edu/?from=home", "https://portal.orvu.edu/?from=home" },
        { T::portal, "https://portal.orvu.edu/#/main", "https://portal.orvu.edu/#/main" },
        { T::portal, "https://portal.orvu.edu/spa/page?id=2", "https://portal.orvu.edu/spa/page?id=2" },
        { T::mis, "https://mis.orvu.edu/", "https://mis.orvu.edu/mis/usr/index.do" },
        { T::mis, "https://mis.orvu.edu/mis/student/timetable.do", "https://mis.orvu.edu/mis/student/timetable.do" },
        { T::mis, "https://portal.orvu.edu/", nullptr },
        { T::portal, "https://portal.orvu.edu:8443/", nullptr },
        { T::portal, "https://evil.example/", nullptr },
    };
    for (const EntryCase& c : cases) {
        const QUrl url(QString::fromUtf8(c.url));
        if (c.expected) {
            EXPECT_EQ(OfficialUrlPolicy::authenticatedEntryFor(c.target, url), QUrl(QString::fromUtf8(c.expected)))
                << c.url;
        } else {
            EXPECT_EQ(formatErrorOf([&] { (void)OfficialUrlPolicy::authenticatedEntryFor(c.target, url); }), kMismatch)
                << c.url;
        }
    }
}

TEST_F(OfficialUrlPolicyTest, PublicSessionIsLimitedToTheOriginAndEphemeral)
{
    const WebSessionSnapshot school
        = OfficialUrlPolicy::publicSessionFor(QUrl(QStringLiteral("https://WWW.orvu.edu/news/1?x=2#c")));
    EXPECT_EQ(school.baseUrl(), QStringLiteral("https://www.orvu.edu"));
    EXPECT_TRUE(school.cookies().isEmpty());
    EXPECT_EQ(school.allowedOrigins(), QStringList { QStringLiteral("https://www.orvu.edu") });
    EXPECT_EQ(school.allowedDomains(), QStringList { QStringLiteral("orvu.edu") });
    EXPECT_TRUE(school.useEphemeralSession());

    const WebSessionSnapshot outside
        = OfficialUrlPolicy::publicSessionFor(QUrl(QStringLiteral("https://handsorvu.app:8443/privacy/")));
    EXPECT_EQ(outside.baseUrl(), QStringLiteral("https://handsorvu.app:8443"));
    EXPECT_EQ(outside.allowedOrigins(), QStringList { QStringLiteral("https://handsorvu.app:8443") });
    EXPECT_TRUE(outside.allowedDomains().isEmpty());
    EXPECT_TRUE(outside.useEphemeralSession());

    // A school host on another port is not a university host.
    EXPECT_TRUE(OfficialUrlPolicy::publicSessionFor(QUrl(QStringLiteral("https://lib.orvu.edu:8443/")))
                    .allowedDomains()
                    .isEmpty());
}

TEST_F(OfficialUrlPolicyTest, MalformedConfigurationSurfacesAtFirstUseAndIsNotMaskedAsARefusal)
{
    const QString misError
        = QStringLiteral("ORVU_MIS_BASE_URL 必须是没有用户信息、查询参数或片段的有效 HTTPS Base URL。");
    {
        const test::ScopedAppConfig config(
            [](AppConfigValues& v) { v.misBaseUrl = QStringLiteral("https://mis.orvu.edu?x=1"); });
        EXPECT_EQ(
            formatErrorOf([] { (void)OfficialUrlPolicy::requireOrvuUrl(QStringLiteral("https://www.orvu.edu/")); }),
            misError);
        EXPECT_EQ(formatErrorOf(
                      [] { (void)OfficialUrlPolicy::requireTrustedPageUrl(QStringLiteral("https://evil.example/")); }),
            misError);
        EXPECT_EQ(
            formatErrorOf([] { (void)OfficialUrlPolicy::targetFor(QUrl(QStringLiteral("https://www.orvu.edu/"))); }),
            misError);
    }
    {
        const test::ScopedAppConfig config(
            [](AppConfigValues& v) { v.privacyPolicyUrl = QStringLiteral("https://handsorvu.app/privacy/?lang=zh"); });
        EXPECT_EQ(formatErrorOf(
                      [] { (void)OfficialUrlPolicy::requireTrustedPageUrl(QStringLiteral("https://evil.example/")); }),
            QStringLiteral("PRIVACY_POLICY_URL 必须是没有用户信息、查询参数或片段的有效 HTTPS URL。"));
    }
    {
        const test::ScopedAppConfig config(
            [](AppConfigValues& v) { v.portalBaseUrl = QStringLiteral("http://portal.orvu.edu"); });
        EXPECT_EQ(formatErrorOf([] {
            (void)OfficialUrlPolicy::authenticatedEntryFor(
                OfficialWebTarget::portal, QUrl(QStringLiteral("https://portal.orvu.edu/")));
        }),
            QStringLiteral("ORVU_PORTAL_BASE_URL 必须是没有用户信息、查询参数或片段的有效 HTTPS Base URL。"));
    }
}

} // namespace
} // namespace orvu
