/*
 * Follows the asynchronous preparation of one document and swaps the pane's single body to match:
 * a progress ring, a failure with a retry button, or the viewer. refresh starts each round and
 * hands the task to _follow, which waits and then shows the outcome. A generation counter ties
 * each wait to its round, so only the latest one may change the pane. Every change of body goes
 * through _setBody.
 */
#include "pages/study/study_document_pane.h"

#include "core/detach.h"
#include "core/exceptions.h"
#include "core/failure_text.h"
#include "models/study/study_logging.h"
#include "pages/study/study_glyphs.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_text.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace orvu {

StudyDocumentPane::StudyDocumentPane(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("study-document-") + _inputs.document.key);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    refresh();
    // The retry glyph is drawn in the colour on the button's fill, which a theme switch changes.
    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, [this] {
        // Null whenever no failure body exists, since the button is destroyed along with its body.
        if (_retry) {
            _retry->setIcon(_retryIcon());
        }
    });
}

QIcon StudyDocumentPane::_retryIcon() const
{
    return OrvuIcons::icon(StudyGlyph::retry, OrvuTheme::of(this).colorScheme.onPrimary, 18);
}

void StudyDocumentPane::_setBody(QWidget* body)
{
    // Deleted later rather than at once: a click on retry reaches this point while the old body's
    // button is still handling its signal. Hiding it first keeps it from showing beside the new
    // body.
    if (_body) {
        _body->hide();
        _body->deleteLater();
    }
    _body = body;
    _layout->addWidget(body);
}

void StudyDocumentPane::refresh()
{
    // Raised before the early returns too, so that an older wait cannot replace the failure shown
    // here.
    ++_generation;
    if (!_inputs.preparation) {
        _showFailure(kUnreadableMessage);
        return;
    }
    SharedTask<AssistantStudyDocumentCopy> preparation = _inputs.preparation();
    if (!preparation.isValid()) {
        _showFailure(kUnreadableMessage);
        return;
    }
    // A task that has already finished goes straight to its result without showing the ring.
    if (preparation.isRunning()) {
        _showProgress();
    }
    detach(_follow(std::move(preparation)));
}

QCoro::Task<> StudyDocumentPane::_follow(SharedTask<AssistantStudyDocumentCopy> preparation)
{
    const QPointer<StudyDocumentPane> self(this);
    // Read before the first wait, while it is still the value refresh has just set.
    const int generation = _generation;
    std::optional<AssistantStudyDocumentCopy> copy;
    QString failure;
    try {
        copy = co_await preparation;
    } catch (const OrvuError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        qCWarning(lcStudy) << "study document preparation failed:" << orvu::failureText(error);
    }
    // If a retry raised the counter from 1 to 2 during the wait, the older follower still holds 1
    // and stops here. The pointer is tested first because the pane itself may be gone.
    if (!self || self->_generation != generation) {
        co_return;
    }
    // No copy means an exception was caught; only an OrvuError brings its own text for the user.
    if (!copy) {
        self->_showFailure(failure.isEmpty() ? kUnreadableMessage : failure);
        co_return;
    }
    self->_failure.clear();
    self->_shown = Shown::viewer;
    QWidget* viewer = self->_inputs.buildViewer ? self->_inputs.buildViewer(*copy, self) : new QWidget(self);
    self->_viewer = viewer;
    self->_setBody(viewer);
}

void StudyDocumentPane::_showProgress()
{
    _shown = Shown::progress;
    // Cleared by hand, as the old viewer lives on until its deferred deletion and viewer() would
    // still return it.
    _viewer = nullptr;
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("study-document-progress"));
    auto* layout = new QVBoxLayout(body);
    auto* ring = new OrvuProgressRing(28, 3, body);
    ring->setAccessibleName(kProgressLabel);
    layout->addStretch(1);
    layout->addWidget(ring, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    _setBody(body);
}

void StudyDocumentPane::_showFailure(const QString& text)
{
    _shown = Shown::failure;
    _failure = text;
    _viewer = nullptr;
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("study-document-failure"));
    auto* layout = new QVBoxLayout(body);
    layout->addStretch(1);
    auto* message = new OrvuText(text, OrvuTextRole::bodyMedium, body);
    message->setObjectName(QStringLiteral("study-document-failure-text"));
    message->setAlignment(Qt::AlignHCenter);
    layout->addWidget(message);
    layout->addSpacing(12);
    auto* retry = new QPushButton(_retryIcon(), QStringLiteral("重试"), body);
    _retry = retry;
    retry->setObjectName(QStringLiteral("study-document-retry"));
    connect(retry, &QPushButton::clicked, this, [this] {
        // The drop has to come before refresh, which would otherwise be handed the same failed
        // preparation again.
        if (_inputs.dropPreparation) {
            _inputs.dropPreparation();
        }
        refresh();
    });
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    _setBody(body);
}

} // namespace orvu
