#pragma once

#include "fakes/fake_makers_service.h"

#include <QMap>
#include <QString>

namespace orvu::test {

// The makers' teacher reviews on top of their enrolment service: a teacher's public reviews a
// page at a time with the scope's summary, and each enrolled student's own review, written with a
// version check (409 on a stale expected_version) and refused while the student is suspended.
// Scripted answers go through server().enqueue() as for the makers' service.
class FakeTeacherReviewService : public virtual FakeMakersService {
public:
    FakeTeacherReviewService();

    // Other students' reviews by teacher key, in feed order, as the service sends them.
    QMap<QString, QList<Json>> reviews;
    // Suspension end ("...Z"), or an empty text for one without an end, by school address.
    QMap<QString, QString> suspendedUntil;

    // The student's stored review of the teacher, or null.
    [[nodiscard]] Json ownReview(const QString& email, const QString& teacherKey) const;

private:
    FakeResponse _page(const FakeRequest& request) const;
    FakeResponse _mine(const FakeRequest& request);
    FakeResponse _save(const FakeRequest& request);
    [[nodiscard]] Json _state(const QString& email, const QString& teacherKey) const;

    QMap<QString, Json> _own; // by email + "|" + teacher key
    int _written = 0;
};

} // namespace orvu::test
