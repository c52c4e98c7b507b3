/*
 * Builds a centred column with a heading, one line per document title and a closing note, then
 * registers a method handler with the window hub under the window's id. Through that handler the
 * hub can ask whether a document is held here, or bring the window to the front. The destructor
 * clears the handler again, provided the hub still exists.
 */
#include "pages/study/study_window_placeholder.h"

#include "core/exceptions.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_text.h"

#include <QPointer>
#include <QVBoxLayout>

namespace orvu {

StudyWindowPlaceholder::StudyWindowPlaceholder(
    WindowId id, QList<AssistantStudyDocument> documents, std::shared_ptr<WindowHub> hub, QWidget* parent)
    : QWidget(parent)
    , _id(id)
    , _documents(std::move(documents))
    , _hub(hub)
{
    setObjectName(QStringLiteral("study-window-placeholder"));
    setWindowTitle(_documents.isEmpty() ? QStringLiteral("学业模式") : _documents.first().title);
    resize(960, 720);
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* layout = new QVBoxLayout(this);
    const int xl = int(t.spaceXl);
    layout->setContentsMargins(xl, xl, xl, xl);
    layout->setSpacing(int(t.spaceSm));
    layout->addStretch();
    auto* title = new OrvuText(QStringLiteral("学业模式"), OrvuTextRole::headlineSmall, this);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    for (const AssistantStudyDocument& document : _documents) {
        auto* line = new OrvuText(document.title, OrvuTextRole::titleSmall, this);
        line->setAlignment(Qt::AlignHCenter);
        layout->addWidget(line);
    }
    auto* note = new OrvuText(kUnavailableMessage, OrvuTextRole::bodyMedium, this);
    note->setAlignment(Qt::AlignHCenter);
    note->setObjectName(QStringLiteral("study-window-placeholder-note"));
    layout->addWidget(note);
    layout->addStretch();

    // The hub stores the handler and may outlive this widget, so the lambda holds a guarded
    // pointer and answers false once the widget is gone.
    const QPointer<StudyWindowPlaceholder> self(this);
    hub->setMethodHandler(_id, [self](QString method, Json argument) -> QCoro::Task<Json> {
        if (!self) {
            co_return Json(false);
        }
        if (method == QLatin1String("study.containsDocument")) {
            // An argument that yields no string becomes an empty key, which matches only a
            // document whose own key is empty.
            const QString key = jsonString(argument).value_or(QString());
            bool holds = false;
            for (const AssistantStudyDocument& document : self->_documents) {
                holds = holds || document.key == key;
            }
            co_return Json(holds);
        }
        if (method == QLatin1String("study.focus")) {
            self->show();
            self->raise();
            self->activateWindow();
            co_return Json(true);
        }
        // Thrown inside the coroutine, so the caller meets it when awaiting the task.
        throw MissingPluginException(QStringLiteral("No handler for study window method ") + method);
    });
}

StudyWindowPlaceholder::~StudyWindowPlaceholder()
{
    // The hub is held weakly; if it went first there is no handler left to clear.
    if (const std::shared_ptr<WindowHub> hub = _hub.lock()) {
        hub->setMethodHandler(_id, {});
    }
}

} // namespace orvu
