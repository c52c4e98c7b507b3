#include "widgets/orvu_time_picker.h"

#include "widgets/orvu_adaptive_modal.h"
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
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    }
};

QSpinBox* timeField(QWidget* parent, const QString& name, const QString& label, int maximum, int value)
{
    auto* field = new TwoDigitSpinBox(parent);
    field->setObjectName(name);
    field->setAccessibleName(label);
    field->setRange(0, maximum);
    field->setWrapping(true);
    field->setValue(std::clamp(value, 0, maximum));
    field->setAlignment(Qt::AlignCenter);
    field->setMinimumSize(96, 56);
    QFont font = field->font();
    font.setPixelSize(28);
    field->setFont(font);
    return field;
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
        fields->addWidget(hours);
        fields->addWidget(colon);
        fields->addWidget(minutes);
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
        QObject::connect(cancel, &QPushButton::clicked, content, [content] { closeEnclosingModalRoute(content, {}); });
        QObject::connect(confirm, &QPushButton::clicked, content, [content, hours, minutes] {
            closeEnclosingModalRoute(content, QVariant(hours->value() * 60 + minutes->value()));
        });
        return content;
    };
    auto showing = showOrvuAdaptiveModal(context, std::move(modal));
    const QVariant picked = co_await std::move(showing);
    if (!picked.isValid()) {
        co_return std::nullopt;
    }
    const int total = picked.toInt();
    co_return OrvuPickedTime { total / 60, total % 60 };
}

} // namespace orvu
