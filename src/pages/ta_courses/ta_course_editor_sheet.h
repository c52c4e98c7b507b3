#pragma once

#include "core/clock.h"
#include "models/ta_courses/ta_course_entry.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QPushButton;

namespace orvu {

class OrvuText;

// The form for one TA course inside the adaptive modal. Closing the modal from "保存" gives the
// entry (a TaCourseEntry in the QVariant); it stores nothing itself.
class TaCourseEditorSheet : public QWidget {
    Q_OBJECT
public:
    TaCourseEditorSheet(std::optional<TaCourseEntry> initialEntry, bool isNew, bool presentedAsDialog,
        std::shared_ptr<Clock> clock = Clock::system(), QWidget* parent = nullptr);

    [[nodiscard]] int weekday() const { return _weekday; }
    [[nodiscard]] qint64 startMinutes() const { return _startMinutes; }
    [[nodiscard]] qint64 endMinutes() const { return _endMinutes; }
    [[nodiscard]] TaCourseRepeatType repeatType() const { return _repeatType; }
    [[nodiscard]] const std::optional<QDateTime>& selectedWeek() const { return _selectedWeek; }

    void setWeekday(int weekday);
    // A start not before the end pushes the end to start + 50, without an upper bound.
    void setStartMinutes(qint64 minutes);
    // An end not after the start pulls the start to end − 50, within the day.
    void setEndMinutes(qint64 minutes);
    // Weekly forgets the week; a single week without one takes this week.
    void setRepeatType(TaCourseRepeatType type);
    [[nodiscard]] QCoro::Task<> pickStartTime();
    [[nodiscard]] QCoro::Task<> pickEndTime();
    [[nodiscard]] QCoro::Task<> pickWeek();
    // Checks the form and closes the modal with the entry, or says what is missing.
    void submit();

private:
    void _refresh();
    [[nodiscard]] TaCourseEntry _entry() const;

    std::optional<TaCourseEntry> _initialEntry;
    bool _isNew;
    bool _presentedAsDialog;
    std::shared_ptr<Clock> _clock;
    int _weekday = 1;
    qint64 _startMinutes = 480;
    qint64 _endMinutes = 530;
    TaCourseRepeatType _repeatType = TaCourseRepeatType::weekly;
    std::optional<QDateTime> _selectedWeek;

    QLineEdit* _titleField;
    QLineEdit* _locationField;
    QList<QPushButton*> _weekdayButtons;
    QPushButton* _startButton;
    QPushButton* _endButton;
    QPushButton* _weeklyButton;
    QPushButton* _singleButton;
    QWidget* _weekRow;
    QPushButton* _weekButton;
    QPushButton* _saveButton;
};

} // namespace orvu

Q_DECLARE_METATYPE(orvu::TaCourseEntry)
