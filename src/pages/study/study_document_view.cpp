/*
 * Keeps a viewer on one of its faces through a single QStackedWidget. The stack's current widget
 * is the only record of the state: message() and isLoading() read it back, so no flag can drift
 * from what is on screen. Subclasses move between the faces with the protected _show methods and
 * pass events to the host with the _report methods.
 */
#include "pages/study/study_document_view.h"

#include "theme/orvu_theme.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_text.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace orvu {

StudyDocumentView::StudyDocumentView(QString title, StudyDocumentViewerCallbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , _title(std::move(title))
    , _callbacks(std::move(callbacks))
    , _stack(new QStackedWidget(this))
    , _progress(new QWidget(_stack))
    , _messagePanel(new OrvuColorFill(tokenColor(&OrvuThemeExtension::canvas), 0, _stack))
    , _message(new OrvuText({}, OrvuTextRole::bodyMedium, _messagePanel))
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
    _message->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    auto* messageLayout = new QVBoxLayout(_messagePanel);
    const int margin = int(orvuTheme(this).spaceLg);
    messageLayout->setContentsMargins(margin, margin, margin, margin);
    messageLayout->addWidget(_message);
    _stack->addWidget(_messagePanel);
    // A new view counts as loading until a subclass calls _showMessage() or _showContent().
    _stack->setCurrentWidget(_progress);
}

QString StudyDocumentView::message() const
{
    // The label keeps its last text after the stack has moved on, so the text counts only while
    // its panel is in front.
    return _stack->currentWidget() == _messagePanel ? _message->text() : QString();
}

bool StudyDocumentView::isLoading() const { return _stack->currentWidget() == _progress; }

void StudyDocumentView::_showProgress() { _stack->setCurrentWidget(_progress); }

void StudyDocumentView::_showMessage(const QString& text)
{
    _message->setText(text);
    _stack->setCurrentWidget(_messagePanel);
}

void StudyDocumentView::_showContent(QWidget* content)
{
    // The same widget may be shown again after a ring or a message: it joins the stack once, which
    // makes the stack its parent, and later calls only bring it to the front.
    if (_stack->indexOf(content) < 0) {
        _stack->addWidget(content);
    }
    _stack->setCurrentWidget(content);
}

void StudyDocumentView::_reportPage(const StudyPageSnapshot& snapshot) const
{
    // Calling an empty std::function throws, so a host may leave any of the three callbacks unset.
    if (_callbacks.pageChanged) {
        _callbacks.pageChanged(snapshot);
    }
}

void StudyDocumentView::_reportAccess()
{
    if (_callbacks.accessReady) {
        // The host receives a plain pointer to this view, valid only while the view lives.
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
