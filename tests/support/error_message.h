#pragma once

#include "core/exceptions.h"

#include <QString>

namespace orvu::test {

// The message of the E that call raises, or "<no error>" when it returns normally.
template <typename E = OrvuError, typename F>
QString errorMessageOf(F&& call)
{
    try {
        call();
    } catch (const E& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace orvu::test
