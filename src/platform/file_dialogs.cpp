/*
 * Shows Qt's save and open dialogs as awaitable tasks and writes files whole. Both dialog methods
 * set up a QFileDialog, and runDialog turns its signals into a list of paths, where an empty list
 * means cancelled. Saving then hands the first path and the bytes to writeFileAtomically, whose
 * exception reaches whoever awaits the save. Picking stops at the path and reads no contents.
 */
#include "platform/file_dialogs.h"

#include "core/completer.h"
#include "core/exceptions.h"

#include <QDir>
#include <QFileDialog>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

namespace orvu {

namespace {

Q_LOGGING_CATEGORY(lcFileDialogs, "orvu.platform.files")

QString nameFilter(const QStringList& extensions)
{
    if (extensions.isEmpty()) {
        return QString();
    }
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns.append(QStringLiteral("*.") + extension);
    }
    // The first extension, in capitals, serves as the label: {"json", "txt"} gives "JSON (*.json
    // *.txt)".
    return extensions.first().toUpper() + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

// Runs the dialog window-modal and gives the chosen files, empty when cancelled. They are read
// as it finishes, since a dialog deleted on close may be gone by the time the caller resumes; a
// dialog destroyed with its parent counts as cancelled.
QCoro::Task<QStringList> runDialog(QFileDialog* dialog)
{
    // With delete-on-close both signals below fire, finished first, so complete() is called twice
    // and the first answer has to be the one that counts.
    Completer<QStringList> done;
    QObject::connect(dialog, &QDialog::finished, dialog, [done, dialog](int result) mutable {
        done.complete(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    QObject::connect(dialog, &QObject::destroyed, [done]() mutable { done.complete({}); });
    // open() returns at once, so the signals must be connected before it.
    dialog->open();
    auto waiting = done.future();
    co_return co_await std::move(waiting);
}

QString startDirectory()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

class QtFileDialogs final : public FileDialogs {
public:
    // The request is taken by value because its bytes are needed after the wait, when the caller's
    // own copy may be gone.
    QCoro::Task<std::optional<QString>> saveFile(QWidget* parent, FileSaveRequest request) override
    {
        auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, request.dialogTitle, startDirectory());
        // Without a parent nothing else would delete the dialog.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setNameFilter(nameFilter(request.extensions));
        if (!request.extensions.isEmpty()) {
            // A name typed without an extension gets this one: "notes" comes back as "notes.json".
            dialog->setDefaultSuffix(request.extensions.first());
        }
        dialog->selectFile(request.fileName);
        auto running = runDialog(dialog);
        const QStringList chosen = co_await std::move(running);
        if (chosen.isEmpty()) {
            co_return std::nullopt;
        }
        // A failed write throws here, so a returned path means the bytes were committed.
        writeFileAtomically(chosen.first(), request.bytes);
        co_return chosen.first();
    }

    QCoro::Task<std::optional<ChosenFile>> pickFile(
        QWidget* parent, QString dialogTitle, QStringList extensions) override
    {
        auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, dialogTitle, startDirectory());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilter(nameFilter(extensions));
        auto running = runDialog(dialog);
        const QStringList chosen = co_await std::move(running);
        if (chosen.isEmpty()) {
            co_return std::nullopt;
        }
        co_return ChosenFile { chosen.first(), std::nullopt };
    }
};

} // namespace

std::shared_ptr<FileDialogs> FileDialogs::system() { return std::make_shared<QtFileDialogs>(); }

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcFileDialogs) << "cannot open for writing:" << file.errorString();
        throw PlatformException(QStringLiteral("write_failed"), file.errorString());
    }
    // A short write counts as a failure too. Leaving without a successful commit() makes QSaveFile
    // discard its temporary file, and the old file stays.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcFileDialogs) << "cannot write:" << file.errorString();
        throw PlatformException(QStringLiteral("write_failed"), file.errorString());
    }
}

} // namespace orvu
