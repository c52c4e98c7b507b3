#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

namespace orvu {

// A yes/no question of the assistant page, as an adaptive modal above the context: the title, an
// optional text, "取消" ("assistant-confirm-cancel", answers no) and the confirming button
// ("assistant-confirm-accept", answers yes). Closing it any other way answers no.
struct AssistantConfirmRequest {
    QString title;
    QString text; // empty: no text
    QString confirmLabel;
    QString contentKey = QStringLiteral("assistant-confirm-dialog");
    bool destructive = true; // the confirming button in the danger colour
};

[[nodiscard]] QCoro::Task<bool> showAssistantConfirmation(QWidget* context, AssistantConfirmRequest request);

} // namespace orvu
