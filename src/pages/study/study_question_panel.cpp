/*
 * Shows a study conversation and collects the next question. The owner passes a complete State to
 * apply(), which refreshes the scope buttons, send button and error on each call but rebuilds the
 * message list only when its signature changes. User actions go out through the handlers, and the
 * panel waits for the next State instead of changing its own. The question text is the exception:
 * it lives in the field, and edits are reported through textChanged.
 */
#include "pages/study/study_question_panel.h"

#include "pages/study/study_compact_icon_button.h"
#include "pages/study/study_glyphs.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_accessibility.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_tooltip.h"
#include "widgets/safe_assistant_markdown.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvu {

namespace {

// The student's question: as wide as its longest line, at most its maximum width, wrapping only
// beyond that. A plain wrapping label asks for a narrow column whatever room there is.
class QuestionText final : public QLabel {
public:
    using QLabel::QLabel;

    // Adds the side margins and one spare pixel to the longest line, then caps the sum at the
    // maximum width. With margins of 12 and a maximum of 520, a longest line of 100 gives 125,
    // while one of 600 gives 625, cut to 520, and the text wraps.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        int natural = 0;
        // Measured line by line because horizontalAdvance treats its string as a single line.
        for (const QString& line : text().split(u'\n')) {
            natural = std::max(natural, metrics.horizontalAdvance(line));
        }
        const QMargins margins = contentsMargins();
        const int width = std::min(natural + margins.left() + margins.right() + 1, maximumWidth());
        // The height must come from the capped width, or wrapped lines would be cut off.
        return QSize(width, heightForWidth(width));
    }
};

} // namespace

StudyMessageBubble::StudyMessageBubble(const AssistantStoredMessage& message, QWidget* parent)
    : QWidget(parent)
    , _user(message.isUser())
{
    setObjectName(_user ? QStringLiteral("study-message-user") : QStringLiteral("study-message-assistant"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(0);
    if (_user) {
        auto* label = new QuestionText(message.content, this);
        // Keeps typed markup literal; the label's default format would detect rich text and render
        // it.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // These margins are also the padding of the painted bubble, because paintEvent fills the
        // label's whole geometry.
        label->setContentsMargins(12, 8, 12, 8);
        label->setMaximumWidth(520);
        label->setAttribute(Qt::WA_TranslucentBackground);
        _content = label;
        row->addStretch(1);
        row->addWidget(label);
    } else {
        // The action callback is empty, so an action reported by the renderer has no effect in
        // this pane.
        auto* markdown = new SafeAssistantMarkdown(
            message.content, message.actions, [](const AssistantAction&) {}, 0.8, this);
        markdown->setContentsMargins(0, 4, 0, 4);
        markdown->setMaximumWidth(520);
        _content = markdown;
        row->addWidget(markdown, 1);
    }
}

// Draws the rounded fill behind the student's text. The parent paints before its children, so the
// label appears on top of it; the assistant's messages get no fill.
void StudyMessageBubble::paintEvent(QPaintEvent*)
{
    if (!_user) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(orvuTheme(this).surfaceMuted));
    painter.drawRoundedRect(QRectF(_content->geometry()), 10, 10);
}

// The order matters towards the end: the field, send button, scope buttons and error text must all
// exist before _applyThemeColors() and the first apply() touch them.
StudyQuestionPanel::StudyQuestionPanel(Handlers handlers, QString questionText, QWidget* parent)
    : QWidget(parent)
    , _handlers(std::move(handlers))
{
    setObjectName(QStringLiteral("study-question-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(42);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 0, 6, 0);
    headerRow->setSpacing(6);
    headerRow->addWidget(new OrvuIconView(StudyGlyph::question, 16, header));
    auto* title = new OrvuText(QStringLiteral("学业问答"), OrvuTextRole::titleSmall, header);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAccessibleRole(title, QAccessible::Heading);
    headerRow->addWidget(title, 1);
    auto* history = new StudyCompactIconButton(QStringLiteral("问答历史"), StudyGlyph::history, false, header);
    history->setObjectName(QStringLiteral("study-question-history-button"));
    connect(history, &QAbstractButton::clicked, this, [this] {
        if (_handlers.showHistory) {
            _handlers.showHistory();
        }
    });
    headerRow->addWidget(history);
    column->addWidget(header);
    column->addWidget(orvuDivider(this));

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("study-question-messages"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);
    column->addWidget(orvuDivider(this));

    auto* composer = new QWidget(this);
    auto* composerColumn = new QVBoxLayout(composer);
    composerColumn->setContentsMargins(12, 8, 12, 12);
    composerColumn->setSpacing(8);
    auto* fieldRow = new QHBoxLayout();
    fieldRow->setSpacing(6);
    _field = new QPlainTextEdit(composer);
    _field->setObjectName(QStringLiteral("study-mode-question-field"));
    _field->setPlaceholderText(QStringLiteral("询问Mirel"));
    _field->setAccessibleName(QStringLiteral("询问Mirel"));
    // Tab moves on to the next control instead of typing a tab character.
    _field->setTabChangesFocus(true);
    _field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Set before textChanged is connected, so the initial text is not reported back as an edit.
    _field->setPlainText(questionText);
    // The filter sees key presses before the field does, which lets Enter send instead of breaking
    // the line.
    _field->installEventFilter(this);
    connect(_field, &QPlainTextEdit::textChanged, this, [this] {
        _fitField();
        if (_handlers.textChanged) {
            _handlers.textChanged(_field->toPlainText());
        }
    });
    fieldRow->addWidget(_field, 1);
    _send = new StudyCompactIconButton(QStringLiteral("发送"), StudyGlyph::send, true, composer);
    _send->setObjectName(QStringLiteral("study-mode-send"));
    connect(_send, &QAbstractButton::clicked, this, &StudyQuestionPanel::_requestAsk);
    // Keeps the button level with the last line as the field grows.
    fieldRow->addWidget(_send, 0, Qt::AlignBottom);
    composerColumn->addLayout(fieldRow);

    auto* scope = new QWidget(composer);
    scope->setObjectName(QStringLiteral("study-mode-question-scope"));
    auto* scopeRow = new QHBoxLayout(scope);
    scopeRow->setContentsMargins(0, 0, 0, 0);
    scopeRow->setSpacing(0);
    // The order must match the values of StudyQuestionScope: apply() and scopeButton() convert
    // between the enum and the position in _scopes.
    const std::array<std::tuple<StudyQuestionScope, char32_t, QString>, 3> segments { {
        { StudyQuestionScope::currentPage, StudyGlyph::currentPage, QStringLiteral("询问本页") },
        { StudyQuestionScope::selectedPages, StudyGlyph::selectedPages, QStringLiteral("选择多页提问") },
        { StudyQuestionScope::wholeDocument, StudyGlyph::wholeDocument, QStringLiteral("询问全文件") },
    } };
    for (const auto& [value, glyph, tip] : segments) {
        auto* segment = new QToolButton(scope);
        // A checkable button flips itself on a click before clicked is emitted, so the handler
        // below has to put the check marks back.
        segment->setCheckable(true);
        segment->setAutoRaise(true);
        segment->setFixedSize(40, 28);
        activateOnEnter(segment);
        setPlainToolTip(segment, tip);
        segment->setAccessibleName(tip);
        const StudyQuestionScope chosen = value;
        connect(segment, &QToolButton::clicked, this, [this, chosen] {
            // The state decides what is checked: a dismissed page selector keeps the old scope.
            apply(_state);
            if (_handlers.chooseScope) {
                _handlers.chooseScope(chosen);
            }
        });
        _scopes.append(segment);
        _scopeGlyphs.append(glyph);
        scopeRow->addWidget(segment);
    }
    scopeRow->addStretch(1);
    composerColumn->addWidget(scope);

    _error = new OrvuText(QString(), OrvuTextRole::bodySmall, composer);
    _error->setObjectName(QStringLiteral("study-question-error"));
    _error->setColor(tokenColor(&OrvuThemeExtension::danger));
    setAccessibleRole(_error, QAccessible::StaticText);
    _error->hide();
    composerColumn->addWidget(_error);
    column->addWidget(composer);
    _fitField();
    _applyThemeColors();
    // The field's and the scope buttons' colours follow a later light/dark switch.
    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, [this] { _applyThemeColors(); });
    // The default State selects the current page, hides the error and builds the empty list. No
    // list exists yet, so this first call cannot return early.
    apply(State {});
}

// Colours are baked into the style sheets and icons here, so they have to be written again after
// each theme change. HexArgb keeps the alpha channel. _scopes and _scopeGlyphs are read in
// parallel and must stay the same length.
void StudyQuestionPanel::_applyThemeColors()
{
    const OrvuThemeExtension& t = orvuTheme(this);
    _field->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none; border-radius: 10px;"
                       " padding: 6px 8px; } QPlainTextEdit:focus { border: 1.2px solid %3; }")
            .arg(QColor::fromRgba(t.surfaceMuted).name(QColor::HexArgb),
                QColor::fromRgba(t.textPrimary).name(QColor::HexArgb),
                QColor::fromRgba(t.textSecondary).name(QColor::HexArgb)));
    for (qsizetype i = 0; i < _scopes.size(); ++i) {
        QToolButton* segment = _scopes[i];
        segment->setIcon(OrvuIcons::icon(_scopeGlyphs[i], QColor::fromRgba(t.textPrimary), 16));
        segment->setStyleSheet(
            QStringLiteral("QToolButton { border: 1px solid %1; background: transparent; min-height: 28px;"
                           " max-height: 28px; min-width: 40px; padding: 0px; border-radius: 0px; }"
                           " QToolButton:checked { background: %2; }")
                .arg(QColor::fromRgba(t.border).name(QColor::HexArgb),
                    QColor::fromRgba(t.surfaceMuted).name(QColor::HexArgb)));
    }
}

// An index outside the list yields a null pointer.
QToolButton* StudyQuestionPanel::scopeButton(StudyQuestionScope scope) const { return _scopes.value(int(scope)); }

// Tests the label's own hidden flag instead of its visibility, so an error is still reported while
// the whole panel is not on screen. The text alone would not do, because hiding the label leaves
// the old message in it.
std::optional<QString> StudyQuestionPanel::errorText() const
{
    return _error->isHidden() ? std::nullopt : std::optional<QString>(_error->text());
}

QString StudyQuestionPanel::questionText() const { return _field->toPlainText(); }

void StudyQuestionPanel::setQuestionText(const QString& text)
{
    // Setting equal text would still move the cursor to the start, clear the undo history and emit
    // textChanged. The check lets an owner pass the reported text straight back while the student
    // types.
    if (_field->toPlainText() != text) {
        _field->setPlainText(text);
    }
}

// For a plain text edit the document's height is counted in lines, wrapped ones included, not in
// pixels. With a line spacing of 16, one line gives 38 and three give 70; ten are clamped to four
// and give 86, and the rest scrolls without a visible bar.
void StudyQuestionPanel::_fitField()
{
    const QFontMetrics metrics(_field->font());
    const int lines = std::clamp(int(_field->document()->size().height()), 1, 4);
    _field->setFixedHeight(lines * metrics.lineSpacing() + 22);
}

// Used for both the button's enabled state and _requestAsk(), so mouse and keyboard follow the
// same rule.
bool StudyQuestionPanel::_canSend() const { return !_state.asking && !_state.sending; }

// The handler gets no text: the owner takes it from textChanged or questionText(). The field is
// not cleared here.
void StudyQuestionPanel::_requestAsk()
{
    if (_canSend() && _handlers.ask) {
        _handlers.ask();
    }
}

bool StudyQuestionPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && !(key->modifiers() & Qt::ShiftModifier)) {
            // The keyboard's send action asks only while the send button would.
            _requestAsk();
            // Swallowed even when nothing was sent, so Enter does not add a line while an answer
            // is under way. Shift+Enter passes through and does.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StudyQuestionPanel::apply(const State& state)
{
    // Stored first because _canSend() reads _state. The scope buttons pass _state itself, which
    // makes this a harmless self-assignment.
    _state = state;
    for (int i = 0; i < _scopes.size(); ++i) {
        // setChecked does not emit clicked, so this cannot call the scope handler again.
        _scopes[i]->setChecked(StudyQuestionScope(i) == state.scope);
    }
    _send->setBusy(state.asking);
    _send->setEnabled(_canSend());
    if (state.questionError) {
        // Must be worked out before the label is updated and shown. The error is announced when it
        // appears or its text changes, not on each later apply() that repeats it.
        const bool changed = _error->isHidden() || _error->text() != *state.questionError;
        _error->setText(*state.questionError);
        _error->setAccessibleName(*state.questionError);
        _error->show();
        if (changed) {
            announce(_error);
        }
    } else {
        _error->hide();
    }

    // Built from the message count, the pending flag and the last message's content. Two messages
    // ending in "Hi" with an answer pending give "2pHi"; when the answer arrives as a third
    // message it starts with "3-", and the list is rebuilt.
    QString signature = QString::number(state.messages.size()) + (state.pending ? u'p' : u'-');
    if (!state.messages.isEmpty()) {
        signature += state.messages.last().content;
    }
    // Returning here keeps the scroll position and any selected text. Whatever must follow each
    // State has to be done above this point.
    if (_shownSignature == signature && _list) {
        return;
    }
    _shownSignature = signature;
    auto* list = new QWidget();
    list->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(12, 8, 12, 12);
    layout->setSpacing(0);
    // Both values describe the list being built, so they start afresh with it.
    _bubbles = 0;
    _pendingShown = false;
    // A pending answer without messages shows the ring, not the placeholder.
    if (state.messages.isEmpty() && !state.pending) {
        auto* empty = new OrvuText(QStringLiteral("暂无问答记录"), OrvuTextRole::bodySmall, list);
        empty->setObjectName(QStringLiteral("study-question-empty"));
        empty->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        empty->setAlignment(Qt::AlignCenter);
        layout->addWidget(empty, 1);
    } else {
        for (const AssistantStoredMessage& message : state.messages) {
            layout->addWidget(new StudyMessageBubble(message, list));
            ++_bubbles;
        }
        if (state.pending) {
            auto* ring = new OrvuProgressRing(18, 2, list);
            ring->setObjectName(QStringLiteral("study-question-pending"));
            layout->addWidget(ring, 0, Qt::AlignLeft);
            _pendingShown = true;
        }
        layout->addStretch(1);
    }
    _scroll->setWidget(list); // deletes the former list
    _list = list;
    QScrollBar* bar = _scroll->verticalScrollBar();
    // Queued because the scroll bar's range follows the new list's layout; setting the value right
    // away could use the former maximum. With the bar as context, the call is dropped if the bar
    // is destroyed first.
    QMetaObject::invokeMethod(
        bar, [bar] { bar->setValue(bar->maximum()); }, Qt::QueuedConnection);
}

} // namespace orvu
