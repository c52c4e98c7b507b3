#pragma once

#include "models/assistant/assistant_models.h"
#include "models/mail/mail_models.h"
#include "services/assistant/ai_assistant_service.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace orvu {

class MailService;
class PdfEngineModule;

// What the radar may send about one attachment: text and a few small JPEGs, or why it was skipped.
struct MailRadarPreparedAttachment {
    QString name;
    QString text; // at most 120,000 characters
    QList<AssistantInputAttachment> attachments; // JPEG images
    QString note; // empty when prepared

    [[nodiscard]] static MailRadarPreparedAttachment skipped(QString name, QString note);
    bool operator==(const MailRadarPreparedAttachment&) const = default;
};

// What one file gave on the device.
struct MailRadarExtraction {
    QString text;
    QList<AssistantInputAttachment> images;
};

// Reads one mail attachment on the device (plain text, Office packages, PDF, images) and never
// sends a file in its received form. Stateless: one instance serves every call.
class MailRadarAttachmentProcessor {
public:
    static constexpr qint64 maxAttachmentBytes = 20'971'520;
    static constexpr qint64 maxOfficeBytes = 83'886'080;
    static constexpr qsizetype maxTextLength = 120'000;
    static constexpr int maxImagesPerFile = 3;
    static constexpr qint64 maxJpegBytes = 2'097'152;
    static constexpr int maxImageSide = 1800;
    static constexpr int pdfRenderWidth = 1400;
    // Decoding refuses larger pictures from the header alone: a few bytes can claim gigapixels.
    static constexpr qint64 maxDecodedPixels = 40'000'000;
    // A tall page is rendered at most this high (narrower when needed).
    static constexpr int maxPdfRenderHeight = 5600;

    // Fails only with AiAssistantOperationCancelledException once isActive answers false, or with
    // the error of downloading or reading the file.
    [[nodiscard]] QCoro::Task<MailRadarPreparedAttachment> prepare(MailAttachment attachment,
        MailAccessCredentials credentials, AssistantOperationActive isActive, MailService* mailService,
        MailMessageDetail message) const;

    // The pieces prepare runs on a worker thread; each may throw FormatException.
    // `extension` is lower case; `pdf` is needed for "pdf" only.
    [[nodiscard]] static MailRadarExtraction extract(
        const QString& name, const QString& extension, const QByteArray& bytes, PdfEngineModule* pdf);
    [[nodiscard]] static MailRadarExtraction extractPdf(
        const QString& name, const QByteArray& bytes, PdfEngineModule& pdf);
    [[nodiscard]] static MailRadarExtraction extractOffice(const QString& name, const QByteArray& bytes);
    // The first frame, EXIF orientation applied; none for undecodable or oversized pictures.
    [[nodiscard]] static std::optional<QImage> decodeImage(const QByteArray& bytes);
    // Shrunk to 1,800 pixels and encoded as a JPEG of at most 2 MiB, named "….jpg".
    [[nodiscard]] static std::optional<AssistantInputAttachment> prepareImage(const QString& name, const QImage& image);
    // Pages (from 1) a PDF of that many pages renders.
    [[nodiscard]] static QList<int> pdfPagesToRender(int pageCount);
    // The lower-cased text after the last ".", empty without one.
    [[nodiscard]] static QString extensionOf(const QString& name);
};

} // namespace orvu
