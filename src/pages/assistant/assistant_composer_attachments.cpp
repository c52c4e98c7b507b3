/*
 * Holds the attachments of the message being composed until takeAll() hands them over.
 * showSources() asks for a source and awaits the matching pick coroutine; the file, photo and
 * camera ones open a picker, convert what it returns and pass the result to addAttachments(),
 * which checks the combined list before storing it. Conversion failures are thrown with a text for
 * the user and end in the controller's reportError(). Since the user may leave the page while a
 * picker is open, the coroutines take guarded pointers before they wait and test them afterwards.
 */
#include "pages/assistant/assistant_composer_attachments.h"

#include "models/assistant/assistant_attachment_rules.h"
#include "pages/assistant/assistant_attachment_sources_sheet.h"
#include "platform/file_picker.h"
#include "platform/image_picker.h"
#include "services/assistant/ai_assistant_exceptions.h"
#include "state/assistant/ai_assistant_controller.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace orvu {

namespace {

Q_LOGGING_CATEGORY(lcAttachments, "orvu.assistant.attachments")

constexpr qint64 kTextLimit = 256 * 1024;
constexpr qint64 kImageLimit = 5 * 1024 * 1024;
// Can be far larger than the other limits because these files are not read into memory here; only
// their path and size are kept.
constexpr qint64 kLocalReferenceLimit = 100 * 1024 * 1024;
constexpr qint64 kReadChunk = 64 * 1024;
// Applies to each single wait for more data, not to the whole read.
constexpr int kWaitForStreamMs = 30000;

QString unreadable() { return QStringLiteral("无法读取所选附件，请重新选择。"); }

ImagePickerOptions composerImageOptions() { return ImagePickerOptions { 2048, 2048, 88, false }; }

// Names come from the picker: only its last path segment is shown.
QString displayName(const PickedFile& file)
{
    if (!file.name.isEmpty()) {
        return file.name;
    }
    // A name is needed even when the picker gives none, because the MIME type and the local
    // reference test are derived from it.
    return QFileInfo(file.path.trimmed()).fileName();
}

} // namespace

AssistantComposerAttachments::AssistantComposerAttachments(
    QWidget* host, AiAssistantController* controller, Options options)
    : QObject(host)
    , _host(host)
    , _controller(controller)
    , _options(std::move(options))
{
    // Pickers left null in the options are replaced by the system ones, so the pick methods use
    // them without a null test.
    if (!_options.filePicker) {
        _options.filePicker = FilePicker::system();
    }
    if (!_options.imagePicker) {
        _options.imagePicker = ImagePicker::system();
    }
}

void AssistantComposerAttachments::setResourceLibrary(AssistantResourceLibraryController* library)
{
    _resourceLibrary = library;
}

bool AssistantComposerAttachments::_mounted() const { return !_host.isNull(); }

void AssistantComposerAttachments::_report(const std::exception& error)
{
    if (_controller) {
        _controller->reportError(error);
    } else {
        qCInfo(lcAttachments) << "attachment error without a controller:" << error.what();
    }
}

// Takes refusals that are plain text rather than exceptions. Like the other overload, it falls
// back to the log when there is no controller to show the message.
void AssistantComposerAttachments::_report(const QString& text)
{
    if (_controller) {
        _controller->reportError(text);
    } else {
        qCInfo(lcAttachments) << "attachment refusal without a controller:" << text;
    }
}

// All or nothing: the rules are applied to the existing and new attachments together. If two are
// held and three more would make the list unacceptable, the two stay, none of the three is added
// and changed() is not emitted.
void AssistantComposerAttachments::addAttachments(const QList<AssistantInputAttachment>& attachments)
{
    if (!_mounted() || attachments.isEmpty()) {
        return;
    }
    QList<AssistantInputAttachment> combined = _attachments;
    combined.append(attachments);
    if (const std::optional<QString> refusal = assistantAttachmentListRefusal(combined)) {
        _report(*refusal);
        return;
    }
    _attachments = std::move(combined);
    Q_EMIT changed();
}

void AssistantComposerAttachments::removeAt(int index)
{
    // An index outside the list is ignored without a signal, so a late click from a card that has
    // already been replaced cannot reach past the end.
    if (index < 0 || index >= _attachments.size()) {
        return;
    }
    _attachments.removeAt(index);
    Q_EMIT changed();
}

QList<AssistantInputAttachment> AssistantComposerAttachments::takeAll()
{
    QList<AssistantInputAttachment> taken = std::move(_attachments);
    // The list is cleared before the signal, so listeners that read attachments() see it empty.
    // Taking from an empty list emits nothing.
    _attachments.clear();
    if (!taken.isEmpty()) {
        Q_EMIT changed();
    }
    return taken;
}

QCoro::Task<> AssistantComposerAttachments::showSources()
{
    QPointer<AssistantComposerAttachments> self(this);
    QPointer<QWidget> host = _host;
    if (!host) {
        co_return;
    }
    auto showing = showAssistantAttachmentSources(host);
    const std::optional<AssistantAttachmentSource> source = co_await std::move(showing);
    // Both this object and its host may have been destroyed while the sheet was open, so members
    // are reached only through self from here on. An empty source means the sheet was dismissed.
    if (!self || !self->_mounted() || !source) {
        co_return;
    }
    switch (*source) {
    case AssistantAttachmentSource::files: {
        // Each pick is awaited, so the task of showSources() finishes only when the pick itself is
        // done.
        auto picking = self->pickFileAttachments();
        co_await std::move(picking);
        break;
    }
    case AssistantAttachmentSource::photos: {
        auto picking = self->pickPhotoAttachments();
        co_await std::move(picking);
        break;
    }
    case AssistantAttachmentSource::camera: {
        auto picking = self->pickCameraAttachment();
        co_await std::move(picking);
        break;
    }
    case AssistantAttachmentSource::resourceLibrary: {
        auto picking = self->pickResourceAttachment();
        co_await std::move(picking);
        break;
    }
    }
}

QCoro::Task<> AssistantComposerAttachments::pickFileAttachments()
{
    // The controller outlives the page: an error of a pick that ends after the page is gone is
    // still reported.
    QPointer<AssistantComposerAttachments> self(this);
    QPointer<AiAssistantController> controller = _controller;
    // This shared copy keeps the picker alive while its dialog is open, even if the component and
    // its options are destroyed meanwhile.
    const std::shared_ptr<FilePicker> picker = _options.filePicker;
    try {
        auto picking = picker->pickFiles(_host, QStringLiteral("选择附件"), assistantAttachmentExtensions());
        const QList<PickedFile> files = co_await std::move(picking);
        // Runs before self is tested, so convertPickedFiles() must not start using members of this
        // object.
        const QList<AssistantInputAttachment> attachments = convertPickedFiles(files);
        if (self) {
            self->addAttachments(attachments);
        }
    } catch (const std::exception& error) {
        // Goes to the local controller pointer instead of _report(), which would need this object
        // to be alive still.
        if (controller) {
            controller->reportError(error);
        }
    }
}

QCoro::Task<> AssistantComposerAttachments::pickPhotoAttachments()
{
    QPointer<AssistantComposerAttachments> self(this);
    QPointer<AiAssistantController> controller = _controller;
    const std::shared_ptr<ImagePicker> picker = _options.imagePicker;
    try {
        auto picking = picker->pickMultiImage(_host, composerImageOptions());
        const QStringList paths = co_await std::move(picking);
        QList<AssistantInputAttachment> attachments;
        // Caps the number of images read into memory. The list is added only after the loop, so
        // one image that fails to convert throws and none of the selection is added.
        for (const QString& path : paths.mid(0, kAssistantMaxAttachments)) {
            attachments.append(convertPickedImage(path));
        }
        if (self) {
            self->addAttachments(attachments);
        }
    } catch (const std::exception& error) {
        if (controller) {
            controller->reportError(error);
        }
    }
}

QCoro::Task<> AssistantComposerAttachments::pickCameraAttachment()
{
    QPointer<AssistantComposerAttachments> self(this);
    QPointer<AiAssistantController> controller = _controller;
    const std::shared_ptr<ImagePicker> picker = _options.imagePicker;
    try {
        auto picking
            = picker->pickImage(_host, ImagePickerSource::camera, composerImageOptions(), ImagePickerCamera::rear);
        const std::optional<QString> path = co_await std::move(picking);
        // No path means that no photo was delivered; the pick then ends without an error.
        if (!path) {
            co_return;
        }
        const AssistantInputAttachment attachment = convertPickedImage(*path);
        if (self) {
            self->addAttachments({ attachment });
        }
    } catch (const std::exception& error) {
        if (controller) {
            controller->reportError(error);
        }
    }
}

// Turns picked files into attachments in one of two forms: local references that carry only path
// and size, and files whose bytes are loaded. The first file that fails throws, so the caller
// never gets a partial list.
QList<AssistantInputAttachment> AssistantComposerAttachments::convertPickedFiles(const QList<PickedFile>& files)
{
    QList<AssistantInputAttachment> attachments;
    for (const PickedFile& file : files.mid(0, kAssistantMaxAttachments)) {
        const QString name = displayName(file);
        // The type is decided by the file name alone; the content is not inspected.
        const std::optional<QString> mimeType = assistantAttachmentMimeType(name);
        if (!mimeType) {
            throw AiAssistantException(name + QStringLiteral(" 的格式暂不支持。"));
        }
        if (isAssistantLocalReferenceExtension(name)) {
            const QString path = file.path.trimmed();
            // A reference is stored as a path, so a file that offers only a stream cannot be used
            // here.
            if (path.isEmpty() || file.size < 1) {
                throw AiAssistantException(name + QStringLiteral(" 无法作为本机作业文件读取。"));
            }
            if (file.size > kLocalReferenceLimit) {
                throw AiAssistantException(name + QStringLiteral(" 超过 100 MB。"));
            }
            // The bytes stay empty on purpose; localFilePath and localByteCount stand for the
            // content.
            AssistantInputAttachment reference { name, *mimeType, QByteArray() };
            reference.localFilePath = path;
            reference.localByteCount = file.size;
            attachments.append(std::move(reference));
            continue;
        }
        // For example, image/png is allowed 5 MB, while any other type that reaches this point
        // gets 256 KB.
        const qint64 limit = mimeType->startsWith(QStringLiteral("image/")) ? kImageLimit : kTextLimit;
        attachments.append(AssistantInputAttachment { name, *mimeType, readPickedAttachment(file, limit) });
    }
    return attachments;
}

QByteArray AssistantComposerAttachments::readPickedAttachment(const PickedFile& file, qint64 limit)
{
    const QString name = displayName(file);
    // The size reported by the picker gives an early refusal before anything is opened. The
    // message tells the two limits apart by comparing with kTextLimit, so a third limit would need
    // its own text.
    if (file.size > limit) {
        throw AiAssistantException(name + QStringLiteral(" 超过 ")
            + (limit == kTextLimit ? QStringLiteral("256 KB") : QStringLiteral("5 MB")) + QStringLiteral("。"));
    }
    if (file.size < 1) {
        throw AiAssistantException(name + QStringLiteral(" 是空文件。"));
    }
    // A stream supplied by the picker takes precedence; the path is only the fallback. Either one
    // is closed when reading ends, so a supplied stream is used up by this call.
    std::shared_ptr<QIODevice> stream = file.stream;
    if (!stream && !file.path.trimmed().isEmpty()) {
        stream = std::make_shared<QFile>(file.path.trimmed());
    }
    if (!stream) {
        throw AiAssistantException(unreadable());
    }
    // A stream that is already open is read from its current position.
    if (!stream->isOpen() && !stream->open(QIODevice::ReadOnly)) {
        qCInfo(lcAttachments) << "picked file could not be opened:" << stream->errorString();
        throw AiAssistantException(unreadable());
    }
    QByteArray bytes;
    while (true) {
        QByteArray chunk(kReadChunk, Qt::Uninitialized);
        const qint64 read = stream->read(chunk.data(), chunk.size());
        if (read < 0) {
            qCInfo(lcAttachments) << "picked file could not be read:" << stream->errorString();
            stream->close();
            throw AiAssistantException(unreadable());
        }
        if (read == 0) {
            // A sequential stream may only have nothing yet.
            if (stream->isSequential() && !stream->atEnd() && stream->waitForReadyRead(kWaitForStreamMs)) {
                continue;
            }
            break;
        }
        // The buffer is uninitialized, so only the bytes actually read may be copied out of it.
        bytes.append(chunk.constData(), read);
        // The reported size is not relied on: the real count is checked after each chunk, which
        // keeps the excess in memory to at most one 64 KB chunk. With the 256 KB limit, four full
        // chunks pass and the first byte of a fifth one throws.
        if (bytes.size() > limit) {
            stream->close();
            throw AiAssistantException(name + QStringLiteral(" 超过允许的大小。"));
        }
    }
    stream->close();
    if (bytes.isEmpty()) {
        throw AiAssistantException(name + QStringLiteral(" 是空文件。"));
    }
    return bytes;
}

AssistantInputAttachment AssistantComposerAttachments::convertPickedImage(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const std::optional<QString> mimeType = assistantAttachmentMimeType(name);
    // Narrower than the check for picked files: a type that is supported but is not an image is
    // refused too.
    if (!mimeType || !mimeType->startsWith(QStringLiteral("image/"))) {
        throw AiAssistantException(name + QStringLiteral(" 的图片格式暂不支持。"));
    }
    const qint64 size = info.size();
    if (size > kImageLimit) {
        throw AiAssistantException(name + QStringLiteral(" 超过 5 MB。"));
    }
    if (size < 1) {
        throw AiAssistantException(name + QStringLiteral(" 是空文件。"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCInfo(lcAttachments) << "picked image could not be opened:" << file.errorString();
        throw AiAssistantException(unreadable());
    }
    // Bounded even when the file grew after it was measured.
    const QByteArray bytes = file.read(kImageLimit + 1);
    // One byte more than the limit was requested, so 5242881 bytes mean too large, while a file of
    // exactly 5242880 bytes is accepted.
    if (bytes.size() > kImageLimit) {
        throw AiAssistantException(name + QStringLiteral(" 超过 5 MB。"));
    }
    // Tested again after reading, because the file may have been emptied since its size was taken.
    if (bytes.isEmpty()) {
        throw AiAssistantException(name + QStringLiteral(" 是空文件。"));
    }
    return AssistantInputAttachment { name, *mimeType, bytes };
}

} // namespace orvu
