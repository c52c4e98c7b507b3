#pragma once

#include <QString>

#include <exception>

namespace orvu {

// A log line's account of a failure: the error's message with the query and fragment of every
// address cut off (download and sign-in links carry tokens and tickets).
[[nodiscard]] QString failureText(const std::exception& error);

// The same for the exception being handled; only for use inside a catch block.
[[nodiscard]] QString currentFailureText();

// The text with the query and fragment of every http(s) address in it cut off.
[[nodiscard]] QString withoutUrlQueries(QString text);

} // namespace orvu
