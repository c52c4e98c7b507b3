#pragma once

#include <QString>
#include <QUrl>

namespace orvu {

// The raw configuration values, as built in (orvu_build_config.h) or as a test replaces them.
// Nothing here is checked; each value is normalised and validated where it is read.
struct AppConfigValues {
    QString iveltaBaseUrl; // IVELTA_BASE_URL
    QString ssoBaseUrl; // ORVU_SSO_BASE_URL
    QString misBaseUrl; // ORVU_MIS_BASE_URL
    QString portalBaseUrl; // ORVU_PORTAL_BASE_URL
    QString mailImapHost; // ORVU_MAIL_IMAP_HOST
    QString mailSmtpHost; // ORVU_MAIL_SMTP_HOST
    QString mailWebBaseUrl; // ORVU_MAIL_WEB_BASE_URL
    QString syncServiceBaseUrl; // SYNC_SERVICE_BASE_URL
    QString updateBaseUrl; // UPDATE_BASE_URL
    QString privacyPolicyUrl; // PRIVACY_POLICY_URL
    QString publicWebsiteUrl; // ORVU_PUBLIC_WEBSITE_URL
    QString duoduoWebBaseUrl; // DUODUO_WEB_BASE_URL
    QString duoduoPrivacyUrl; // DUODUO_PRIVACY_URL
    QString iveltaCookieDomain; // the learning site's cookie domain
    QString webDomain; // the university's web domain
    QString mailDomain; // the university's mail domain
    QString leaveFormKey; // key of the portal's leave-application form
    QString secureStorageAccount; // account name of our own secure-storage entries
    QString updateSiteHost; // ORVU_UPDATE_SITE_HOST: the only host manifests and downloads may come from
    QString registryHost; // ORVU_REGISTRY_HOST: the registry office's site (academic calendar documents)
    QString staffPhotoHost; // ORVU_STAFF_PHOTO_HOST: staff portraits for sender badges
    QString graduatePhotoHost; // ORVU_GRADUATE_PHOTO_HOST: graduate-school portraits for sender badges
    QString mailBrandDomains; // ORVU_MAIL_BRAND_DOMAINS: brand=domain,domain;brand=...

    // The values compiled into this build.
    [[nodiscard]] static AppConfigValues builtIn();
};

// Build-time configuration: the values and the rules that normalise and validate them.
// A malformed value raises FormatException (key name and sentence) when it is read.
class AppConfig {
public:
    AppConfig() = delete;

    // The values in force (the built-in ones unless a test replaced them).
    [[nodiscard]] static const AppConfigValues& values();
    // Replaces the values in force; for tests (see tests/support/scoped_app_config.h).
    static void setValues(AppConfigValues values);
    static void restoreBuiltInValues();

    // Trims white space and removes every trailing "/". No validation.
    [[nodiscard]] static QString normalizedBaseUrl(const QString& value);
    // normalizedBaseUrl, then requires https, a host, no user information, no query or fragment.
    [[nodiscard]] static QString normalizedHttpsBaseUrl(const QString& value, const QString& keyName);
    // Trims only; same checks as normalizedHttpsBaseUrl (for PRIVACY_POLICY_URL).
    [[nodiscard]] static QString normalizedHttpsUrl(const QString& value);
    // Trims and lower-cases; requires a bare host name (no port, path or user information).
    [[nodiscard]] static QString normalizedMailHost(const QString& value, const QString& keyName);
    // Trims, lower-cases and removes leading and trailing dots. No validation.
    [[nodiscard]] static QString normalizedCookieDomain(const QString& value);

    // Each value normalised by its key's rule; raises FormatException when malformed.
    [[nodiscard]] static QString iveltaBaseUrl();
    [[nodiscard]] static QString ssoBaseUrl();
    [[nodiscard]] static QString misBaseUrl();
    [[nodiscard]] static QString portalBaseUrl();
    [[nodiscard]] static QString mailImapHost();
    [[nodiscard]] static QString mailSmtpHost();
    [[nodiscard]] static QString mailWebBaseUrl();
    [[nodiscard]] static QString syncServiceBaseUrl();
    [[nodiscard]] static QString updateBaseUrl();
    [[nodiscard]] static QString privacyPolicyUrl();
    [[nodiscard]] static QString publicWebsiteUrl();
    [[nodiscard]] static QString duoduoWebBaseUrl();
    [[nodiscard]] static QString duoduoPrivacyUrl();

    // The learning site's cookie domain and the university's web domain, cookie-domain normalised.
    [[nodiscard]] static QString iveltaCookieDomain();
    [[nodiscard]] static QString orvuWebDomain();
    // The university's mail domain (trimmed, lower-cased): user names map to addresses in it.
    [[nodiscard]] static QString orvuMailDomain();
    // Account name of the application's own secure-storage entries (trimmed).
    [[nodiscard]] static QString secureStorageAccountName();
    // The update site's host (trimmed, lower-cased).
    [[nodiscard]] static QString updateSiteHost();
    // The registry office's host (trimmed, lower-cased).
    [[nodiscard]] static QString registryHost();
    // The two portrait hosts of sender badges (normalizedMailHost's rule).
    [[nodiscard]] static QString staffPhotoHost();
    [[nodiscard]] static QString graduatePhotoHost();
    // The mail domains of a sender-badge brand (lower-cased, in the configured order); empty for
    // a brand the setting does not name. Raises FormatException when the setting is malformed.
    [[nodiscard]] static QStringList mailBrandDomains(const QString& brand);

    // UPDATE_BASE_URL normalised, followed by "/latest.json".
    [[nodiscard]] static QUrl latestVersionManifestUrl();
    // The portal base URL (normalizedBaseUrl only) followed by the leave-application form path.
    [[nodiscard]] static QString orvuLeaveApplicationUrl();
    // The leave-application form key; raises FormatException unless it is 6 lower-case hex digits.
    [[nodiscard]] static QString leaveFormKey();
};

} // namespace orvu
