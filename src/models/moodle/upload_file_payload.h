#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace orvu {

// A file to submit: read from path when one is given, else sent from memory.
struct UploadFilePayload {
    QString name;
    std::optional<QString> path;
    std::optional<QByteArray> bytes;

    [[nodiscard]] bool hasUsableContent() const
    {
        return (path && !path->trimmed().isEmpty()) || (bytes && !bytes->isEmpty());
    }

    bool operator==(const UploadFilePayload&) const = default;
};

} // namespace orvu
