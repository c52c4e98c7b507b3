/*
 * Lets the user choose several files and opens them for reading. The picker builds a name filter,
 * awaits its chooser for the paths and makes one entry per path in the same order. The chooser is
 * the Qt dialog unless system() was given another, so the code after the wait depends only on a
 * list of paths, empty when cancelled.
 */
#include "platform/file_picker.h"

#include "core/completer.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace orvu {

namespace {

Q_LOGGING_CATEGORY(lcFilePicker, "orvu.platform.file_picker")

QString startDirectory()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

// The chosen paths are read as the dialog finishes: a dialog deleted on close may be gone by the
// time the caller resumes, and one destroyed with its parent counts as cancelled.
QCoro::Task<QStringList> runOpenFilesDialog(QWidget* parent, QString title, QString nameFilter)
{
    auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, title, startDirectory());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    if (!nameFilter.isEmpty()) {
        dialog->setNameFilter(nameFilter);
    }
    Completer<QStringList> done;
    // selectedFiles() is read only on acceptance, because a rejected dialog can still have files
    // marked.
    QObject::connect(dialog, &QDialog::finished, dialog, [done, dialog](int result) mutable {
        done.complete(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    // By now only the QObject part of the dialog is left, so this lambda must not use it. After a
    // normal close it runs as well, behind finished, and its empty list must not replace the first
    // answer.
    QObject::connect(dialog, &QObject::destroyed, [done]() mutable { done.complete({}); });
    dialog->open();
    auto waiting = done.future();
    co_return co_await std::move(waiting);
}

class QtFilePicker final : public FilePicker {
public:
    // The chooser must not be empty, since calling an empty std::function throws; system() puts
    // the dialog in its place.
    explicit QtFilePicker(Chooser chooser)
        : _chooser(std::move(chooser))
    {
    }

    QCoro::Task<QList<PickedFile>> pickFiles(QWidget* parent, QString dialogTitle, QStringList extensions) override
    {
        auto choosing = _chooser(parent, dialogTitle, filePickerNameFilter(QStringLiteral("附件"), extensions));
        const QStringList chosen = co_await std::move(choosing);
        QList<PickedFile> files;
        for (const QString& path : chosen) {
            const QFileInfo info(path);
            PickedFile file { info.fileName(), path, info.size(), nullptr };
            auto stream = std::make_shared<QFile>(path);
            if (stream->open(QIODevice::ReadOnly)) {
                // Moved only on success, so the other branch can still ask the stream for its
                // error. The entry is appended either way.
                file.stream = std::move(stream);
            } else {
                // The reader opens the path itself and says what went wrong.
                qCInfo(lcFilePicker) << "picked file not opened here:" << stream->errorString();
            }
            files.append(std::move(file));
        }
        co_return files;
    }

private:
    Chooser _chooser;
};

} // namespace

QString filePickerNameFilter(const QString& label, const QStringList& extensions)
{
    if (extensions.isEmpty()) {
        return QString();
    }
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns.append(QStringLiteral("*.") + extension);
        // "pdf" gives "*.pdf *.PDF", while "PDF" or "001" gives a single pattern, as capitals
        // change nothing.
        if (extension.toUpper() != extension) {
            patterns.append(QStringLiteral("*.") + extension.toUpper());
        }
    }
    return label + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

FilePicker::Chooser FilePicker::dialogChooser() { return runOpenFilesDialog; }

std::shared_ptr<FilePicker> FilePicker::system(Chooser chooser)
{
    return std::make_shared<QtFilePicker>(chooser ? std::move(chooser) : dialogChooser());
}

} // namespace orvu
