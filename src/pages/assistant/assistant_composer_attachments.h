#pragma once

#include "models/assistant/assistant_models.h"
#include "pages/assistant/assistant_attachment_sources_sheet.h"
#include "state/assistant/ai_assistant_controller.h"
#include "state/assistant/assistant_resource_library_controller.h"

#include <QCoroTask>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace orvu {

class FilePicker;
class ImagePicker;
struct PickedFile;
struct AssistantResourceItem;

// The attachments waiting for the composer's next message: the sources sheet, the pickers and
// their conversion, the limits and refusals. Every refusal and picker error goes to the
// controller's banner; the list is then unchanged.
//
// The page hosts one (a child of the page) and keeps no list of its own: attachments() is the
// page's list, the composer shows AssistantAttachmentCardRow (assistant_attachment_card.h) over
// this object, the add button ("添加内容") runs showSources(), sending takes takeAll(), the side
// panel's resource tiles call attachResource(item), and the page passes the library it finds in
// the resource-library scope to setResourceLibrary().
class AssistantComposerAttachments : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::shared_ptr<FilePicker> filePicker; // default: FilePicker::system()
        std::shared_ptr<ImagePicker> imagePicker; // default: ImagePicker::system()
    };

    // host is the page: modals open above it, and a pick that finishes after it is gone adds
    // nothing. The component is a child of the host.
    AssistantComposerAttachments(QWidget* host, AiAssistantController* controller, Options options = {});

    [[nodiscard]] const QList<AssistantInputAttachment>& attachments() const { return _attachments; }
    [[nodiscard]] bool isEmpty() const { return _attachments.isEmpty(); }
    [[nodiscard]] AiAssistantController* controller() const { return _controller; }

    // The page's resource library, from the library scope above it (null when there is none).
    void setResourceLibrary(AssistantResourceLibraryController* library);
    [[nodiscard]] AssistantResourceLibraryController* resourceLibrary() const { return _resourceLibrary; }

    // Appends when the combined list passes the limits; otherwise reports the limit's text.
    void addAttachments(const QList<AssistantInputAttachment>& attachments);
    // The remove control of a card: the list less that position.
    void removeAt(int index);
    // Sending: gives the list and leaves the composer with none.
    [[nodiscard]] QList<AssistantInputAttachment> takeAll();

    // The composer's add button ("添加内容"): opens the sources sheet and runs the chosen source.
    QCoro::Task<> showSources();
    // One source each.
    QCoro::Task<> pickFileAttachments();
    QCoro::Task<> pickPhotoAttachments();
    QCoro::Task<> pickCameraAttachment();
    QCoro::Task<> pickResourceAttachment();
    // A resource-library item as a resource reference (also the side panel's preview tiles).
    void attachResource(const AssistantResourceItem& item);

    // The file source's conversion of up to three picked files; throws AiAssistantException on
    // the first refused one.
    [[nodiscard]] static QList<AssistantInputAttachment> convertPickedFiles(const QList<PickedFile>& files);
    // Reads one picked file through its stream (or its path), at most limit bytes.
    [[nodiscard]] static QByteArray readPickedAttachment(const PickedFile& file, qint64 limit);
    // An image the image picker wrote, as an inline attachment; throws AiAssistantException.
    [[nodiscard]] static AssistantInputAttachment convertPickedImage(const QString& path);

Q_SIGNALS:
    // The list changed.
    void changed();

private:
    [[nodiscard]] bool _mounted() const;
    void _report(const std::exception& error);
    void _report(const QString& text);

    QPointer<QWidget> _host;
    QPointer<AiAssistantController> _controller;
    QPointer<AssistantResourceLibraryController> _resourceLibrary;
    Options _options;
    QList<AssistantInputAttachment> _attachments;
};

} // namespace orvu
