#pragma once

#include <QCoroTask>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace orvu {

// One file the user picked to read.
struct PickedFile {
    // The name the picker shows (the last segment of the path).
    QString name;
    // Empty when the picker gives only a stream.
    QString path;
    // The size the picker reported; the stream may deliver more or less.
    qint64 size = 0;
    // Open for reading, or null when the caller has to open the path itself.
    std::shared_ptr<QIODevice> stream;
};

// The desktop's picker for several files at once, with a read stream per file.
class FilePicker {
public:
    virtual ~FilePicker() = default;

    // The chosen files, in the order the picker gives them; empty when the user cancelled.
    // extensions are without the dot ("pdf").
    [[nodiscard]] virtual QCoro::Task<QList<PickedFile>> pickFiles(
        QWidget* parent, QString dialogTitle, QStringList extensions)
        = 0;

    // Qt's open dialog, window-modal over the parent's window. chooser replaces the dialog in
    // tests (it gets the parent, title and name filter and answers the chosen paths).
    using Chooser = std::function<QCoro::Task<QStringList>(QWidget* parent, QString title, QString nameFilter)>;
    [[nodiscard]] static std::shared_ptr<FilePicker> system(Chooser chooser = {});
    // The window-modal open dialog for several existing files, the chooser system() uses.
    [[nodiscard]] static Chooser dialogChooser();
};

// "附件 (*.pdf *.PDF …)": each extension as written and in capitals, for dialogs that compare
// names case-sensitively.
[[nodiscard]] QString filePickerNameFilter(const QString& label, const QStringList& extensions);

} // namespace orvu
