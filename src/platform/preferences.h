#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace orvu {

// Key-value preferences of the user (strings, booleans, integers); used on the UI thread.
// Values are kept as text: a boolean reads back from "true"/"false", an integer from its
// decimal text, and any stored value reads back as a string.
class Preferences {
public:
    virtual ~Preferences() = default;

    // The stored text under key, or nothing.
    [[nodiscard]] virtual std::optional<QString> getString(const QString& key) const = 0;
    // The stored truth value ("true"/"false"), or nothing for a missing or other value.
    [[nodiscard]] virtual std::optional<bool> getBool(const QString& key) const = 0;
    // The stored integer, or nothing for a missing or non-integer value.
    [[nodiscard]] virtual std::optional<qint64> getInt(const QString& key) const = 0;

    // Each setter returns whether the value was durably stored.
    virtual bool setString(const QString& key, const QString& value) = 0;
    virtual bool setBool(const QString& key, bool value) = 0;
    virtual bool setInt(const QString& key, qint64 value) = 0;

    // Removes key; returns whether the store now durably lacks it (a missing key counts).
    virtual bool remove(const QString& key) = 0;
    [[nodiscard]] virtual bool containsKey(const QString& key) const = 0;
    // Every stored key that starts with prefix (all keys for an empty prefix), sorted.
    [[nodiscard]] virtual QStringList keys(const QString& prefix = {}) const = 0;
};

// Text forms shared by every implementation, so doubles read values back as the real store does.
namespace preferences_text {
[[nodiscard]] QString fromBool(bool value);
[[nodiscard]] QString fromInt(qint64 value);
[[nodiscard]] std::optional<bool> toBool(const std::optional<QString>& text);
[[nodiscard]] std::optional<qint64> toInt(const std::optional<QString>& text);
} // namespace preferences_text

} // namespace orvu
