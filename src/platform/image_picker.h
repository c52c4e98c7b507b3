#pragma once

#include <QCoroTask>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace orvu {

enum class ImagePickerSource { gallery, camera };
enum class ImagePickerCamera { rear, front };

struct ImagePickerOptions {
    // A larger image is scaled down to fit, keeping its proportions; a smaller one stays as it is.
    int maxWidth = 2048;
    int maxHeight = 2048;
    // Encoder quality, 0–100.
    int imageQuality = 88;
    // Off: the written file carries no metadata of the original (place, device).
    bool requestFullMetadata = false;
};

// Picks photos. Every image is decoded and written anew into a private folder; the path handed
// back is that copy, whose name ends in the extension of the format it was written in.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;

    // Several images from the library; empty when the user cancelled.
    [[nodiscard]] virtual QCoro::Task<QStringList> pickMultiImage(QWidget* parent, ImagePickerOptions options) = 0;
    // One image from the library or the camera; none when the user cancelled. A source the
    // desktop does not have fails with PlatformException.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> pickImage(QWidget* parent, ImagePickerSource source,
        ImagePickerOptions options, ImagePickerCamera preferredCamera = ImagePickerCamera::rear)
        = 0;

    // Qt's open dialog filtered to images; the camera reports that there is none ("no_camera").
    // outputFolder defaults to a per-user private cache folder; chooser replaces the dialog in tests.
    using Chooser = std::function<QCoro::Task<QStringList>(QWidget* parent, QString title, QString nameFilter)>;
    [[nodiscard]] static std::shared_ptr<ImagePicker> system(QString outputFolder = {}, Chooser chooser = {});
};

// The message of the camera refusal on this desktop.
[[nodiscard]] QString imagePickerNoCameraMessage();

// Decodes the image at sourcePath (bounded: an allocation limit and a pixel count read from the
// header before decoding), scales it down to fit the options and writes it into outputFolder
// (0700, file 0600) as JPEG at the options' quality, or as PNG when it has transparency. Gives the
// written path; PlatformException when the file is not a readable image or cannot be written.
// Blocking: run it on a worker.
[[nodiscard]] QString reencodePickedImage(
    const QString& sourcePath, const QString& outputFolder, const ImagePickerOptions& options);

} // namespace orvu
