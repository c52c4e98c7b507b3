#include "services/updates/app_version_service.h"

#include "config/app_config.h"
#include "core/exceptions.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <limits>

namespace orvu {

namespace {

const QString kInvalidManifestAddress = QStringLiteral("版本清单地址无效。");
const QString kManifestUnavailable = QStringLiteral("版本清单暂不可用。");
const QString kUnexpectedRedirect = QStringLiteral("版本清单发生了意外跳转。");
const QString kNotAnObject = QStringLiteral("版本清单必须是 JSON 对象。");
const QString kUnsupportedSchema = QStringLiteral("版本清单协议不受支持。");
const QString kUnsupportedPlatform = QStringLiteral("平台不受支持。");
const QString kInvalidRelease = QStringLiteral("版本清单包含无效的发布信息。");
const QString kInvalidDownload = QStringLiteral("官网下载地址无效。");
const QString kInvalidNotes = QStringLiteral("版本说明无效。");

constexpr qsizetype maxVersionLength = 64;
constexpr qsizetype maxNotes = 8;
constexpr qsizetype maxNoteLength = 200;

// https on the update site's host with its default port, and nothing beside host and path.
bool isPlainUpdateSiteUrl(const QUrl& url)
{
    const QString host = AppConfig::updateSiteHost();
    return url.isValid() && url.scheme() == QLatin1String("https") && !host.isEmpty() && url.host() == host
        && (url.port() == -1 || url.port() == 443) && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

bool hasDotSegment(const QString& path)
{
    const QStringList segments = path.split(u'/');
    return std::any_of(segments.begin(), segments.end(),
        [](const QString& s) { return s == QLatin1String(".") || s == QLatin1String(".."); });
}

std::optional<qint64> positiveInteger(const Json& value)
{
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > 0 && n <= std::uint64_t(std::numeric_limits<qint64>::max())) {
            return qint64(n);
        }
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        return n > 0 ? std::optional<qint64>(n) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QUrl AppVersionService::configuredManifestUrl()
{
    try {
        return AppConfig::latestVersionManifestUrl();
    } catch (const FormatException&) {
        return {};
    }
}

AppVersionService::AppVersionService(
    QUrl manifestUrl, std::unique_ptr<BaseHttpClient> client, std::chrono::milliseconds timeout)
    : _manifestUrl(std::move(manifestUrl))
    , _client(client ? std::move(client) : std::make_unique<BaseHttpClient>())
    , _timeout(timeout)
{
}

AppVersionService::~AppVersionService() = default;

void AppVersionService::close() { _client.close(); }

bool AppVersionService::isTrustedManifestUrl(const QUrl& url)
{
    return isPlainUpdateSiteUrl(url) && url.path(QUrl::FullyEncoded) == QLatin1String("/updates/latest.json");
}

bool AppVersionService::isTrustedDownloadUrl(const QUrl& url, AppUpdatePlatform platform)
{
    const QString suffix = appUpdateDownloadSuffix(platform);
    const QString path = url.path(QUrl::FullyDecoded);
    return !suffix.isEmpty() && isPlainUpdateSiteUrl(url) && path.startsWith(QLatin1String("/downloads/"))
        && path.toLower().endsWith(suffix) && !hasDotSegment(path);
}

QCoro::Task<std::optional<AppUpdateRelease>> AppVersionService::check(
    qint64 installedBuildNumber, AppUpdatePlatform platform)
{
    if (!isTrustedManifestUrl(_manifestUrl)) {
        throw FormatException(kInvalidManifestAddress);
    }
    const QDeadlineTimer deadline(_timeout);
    HttpRequest request = HttpRequest::get(_manifestUrl, { { "Accept", "application/json" } });
    request.timeout = _timeout;
    // Nothing is fetched from anywhere but the manifest address: a redirect is answered here.
    request.followSafeRedirects = false;
    HttpStreamedResponse response = co_await _client.open(request);

    if ((response.statusCode >= 300 && response.statusCode < 400) || response.url != _manifestUrl) {
        throw FormatException(kUnexpectedRedirect);
    }
    if (response.statusCode != 200) {
        throw FormatException(kManifestUnavailable);
    }
    if (const auto declared = response.declaredLength(); declared && *declared > maxManifestBytes) {
        throw FormatException(kManifestUnavailable);
    }
    // The body is capped while it arrives, so an endless answer costs at most the cap.
    QByteArray body;
    for (;;) {
        const auto left = std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
        const std::optional<QByteArray> chunk = co_await response.nextChunk(left);
        if (!chunk) {
            break;
        }
        body += *chunk;
        if (body.size() > maxManifestBytes) {
            response.cancel();
            throw FormatException(kManifestUnavailable);
        }
    }

    const std::optional<Json> manifest = tryParseJson(body);
    if (!manifest || !manifest->is_object()) {
        throw FormatException(kNotAnObject);
    }
    AppUpdateRelease release = readRelease(*manifest, platform);
    if (installedBuildNumber >= release.buildNumber) {
        co_return std::nullopt;
    }
    co_return release;
}

AppUpdateRelease AppVersionService::readRelease(const Json& manifest, AppUpdatePlatform platform)
{
    const auto field = [&manifest](const char* key) -> const Json* {
        const auto found = manifest.find(key);
        return found == manifest.end() ? nullptr : &*found;
    };

    const Json* schema = field("schema_version");
    if (!schema || !schema->is_number() || schema->get<double>() != 1.0) {
        throw FormatException(kUnsupportedSchema);
    }
    const QString platformKey = appUpdatePlatformKey(platform);
    if (platformKey.isEmpty()) {
        throw FormatException(kUnsupportedPlatform);
    }

    const Json* version = field("version");
    const Json* buildNumber = field("build_number");
    const Json* platforms = field("platforms");
    const std::optional<QString> versionText = version ? jsonString(*version) : std::nullopt;
    const std::optional<qint64> build = buildNumber ? positiveInteger(*buildNumber) : std::nullopt;
    if (!versionText || versionText->trimmed().isEmpty() || versionText->size() > maxVersionLength || !build
        || !platforms || !platforms->is_object()) {
        throw FormatException(kInvalidRelease);
    }
    const auto entry = platforms->find(platformKey.toStdString());
    if (entry == platforms->end() || !entry->is_object()) {
        throw FormatException(kInvalidRelease);
    }

    QString downloadText;
    if (const auto link = entry->find("download_url"); link != entry->end()) {
        const std::optional<QString> text = jsonString(*link);
        if (!text) {
            throw FormatException(kInvalidDownload);
        }
        downloadText = *text;
    }
    const QUrl downloadUrl(downloadText, QUrl::StrictMode);
    if (!isTrustedDownloadUrl(downloadUrl, platform)) {
        throw FormatException(kInvalidDownload);
    }

    const Json* notes = field("release_notes");
    if (!notes || !notes->is_array() || notes->size() > size_t(maxNotes)) {
        throw FormatException(kInvalidNotes);
    }
    QStringList releaseNotes;
    for (const Json& note : *notes) {
        const std::optional<QString> text = jsonString(note);
        if (!text || text->trimmed().isEmpty() || text->size() > maxNoteLength) {
            throw FormatException(kInvalidNotes);
        }
        releaseNotes.append(text->trimmed());
    }
    return AppUpdateRelease { versionText->trimmed(), *build, downloadUrl, releaseNotes };
}

} // namespace orvu
