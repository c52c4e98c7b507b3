#include "widgets/safe_assistant_markdown.h"

#include "core/whitespace.h"
#include "theme/orvu_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QVBoxLayout>

#include <cmath>

namespace orvu {

namespace {

constexpr int kBlockGap = 9;
constexpr int kListRowGap = 5;
constexpr int kMarkerColumn = 24;
constexpr int kMarkerGap = 8;
constexpr QRgb kCodeBackground = 0xFF0F172A;
constexpr QRgb kCodeText = 0xFFE2E8F0;
const QString kActionScheme = QStringLiteral("assistant-action:");
// The action's trimmed id, kept on the link's characters.
constexpr int kActionIdProperty = QTextFormat::UserProperty + 1;

QString trimLeft(const QString& line)
{
    qsizetype i = 0;
    while (i < line.size() && isWebWhitespace(line.at(i))) {
        ++i;
    }
    return line.mid(i);
}

QString trimmed(const QString& line)
{
    qsizetype end = line.size();
    while (end > 0 && isWebWhitespace(line.at(end - 1))) {
        --end;
    }
    return trimLeft(line.left(end));
}

bool isBlank(const QString& line) { return trimmed(line).isEmpty(); }

const QRegularExpression& headingPattern()
{
    static const QRegularExpression re = webRegularExpression(QStringLiteral("^(#{1,3})\\s+(.+)$"));
    return re;
}

const QRegularExpression& bulletStart()
{
    static const QRegularExpression re = webRegularExpression(QStringLiteral("^\\s*[-*]\\s+"));
    return re;
}

const QRegularExpression& bulletItem()
{
    static const QRegularExpression re = webRegularExpression(QStringLiteral("^\\s*[-*]\\s+(.+)$"));
    return re;
}

const QRegularExpression& numberStart()
{
    static const QRegularExpression re = webRegularExpression(QStringLiteral("^\\s*[0-9]+\\.\\s+"));
    return re;
}

const QRegularExpression& numberItem()
{
    static const QRegularExpression re = webRegularExpression(QStringLiteral("^\\s*[0-9]+\\.\\s+(.+)$"));
    return re;
}

const QRegularExpression& blockStart()
{
    static const QRegularExpression re
        = webRegularExpression(QStringLiteral("^(```|#{1,3}\\s|[-*]\\s|[0-9]+\\.\\s|>)"));
    return re;
}

// Bold, code and link; at one position the earlier form wins.
const QRegularExpression& inlinePattern()
{
    static const QRegularExpression re(
        QStringLiteral("\\*\\*([^*\\n]+)\\*\\*|`([^`\\n]+)`|\\[([^\\]\\n]+)\\]\\(([^)\\n]+)\\)"));
    return re;
}

// Gathers a list starting at lines[i]; items without text are left out.
MarkdownBlock gatherList(const QStringList& lines, qsizetype& i, MarkdownBlockType type, const QRegularExpression& item)
{
    MarkdownBlock block { type, {}, {}, 0 };
    const auto take = [&](const QString& line) {
        const QRegularExpressionMatch m = item.match(line);
        if (m.hasMatch() && !isBlank(m.captured(1))) {
            block.items.append(trimLeft(m.captured(1)));
        }
    };
    take(lines.at(i));
    ++i;
    while (i < lines.size() && item.match(lines.at(i)).hasMatch()) {
        take(lines.at(i));
        ++i;
    }
    return block;
}

} // namespace

bool assistantMarkdownStartsBlock(const QString& line) { return blockStart().match(trimLeft(line)).hasMatch(); }

QList<MarkdownBlock> parseAssistantMarkdownBlocks(const QString& text)
{
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(u'\r', u'\n');
    const QStringList lines = normalized.split(u'\n');

    QList<MarkdownBlock> blocks;
    qsizetype i = 0;
    while (i < lines.size()) {
        const QString& line = lines.at(i);
        if (isBlank(line)) {
            ++i;
            continue;
        }
        const QString left = trimLeft(line);
        if (left.startsWith(QLatin1String("```"))) {
            QStringList code;
            ++i;
            while (i < lines.size() && !trimLeft(lines.at(i)).startsWith(QLatin1String("```"))) {
                code.append(lines.at(i));
                ++i;
            }
            ++i; // the closing fence, when there is one
            blocks.append({ MarkdownBlockType::code, code.join(u'\n'), {}, 0 });
            continue;
        }
        const QString whole = trimmed(line);
        if (const QRegularExpressionMatch m = headingPattern().match(whole); m.hasMatch()) {
            blocks.append({ MarkdownBlockType::heading, m.captured(2), {}, int(m.capturedLength(1)) });
            ++i;
            continue;
        }
        if (bulletStart().match(line).hasMatch()) {
            MarkdownBlock list = gatherList(lines, i, MarkdownBlockType::unorderedList, bulletItem());
            if (!list.items.isEmpty()) {
                blocks.append(std::move(list));
            }
            continue;
        }
        if (numberStart().match(line).hasMatch()) {
            MarkdownBlock list = gatherList(lines, i, MarkdownBlockType::orderedList, numberItem());
            if (!list.items.isEmpty()) {
                blocks.append(std::move(list));
            }
            continue;
        }
        if (left.startsWith(u'>')) {
            QStringList parts;
            while (i < lines.size() && trimLeft(lines.at(i)).startsWith(u'>')) {
                parts.append(trimLeft(trimLeft(lines.at(i)).mid(1)));
                ++i;
            }
            blocks.append({ MarkdownBlockType::quote, parts.join(u'\n'), {}, 0 });
            continue;
        }
        QStringList paragraph { whole };
        ++i;
        while (i < lines.size() && !isBlank(lines.at(i)) && !assistantMarkdownStartsBlock(lines.at(i))) {
            paragraph.append(trimmed(lines.at(i)));
            ++i;
        }
        blocks.append({ MarkdownBlockType::paragraph, paragraph.join(u' '), {}, 0 });
    }
    if (blocks.isEmpty()) {
        blocks.append({ MarkdownBlockType::paragraph, QString(), {}, 0 });
    }
    return blocks;
}

// ---- AssistantTextView ----

AssistantTextView::AssistantTextView(bool wrapping, QWidget* parent)
    : QTextBrowser(parent)
    , _wrapping(wrapping)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(wrapping ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setLineWrapMode(wrapping ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse
        | Qt::LinksAccessibleByKeyboard);
    // The application's field style (filled, outlined, padded) is not for text inside an answer.
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QVariant AssistantTextView::loadResource(int, const QUrl&)
{
    // Nothing an answer names is fetched: not from the network, not from a file, not from resources.
    ++_resourceRequests;
    return QVariant(QByteArray());
}

int AssistantTextView::heightAt(int width) const
{
    QTextDocument* doc = document();
    if (_wrapping) {
        if (width > 0 && !qFuzzyCompare(doc->textWidth(), double(width))) {
            doc->setTextWidth(width);
        }
        return int(std::ceil(doc->size().height()));
    }
    const int lines = int(std::ceil(doc->size().height()));
    const bool wider = doc->idealWidth() > width;
    return lines + (wider ? horizontalScrollBar()->sizeHint().height() : 0);
}

// ---- SafeAssistantMarkdown ----

namespace {

// The dark, rounded box around a code block.
class CodeBox final : public QWidget {
public:
    explicit CodeBox(AssistantTextView* view)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(view);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, QColor::fromRgba(kCodeBackground));
    }
};

struct Styles {
    QTextCharFormat base;
    QTextBlockFormat block;
    QColor primaryLink;
    QColor secondaryText;
    QColor muted;
    QColor border;
    QColor primaryText;
    double scale = 1.0;
};

int scaled(double size, double scale) { return std::max(1, int(std::lround(size * scale))); }

} // namespace

SafeAssistantMarkdown::SafeAssistantMarkdown(
    const QString& text, QList<AssistantAction> actions, ActionCallback callback, double textScale, QWidget* parent)
    : QWidget(parent)
    , _text(text)
    , _actions(std::move(actions))
    , _callback(std::move(callback))
    , _scale(textScale)
{
    // The application's field style (filled, outlined, padded) is not for text inside an answer.
    setStyleSheet(
        QStringLiteral("QTextEdit, QTextEdit:focus { background: transparent; border: none; padding: 0px; }"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    QHash<QString, int> counts;
    for (const AssistantAction& action : _actions) {
        const QString id = action.actionId ? trimmed(*action.actionId) : QString();
        if (!id.isEmpty()) {
            ++counts[id];
        }
    }
    for (qsizetype i = 0; i < _actions.size(); ++i) {
        const QString id = _actions[i].actionId ? trimmed(*_actions[i].actionId) : QString();
        if (!id.isEmpty() && counts.value(id) == 1) {
            _linkable.append(int(i));
        }
    }
    _blocks = parseAssistantMarkdownBlocks(_text);
    _render();
}

QList<AssistantTextView*> SafeAssistantMarkdown::textViews() const
{
    QList<AssistantTextView*> views;
    for (QWidget* part : _parts) {
        if (auto* view = qobject_cast<AssistantTextView*>(part)) {
            views.append(view);
        } else if (auto* inner = part->findChild<AssistantTextView*>()) {
            views.append(inner);
        }
    }
    return views;
}

QString SafeAssistantMarkdown::plainText() const
{
    QStringList parts;
    for (AssistantTextView* view : textViews()) {
        parts.append(view->document()->toPlainText());
    }
    return parts.join(u'\n');
}

int SafeAssistantMarkdown::_fit(int width, bool apply) const
{
    // Laid out by hand: a layout of our own would answer the parent's height-for-width in our stead.
    int total = 0;
    for (QWidget* part : _parts) {
        if (part != _parts.first()) {
            total += kBlockGap;
        }
        int height = 0;
        if (auto* view = qobject_cast<AssistantTextView*>(part)) {
            height = view->heightAt(width);
        } else if (auto* code = part->findChild<AssistantTextView*>()) {
            const QMargins m = part->layout()->contentsMargins();
            const int inner = code->heightAt(width - m.left() - m.right());
            if (apply && (code->minimumHeight() != inner || code->maximumHeight() != inner)) {
                code->setFixedHeight(inner);
            }
            height = inner + m.top() + m.bottom();
        }
        if (apply) {
            part->setGeometry(0, total, width, height);
        }
        total += height;
    }
    return total;
}

int SafeAssistantMarkdown::heightForWidth(int width) const { return _fit(width, false); }

QSize SafeAssistantMarkdown::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 400;
    return { width, _fit(width, false) };
}

void SafeAssistantMarkdown::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _fit(width(), true);
}

void SafeAssistantMarkdown::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (!_rendering && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)) {
        _render();
    }
}

namespace {

// One run of inline text in the given format. Link targets of actions carry the action's index.
void insertInline(QTextCursor& cursor, const QString& text, const QTextCharFormat& format, const Styles& styles,
    const QList<AssistantAction>& actions, const QList<int>& linkable)
{
    qsizetype at = 0;
    QRegularExpressionMatchIterator it = inlinePattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() > at) {
            cursor.insertText(text.mid(at, m.capturedStart() - at), format);
        }
        at = m.capturedEnd();
        if (m.capturedLength(1) > 0) {
            QTextCharFormat bold = format;
            bold.setFontWeight(800);
            cursor.insertText(m.captured(1), bold);
            continue;
        }
        if (m.capturedLength(2) > 0) {
            QTextCharFormat code = format;
            code.setFontFamilies({ QStringLiteral("monospace") });
            code.setFontStyleHint(QFont::Monospace);
            code.setProperty(QTextFormat::FontPixelSize, scaled(13, styles.scale));
            code.setForeground(styles.primaryText);
            code.setBackground(styles.muted);
            cursor.insertText(m.captured(2), code);
            continue;
        }
        const QString label = m.captured(3);
        const QString target = m.captured(4);
        if (m.capturedStart() > 0 && text.at(m.capturedStart() - 1) == u'!') {
            // An image: shown as written, and nothing is fetched.
            cursor.insertText(m.captured(0), format);
            continue;
        }
        int action = -1;
        if (target.startsWith(kActionScheme)) {
            const QString id = target.mid(kActionScheme.size());
            for (int index : linkable) {
                if (actions[index].actionId && trimmed(*actions[index].actionId) == id) {
                    action = index;
                    break;
                }
            }
        }
        if (action < 0) {
            // Any other link shows its label only; the address is neither shown nor opened.
            cursor.insertText(label, format);
            continue;
        }
        QTextCharFormat link = format;
        link.setAnchor(true);
        link.setAnchorHref(kActionScheme + QString::number(action));
        link.setProperty(kActionIdProperty, trimmed(*actions[action].actionId));
        link.setForeground(styles.primaryLink);
        link.setFontWeight(700);
        link.setFontUnderline(true);
        link.setToolTip(QString());
        cursor.insertText(label, link);
    }
    if (at < text.size()) {
        cursor.insertText(text.mid(at), format);
    }
}

QTextCharFormat charFormat(const QFont& font, int pixelSize, const QColor& color)
{
    QTextCharFormat format;
    format.setFontFamilies(font.families().isEmpty() ? QStringList { font.family() } : font.families());
    format.setProperty(QTextFormat::FontPixelSize, pixelSize);
    format.setFontWeight(QFont::Normal);
    format.setForeground(color);
    return format;
}

QTextBlockFormat blockFormat(double lineHeight)
{
    QTextBlockFormat format;
    format.setLineHeight(lineHeight * 100.0, QTextBlockFormat::ProportionalHeight);
    format.setTopMargin(0);
    format.setBottomMargin(0);
    return format;
}

} // namespace

void SafeAssistantMarkdown::_render()
{
    _rendering = true;
    for (QWidget* part : std::as_const(_parts)) {
        part->hide();
        part->deleteLater();
    }
    _parts.clear();

    const OrvuThemeData& theme = OrvuTheme::of(this);
    const OrvuThemeExtension& tokens = orvuTheme(this);
    Styles styles;
    styles.scale = _scale;
    styles.primaryLink = theme.colorScheme.primary;
    styles.secondaryText = QColor::fromRgba(tokens.textSecondary);
    styles.muted = QColor::fromRgba(tokens.surfaceMuted);
    styles.border = QColor::fromRgba(tokens.border);
    styles.primaryText = QColor::fromRgba(tokens.textPrimary);
    styles.base = charFormat(font(), scaled(15, _scale), styles.primaryText);
    styles.block = blockFormat(1.55);

    AssistantTextView* view = nullptr;
    QTextCursor cursor;
    // One edit block per document: its layout runs once when the block ends, not after each insert.
    QList<QTextCursor> editBlocks;
    const int targetWidth = width() > 0 ? width() : 400;
    const auto startEditing = [&](AssistantTextView* target) {
        QTextDocument* doc = target->document();
        doc->setUndoRedoEnabled(false);
        if (target->isWrapping()) {
            doc->setTextWidth(targetWidth);
        }
        QTextCursor block(doc);
        block.beginEditBlock();
        editBlocks.append(block);
    };
    bool freshBlock = false; // the cursor stands in an empty block that the next block may take
    QTextTable* lastTable = nullptr; // the table the fresh block follows

    const auto textView = [&]() -> QTextCursor& {
        if (!view) {
            view = new AssistantTextView(true, this);
            startEditing(view);
            connect(view, &QTextBrowser::anchorClicked, this, &SafeAssistantMarkdown::_activate);
            _parts.append(view);
            view->show();
            cursor = QTextCursor(view->document());
            freshBlock = true;
            lastTable = nullptr;
        }
        return cursor;
    };
    // A new block for the next part of the run, spaced from the one before.
    const auto nextBlock = [&](const QTextBlockFormat& format, const QTextCharFormat& chars) {
        QTextCursor& c = textView();
        if (freshBlock) {
            c.setBlockFormat(format);
            c.setBlockCharFormat(chars);
            c.setCharFormat(chars);
            freshBlock = false;
            lastTable = nullptr;
            return;
        }
        c.insertBlock(format, chars);
    };
    const auto spaceAfterPrevious = [&]() {
        // The gap below the previous block, set once it is known that another block follows in the run.
        if (view && freshBlock && lastTable) {
            QTextTableFormat format = lastTable->format();
            format.setBottomMargin(kBlockGap);
            lastTable->setFormat(format);
            lastTable = nullptr;
            return;
        }
        if (!view || freshBlock) {
            return;
        }
        QTextBlockFormat previous = cursor.blockFormat();
        previous.setBottomMargin(kBlockGap);
        cursor.setBlockFormat(previous);
    };
    const auto table = [&](int rows, int columns, const QTextTableFormat& format) {
        spaceAfterPrevious();
        QTextCursor& c = textView();
        QTextTable* t = c.insertTable(rows, columns, format);
        // The block after the table is where the run goes on; it shows nothing by itself.
        c = t->lastCursorPosition();
        c.movePosition(QTextCursor::NextBlock);
        QTextBlockFormat after = styles.block;
        after.setLineHeight(0, QTextBlockFormat::FixedHeight);
        QTextCharFormat tiny = styles.base;
        tiny.setProperty(QTextFormat::FontPixelSize, 1);
        c.setBlockFormat(after);
        c.setBlockCharFormat(tiny);
        freshBlock = true;
        lastTable = t;
        return t;
    };

    for (const MarkdownBlock& block : std::as_const(_blocks)) {
        switch (block.type) {
        case MarkdownBlockType::paragraph:
        case MarkdownBlockType::heading: {
            spaceAfterPrevious();
            QTextCharFormat format = styles.base;
            if (block.type == MarkdownBlockType::heading) {
                static constexpr int sizes[] = { 22, 19, 17 };
                format.setProperty(
                    QTextFormat::FontPixelSize, scaled(sizes[std::clamp(block.level, 1, 3) - 1], _scale));
                format.setFontWeight(800);
            }
            nextBlock(styles.block, format);
            insertInline(cursor, block.text, format, styles, _actions, _linkable);
            break;
        }
        case MarkdownBlockType::unorderedList:
        case MarkdownBlockType::orderedList: {
            QTextTableFormat format;
            format.setBorder(0);
            format.setCellPadding(0);
            format.setCellSpacing(0);
            format.setMargin(0);
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            format.setColumnWidthConstraints({ QTextLength(QTextLength::FixedLength, kMarkerColumn + kMarkerGap),
                QTextLength(QTextLength::VariableLength, 0) });
            QTextTable* t = table(int(block.items.size()), 2, format);
            QTextCharFormat marker = styles.base;
            marker.setFontWeight(700);
            for (int row = 0; row < block.items.size(); ++row) {
                const bool last = row + 1 == block.items.size();
                QTextTableCellFormat cell;
                cell.setRightPadding(kMarkerGap);
                cell.setBottomPadding(last ? 0 : kListRowGap);
                t->cellAt(row, 0).setFormat(cell);
                QTextTableCellFormat textCell;
                textCell.setBottomPadding(last ? 0 : kListRowGap);
                t->cellAt(row, 1).setFormat(textCell);

                QTextCursor m = t->cellAt(row, 0).firstCursorPosition();
                QTextBlockFormat right = styles.block;
                right.setAlignment(Qt::AlignRight);
                m.setBlockFormat(right);
                m.insertText(block.type == MarkdownBlockType::unorderedList ? QStringLiteral("•")
                                                                            : QString::number(row + 1) + u'.',
                    marker);
                QTextCursor item = t->cellAt(row, 1).firstCursorPosition();
                item.setBlockFormat(styles.block);
                insertInline(item, block.items[row], styles.base, styles, _actions, _linkable);
            }
            break;
        }
        case MarkdownBlockType::quote: {
            QTextTableFormat format;
            format.setBorder(0);
            format.setBorderCollapse(true);
            format.setCellPadding(0);
            format.setCellSpacing(0);
            format.setMargin(0);
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            QTextTable* t = table(1, 1, format);
            QTextTableCellFormat cell;
            cell.setBackground(styles.muted);
            cell.setLeftBorder(3);
            cell.setLeftBorderBrush(styles.border);
            cell.setLeftBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            cell.setRightBorder(0);
            cell.setTopBorder(0);
            cell.setBottomBorder(0);
            cell.setLeftPadding(12);
            cell.setTopPadding(8);
            cell.setRightPadding(10);
            cell.setBottomPadding(8);
            t->cellAt(0, 0).setFormat(cell);
            QTextCursor inside = t->cellAt(0, 0).firstCursorPosition();
            QTextCharFormat quoteText = styles.base;
            quoteText.setForeground(styles.secondaryText);
            inside.setBlockFormat(styles.block);
            insertInline(inside, block.text, quoteText, styles, _actions, _linkable);
            break;
        }
        case MarkdownBlockType::code: {
            view = nullptr; // the next text block starts a new run below the code box
            auto* code = new AssistantTextView(false);
            startEditing(code);
            code->setContextMenuPolicy(Qt::DefaultContextMenu);
            code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            QFont mono(QStringLiteral("monospace"));
            mono.setStyleHint(QFont::Monospace);
            QTextCharFormat format;
            format.setFontFamilies({ QStringLiteral("monospace") });
            format.setFontStyleHint(QFont::Monospace);
            format.setProperty(QTextFormat::FontPixelSize, scaled(13, _scale));
            format.setForeground(QColor::fromRgba(kCodeText));
            QTextCursor c(code->document());
            c.setBlockFormat(blockFormat(1.45));
            c.setBlockCharFormat(format);
            // Line by line, so a line break never turns into anything but a new line.
            const QStringList lines = block.text.split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0) {
                    c.insertBlock(blockFormat(1.45), format);
                }
                c.insertText(lines[i], format);
            }
            code->moveCursor(QTextCursor::Start);
            auto* box = new CodeBox(code);
            box->setParent(this);
            _parts.append(box);
            box->show();
            break;
        }
        }
    }
    for (QTextCursor& block : editBlocks) {
        block.endEditBlock();
    }
    for (AssistantTextView* text : textViews()) {
        text->moveCursor(QTextCursor::Start);
    }
    // Laid out once the width is known (heightForWidth or a resize), not at a guessed one first.
    if (width() > 0 && testAttribute(Qt::WA_Resized)) {
        _fit(width(), true);
    }
    updateGeometry();
    _rendering = false;
}

void SafeAssistantMarkdown::_activate(const QUrl& link)
{
    const QString text = link.toString();
    if (!text.startsWith(kActionScheme)) {
        return;
    }
    bool ok = false;
    const int index = text.mid(kActionScheme.size()).toInt(&ok);
    // Only the answer's own, uniquely named actions were ever linked.
    if (!ok || !_linkable.contains(index) || !_callback) {
        return;
    }
    _callback(_actions[index]);
}

} // namespace orvu
