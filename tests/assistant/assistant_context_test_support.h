/*
 * Supplies the doubles that the assistant context tests share: a session, a page source and a
 * TA-course store whose data is set through public fields, plus a fixture that builds a context
 * builder over them. Tests change those fields after construction, and the builder sees the change
 * because it holds the same shared objects. The clock is fixed, so anything computed from the
 * current time comes out the same on every run.
 */
#pragma once

#include "state/assistant/assistant_context_builder.h"
#include "state/ta_courses/ta_course_controller.h"

#include "support/async_test.h"
#include "support/fake_session_owner_source.h"

#include <functional>
#include <memory>

namespace orvu::test {

// The session as the builder reads it, set by hand; loads answer through the functions given
// (none: the load fails as a signed-out session would).
class FakeContextSession final : public AssistantContextSessionSource {
public:
    // The same user name that ContextBuilderFixture signs in with, so the session and the
    // TA-course owner agree by default.
    QString user = QStringLiteral("s2301");
    QList<CourseSummary> siteCourses;
    QList<TimelineItem> items;
    std::optional<TimetableData> table;
    std::optional<PortalAccountProfile> portal;
    int timetableLoads = 0;
    // Each loader below is empty until a test sets it; an empty one makes the matching load throw.
    std::function<QList<CourseContentSection>(qint64)> contents;
    std::function<QStringList(qint64)> teachers;
    std::function<TimelineDetailData(const TimelineItem&)> detail;
    std::function<QuizAttemptSnapshot(const TimelineItem&)> quiz;

    [[nodiscard]] QString username() const override { return user; }
    [[nodiscard]] QList<CourseSummary> courses() const override { return siteCourses; }
    [[nodiscard]] QList<TimelineItem> timeline() const override { return items; }
    [[nodiscard]] std::optional<TimetableData> timetable() const override { return table; }
    [[nodiscard]] std::optional<PortalAccountProfile> portalProfile() const override { return portal; }

    QCoro::Task<> ensureTimetableLoaded() override
    {
        // Counts the call and nothing else. The table stays as the test left it, so a test that
        // wants a timetable after the load has to set table beforehand.
        ++timetableLoads;
        co_return;
    }
    QCoro::Task<QList<CourseContentSection>> loadCourseContents(qint64 courseId) override
    {
        // The check runs inside the coroutine, so the error is kept in the task and reaches
        // whoever awaits it, not the line that makes the call. Without it, calling the empty
        // function would throw std::bad_function_call, which isn't the error a signed-out session
        // gives.
        _require(bool(contents));
        co_return contents(courseId);
    }
    QCoro::Task<QStringList> loadCourseTeacherNames(qint64 courseId) override
    {
        _require(bool(teachers));
        co_return teachers(courseId);
    }
    // The item is taken by value, so the coroutine frame owns a copy and the caller's item may go
    // away before the task ends.
    QCoro::Task<TimelineDetailData> loadTimelineDetail(TimelineItem item) override
    {
        _require(bool(detail));
        co_return detail(item);
    }
    QCoro::Task<QuizAttemptSnapshot> loadQuizAttempt(TimelineItem item) override
    {
        _require(bool(quiz));
        co_return quiz(item);
    }

private:
    static void _require(bool present)
    {
        if (!present) {
            throw OrvuError(QStringLiteral("请先登录"));
        }
    }
};

// The two mail settings are independent: loadMailSummaries returns loadable even while canLoad is
// false, so it is up to the caller to ask canLoadMailSummaries first.
class FakePageSource final : public AssistantContextPageSource {
public:
    AssistantContextPageSnapshot pages;
    bool canLoad = false;
    QList<AssistantMailSummaryContext> loadable;

    [[nodiscard]] AssistantContextPageSnapshot snapshot() const override { return pages; }
    [[nodiscard]] bool canLoadMailSummaries() const override { return canLoad; }
    QCoro::Task<QList<AssistantMailSummaryContext>> loadMailSummaries() override { co_return loadable; }
};

// A TA-course store that can be made to fail every read.
class FailableTaCourseStore final : public TaCoursePreferencesStore {
public:
    QMap<QString, QString> values;
    // Affects getString only; writes and removals go on working, and stored values are readable
    // again once it is cleared.
    bool failReads = false;

    QCoro::Task<std::optional<QString>> getString(QString key) override
    {
        if (failReads) {
            throw OrvuError(QStringLiteral("存储不可用"));
        }
        const auto found = values.constFind(key);
        // A missing key gives nullopt, while a key stored with an empty string still gives a
        // value.
        co_return found == values.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
    QCoro::Task<bool> setString(QString key, QString value) override
    {
        values.insert(key, value);
        co_return true;
    }
    QCoro::Task<bool> remove(QString key) override
    {
        values.remove(key);
        co_return true;
    }
};

// 2026-11-18, a Wednesday, 10:30 on the campus clock.
inline Instant contextNow() { return Instant::fromMicroseconds(1794969000LL * 1000000); }

// Fills in just the four fields given; the rest of the meeting keeps its defaults.
inline TimetableMeeting meeting(int weekday, int start, int end, const QString& room)
{
    TimetableMeeting m;
    m.weekday = weekday;
    m.startMinutes = start;
    m.endMinutes = end;
    m.room = room;
    return m;
}

// A builder over doubles: a session, pages, a signed-in TA-course controller and a fixed clock.
class ContextBuilderFixture {
public:
    // The body runs after the initializers of all the members declared below, so session, pages,
    // ta and clock already exist here.
    ContextBuilderFixture()
    {
        owner.signIn(QStringLiteral("s2301"));
        AssistantContextBuilder::Options options;
        options.session = session;
        options.pages = pages;
        options.taCourses = ta.get();
        options.clock = clock;
        builder = std::make_shared<AssistantContextBuilder>(std::move(options));
    }

    // The load is awaited first, so the revision handed to addEntry is the one the controller
    // holds after loading rather than an earlier one.
    void addTaEntry(const TaCourseEntry& entry)
    {
        (void)await(ta->ensureLoaded());
        (void)await(ta->addEntry(entry, ta->revision()));
    }

    std::shared_ptr<FakeContextSession> session = std::make_shared<FakeContextSession>();
    std::shared_ptr<FakePageSource> pages = std::make_shared<FakePageSource>();
    std::shared_ptr<FailableTaCourseStore> taStore = std::make_shared<FailableTaCourseStore>();
    FakeSessionOwnerSource owner;
    // Members are initialized in the order they are declared, so owner and taStore must stay above
    // this line. Destruction runs the other way, which drops the fixture's builder before the
    // controller it points to.
    std::unique_ptr<TaCourseController> ta = std::make_unique<TaCourseController>(&owner, taStore);
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(contextNow());
    std::shared_ptr<AssistantContextBuilder> builder;
};

} // namespace orvu::test
