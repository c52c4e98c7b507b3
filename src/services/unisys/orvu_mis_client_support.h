#pragma once

// Shared by the source files of OrvuMisClient; not part of its interface.

#include "services/unisys/orvu_mis_client.h"

#include <QByteArray>

namespace orvu::mis_support {

inline const QByteArray kHtmlAccept = QByteArrayLiteral("text/html,application/xhtml+xml,*/*");

[[nodiscard]] inline OrvuMisClient::Headers htmlAcceptHeaders()
{
    return { { QByteArrayLiteral("accept"), kHtmlAccept } };
}

[[nodiscard]] inline bool isSuccessStatus(int status) { return status >= 200 && status <= 299; }

} // namespace orvu::mis_support
