// The PDF engine's side of the PDF views: its own module, so that only a process that opens a PDF
// maps the engine.
#include "platform/pdf_engine.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QPdfSelection>

namespace orvu {

namespace {

class EngineDocument final : public PdfEngineDocument {
public:
    explicit EngineDocument(QObject* parent)
        : PdfEngineDocument(parent)
        , _document(this)
    {
        connect(&_document, &QPdfDocument::statusChanged, this, [this] { Q_EMIT statusChanged(); });
    }

    ~EngineDocument() override { _document.close(); }

    void load(const QByteArray& bytes) override
    {
        _document.close();
        _buffer.close();
        _buffer.setData(bytes);
        _buffer.open(QIODevice::ReadOnly);
        _document.load(&_buffer);
    }

    Status status() const override
    {
        switch (_document.status()) {
        case QPdfDocument::Status::Ready:
            return Status::ready;
        case QPdfDocument::Status::Error:
            return Status::error;
        default:
            return Status::loading;
        }
    }

    int pageCount() const override { return _document.pageCount(); }
    QSizeF pagePointSize(int page) const override { return _document.pagePointSize(page); }

    QImage render(int page, QSize pageSize, QRect clip) override
    {
        QPdfDocumentRenderOptions options;
        options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
        if (clip.isNull()) {
            return _document.render(page, pageSize, options);
        }
        // The page is drawn at pageSize, shifted so that the clip's corner lands on the image's.
        options.setScaledSize(pageSize);
        options.setScaledClipRect(clip);
        return _document.render(page, clip.size(), options);
    }

    QString pageText(int page) override
    {
        if (page < 0 || page >= _document.pageCount()) {
            return {};
        }
        return _document.getAllText(page).text();
    }

    QPdfDocument* engineDocument() override { return &_document; }

private:
    // The buffer outlives the document that reads from it.
    QBuffer _buffer;
    QPdfDocument _document;
};

} // namespace

class PdfEngineModulePlugin final : public QObject, public PdfEngineModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OrvuPdfEngineModule_iid)
    Q_INTERFACES(orvu::PdfEngineModule)

public:
    PdfEngineDocument* createDocument(QObject* parent) override { return new EngineDocument(parent); }

    QString pageText(const QByteArray& bytes, int page) override
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        // From memory the engine reads the whole document before load returns.
        document.load(&buffer);
        if (document.status() != QPdfDocument::Status::Ready || page < 0 || page >= document.pageCount()) {
            return {};
        }
        const QString text = document.getAllText(page).text();
        document.close();
        return text;
    }
};

} // namespace orvu

#include "pdf_engine_module.moc"
