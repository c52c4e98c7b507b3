#pragma once

#include "core/exceptions.h"
#include "services/net/http_client.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace orvu {

struct AcademicCalendarDocument {
    QString title;
    QUrl uri;
    bool operator==(const AcademicCalendarDocument&) const = default;
};

struct AcademicCalendarBundle {
    QString title;
    AcademicCalendarDocument academicCalendar;
    AcademicCalendarDocument classSchedule;
    bool operator==(const AcademicCalendarBundle&) const = default;
};

struct AcademicCalendarSnapshot {
    AcademicCalendarBundle bundle;
    QByteArray academicCalendarPdf;
    QByteArray classSchedulePdf;
};

// Which of the two documents the calendar page shows.
enum class AcademicCalendarDocumentKind { academicCalendar, classSchedule };

// A document could not be obtained; the message is a user-facing sentence.
class AcademicCalendarException : public OrvuError {
public:
    using OrvuError::OrvuError;
};

// The registry office's calendar index and its two PDF documents (the semester's academic calendar
// and class schedule). Nothing is fetched from anywhere but the registry office's site over HTTPS.
// Holds no state: every call makes its own HTTP client and closes it when done.
class OfficialAcademicCalendarRepository {
public:
    static inline const QString kUntrustedAddress = QStringLiteral("学校文件地址不受信任。");
    static inline const QString kTooLarge = QStringLiteral("学校文件超过允许大小。");
    static inline const QString kEmptyBody = QStringLiteral("学校文件内容为空。");
    static inline const QString kNotPdf = QStringLiteral("学校返回的内容不是 PDF。");
    static inline const QString kInvalidRedirect = QStringLiteral("学校文件重定向无效。");
    static inline const QString kLinksMissing = QStringLiteral("官网未找到本学期校历文件。");

    static inline const QString kBundleTitle = QStringLiteral("Semester 1 of AY2026-27");
    static inline const QString kAcademicCalendarTitle = QStringLiteral("Academic Calendar for S1 of AY2026-27.pdf");
    static inline const QString kClassScheduleTitle = QStringLiteral("Class Schedule for S1 of AY2026-27.pdf");

    static constexpr qint64 indexSizeLimit = 2 * 1024 * 1024;
    static constexpr qint64 pdfSizeLimit = 24 * 1024 * 1024;
    static constexpr int maxRedirects = 3;

    struct Options {
        // Default: createAppHttpClient. Tests route the client through a fake server.
        std::function<std::unique_ptr<HttpClient>()> createClient;
        // From sending a request until its response head.
        std::chrono::milliseconds responseTimeLimit { std::chrono::seconds(20) };
        // Longest wait for the next piece of a body.
        std::chrono::milliseconds bodyTimeLimit { std::chrono::seconds(30) };
    };

    OfficialAcademicCalendarRepository();
    explicit OfficialAcademicCalendarRepository(Options options);

    // On the configured registry host.
    [[nodiscard]] static QUrl indexUri();
    [[nodiscard]] static QUrl fallbackAcademicCalendarUri();
    [[nodiscard]] static QUrl fallbackClassScheduleUri();
    [[nodiscard]] static AcademicCalendarBundle fallbackAcademicCalendarBundle();

    // The titles and addresses from the index; the fallback bundle on any failure.
    [[nodiscard]] QCoro::Task<AcademicCalendarBundle> loadBundle() const;
    // Both documents, each from its linked address and then its fallback address. Raises the first
    // failure (AcademicCalendarException or TransportError).
    [[nodiscard]] QCoro::Task<AcademicCalendarSnapshot> load() const;

    // The two links of the index page, resolved against base and checked; raises
    // AcademicCalendarException when one is missing or untrusted.
    [[nodiscard]] static AcademicCalendarBundle parseAcademicCalendarIndex(const QString& html, const QUrl& base);
    // The address when it lies on the registry office's site over HTTPS (and names a PDF file when
    // one is wanted); raises AcademicCalendarException otherwise.
    [[nodiscard]] static QUrl requireOfficialUri(const QUrl& uri, bool pdf);

private:
    Options _options;
};

} // namespace orvu
