#pragma once

#include "core/exceptions.h"

#include <QString>

namespace orvu {

// Every failure of the assistant backend client; the message is shown to the user unchanged.
class AiAssistantException : public OrvuError {
public:
    using OrvuError::OrvuError;
};

// The network failed; the question may be asked again.
class AiAssistantNetworkException : public AiAssistantException {
public:
    using AiAssistantException::AiAssistantException;
};

// A network failure of a chat request, which its durable loop reconciles.
class AiAssistantChatNetworkException : public AiAssistantNetworkException {
public:
    using AiAssistantNetworkException::AiAssistantNetworkException;
};

class AiAssistantChatRecoveryExhaustedException : public AiAssistantChatNetworkException {
public:
    using AiAssistantChatNetworkException::AiAssistantChatNetworkException;
};

class AiAssistantAgentRecoveryExhaustedException : public AiAssistantNetworkException {
public:
    using AiAssistantNetworkException::AiAssistantNetworkException;
};

class AiAssistantConsentRequiredException : public AiAssistantException {
public:
    using AiAssistantException::AiAssistantException;
};

// The caller no longer wants the result (its owner or generation changed).
class AiAssistantOperationCancelledException : public AiAssistantException {
public:
    using AiAssistantException::AiAssistantException;
};

class AiAssistantQuotaExceededException : public AiAssistantException {
public:
    using AiAssistantException::AiAssistantException;
};

// A typed error of the backend that maps to no narrower kind; keeps what the backend said.
class AiAssistantRemoteStatusException : public AiAssistantException {
public:
    AiAssistantRemoteStatusException(QString message, int statusCode, QString code, QString stage, QString retryPolicy)
        : AiAssistantException(std::move(message))
        , _statusCode(statusCode)
        , _code(std::move(code))
        , _stage(std::move(stage))
        , _retryPolicy(std::move(retryPolicy))
    {
    }
    [[nodiscard]] int statusCode() const noexcept { return _statusCode; }
    [[nodiscard]] const QString& code() const noexcept { return _code; }
    [[nodiscard]] const QString& stage() const noexcept { return _stage; }
    [[nodiscard]] const QString& retryPolicy() const noexcept { return _retryPolicy; }

private:
    int _statusCode;
    QString _code;
    QString _stage;
    QString _retryPolicy;
};

// Another device wrote the snapshot first: load, merge and save again.
class AiAssistantMemoryConflictException : public AiAssistantException {
public:
    using AiAssistantException::AiAssistantException;
};

class AiAssistantHistoryConflictException : public AiAssistantException {
public:
    using AiAssistantException::AiAssistantException;
};

class AiAssistantMailRadarConflictException : public AiAssistantException {
public:
    using AiAssistantException::AiAssistantException;
};

// An agent's tool call was refused or its data could not be read.
class AiAssistantToolExecutionException : public AiAssistantException {
public:
    using AiAssistantException::AiAssistantException;
};

class AiAssistantMailRadarNewRequestRequiredException : public AiAssistantException {
public:
    using AiAssistantException::AiAssistantException;
};

} // namespace orvu
