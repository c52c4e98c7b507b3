/*
 * Builds the assistant's input area: a text field that grows with its content, a row of buttons
 * under it, attachment cards above it and a strip of suggestions above the whole surface. User
 * actions flow outwards as calls on the page, such as _send() or removeAttachment(). State flows
 * inwards through refresh(), which reads the page and its controller and sets the widgets that
 * differ. The suggestion strip and the attachment row are not edited in place; they are thrown
 * away and built again. The constructor builds the attachment row once but does not call
 * refresh(), so enabled states and suggestions are first synchronised by a later call.
 */
#include "pages/assistant/ai_assistant_composer.h"

#include "pages/assistant/ai_assistant_message_rows.h"
#include "pages/assistant/ai_assistant_page.h"
#include "pages/assistant/assistant_attachment_card.h"
#include "pages/assistant/thinking_effort_control.h"
#include "state/assistant/ai_assistant_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_tooltip.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextBlock>
#include <QVBoxLayout>

namespace orvu {

namespace {

constexpr char32_t kAttachGlyph = 0xE145; // add
constexpr char32_t kSendGlyph = 0xE5D8; // arrow_upward
constexpr char32_t kOtherGlyph = 0xE3C9; // edit
constexpr char32_t kChoiceGlyph = 0xE5CC; // chevron_right
constexpr char32_t kRemoveGlyph = 0xE5CD; // close

// The 40 × 40 buttons of the composer row: tonal (attach) or filled in the brand colour (send).
class ComposerButton : public OrvuIconButton {
public:
    ComposerButton(char32_t glyph, const QString& tooltip, bool filled, QWidget* parent)
        : OrvuIconButton(glyph, 20, tooltip, parent)
        , _filled(filled)
    {
        setMinimumSize(40, 40);
        setFixedSize(40, 40);
    }
    [[nodiscard]] QSize sizeHint() const override { return { 40, 40 }; }

protected:
    // Paints the whole button without calling the base class, so the disabled, hover, pressed and
    // focus looks all have to be produced here.
    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill;
        QColor ink;
        if (_filled) {
            fill = isEnabled() ? QColor::fromRgba(t.brand) : QColor::fromRgba(t.surfaceMuted);
            ink = isEnabled() ? QColor::fromRgba(t.surface) : QColor::fromRgba(t.textMuted);
        } else {
            // The tonal variant is the brand colour at 10% opacity, halved to 5% when disabled.
            fill = OrvuThemeExtension::withOpacity(t.brand, isEnabled() ? 0.10 : 0.05);
            ink = QColor::fromRgba(isEnabled() ? t.textPrimary : t.textMuted);
        }
        // Pressed wins over hovered: 115 darkens more than 108. A disabled button reacts to
        // neither.
        if (isEnabled() && (isDown() || hovered())) {
            fill = fill.darker(isDown() ? 115 : 108);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // The half-pixel inset keeps the antialiased edge inside the widget instead of being
        // clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        if (hasFocus()) {
            painter.setPen(QPen(QColor::fromRgba(t.brand), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        }
        OrvuIcons::paint(painter, rect(), glyph(), ink, iconSize());
    }

private:
    bool _filled;
};

} // namespace

// ---- Field ----

AiAssistantComposerField::AiAssistantComposerField(int maxLength, QWidget* parent)
    : QPlainTextEdit(parent)
    , _maxLength(maxLength)
{
    setFrameShape(QFrame::NoFrame);
    setPlaceholderText(QStringLiteral("问问Mirel"));
    // Tab leaves the field rather than inserting a tab character; the tab order set by the
    // composer relies on this.
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The vertical policy is Fixed because the height is driven by setFixedHeight() below, not by
    // the layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(2);
    viewport()->setAutoFillBackground(false);
    // With the field's own background and border gone, the rounded surface behind it shows
    // through.
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    connect(document(), &QTextDocument::contentsChange, this,
        [this](int position, int, int added) { _limit(position, added); });
    // Text that wraps or loses a line changes the document size, and the field follows. The
    // comparison skips a relayout when the height stays the same, as it does beyond five lines.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] {
        const int h = sizeHint().height();
        if (h != height()) {
            setFixedHeight(h);
        }
    });
    // Sets the starting height, since the signal above only reports later changes.
    setFixedHeight(sizeHint().height());
}

int AiAssistantComposerField::shownLines() const
{
    // The plain-text layout measures its height in lines.
    const int lines = int(document()->documentLayout()->documentSize().height());
    // An empty field still shows one line. Past five lines the field stops growing and the
    // vertical scroll bar takes over.
    return std::clamp(lines, 1, 5);
}

QSize AiAssistantComposerField::sizeHint() const
{
    const int line = fontMetrics().lineSpacing();
    const int margins = int(document()->documentMargin() * 2) + contentsMargins().top() + contentsMargins().bottom();
    // With a line spacing of 20, a document margin of 2 and no contents margins, three lines give
    // 60 + 4 + 4 = 68 and the five-line cap gives 108. The width is only a hint, as the field
    // expands horizontally.
    return { 200, shownLines() * line + margins + 4 };
}

void AiAssistantComposerField::_limit(int position, int added)
{
    // Removing the excess changes the document and so re-enters this slot; the flag stops that
    // inner call. A change that adds nothing cannot push the text over the limit.
    if (_limiting || added <= 0) {
        return;
    }
    const int length = int(toPlainText().size());
    if (length <= _maxLength) {
        return;
    }
    // Typing, pasting and input methods all stop at the limit: the excess of this insertion goes.
    _limiting = true;
    const int excess = length - _maxLength;
    QTextCursor cursor(document());
    // characterCount() includes the closing paragraph separator, which a cursor cannot move past,
    // so the end is capped one short of it.
    const int end = std::min(position + added, document()->characterCount() - 1);
    // Cuts the tail of the insertion and never reaches into text before it. With a limit of 100
    // and 98 characters present, pasting 5 at position 10 gives a length of 103 and an excess of
    // 3; end is 15, so 12 to 15 is removed and the first two pasted characters stay.
    cursor.setPosition(std::max(position, end - excess));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    _limiting = false;
}

void AiAssistantComposerField::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter) {
        // Enter on the numeric keypad carries KeypadModifier; masking it out makes that key behave
        // like Return.
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::NoModifier) {
            event->accept();
            // Without a handler the key is still accepted and swallowed, so plain Enter never
            // inserts a line break by itself.
            if (onEnter) {
                onEnter();
            }
            return;
        }
        if (modifiers == Qt::ShiftModifier) {
            event->accept();
            if (onShiftEnter) {
                onShiftEnter();
            }
            return;
        }
        // Other combinations are not bound and insert nothing either.
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void AiAssistantComposerField::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    // Emitted after the base class has handled the event; the composer uses it to repaint the
    // surface border.
    Q_EMIT focusChanged(true);
}

void AiAssistantComposerField::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    Q_EMIT focusChanged(false);
}

// ---- Suggestion button ----

AiAssistantSuggestionButton::AiAssistantSuggestionButton(const AssistantSuggestion& suggestion, QWidget* parent)
    : QAbstractButton(parent)
    , _suggestion(suggestion)
{
    activateOnEnter(this);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setText(suggestion.label);
    setAccessibleName(
        suggestion.isOther ? QStringLiteral("其他，自行输入") : QStringLiteral("选择") + suggestion.label);
    setPlainToolTip(this, suggestion.label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The preferred height is worked out for an assumed width of 480, which leaves 422 for the text.
QSize AiAssistantSuggestionButton::sizeHint() const { return { 240, heightForWidth(480) }; }

int AiAssistantSuggestionButton::heightForWidth(int width) const
{
    QFont font = this->font();
    font.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(font);
    // Subtracts the left padding 16, the icon 18, the gap 10 and the right padding 14.
    // paintEvent() uses the same numbers for its text rectangle, so change both together.
    const int textWidth = std::max(40, width - 16 - 18 - 10 - 14);
    const QRect bounds = metrics.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, _suggestion.label);
    const int lines = std::clamp(bounds.height() / std::max(1, metrics.lineSpacing()), 1, 2);
    // The 20 is the padding of 10 above and below the text. With a line spacing of 20, one line
    // needs 40 and is raised to 48, while two lines give 60.
    return std::max(48, lines * metrics.lineSpacing() + 20);
}

void AiAssistantSuggestionButton::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = QColor::fromRgba(t.surface);
    QPen border(OrvuThemeExtension::withOpacity(t.border, 1.0), 1);
    // Pressed takes precedence over focused, and a disabled button keeps the plain look.
    if (isEnabled() && isDown()) {
        fill = OrvuThemeExtension::withOpacity(t.brand, 0.12);
    } else if (isEnabled() && hasFocus()) {
        fill = QColor::fromRgba(t.surfaceMuted);
        border = QPen(QColor::fromRgba(t.brand), 1.6);
    }
    painter.setPen(border);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);

    QFont font = this->font();
    // Must match the weight measured in heightForWidth(), or the text would no longer fit the
    // height reserved for it.
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    const QColor ink = QColor::fromRgba(isEnabled() ? t.textPrimary : t.textMuted);
    painter.setPen(ink);
    const QRect textRect = rect().adjusted(16, 10, -(14 + 18 + 10), -10);
    // At most two lines; the second one ends in an ellipsis when it is cut.
    const QFontMetrics metrics(font);
    QStringList lines;
    QString rest = _suggestion.label;
    while (!rest.isEmpty() && lines.size() < 2) {
        int fit = int(rest.size());
        // Starts from the whole remaining text and drops one character at a time until it fits, so
        // lines break between characters, not words. Stopping at 1 ensures that each pass consumes
        // something and the outer loop ends even in a very narrow button.
        while (fit > 1 && metrics.horizontalAdvance(rest.left(fit)) > textRect.width()) {
            --fit;
        }
        // The second line is the last one allowed, so if the rest does not fit, all of it is
        // handed to elidedText() instead of being split again.
        if (lines.size() == 1 && fit < rest.size()) {
            lines.append(metrics.elidedText(rest, Qt::ElideRight, textRect.width()));
            rest.clear();
            break;
        }
        lines.append(rest.left(fit));
        rest = rest.mid(fit);
    }
    const int total = int(lines.size()) * metrics.lineSpacing();
    // Centres the block of one or two lines vertically.
    int y = textRect.top() + (textRect.height() - total) / 2;
    for (const QString& line : lines) {
        painter.drawText(
            QRect(textRect.left(), y, textRect.width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
    const QRectF iconRect(width() - 14 - 18, (height() - 18) / 2.0, 18, 18);
    OrvuIcons::paint(painter, iconRect, _suggestion.isOther ? kOtherGlyph : kChoiceGlyph,
        QColor::fromRgba(isEnabled() ? t.textSecondary : t.textMuted), 18);
}

// ---- Composer ----

AiAssistantComposer::AiAssistantComposer(AiAssistantPage* page, QWidget* parent)
    : QWidget(parent)
    , _page(page)
    , _column(new QVBoxLayout(this))
    , _surface(new AiAssistantPanelBox({}, 22, this))
    , _surfaceColumn(new QVBoxLayout(_surface))
    , _field(new AiAssistantComposerField(AiAssistantPage::kComposerMaxLength, _surface))
    , _attach(new ComposerButton(kAttachGlyph, QStringLiteral("添加内容"), false, _surface))
    , _thinking(nullptr)
    , _send(new ComposerButton(kSendGlyph, QStringLiteral("发送"), true, _surface))
{
    setObjectName(QStringLiteral("assistant-composer"));
    _column->setContentsMargins(16, 8, 16, 16);
    _column->setSpacing(8);

    _surface->setObjectName(QStringLiteral("assistant-composer-surface"));
    const QPointer<AiAssistantComposerField> field = _field;
    // Evaluates focus at the time of the call, so the border turns to the brand colour while the
    // field is being edited. The QPointer covers the field being destroyed before the surface.
    _surface->setColors([field](const OrvuThemeExtension& t) {
        const bool focused = field && field->hasFocus();
        return std::pair<QColor, std::optional<QColor>>(QColor::fromRgba(t.surface),
            focused ? QColor::fromRgba(t.brand) : OrvuThemeExtension::withOpacity(t.border, 0.82));
    });
    auto* shadow = new QGraphicsDropShadowEffect(_surface);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 28));
    _surface->setGraphicsEffect(shadow);
    _surfaceColumn->setContentsMargins(14, 10, 10, 10);
    _surfaceColumn->setSpacing(6);

    _field->setObjectName(QStringLiteral("assistant-composer-input"));
    _field->setAccessibleName(QStringLiteral("问问Mirel"));
    // Enter and the send button both end in the page's _send(); Enter does so directly, without
    // going through the button.
    _field->onEnter = [page] { page->_send(); };
    _field->onShiftEnter = [page] { page->_insertComposerNewLine(); };
    // The border colour depends on focus, so a focus change has to request a repaint of the
    // surface.
    connect(_field, &AiAssistantComposerField::focusChanged, this, [this] { _surface->update(); });
    _surfaceColumn->addWidget(_field);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _attach->setObjectName(QStringLiteral("assistant-composer-attach"));
    connect(_attach, &QAbstractButton::clicked, this, [page] { page->_openAttachmentSources(); });
    row->addWidget(_attach);
    row->addStretch(1);
    AiAssistantController* controller = page->controller();
    const QPointer<AiAssistantPage> guard(page);
    // Created here rather than in the initialiser list because it starts from the controller's
    // mode, or medium when the page has no controller.
    _thinking = new ThinkingEffortControl(
        controller ? controller->thinkingMode() : AssistantThinkingMode::medium, true,
        [guard](AssistantThinkingMode mode) {
            if (guard && guard->controller()) {
                // The coroutine starts at once and keeps running after the task object is dropped;
                // its result is not awaited here.
                QCoro::Task<> setting = guard->controller()->setThinkingMode(mode);
                Q_UNUSED(setting);
            }
        },
        _surface);
    row->addWidget(_thinking);
    _send->setObjectName(QStringLiteral("assistant-composer-send"));
    connect(_send, &QAbstractButton::clicked, this, [page] { page->_send(); });
    row->addWidget(_send);
    // Tab follows the row from left to right (the send button was made before the effort control).
    setTabOrder(_field, _attach);
    setTabOrder(_attach, _thinking->button());
    setTabOrder(_thinking->button(), _send);
    _surfaceColumn->addLayout(row);
    _column->addWidget(_surface);
    // Shows attachments the page already holds. It needs the field to be in _surfaceColumn first,
    // as the row is inserted above it.
    rebuildAttachments();
}

QAbstractButton* AiAssistantComposer::attachButton() const { return _attach; }

QAbstractButton* AiAssistantComposer::sendButton() const { return _send; }

void AiAssistantComposer::refresh()
{
    AiAssistantController* controller = _page->controller();
    const bool enabled = controller && controller->enabled();
    const bool unavailable = _page->_composerUnavailable();
    const bool sending = controller && controller->isSendingCurrentConversation();
    // The field follows only the controller's enabled state, so text can still be typed while a
    // message is being sent.
    if (_field->isEnabled() != enabled) {
        _field->setEnabled(enabled);
    }
    // Equality means the button is in the wrong state: enabled while unavailable, or disabled
    // while available.
    if (_attach->isEnabled() == unavailable) {
        _attach->setEnabled(!unavailable);
    }
    if (_thinking->isControlEnabled() == unavailable) {
        _thinking->setControlEnabled(!unavailable);
    }
    if (controller && _thinking->mode() != controller->thinkingMode()) {
        _thinking->setMode(controller->thinkingMode());
    }
    // Sending is the only extra condition here: attach and effort stay usable during it, the send
    // button does not.
    const bool canSend = !unavailable && !sending;
    if (_send->isEnabled() != canSend) {
        _send->setEnabled(canSend);
    }
    const QList<AssistantSuggestion> suggestions
        = controller ? controller->currentSuggestions() : QList<AssistantSuggestion>();
    // Suggestions share the send button's condition, so they are disabled while a message is on
    // its way.
    _rebuildSuggestions(suggestions, canSend);
    if (_attachments) {
        // Every button found inside the row is treated as a remove button, so any other button
        // added to a card would be switched along with them.
        for (QAbstractButton* remove : _attachments->findChildren<QAbstractButton*>()) {
            remove->setEnabled(enabled);
        }
    }
}

void AiAssistantComposer::_rebuildSuggestions(const QList<AssistantSuggestion>& suggestions, bool enabled)
{
    // Repeated refreshes with the same data keep the existing buttons, along with their focus and
    // pressed state. The last test checks that a strip exists exactly when there are suggestions:
    // an empty list with no strip also returns here.
    if (suggestions == _shownSuggestions && enabled == _stripEnabled && (_strip != nullptr) == !suggestions.isEmpty()) {
        return;
    }
    _shownSuggestions = suggestions;
    _stripEnabled = enabled;
    if (_strip) {
        // Hidden at once so it leaves the layout, but deleted later, because a click on one of its
        // own buttons may have led here and that button must outlive its signal.
        _strip->hide();
        _strip->deleteLater();
        _strip = nullptr;
    }
    if (suggestions.isEmpty()) {
        return;
    }
    _strip = new QWidget(this);
    _strip->setObjectName(QStringLiteral("assistant-suggestion-strip"));
    _strip->setAccessibleName(QStringLiteral("Mirel提供了%1个选项").arg(suggestions.size()));
    auto* list = new QVBoxLayout(_strip);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    for (qsizetype i = 0; i < suggestions.size(); ++i) {
        auto* button = new AiAssistantSuggestionButton(suggestions.at(i), _strip);
        button->setObjectName(QStringLiteral("assistant-suggestion-%1").arg(i));
        button->setEnabled(enabled);
        // Copied into the click handler, since the list is only a reference and may be gone by the
        // time of the click.
        const AssistantSuggestion suggestion = suggestions.at(i);
        const QPointer<AiAssistantPage> page(_page);
        connect(button, &QAbstractButton::clicked, this, [page, suggestion] {
            if (page) {
                page->_selectSuggestion(suggestion);
            }
        });
        list->addWidget(button);
    }
    // Index 0 places the strip above the input surface.
    _column->insertWidget(0, _strip);
}

void AiAssistantComposer::rebuildAttachments()
{
    // Deletion is deferred for the same reason as with the suggestion strip: a card's remove
    // callback may still be running.
    if (_attachments) {
        _attachments->hide();
        _attachments->deleteLater();
        _attachments = nullptr;
    }
    const QList<AssistantInputAttachment>& attachments = _page->attachments();
    if (attachments.isEmpty()) {
        return;
    }
    AiAssistantController* controller = _page->controller();
    const bool enabled = controller && controller->enabled();
    auto* scroller = new QScrollArea(_surface);
    leaveTabStopsToContent(scroller);
    scroller->setObjectName(QStringLiteral("assistant-attachment-row"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFixedHeight(60);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the card container fill the visible width, so the trailing stretch keeps the cards to
    // the left; when they need more room, the row scrolls sideways.
    scroller->setWidgetResizable(true);
    scroller->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* cards = new QWidget(scroller);
    cards->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(cards);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QPointer<AiAssistantPage> page(_page);
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        // The callback holds the position at build time. Once the first of three attachments is
        // removed, the old index 2 refers to nothing and the old 1 to another item, so the row
        // must be rebuilt after each change to the list.
        const int index = int(i);
        auto* card = new AssistantAttachmentCard(
            attachments.at(i),
            [page, index] {
                if (page) {
                    page->removeAttachment(index);
                }
            },
            cards);
        // Uses the same condition as refresh(), so new cards start in the right state without
        // waiting for it.
        card->setRemoveEnabled(enabled);
        card->setObjectName(QStringLiteral("assistant-attachment-%1").arg(i));
        row->addWidget(card);
    }
    row->addStretch(1);
    scroller->setWidget(cards);
    _attachments = scroller;
    _surfaceColumn->insertWidget(0, scroller);
}

} // namespace orvu
