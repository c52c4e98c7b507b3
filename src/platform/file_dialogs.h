#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

class QWidget;

namespace orvu {

struct FileSaveRequest {
    QString dialogTitle;
    // The name proposed in the dialog.
    QString fileName;
    // Without the dot ("json").
    QStringList extensions;
    QByteArray bytes;
};

struct ChosenFile {
    QString path;
    // Set when the picker read the file itself; otherwise the caller reads it from the path.
    std::optional<QByteArray> bytes;
};

// The desktop's save and open dialogs.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // Asks where to save and writes the bytes there whole (or leaves the old file as it was).
    // The path written, or none when the user cancelled; PlatformException when writing failed.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> saveFile(QWidget* parent, FileSaveRequest request) = 0;
    // One existing file, or none when the user cancelled.
    [[nodiscard]] virtual QCoro::Task<std::optional<ChosenFile>> pickFile(
        QWidget* parent, QString dialogTitle, QStringList extensions)
        = 0;

    // Qt's file dialogs, window-modal over the parent's window.
    [[nodiscard]] static std::shared_ptr<FileDialogs> system();
};

// Writes the bytes to path through a temporary file moved into place; PlatformException on failure.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace orvu
