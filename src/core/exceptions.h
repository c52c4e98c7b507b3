#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace orvu {

// Base of every error the application raises; the message is the user-facing sentence.
class OrvuError : public std::exception {
public:
    explicit OrvuError(QString message)
        : _message(std::move(message))
        , _utf8(_message.toUtf8())
    {
    }
    [[nodiscard]] const QString& message() const noexcept { return _message; }
    [[nodiscard]] const char* what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    QByteArray _utf8;
};

class FormatException : public OrvuError {
public:
    using OrvuError::OrvuError;
};

// A caller passed a value the operation cannot take.
class ArgumentException : public OrvuError {
public:
    using OrvuError::OrvuError;
};

class PlatformException : public OrvuError {
public:
    PlatformException(QString code, QString message)
        : OrvuError(std::move(message))
        , _code(std::move(code))
    {
    }
    [[nodiscard]] const QString& code() const noexcept { return _code; }

private:
    QString _code;
};

// A method channel without a handler on this side.
class MissingPluginException : public OrvuError {
public:
    using OrvuError::OrvuError;
};

// A failure of the HTTP layer below any status: an HTTP status is a result, never this.
class TransportError : public OrvuError {
public:
    enum class Kind { timeout, socket, protocol, client, tls };
    TransportError(Kind kind, QString message)
        : OrvuError(std::move(message))
        , _kind(kind)
    {
    }
    [[nodiscard]] Kind kind() const noexcept { return _kind; }

private:
    Kind _kind;
};

class MoodleApiException : public OrvuError {
public:
    explicit MoodleApiException(QString message, bool retryable = false, QString errorCode = {})
        : OrvuError(std::move(message))
        , _retryable(retryable)
        , _errorCode(std::move(errorCode))
    {
    }
    [[nodiscard]] bool retryable() const noexcept { return _retryable; }
    // The site's "errorcode" (lower case), empty for failures of our own: unlike the message,
    // which the site writes in its own language, it never changes.
    [[nodiscard]] const QString& errorCode() const noexcept { return _errorCode; }

private:
    bool _retryable;
    QString _errorCode;
};

class MoodleAuthenticationException : public MoodleApiException {
public:
    explicit MoodleAuthenticationException(QString message)
        : MoodleApiException(std::move(message), false)
    {
    }
};

class OrvuMisException : public OrvuError {
public:
    explicit OrvuMisException(QString message, bool retryable = false, bool reauthenticate = false)
        : OrvuError(std::move(message))
        , _retryable(retryable)
        , _reauthenticate(reauthenticate)
    {
    }
    [[nodiscard]] bool retryable() const noexcept { return _retryable; }
    [[nodiscard]] bool reauthenticate() const noexcept { return _reauthenticate; }
    // The target system rejected the session (the same flag under its longer name).
    [[nodiscard]] bool requiresReauthentication() const noexcept { return _reauthenticate; }
    [[nodiscard]] QString toString() const
    {
        return QStringLiteral("OrvuMisException(") + message() + QLatin1Char(')');
    }

private:
    bool _retryable;
    bool _reauthenticate;
};

// The mail service's one error type; retryable when the same operation may succeed again.
class MailServiceException : public OrvuError {
public:
    explicit MailServiceException(QString message, bool retryable = false)
        : OrvuError(std::move(message))
        , _retryable(retryable)
    {
    }
    [[nodiscard]] bool retryable() const noexcept { return _retryable; }

private:
    bool _retryable;
};

class UsageSyncException : public OrvuError {
public:
    using OrvuError::OrvuError;
};

} // namespace orvu
