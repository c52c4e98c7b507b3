#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace orvu {

struct OrvuTimePickerRequest {
    QString helpText;
    int hour = 0; // 0..23
    int minute = 0; // 0..59
    // Names the parts: <key>-modal (content), <key>-hour, <key>-minute, <key>-cancel, <key>-confirm.
    QString key = QStringLiteral("orvu-time-picker");
};

struct OrvuPickedTime {
    int hour = 0;
    int minute = 0;
};

// Hour and minute fields (each wraps around) in the adaptive modal with "取消" and "确定". None
// when cancelled or closed.
[[nodiscard]] QCoro::Task<std::optional<OrvuPickedTime>> showOrvuTimePicker(
    QWidget* context, OrvuTimePickerRequest request);

} // namespace orvu
