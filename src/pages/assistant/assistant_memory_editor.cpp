/*
 * Builds the memory editor's content widget and runs the modal around it. Edits in the field pass
 * through _limitLength, which cuts overlong text and refreshes the counter. Saving hands the
 * trimmed text to closeEnclosingModalRoute, and showAssistantMemoryEditor receives it as the
 * modal's result once its await ends. The type of that result alone tells a save from any other
 * way of closing.
 */
#include "pages/assistant/assistant_memory_editor.h"

#include "state/assistant/assistant_memory_sync.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_modal_frame.h"
#include "widgets/orvu_text.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace orvu {

namespace {

constexpr char32_t kMemoryGlyph = 0xEA4A; // psychology
constexpr int kMinLines = 5;
constexpr int kMaxLines = 8;

} // namespace

AssistantMemoryEditor::AssistantMemoryEditor(
    OrvuAdaptiveModalPresentation presentation, const QString& initialText, QWidget* parent)
    : QWidget(parent)
    , _field(new QPlainTextEdit)
    , _counter(new OrvuText({}, OrvuTextRole::labelSmall))
    , _save(new QPushButton(QStringLiteral("保存")))
{
    setObjectName(QStringLiteral("assistant-memory-editor-content"));
    const OrvuThemeExtension& t = orvuTheme(parent);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(int(t.spaceLg), int(t.spaceMd), int(t.spaceLg), 0);
    column->setSpacing(int(t.spaceXs));
    _field->setObjectName(QStringLiteral("assistant-memory-editor-field"));
    _field->setPlaceholderText(QStringLiteral("写下希望Mirel记住的事"));
    _field->setTabChangesFocus(true);
    // Set before textChanged is connected, so this first fill does not run _limitLength; the
    // constructor calls it by hand at the end.
    _field->setPlainText(assistantMemoryText(initialText));
    const int line = QFontMetrics(_field->font()).lineSpacing();
    // Everything in the field's height that is not text: padding and frame at top and bottom, plus
    // 8 pixels. With a line spacing of 20 and a total of 30 here, the field may be 5 * 20 + 30 =
    // 130 to 8 * 20 + 30 = 190 pixels tall.
    const int frame = 2 * int(OrvuTheme::of(parent).input.verticalPadding) + 2 * _field->frameWidth() + 8;
    _field->setMinimumHeight(kMinLines * line + frame);
    _field->setMaximumHeight(kMaxLines * line + frame);
    _field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(_field, 1);
    _counter->setObjectName(QStringLiteral("assistant-memory-editor-counter"));
    _counter->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    _counter->setAlignment(Qt::AlignRight);
    column->addWidget(_counter);

    auto* footer = new QWidget;
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(int(t.spaceLg), int(t.spaceSm), int(t.spaceLg), int(t.spaceLg));
    footerRow->addStretch(1);
    _save->setObjectName(QStringLiteral("assistant-memory-editor-save"));
    footerRow->addWidget(_save);

    OrvuModalFrameOptions options;
    options.footer = footer;
    options.bodyPadding = QMargins();
    const QString title = initialText.isEmpty() ? QStringLiteral("添加记忆") : QStringLiteral("编辑记忆");
    auto* frameWidget = new OrvuModalFrame(presentation, title, kMemoryGlyph, body, options, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frameWidget);

    connect(_field, &QPlainTextEdit::textChanged, this, &AssistantMemoryEditor::_limitLength);
    connect(_save, &QPushButton::clicked, this, &AssistantMemoryEditor::_saveIfNotBlank);
    // Without this call the counter would stay empty until the first edit.
    _limitLength();
}

void AssistantMemoryEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // After the modal has placed its own focus.
    QTimer::singleShot(0, _field, [field = _field] {
        // The field is the timer's context object, so the call is dropped if the field is
        // destroyed first. With the cursor at the end, typing continues the existing text.
        field->setFocus(Qt::OtherFocusReason);
        field->moveCursor(QTextCursor::End);
    });
}

void AssistantMemoryEditor::_limitLength()
{
    QString text = _field->toPlainText();
    if (text.size() > kMaxLength) {
        // A paste past the limit keeps what fits; the cursor stays where it was, or at the end.
        const int position = std::min(_field->textCursor().position(), int(kMaxLength));
        text = assistantMemoryText(text);
        // setPlainText emits textChanged, which would enter this method again. It also puts the
        // cursor back at the start, hence the restore below: a cursor at 1200 was capped to 1000
        // above and is capped again to the length actually kept.
        const QSignalBlocker blocker(_field);
        _field->setPlainText(text);
        QTextCursor cursor = _field->textCursor();
        cursor.setPosition(std::min(position, int(text.size())));
        _field->setTextCursor(cursor);
    }
    _counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kMaxLength));
}

void AssistantMemoryEditor::_saveIfNotBlank()
{
    // Trimming happens only on saving, so the counter includes leading and trailing blanks. A
    // field with nothing but spaces leaves the modal open.
    const QString text = _field->toPlainText().trimmed();
    if (text.isEmpty()) {
        return;
    }
    closeEnclosingModalRoute(this, text);
}

QCoro::Task<std::optional<QString>> showAssistantMemoryEditor(
    QWidget* context, QString initialText, std::optional<bool> editing)
{
    const bool edits = editing.value_or(!initialText.isEmpty());
    OrvuAdaptiveModalRequest request;
    request.title = edits ? QStringLiteral("编辑记忆") : QStringLiteral("添加记忆");
    request.maxWidth = 560;
    request.maxHeight = 360;
    request.contentKey = QStringLiteral("assistant-memory-editor");
    request.showDragHandle = true;
    request.builder = [initialText](QWidget* parent, OrvuAdaptiveModalPresentation presentation) -> QWidget* {
        return new AssistantMemoryEditor(presentation, initialText, parent);
    };
    auto showing = showOrvuAdaptiveModal(context, std::move(request));
    const QVariant result = co_await std::move(showing);
    // A save always arrives as a non-empty QString, since _saveIfNotBlank refuses blank text; a
    // result of another type means nothing was saved.
    if (result.typeId() != QMetaType::QString) {
        co_return std::nullopt;
    }
    co_return result.toString();
}

} // namespace orvu
