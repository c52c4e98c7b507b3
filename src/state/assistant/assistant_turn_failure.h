#pragma once

#include "models/assistant/assistant_models.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace orvu {

// The notice a failed turn leaves in its conversation.
struct AssistantTurnFailureNotice {
    QString content;
    bool compact = false;
    std::optional<QString> retryMessage;
    QList<AssistantActivity> activities;
};

// The content of a compact network-failure notice.
[[nodiscard]] QString assistantCompactFailureText();

// A network failure, or a passing upstream failure that a new request may cure, is shown in the
// compact form that keeps the question for later.
[[nodiscard]] bool assistantUsesCompactNetworkFailure(const std::exception_ptr& error);
// Everything may be sent again except what the backend says must not be repeated.
[[nodiscard]] bool assistantCanRetryFailedTurn(const std::exception_ptr& error);
// The turn's completed lines and the two lines that close a compact network failure; at most the
// newest 32, so a reloaded history still ends with them.
[[nodiscard]] QList<AssistantActivity> assistantNetworkFailureActivities(
    QList<AssistantActivity> activities, const std::exception_ptr& error);
// The markdown notice of a failure that is not compact. displayText is the controller's text of
// the error.
[[nodiscard]] QString assistantRequestErrorMessage(const std::exception_ptr& error, const QString& displayText);

// The whole notice: activities are the turn's lines, already completed; prompt is the question.
[[nodiscard]] AssistantTurnFailureNotice assistantTurnFailureNotice(const std::exception_ptr& error,
    const QString& displayText, QList<AssistantActivity> activities, const QString& prompt);

} // namespace orvu
