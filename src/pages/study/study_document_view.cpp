#include "pages/study/study_document_view.h"

#include "theme/orvu_theme.h"
#include "widgets/orvu_progress_ring.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orvu {

StudyDocumentView::StudyDocumentView(QString title, StudyDocumentViewerCallbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , _title(std::move(title))
    , _callbacks(std::move(callbacks))
    , _stack(new QStackedWidget(this))
    , _progress(new QWidget(_stack))
    , _message(new QLabel(_stack))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_stack);

    auto* progressLayout = new QVBoxLayout(_progress);
    auto* ring = new OrvuProgressRing(28, 3, _progress);
    ring->setObjectName(QStringLiteral("study-document-progress"));
    progressLayout->addWidget(ring, 0, Qt::AlignCenter);
    _stack->addWidget(_progress);

    _message->setObjectName(QStringLiteral("study-document-message"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _message->setTextFormat(Qt::PlainText);
    _message->setAutoFillBackground(true);
    QPalette palette = _message->palette();
    const OrvuThemeExtension& t = orvuTheme(this);
    palette.setColor(QPalette::Window, OrvuThemeExtension::color(t.canvas));
    palette.setColor(QPalette::WindowText, OrvuThemeExtension::color(t.textSecondary));
    _message->setPalette(palette);
    _stack->addWidget(_message);
    _stack->setCurrentWidget(_progress);
}

QString StudyDocumentView::message() const
{
    return _stack->currentWidget() == _message ? _message->text() : QString();
}

bool StudyDocumentView::isLoading() const { return _stack->currentWidget() == _progress; }

void StudyDocumentView::_showProgress() { _stack->setCurrentWidget(_progress); }

void StudyDocumentView::_showMessage(const QString& text)
{
    _message->setText(text);
    _stack->setCurrentWidget(_message);
}

void StudyDocumentView::_showContent(QWidget* content)
{
    if (_stack->indexOf(content) < 0) {
        _stack->addWidget(content);
    }
    _stack->setCurrentWidget(content);
}

void StudyDocumentView::_reportPage(const StudyPageSnapshot& snapshot) const
{
    if (_callbacks.pageChanged) {
        _callbacks.pageChanged(snapshot);
    }
}

void StudyDocumentView::_reportAccess()
{
    if (_callbacks.accessReady) {
        _callbacks.accessReady(this);
    }
}

void StudyDocumentView::_reportDrag(double dx) const
{
    if (_callbacks.thumbnailResize) {
        _callbacks.thumbnailResize(dx);
    }
}

} // namespace orvu
