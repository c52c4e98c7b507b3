#pragma once

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <optional>

class QWidget;

namespace orvu {

struct OrvuDatePickerRequest {
    // The heading above the calendar (and the modal's title).
    QString helpText;
    QDate initialDate;
    QDate firstDate;
    QDate lastDate;
    // Names the parts: <key>-modal (content), <key>-calendar, <key>-cancel, <key>-confirm.
    QString key = QStringLiteral("orvu-date-picker");
};

// A month calendar (weeks from Monday) in the adaptive modal with "取消" and "确定"; activating a
// day also picks it. The initial date is clamped into the range. None when cancelled or closed.
[[nodiscard]] QCoro::Task<std::optional<QDate>> showOrvuDatePicker(QWidget* context, OrvuDatePickerRequest request);

} // namespace orvu
