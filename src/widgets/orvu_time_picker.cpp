/*
 * Asks for a time of day in a modal and hands it back through a coroutine. The modal's builder
 * makes two wrapping number fields with step buttons; confirming closes the route with the time
 * packed into one number of minutes, and cancelling closes it with an empty value. The coroutine
 * waits for that value and unpacks it, or returns nothing when it is invalid.
 */
#include "widgets/orvu_time_picker.h"

#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace orvu {

namespace {

// Always two digits, as a clock shows them.
class TwoDigitSpinBox final : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    [[nodiscard]] QString textFromValue(int value) const override
    {
        // Pads to a width of two in base 10, so 7 shows as 07.
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    }
};

constexpr char32_t kStepUpGlyph = 0xE5CE; // expand_less
constexpr char32_t kStepDownGlyph = 0xE5CF; // expand_more

QSpinBox* timeField(QWidget* parent, const QString& name, const QString& label, int maximum, int value)
{
    auto* field = new TwoDigitSpinBox(parent);
    field->setObjectName(name);
    field->setAccessibleName(label);
    field->setRange(0, maximum);
    // Stepping up from 59 gives 0 and stepping down from 0 gives 59. The two fields are not
    // linked, so a wrap of the minutes leaves the hour alone.
    field->setWrapping(true);
    // A start value out of range goes to the nearest end and does not wrap: hour 30 becomes 23.
    field->setValue(std::clamp(value, 0, maximum));
    field->setAlignment(Qt::AlignCenter);
    field->setMinimumSize(96, 56);
    // The field style draws no arrows into the box (they came out as stray lines): the steps are
    // icon buttons above and below it; the keys and the wheel still step the field itself.
    field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    QFont font = field->font();
    font.setPixelSize(28);
    field->setFont(font);
    return field;
}

// The field with a step up above it and a step down below it.
QVBoxLayout* steppedField(QWidget* parent, QSpinBox* field, const QString& unit)
{
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    auto* up = new OrvuIconButton(kStepUpGlyph, 24, QStringLiteral("增加") + unit, parent);
    // The name builds on the field's own, so the field must be named before it comes here; the
    // default key gives orvu-time-picker-hour-up.
    up->setObjectName(field->objectName() + QStringLiteral("-up"));
    // While the button is held down, clicked() repeats, so the value keeps stepping.
    up->setAutoRepeat(true);
    QObject::connect(up, &QAbstractButton::clicked, field, [field] { field->stepUp(); });
    auto* down = new OrvuIconButton(kStepDownGlyph, 24, QStringLiteral("减少") + unit, parent);
    down->setObjectName(field->objectName() + QStringLiteral("-down"));
    down->setAutoRepeat(true);
    QObject::connect(down, &QAbstractButton::clicked, field, [field] { field->stepDown(); });
    column->addWidget(up, 0, Qt::AlignHCenter);
    column->addWidget(field);
    column->addWidget(down, 0, Qt::AlignHCenter);
    return column;
}

} // namespace

QCoro::Task<std::optional<OrvuPickedTime>> showOrvuTimePicker(QWidget* context, OrvuTimePickerRequest request)
{
    const QString key = request.key;
    const QString help = request.helpText;
    const int hour = request.hour;
    const int minute = request.minute;
    OrvuAdaptiveModalRequest modal;
    modal.title = help;
    modal.contentKey = key + QStringLiteral("-modal");
    modal.maxWidth = 360;
    modal.maxHeight = 320;
    // The lambda holds copies of the key, heading and start time, so it does not depend on the
    // request object when the modal calls it.
    modal.builder = [key, help, hour, minute](QWidget*, OrvuAdaptiveModalPresentation) -> QWidget* {
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(16, 12, 16, 16);
        column->setSpacing(12);
        auto* heading = new OrvuText(help, OrvuTextRole::titleMedium, content);
        heading->setWeight(800);
        column->addWidget(heading);
        auto* fields = new QHBoxLayout();
        fields->addStretch(1);
        QSpinBox* hours = timeField(content, key + QStringLiteral("-hour"), QStringLiteral("时"), 23, hour);
        QSpinBox* minutes = timeField(content, key + QStringLiteral("-minute"), QStringLiteral("分"), 59, minute);
        auto* colon = new QLabel(QStringLiteral(":"), content);
        QFont font = colon->font();
        font.setPixelSize(28);
        colon->setFont(font);
        fields->addLayout(steppedField(content, hours, QStringLiteral("小时")));
        fields->addWidget(colon);
        fields->addLayout(steppedField(content, minutes, QStringLiteral("分钟")));
        fields->addStretch(1);
        column->addLayout(fields);
        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("取消"), content);
        cancel->setObjectName(key + QStringLiteral("-cancel"));
        cancel->setProperty("orvuVariant", QStringLiteral("outlined"));
        auto* confirm = new QPushButton(QStringLiteral("确定"), content);
        confirm->setObjectName(key + QStringLiteral("-confirm"));
        confirm->setDefault(true);
        buttons->addWidget(cancel);
        buttons->addWidget(confirm);
        column->addLayout(buttons);
        // The empty variant is what the coroutine below reads as no choice.
        QObject::connect(cancel, &QPushButton::clicked, content, [content] { closeEnclosingModalRoute(content, {}); });
        QObject::connect(confirm, &QPushButton::clicked, content, [content, hours, minutes] {
            // One number carries both fields: 14:35 becomes 14 * 60 + 35 = 875. Midnight is 0,
            // which is still a valid variant and so stays distinct from a cancel.
            closeEnclosingModalRoute(content, QVariant(hours->value() * 60 + minutes->value()));
        });
        return content;
    };
    auto showing = showOrvuAdaptiveModal(context, std::move(modal));
    // The coroutine is suspended here while the modal is open. Nothing after this point uses
    // context, so the result does not depend on that widget still being there.
    const QVariant picked = co_await std::move(showing);
    if (!picked.isValid()) {
        co_return std::nullopt;
    }
    const int total = picked.toInt();
    // Undoes the packing: 875 / 60 is 14 and 875 % 60 is 35.
    co_return OrvuPickedTime { total / 60, total % 60 };
}

} // namespace orvu
