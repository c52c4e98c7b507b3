/*
 * Gives the home tab a session whose answers are plain public fields: a test writes them and the
 * overrides return them as they stand. Writing a field tells nobody, so the tab hears of it
 * through changed(), which signIn(), signOut() and notify() emit. Refreshes load nothing; they
 * record the request and, when held, wait on one shared completer.
 */
#pragma once

#include "core/completer.h"
#include "pages/home/home_session_source.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvu::test {

// The session as the home tab sees it, set by hand. Refreshes are counted and, while `holdRefreshes`
// is set, run until finishRefreshes().
class FakeHomeSession final : public HomeSessionSource {
    Q_OBJECT
public:
    using HomeSessionSource::HomeSessionSource;

    bool loggedIn = false;
    QString user;
    QList<TimelineItem> items;
    bool loadingTimeline = false;
    std::optional<TimetableData> table;
    bool loadingTimetable = false;
    std::optional<QString> timetableError;

    QStringList timetableRequests; // the user name at each request
    int timelineRequests = 0;
    // Read when a refresh starts; clearing it later does not release one that already waits.
    bool holdRefreshes = false;

    [[nodiscard]] bool isLoggedIn() const override { return loggedIn; }
    [[nodiscard]] QString username() const override { return user; }
    [[nodiscard]] QList<TimelineItem> timeline() const override { return items; }
    [[nodiscard]] bool isLoadingTimeline() const override { return loadingTimeline; }
    [[nodiscard]] std::optional<TimetableData> timetable() const override { return table; }
    [[nodiscard]] bool isLoadingTimetable() const override { return loadingTimetable; }
    [[nodiscard]] std::optional<QString> timetableErrorMessage() const override { return timetableError; }

    QCoro::Task<> refreshTimeline() override
    {
        // Counted before the wait, so a test can see a request that is still held.
        ++timelineRequests;
        if (holdRefreshes) {
            auto wait = _release.future();
            co_await std::move(wait);
        }
    }
    QCoro::Task<> refreshTimetable() override
    {
        // Keeps the user of the moment the request was made, even if another signs in while it is
        // held.
        timetableRequests.append(user);
        if (holdRefreshes) {
            auto wait = _release.future();
            co_await std::move(wait);
        }
    }
    void finishRefreshes()
    {
        // Wakes held timeline and timetable refreshes alike, as both wait on this completer. The
        // new one makes later refreshes wait again.
        _release.complete(true);
        _release = Completer<bool>();
    }

    void signIn(const QString& name)
    {
        // The fields are set before the signal so that a directly connected slot reads the new
        // user.
        loggedIn = true;
        user = name;
        Q_EMIT changed();
    }
    void signOut()
    {
        // The loading flags, the error and the request records keep their values.
        loggedIn = false;
        user.clear();
        items.clear();
        table.reset();
        Q_EMIT changed();
    }
    void notify() { Q_EMIT changed(); }

private:
    Completer<bool> _release;
};

} // namespace orvu::test
