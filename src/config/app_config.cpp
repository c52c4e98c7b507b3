/*
 * Keeps one process-wide set of settings, filled at first from constants fixed at build time, and
 * hands them out through accessors that tidy or check the text. The stored values stay raw, so a
 * malformed one is accepted when set and raises FormatException only when an accessor that checks
 * it is called. Accessors work from the current set on each call, so a replacement takes effect at
 * once. The mail brand table is the one parsed result that is kept, and it is rebuilt when its
 * setting text changes.
 */
#include "config/app_config.h"

#include "core/exceptions.h"

#include "orvu_build_config.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>

namespace orvu {

namespace {

// The local static is built on first use, so it does not depend on the initialisation order of
// other globals. Returning a reference lets setValues() assign through it.
AppConfigValues& current()
{
    static AppConfigValues values = AppConfigValues::builtIn();
    return values;
}

QString fromBuild(const char* value) { return QString::fromUtf8(value); }

// The text between "://" and the first "/", "?" or "#".
QString authorityText(const QString& text)
{
    const qsizetype start = text.indexOf(QStringLiteral("://"));
    if (start < 0) {
        return {};
    }
    const qsizetype from = start + 3;
    qsizetype end = text.size();
    for (const QChar stop : { QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#') }) {
        const qsizetype at = text.indexOf(stop, from);
        if (at >= 0 && at < end) {
            end = at;
        }
    }
    return text.mid(from, end - from);
}

bool isPlainHttpsUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    // An "@" with nothing before it leaves userInfo() empty, so the raw authority is searched as
    // well. A port and a path are both allowed.
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && !url.host().isEmpty() && url.userInfo().isEmpty() && !authorityText(text).contains(QLatin1Char('@'))
        && !url.hasQuery() && !url.hasFragment();
}

} // namespace

AppConfigValues AppConfigValues::builtIn()
{
    AppConfigValues values;
    values.iveltaBaseUrl = fromBuild(build::kIveltaBaseUrl);
    values.ssoBaseUrl = fromBuild(build::kSsoBaseUrl);
    values.misBaseUrl = fromBuild(build::kMisBaseUrl);
    values.portalBaseUrl = fromBuild(build::kPortalBaseUrl);
    values.mailImapHost = fromBuild(build::kMailImapHost);
    values.mailSmtpHost = fromBuild(build::kMailSmtpHost);
    values.mailWebBaseUrl = fromBuild(build::kMailWebBaseUrl);
    values.syncServiceBaseUrl = fromBuild(build::kSyncServiceBaseUrl);
    values.updateBaseUrl = fromBuild(build::kUpdateBaseUrl);
    values.privacyPolicyUrl = fromBuild(build::kPrivacyPolicyUrl);
    values.publicWebsiteUrl = fromBuild(build::kPublicWebsiteUrl);
    values.duoduoWebBaseUrl = fromBuild(build::kDuoduoWebBaseUrl);
    values.duoduoPrivacyUrl = fromBuild(build::kDuoduoPrivacyUrl);
    values.iveltaCookieDomain = fromBuild(build::kIveltaCookieDomain);
    values.webDomain = fromBuild(build::kWebDomain);
    values.mailDomain = fromBuild(build::kMailDomain);
    values.leaveFormKey = fromBuild(build::kLeaveFormKey);
    values.secureStorageAccount = fromBuild(build::kSecureStorageAccount);
    values.updateSiteHost = fromBuild(build::kUpdateSiteHost);
    values.registryHost = fromBuild(build::kRegistryHost);
    values.staffPhotoHost = fromBuild(build::kStaffPhotoHost);
    values.graduatePhotoHost = fromBuild(build::kGraduatePhotoHost);
    values.mailBrandDomains = fromBuild(build::kMailBrandDomains);
    return values;
}

const AppConfigValues& AppConfig::values() { return current(); }

// Nothing is checked here. A reference obtained earlier from values() refers to the same object
// and shows the new contents.
void AppConfig::setValues(AppConfigValues values) { current() = std::move(values); }

void AppConfig::restoreBuiltInValues() { current() = AppConfigValues::builtIn(); }

QString AppConfig::normalizedBaseUrl(const QString& value)
{
    QString text = value.trimmed();
    // Strips every trailing slash, so callers can append a path that starts with "/" without
    // doubling it. Text made only of slashes becomes empty.
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return text;
}

QString AppConfig::normalizedHttpsBaseUrl(const QString& value, const QString& keyName)
{
    const QString text = normalizedBaseUrl(value);
    if (!isPlainHttpsUrl(text) || text.contains(QLatin1Char('?')) || text.contains(QLatin1Char('#'))) {
        throw FormatException(keyName + QStringLiteral(" 必须是没有用户信息、查询参数或片段的有效 HTTPS Base URL。"));
    }
    return text;
}

QString AppConfig::normalizedHttpsUrl(const QString& value)
{
    // Unlike the base URL variant, a trailing slash is kept, since nothing is appended to this
    // address.
    const QString text = value.trimmed();
    if (!isPlainHttpsUrl(text)) {
        throw FormatException(
            QStringLiteral("PRIVACY_POLICY_URL 必须是没有用户信息、查询参数或片段的有效 HTTPS URL。"));
    }
    return text;
}

QString AppConfig::normalizedMailHost(const QString& value, const QString& keyName)
{
    const QString host = value.trimmed().toLower();
    // Placing the text behind a scheme lets QUrl split it, and requiring host() to equal the whole
    // text rejects whatever is more than a host: "mail:993" parses to the host "mail" and is
    // refused. Lower-casing comes first because QUrl reports hosts in lower case, so "Mail" would
    // otherwise fail the comparison.
    const QUrl url(QStringLiteral("https://") + host, QUrl::StrictMode);
    if (host.isEmpty() || !url.isValid() || url.host() != host || url.port() != -1 || !url.path().isEmpty()
        || url.hasQuery() || url.hasFragment()) {
        throw FormatException(keyName + QStringLiteral(" 必须是有效的邮件服务器主机名。"));
    }
    return host;
}

QString AppConfig::normalizedCookieDomain(const QString& value)
{
    // Turns ".Campus.Test." into "campus.test". It never throws: text of dots alone comes back
    // empty.
    QString domain = value.trimmed().toLower();
    while (domain.startsWith(QLatin1Char('.'))) {
        domain.remove(0, 1);
    }
    while (domain.endsWith(QLatin1Char('.'))) {
        domain.chop(1);
    }
    return domain;
}

QString AppConfig::iveltaBaseUrl()
{
    // The key name serves only to tell the reader of the error message which setting to correct.
    return normalizedHttpsBaseUrl(values().iveltaBaseUrl, QStringLiteral("IVELTA_BASE_URL"));
}

QString AppConfig::ssoBaseUrl()
{
    return normalizedHttpsBaseUrl(values().ssoBaseUrl, QStringLiteral("ORVU_SSO_BASE_URL"));
}

QString AppConfig::misBaseUrl()
{
    return normalizedHttpsBaseUrl(values().misBaseUrl, QStringLiteral("ORVU_MIS_BASE_URL"));
}

QString AppConfig::portalBaseUrl()
{
    return normalizedHttpsBaseUrl(values().portalBaseUrl, QStringLiteral("ORVU_PORTAL_BASE_URL"));
}

QString AppConfig::mailImapHost()
{
    return normalizedMailHost(values().mailImapHost, QStringLiteral("ORVU_MAIL_IMAP_HOST"));
}

QString AppConfig::mailSmtpHost()
{
    return normalizedMailHost(values().mailSmtpHost, QStringLiteral("ORVU_MAIL_SMTP_HOST"));
}

QString AppConfig::mailWebBaseUrl()
{
    return normalizedHttpsBaseUrl(values().mailWebBaseUrl, QStringLiteral("ORVU_MAIL_WEB_BASE_URL"));
}

QString AppConfig::syncServiceBaseUrl()
{
    return normalizedHttpsBaseUrl(values().syncServiceBaseUrl, QStringLiteral("SYNC_SERVICE_BASE_URL"));
}

QString AppConfig::updateBaseUrl()
{
    return normalizedHttpsBaseUrl(values().updateBaseUrl, QStringLiteral("UPDATE_BASE_URL"));
}

QString AppConfig::privacyPolicyUrl() { return normalizedHttpsUrl(values().privacyPolicyUrl); }

QString AppConfig::publicWebsiteUrl()
{
    return normalizedHttpsBaseUrl(values().publicWebsiteUrl, QStringLiteral("ORVU_PUBLIC_WEBSITE_URL"));
}

QString AppConfig::duoduoWebBaseUrl()
{
    return normalizedHttpsBaseUrl(values().duoduoWebBaseUrl, QStringLiteral("DUODUO_WEB_BASE_URL"));
}

QString AppConfig::duoduoPrivacyUrl() { return normalizedHttpsUrl(values().duoduoPrivacyUrl); }

QString AppConfig::iveltaCookieDomain() { return normalizedCookieDomain(values().iveltaCookieDomain); }

QString AppConfig::orvuWebDomain() { return normalizedCookieDomain(values().webDomain); }

// Dots at either end stay, unlike in the cookie domains, and an empty setting comes back empty
// instead of throwing.
QString AppConfig::orvuMailDomain() { return values().mailDomain.trimmed().toLower(); }

// Only trimmed: the case of the account name is preserved.
QString AppConfig::secureStorageAccountName() { return values().secureStorageAccount.trimmed(); }

QString AppConfig::updateSiteHost() { return values().updateSiteHost.trimmed().toLower(); }

QString AppConfig::registryHost() { return values().registryHost.trimmed().toLower(); }

QString AppConfig::staffPhotoHost()
{
    return normalizedMailHost(values().staffPhotoHost, QStringLiteral("ORVU_STAFF_PHOTO_HOST"));
}

QString AppConfig::graduatePhotoHost()
{
    return normalizedMailHost(values().graduatePhotoHost, QStringLiteral("ORVU_GRADUATE_PHOTO_HOST"));
}

// Looks up a brand in a setting such as "a=x.test,y.test;b=z.test", where "a" yields two domains.
// Names are lower-cased while parsing but the argument is not, so callers must pass lower case. An
// unknown brand gives an empty list; a malformed setting throws whichever brand is asked for.
QStringList AppConfig::mailBrandDomains(const QString& brand)
{
    // Badges ask for every row they draw: parse once per distinct setting text.
    static QString parsedText;
    static QHash<QString, QStringList> parsed;
    static bool parsedOnce = false;
    static QMutex lock;
    // Held until the return, because the lookup at the end reads the same table that another
    // thread could be replacing.
    const QMutexLocker locked(&lock);
    const QString& text = values().mailBrandDomains;
    if (!parsedOnce || text != parsedText) {
        static const QRegularExpression key(QStringLiteral("^[a-z0-9-]+$"));
        static const QRegularExpression domain(QStringLiteral("^[a-z0-9-]+(\\.[a-z0-9-]+)+$"));
        QHash<QString, QStringList> next;
        for (const QString& piece : text.split(u';', Qt::SkipEmptyParts)) {
            const QString entry = piece.trimmed();
            if (entry.isEmpty()) {
                continue;
            }
            const qsizetype equals = entry.indexOf(u'=');
            // Without "=", equals is -1, and left(-1) would return the whole entry; the clamp
            // makes the name empty instead, and the entry is refused below.
            const QString name = entry.left(qMax<qsizetype>(equals, 0)).trimmed().toLower();
            QStringList domains;
            // Empty parts are dropped before trimming, so "x.test,,y.test" is accepted, while
            // "x.test, ,y.test" leaves an empty domain that fails the pattern.
            for (const QString& part : entry.mid(equals + 1).split(u',', Qt::SkipEmptyParts)) {
                domains.append(part.trimmed().toLower());
            }
            // A domain needs at least one dot, so "a=x" is refused. One bad entry or a repeated
            // brand rejects the entire setting.
            const bool wellFormed = equals > 0 && key.match(name).hasMatch() && !domains.isEmpty()
                && std::all_of(
                    domains.cbegin(), domains.cend(), [](const QString& d) { return domain.match(d).hasMatch(); });
            if (!wellFormed || next.contains(name)) {
                throw FormatException(
                    QStringLiteral("ORVU_MAIL_BRAND_DOMAINS 必须写成 品牌=域名,域名;品牌=域名 的形式，每个品牌一次。"));
            }
            next.insert(name, domains);
        }
        // Reached only when every entry has passed. After a throw the previous table and its text
        // remain, so the next call with the bad text parses it again and throws again.
        parsed = std::move(next);
        parsedText = text;
        parsedOnce = true;
    }
    return parsed.value(brand);
}

QUrl AppConfig::latestVersionManifestUrl()
{
    // The base has no trailing slash by now, so exactly one separates it from the file name.
    return QUrl(updateBaseUrl() + QStringLiteral("/latest.json"), QUrl::StrictMode);
}

QString AppConfig::leaveFormKey()
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{6}$"));
    const QString key = values().leaveFormKey.trimmed();
    // Upper case is refused, not folded: "00ab12" passes and "00AB12" throws.
    if (!form.match(key).hasMatch()) {
        throw FormatException(QStringLiteral("ORVU_LEAVE_FORM_KEY 必须是 6 位小写十六进制字符。"));
    }
    return key;
}

QString AppConfig::orvuLeaveApplicationUrl()
{
    // The key is the last parameter of the fragment, the part after "#", which a browser does not
    // send in the HTTP request. A malformed key throws from leaveFormKey(), so no partial address
    // is returned.
    return normalizedBaseUrl(values().portalBaseUrl)
        + QStringLiteral(
            "/spa/workflow/static4form/index.html?_rdm=1619145184951#/main/workflow/req?iscreate=1&workflowid=57&_key=")
        + leaveFormKey();
}

} // namespace orvu
