#pragma once

#include "core/exceptions.h"
#include "support/async_test.h"

#include <QString>

#include <gtest/gtest.h>

#include <exception>
#include <optional>

namespace orvu::test {

// The message of the E that call raises, or "<no error>" when it returns normally.
template <typename E = OrvuError, typename F> QString errorMessageOf(F&& call)
{
    try {
        call();
    } catch (const E& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

// The E a task ends with, or nothing when it succeeds or fails otherwise (reported as a failure).
template <typename E, typename T> std::optional<E> errorOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const E& error) {
        return error;
    } catch (const std::exception& error) {
        ADD_FAILURE() << "unexpected error: " << error.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "the call succeeded";
    return std::nullopt;
}

} // namespace orvu::test
