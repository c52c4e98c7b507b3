/*
 * Fetches the semester's academic calendar and class schedule as PDF bytes from the registry
 * office's site. load makes one HTTP client, reads the two links from the index page, then
 * downloads both files at once. A failed index gives way to the fixed bundle, and a failed linked
 * file is tried again at its fixed address. Each address passes requireOfficialUri before it is
 * requested, redirects included. Failures travel as exceptions, which load holds back until both
 * downloads have ended.
 */
#include "services/calendar/academic_calendar_service.h"

#include "config/app_config.h"
#include "core/failure_text.h"
#include "services/calendar/calendar_logging.h"
#include "services/net/html_document.h"
#include "services/net/network_retry.h"

#include <exception>
#include <optional>

namespace orvu {

namespace {

using Options = OfficialAcademicCalendarRepository::Options;
using Repository = OfficialAcademicCalendarRepository;

const QString kIndexPath = QStringLiteral("/current_students/student_handbook/Academic_Calendar.htm");
const QString kFallbackCalendarPath = QStringLiteral("/attachment/file/Academic_Calendar_for_S1_AY202627.pdf");
const QString kFallbackSchedulePath = QStringLiteral("/attachment/file/Class_schedule_for_S1_AY202627.pdf");
// Written in the form linkKey produces, since a capital, space or dash here could never be found
// in a key: "AY2026-27.pdf" becomes "ay202627pdf". The semester is also spelled into the fixed
// paths above and the titles in the header, so these change together.
const QString kCalendarKey = QStringLiteral("academiccalendarfors1ofay202627pdf");
const QString kScheduleKey = QStringLiteral("classschedulefors1ofay202627pdf");

QUrl onRegistrySite(const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(AppConfig::registryHost());
    url.setPath(path);
    return url;
}

// A link's text reduced to a-z and 0-9, so "Class Schedule for S1 of AY2026-27 (PDF)" and
// "class_schedule_for_s1_of_ay2026-27.pdf" compare alike.
QString linkKey(const QString& text)
{
    QString key;
    for (const QChar c : text.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            key.append(c);
        }
    }
    return key;
}

QByteArray acceptHeader(bool pdf)
{
    return pdf ? QByteArray("application/pdf") : QByteArray("text/html,application/xhtml+xml");
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Reads the body piece by piece, stopping at the first piece that passes the limit.
QCoro::Task<QByteArray> readLimitedBody(HttpStreamedResponse* response, qint64 limit, std::chrono::milliseconds idle)
{
    QByteArray body;
    for (;;) {
        const std::optional<QByteArray> chunk = co_await response->nextChunk(idle);
        if (!chunk) {
            break;
        }
        // Checked before the piece is appended, so the buffer never holds more than limit bytes.
        // Exactly limit bytes still pass: with a limit of 100 and 90 held, a piece of 10 is kept
        // and one of 11 is refused.
        if (body.size() + chunk->size() > limit) {
            response->cancel();
            throw AcademicCalendarException(Repository::kTooLarge);
        }
        body += *chunk;
    }
    co_return body;
}

// The bytes of one file at uri, following at most three redirects by hand, each checked again.
QCoro::Task<QByteArray> download(HttpClient* client, QUrl uri, qint64 limit, bool pdf, Options timing)
{
    // uri is taken by value because the coroutine may still run after the caller's argument is
    // gone. An address that fails the check throws before any request is sent.
    QUrl current = Repository::requireOfficialUri(uri, pdf);
    int redirects = 0;
    for (;;) {
        HttpRequest request = HttpRequest::get(current, { { "Accept", acceptHeader(pdf) } });
        // A redirect then comes back as an ordinary response, whose Location can be checked before
        // anything is sent to it.
        request.followSafeRedirects = false;
        request.timeout = timing.responseTimeLimit;
        auto opening = client->open(request);
        HttpStreamedResponse response = co_await std::move(opening);
        const int status = response.statusCode;

        if (status == 200) {
            // The declared length may be absent, so readLimitedBody counts the bytes as well.
            const std::optional<qint64> declared = response.declaredLength();
            if (declared && *declared > limit) {
                // Never read what is thrown away: a server could keep the download going without end.
                response.cancel();
                throw AcademicCalendarException(Repository::kTooLarge);
            }
            auto reading = readLimitedBody(&response, limit, timing.bodyTimeLimit);
            QByteArray body = co_await std::move(reading);
            if (body.isEmpty()) {
                throw AcademicCalendarException(Repository::kEmptyBody);
            }
            if (pdf && !body.startsWith("%PDF-")) {
                throw AcademicCalendarException(Repository::kNotPdf);
            }
            co_return body;
        }

        // Redirect and error bodies are not read at all, however long they are.
        response.cancel();
        if (!isRedirectStatus(status)) {
            throw AcademicCalendarException(QStringLiteral("学校文件返回 HTTP %1。").arg(status));
        }
        const QByteArray location = response.header("Location").trimmed();
        // redirects counts those already followed: at 0, 1 or 2 another is allowed, while a
        // redirect in answer to the fourth request is refused. This also ends a loop of addresses
        // that point at each other.
        if (location.isEmpty() || redirects >= Repository::maxRedirects) {
            throw AcademicCalendarException(Repository::kInvalidRedirect);
        }
        // Location may be relative, so it is resolved against the address just requested, not the
        // first one. With pdf set, the target must end in .pdf too.
        current = Repository::requireOfficialUri(current.resolved(QUrl::fromEncoded(location)), pdf);
        ++redirects;
    }
}

// A std::exception from the download or the parser, an untrusted link included, ends in the fixed
// bundle and shows only in the log.
QCoro::Task<AcademicCalendarBundle> loadBundleWith(HttpClient* client, Options timing)
{
    try {
        auto downloading = download(client, Repository::indexUri(), Repository::indexSizeLimit, false, timing);
        const QByteArray bytes = co_await std::move(downloading);
        // fromUtf8 replaces malformed sequences.
        co_return Repository::parseAcademicCalendarIndex(QString::fromUtf8(bytes), Repository::indexUri());
    } catch (const std::exception& error) {
        qCInfo(lcCalendar) << "the calendar index is unavailable, the fixed addresses stand in:" << failureText(error);
    }
    co_return Repository::fallbackAcademicCalendarBundle();
}

QCoro::Task<QByteArray> downloadWithFallback(HttpClient* client, QUrl primary, QUrl fallback, Options timing)
{
    std::exception_ptr failure;
    try {
        auto downloading = download(client, primary, Repository::pdfSizeLimit, true, timing);
        QByteArray bytes = co_await std::move(downloading);
        co_return bytes;
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the failure is stored and the second
        // attempt is made after the block. If that fails too, its own exception is the one that
        // gets out.
        failure = std::current_exception();
    }
    // True when the bundle itself is the fixed one, or the index links to the same file; the same
    // address is not asked twice.
    if (fallback == primary) {
        std::rethrow_exception(failure);
    }
    auto downloading = download(client, fallback, Repository::pdfSizeLimit, true, timing);
    QByteArray bytes = co_await std::move(downloading);
    co_return bytes;
}

// One document's outcome, so that both downloads finish before the client is closed.
struct Outcome {
    QByteArray bytes;
    std::exception_ptr failure;
    int finishedAs = 0; // 1 for the first to finish, 2 for the second
};

// Turns an exception into data, so that one failed download cannot end load while the other still
// writes through its pointers. outcome and finished must outlive the task.
QCoro::Task<> settle(QCoro::Task<QByteArray> task, Outcome* outcome, int* finished)
{
    try {
        outcome->bytes = co_await std::move(task);
    } catch (...) {
        outcome->failure = std::current_exception();
    }
    outcome->finishedAs = ++*finished;
}

struct ClosingClient {
    std::unique_ptr<HttpClient> client;
    ~ClosingClient()
    {
        if (client) {
            client->close();
        }
    }
};

std::unique_ptr<HttpClient> makeClient(const Options& options)
{
    return options.createClient ? options.createClient() : createAppHttpClient();
}

} // namespace

OfficialAcademicCalendarRepository::OfficialAcademicCalendarRepository()
    : OfficialAcademicCalendarRepository(Options {})
{
}

OfficialAcademicCalendarRepository::OfficialAcademicCalendarRepository(Options options)
    : _options(std::move(options))
{
}

QUrl OfficialAcademicCalendarRepository::indexUri() { return onRegistrySite(kIndexPath); }

QUrl OfficialAcademicCalendarRepository::fallbackAcademicCalendarUri() { return onRegistrySite(kFallbackCalendarPath); }

QUrl OfficialAcademicCalendarRepository::fallbackClassScheduleUri() { return onRegistrySite(kFallbackSchedulePath); }

AcademicCalendarBundle OfficialAcademicCalendarRepository::fallbackAcademicCalendarBundle()
{
    return AcademicCalendarBundle { kBundleTitle, { kAcademicCalendarTitle, fallbackAcademicCalendarUri() },
        { kClassScheduleTitle, fallbackClassScheduleUri() } };
}

QUrl OfficialAcademicCalendarRepository::requireOfficialUri(const QUrl& uri, bool pdf)
{
    const QString host = AppConfig::registryHost();
    // The configured host is not lowered here, so it has to be lower case already. An explicit
    // port 443 counts the same as none, which QUrl reports as -1.
    const bool trusted = uri.isValid() && uri.scheme() == QLatin1String("https") && !host.isEmpty()
        && uri.host().toLower() == host && (uri.port() == -1 || uri.port() == 443) && uri.userInfo().isEmpty()
        && !uri.authority().contains(u'@') && !uri.hasQuery() && !uri.hasFragment()
        && (!pdf || uri.path(QUrl::FullyDecoded).toLower().endsWith(QLatin1String(".pdf")));
    if (!trusted) {
        throw AcademicCalendarException(kUntrustedAddress);
    }
    return uri;
}

AcademicCalendarBundle OfficialAcademicCalendarRepository::parseAcademicCalendarIndex(
    const QString& html, const QUrl& base)
{
    QUrl calendar;
    QUrl schedule;
    const HtmlDocument document = HtmlDocument::parse(html);
    for (const HtmlElement& anchor : document.querySelectorAll(QStringLiteral("a[href]"))) {
        const QString link = anchor.attribute(u"href").trimmed();
        if (link.isEmpty()) {
            continue;
        }
        const QString key = linkKey(anchor.textContent());
        // The key may stand anywhere in the link text, so extra words do no harm. When several
        // links match, the last one wins. A matching link that fails the check throws at once and
        // ends the whole parse.
        if (key.contains(kCalendarKey)) {
            calendar = requireOfficialUri(base.resolved(QUrl(link)), true);
        } else if (key.contains(kScheduleKey)) {
            schedule = requireOfficialUri(base.resolved(QUrl(link)), true);
        }
    }
    if (calendar.isEmpty() || schedule.isEmpty()) {
        throw AcademicCalendarException(kLinksMissing);
    }
    return AcademicCalendarBundle { kBundleTitle, { kAcademicCalendarTitle, calendar },
        { kClassScheduleTitle, schedule } };
}

QCoro::Task<AcademicCalendarBundle> OfficialAcademicCalendarRepository::loadBundle() const
{
    // Copied into the coroutine frame before the first suspension; _options is not read after
    // that, so the repository may go away while the download runs.
    const Options options = _options;
    ClosingClient closing { makeClient(options) };
    auto loading = loadBundleWith(closing.client.get(), options);
    AcademicCalendarBundle bundle = co_await std::move(loading);
    co_return bundle;
}

QCoro::Task<AcademicCalendarSnapshot> OfficialAcademicCalendarRepository::load() const
{
    const Options options = _options;
    // Declared ahead of the tasks that use the client, so it is destroyed, and the client closed,
    // after them.
    ClosingClient closing { makeClient(options) };
    HttpClient* client = closing.client.get();
    auto loading = loadBundleWith(client, options);
    AcademicCalendarBundle bundle = co_await std::move(loading);

    // Both start now (tasks run eagerly) and share the one client.
    Outcome calendar;
    Outcome schedule;
    int finished = 0;
    QCoro::Task<> calendarRun
        = settle(downloadWithFallback(client, bundle.academicCalendar.uri, fallbackAcademicCalendarUri(), options),
            &calendar, &finished);
    QCoro::Task<> scheduleRun
        = settle(downloadWithFallback(client, bundle.classSchedule.uri, fallbackClassScheduleUri(), options), &schedule,
            &finished);
    co_await std::move(calendarRun);
    co_await std::move(scheduleRun);

    std::exception_ptr failure;
    // With two failures the earlier one is raised: finishedAs 2 for the calendar and 1 for the
    // schedule picks the schedule's. A single failure is raised even though the other file
    // arrived; with none, failure stays null.
    if (calendar.failure && schedule.failure) {
        failure = calendar.finishedAs < schedule.finishedAs ? calendar.failure : schedule.failure;
    } else {
        failure = calendar.failure ? calendar.failure : schedule.failure;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return AcademicCalendarSnapshot { std::move(bundle), std::move(calendar.bytes), std::move(schedule.bytes) };
}

} // namespace orvu
