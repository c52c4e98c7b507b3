#pragma once

#include "core/exceptions.h"

namespace orvu {

// An error of our IMAP or SMTP client with the server's text (a NO or BAD answer, a refused SMTP
// command, a stream that closed during a command, an answer we cannot read). Connect failures,
// TLS failures and time-outs are TransportErrors instead. Never carries a password.
class MailProtocolError : public OrvuError {
public:
    using OrvuError::OrvuError;
};

} // namespace orvu
