#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QtPlugin>

class QPdfDocument;

namespace orvu {

// One PDF document read from memory by the PDF engine.
class PdfEngineDocument : public QObject {
    Q_OBJECT
public:
    enum class Status { loading, ready, error };
    using QObject::QObject;

    // Keeps its own copy of the bytes while the document is open.
    virtual void load(const QByteArray& bytes) = 0;
    [[nodiscard]] virtual Status status() const = 0;
    [[nodiscard]] virtual int pageCount() const = 0;
    [[nodiscard]] virtual QSizeF pagePointSize(int page) const = 0;
    // The page drawn at `pageSize` pixels (annotations included, transparent where blank); with a
    // clip, only that part of it, as an image of the clip's size.
    [[nodiscard]] virtual QImage render(int page, QSize pageSize, QRect clip = {}) = 0;
    // The text of one page (from 0); empty when it has none.
    [[nodiscard]] virtual QString pageText(int page) = 0;
    // The engine's own document, for code that links the engine.
    [[nodiscard]] virtual QPdfDocument* engineDocument() = 0;

Q_SIGNALS:
    void statusChanged();
};

class PdfEngineModule {
public:
    virtual ~PdfEngineModule() = default;
    // A document may be made, used and destroyed on a worker thread (without a parent there);
    // loading from memory is done when load returns.
    [[nodiscard]] virtual PdfEngineDocument* createDocument(QObject* parent) = 0;
    // The text of one page (from 0) of the document in bytes; empty when it has none or cannot be
    // read. Safe on any thread: it opens a document of its own there.
    [[nodiscard]] virtual QString pageText(const QByteArray& bytes, int page) = 0;
};

// Loads the module on first call; null (and logged) when it cannot be loaded.
[[nodiscard]] PdfEngineModule* pdfEngineModule();
[[nodiscard]] bool pdfEngineModuleLoaded();

} // namespace orvu

#define OrvuPdfEngineModule_iid "app.handsorvu.orvu.PdfEngineModule/1"
Q_DECLARE_INTERFACE(orvu::PdfEngineModule, OrvuPdfEngineModule_iid)
