#pragma once

#include "models/moodle/timeline_item.h"
#include "models/timetable/timetable_data.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace orvu {

class AppSessionController;

// What the home tab reads of the session and asks of it. In the application this is the session
// controller (AppSessionHomeSource); emits changed() on every change of the session's state.
class HomeSessionSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] virtual bool isLoggedIn() const = 0;
    // Empty when there is none.
    [[nodiscard]] virtual QString username() const = 0;
    [[nodiscard]] virtual QList<TimelineItem> timeline() const = 0;
    [[nodiscard]] virtual bool isLoadingTimeline() const = 0;
    [[nodiscard]] virtual std::optional<TimetableData> timetable() const = 0;
    [[nodiscard]] virtual bool isLoadingTimetable() const = 0;
    [[nodiscard]] virtual std::optional<QString> timetableErrorMessage() const = 0;
    // Loads that record their own outcome; they never fail to the caller.
    [[nodiscard]] virtual QCoro::Task<> refreshTimeline() = 0;
    [[nodiscard]] virtual QCoro::Task<> refreshTimetable() = 0;
    // The controller the pages opened from the home tab are built for (none in tests).
    [[nodiscard]] virtual AppSessionController* sessionController() const { return nullptr; }

Q_SIGNALS:
    void changed();
};

// The session controller as the home tab's source (not owned).
class AppSessionHomeSource final : public HomeSessionSource {
    Q_OBJECT
public:
    explicit AppSessionHomeSource(AppSessionController* controller, QObject* parent = nullptr);

    [[nodiscard]] bool isLoggedIn() const override;
    [[nodiscard]] QString username() const override;
    [[nodiscard]] QList<TimelineItem> timeline() const override;
    [[nodiscard]] bool isLoadingTimeline() const override;
    [[nodiscard]] std::optional<TimetableData> timetable() const override;
    [[nodiscard]] bool isLoadingTimetable() const override;
    [[nodiscard]] std::optional<QString> timetableErrorMessage() const override;
    [[nodiscard]] QCoro::Task<> refreshTimeline() override;
    [[nodiscard]] QCoro::Task<> refreshTimetable() override;
    [[nodiscard]] AppSessionController* sessionController() const override;

private:
    QPointer<AppSessionController> _controller;
};

} // namespace orvu
