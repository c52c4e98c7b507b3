#include "widgets/orvu_date_picker.h"

#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_text.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvu {

QCoro::Task<std::optional<QDate>> showOrvuDatePicker(QWidget* context, OrvuDatePickerRequest request)
{
    const QDate first = request.firstDate;
    const QDate last = request.lastDate;
    const QDate initial = std::clamp(request.initialDate.isValid() ? request.initialDate : first, first, last);
    const QString key = request.key;
    const QString help = request.helpText;
    OrvuAdaptiveModalRequest modal;
    modal.title = help;
    modal.contentKey = key + QStringLiteral("-modal");
    modal.maxWidth = 420;
    modal.maxHeight = 520;
    modal.builder = [first, last, initial, key, help](QWidget*, OrvuAdaptiveModalPresentation) -> QWidget* {
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(16, 12, 16, 16);
        column->setSpacing(8);
        auto* heading = new OrvuText(help, OrvuTextRole::titleMedium, content);
        heading->setWeight(800);
        column->addWidget(heading);
        auto* calendar = new QCalendarWidget(content);
        calendar->setObjectName(key + QStringLiteral("-calendar"));
        calendar->setMinimumDate(first);
        calendar->setMaximumDate(last);
        calendar->setSelectedDate(initial);
        calendar->setFirstDayOfWeek(Qt::Monday);
        calendar->setGridVisible(false);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        column->addWidget(calendar);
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
        QObject::connect(confirm, &QPushButton::clicked, content,
            [content, calendar] { closeEnclosingModalRoute(content, QVariant(calendar->selectedDate())); });
        QObject::connect(calendar, &QCalendarWidget::activated, content,
            [content](QDate date) { closeEnclosingModalRoute(content, QVariant(date)); });
        return content;
    };
    auto showing = showOrvuAdaptiveModal(context, std::move(modal));
    const QVariant picked = co_await std::move(showing);
    if (!picked.isValid() || !picked.toDate().isValid()) {
        co_return std::nullopt;
    }
    co_return picked.toDate();
}

} // namespace orvu
