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
#include <QTextFrame>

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

namespace {

// Block properties of the prose document. A quote's blocks carry its number and the colours of
// its box, which the view paints below the text; a code block's stand-in carries the block's index.
constexpr int kQuoteProperty = QTextFormat::UserProperty + 2;
constexpr int kQuoteFillProperty = QTextFormat::UserProperty + 3;
constexpr int kQuoteEdgeProperty = QTextFormat::UserProperty + 4;
constexpr int kCodeProperty = QTextFormat::UserProperty + 5;
constexpr int kQuoteEdge = 3;
constexpr int kQuotePadLeft = 12;
constexpr int kQuotePadTop = 8;
constexpr int kQuotePadRight = 10;
constexpr int kQuotePadBottom = 8;
constexpr int kCodePad = 12;

// The application's field style (filled, outlined, padded) is not for text inside an answer.
const QString kViewSheet
    = QStringLiteral("QTextEdit, QTextEdit:focus { background: transparent; border: none; padding: 0px; }");

} // namespace

AssistantTextView::AssistantTextView(bool wrapping, QWidget* parent)
    : QTextBrowser(parent)
    , _wrapping(wrapping)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(wrapping ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // A wrapping view breaks its lines at the width it is given (heightAt), never at whatever width
    // the widget happens to have before it is placed: each change of width lays the text out again.
    setLineWrapMode(wrapping ? QTextEdit::FixedPixelWidth : QTextEdit::NoWrap);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse
        | Qt::LinksAccessibleByKeyboard);
    setStyleSheet(kViewSheet);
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
        if (width > 0 && lineWrapColumnOrWidth() != width) {
            const_cast<AssistantTextView*>(this)->setLineWrapColumnOrWidth(width);
        }
        return int(std::ceil(doc->size().height()));
    }
    const int lines = int(std::ceil(doc->size().height()));
    const bool wider = doc->idealWidth() > width;
    return lines + (wider ? horizontalScrollBar()->sizeHint().height() : 0);
}

void AssistantTextView::paintEvent(QPaintEvent* event)
{
    if (_wrapping) {
        // Quote boxes: the tinted box with its left edge, from the first line's padding to the last's.
        QPainter painter(viewport());
        painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
        const QTextDocument* doc = document();
        const double width = viewport()->width() + horizontalScrollBar()->maximum();
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            const QTextBlockFormat format = block.blockFormat();
            if (!format.hasProperty(kQuoteProperty)) {
                continue;
            }
            const int quote = format.intProperty(kQuoteProperty);
            QTextBlock last = block;
            while (last.next().isValid() && last.next().blockFormat().hasProperty(kQuoteProperty)
                && last.next().blockFormat().intProperty(kQuoteProperty) == quote) {
                last = last.next();
            }
            const double top = block.layout()->position().y() - kQuotePadTop;
            // The quote's last block ends its box's padding and then the gap to what follows.
            const double bottom = last.next().isValid()
                ? last.next().layout()->position().y() - last.blockFormat().bottomMargin() + kQuotePadBottom
                : doc->size().height();
            const QRectF box(0, top, width, bottom - top);
            if (box.intersects(
                    event->rect().translated(horizontalScrollBar()->value(), verticalScrollBar()->value()))) {
                painter.fillRect(box, format.colorProperty(kQuoteFillProperty));
                painter.fillRect(
                    QRectF(box.left(), box.top(), kQuoteEdge, box.height()), format.colorProperty(kQuoteEdgeProperty));
            }
            block = last;
        }
    }
    QTextBrowser::paintEvent(event);
}

// ---- SafeAssistantMarkdown ----

// A code block: the dark, rounded box with its text, scrolling sideways when wider than the box.
// Until the pointer or the keyboard focus reaches it, it paints its document itself; then a real
// text view takes over for selection, the selection menu and copying.
class SafeAssistantMarkdown::CodeBlock final : public QWidget {
public:
    CodeBlock(QTextDocument* document, QWidget* parent)
        : QWidget(parent)
        , _document(document)
    {
        _document->setParent(this);
        setObjectName(QStringLiteral("assistant-code-block"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::IBeamCursor);
        setAccessibleName(QStringLiteral("代码"));
    }
    ~CodeBlock() override
    {
        // The view shows the document this box owns: it goes first.
        delete _view;
    }

    [[nodiscard]] QTextDocument* document() const { return _document; }
    [[nodiscard]] AssistantTextView* view() const { return _view; }

    [[nodiscard]] int heightAt(int width) const
    {
        const int inner = std::max(0, width - 2 * kCodePad);
        return 2 * kCodePad + _textHeight() + (_wider(inner) ? _barHeight() : 0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, QColor::fromRgba(kCodeBackground));
        if (_view) {
            return;
        }
        const int offset = _bar && _bar->isVisible() ? _bar->value() : 0;
        const QRect text(kCodePad, kCodePad, std::max(0, width() - 2 * kCodePad), _textHeight());
        painter.setClipRect(text);
        painter.translate(text.left() - offset, text.top());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(offset, 0, text.width(), text.height());
        context.palette.setColor(QPalette::Text, QColor::fromRgba(kCodeText));
        _document->documentLayout()->draw(&painter, context);
    }

    void resizeEvent(QResizeEvent*) override { _place(); }

    void enterEvent(QEnterEvent*) override { _materialize(); }

    void focusInEvent(QFocusEvent* event) override
    {
        _materialize();
        _view->setFocus(event->reason());
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        _materialize();
        event->accept();
    }

private:
    [[nodiscard]] int _textHeight() const { return int(std::ceil(_document->size().height())); }
    [[nodiscard]] bool _wider(int inner) const { return _document->idealWidth() > inner; }
    [[nodiscard]] int _barHeight() const
    {
        if (_view) {
            return _view->horizontalScrollBar()->sizeHint().height();
        }
        return _ensureBar()->sizeHint().height();
    }

    QScrollBar* _ensureBar() const
    {
        if (!_bar) {
            auto* self = const_cast<CodeBlock*>(this);
            _bar = new QScrollBar(Qt::Horizontal, self);
            _bar->hide();
            QObject::connect(_bar, &QScrollBar::valueChanged, self, [self] { self->update(); });
        }
        return _bar;
    }

    void _place()
    {
        const int inner = std::max(0, width() - 2 * kCodePad);
        const int text = _textHeight();
        const bool wider = _wider(inner);
        if (_view) {
            _view->setGeometry(kCodePad, kCodePad, inner, text + (wider ? _barHeight() : 0));
            return;
        }
        if (!wider) {
            if (_bar) {
                _bar->setValue(0);
                _bar->hide();
            }
            return;
        }
        QScrollBar* bar = _ensureBar();
        bar->setRange(0, int(std::ceil(_document->idealWidth())) - inner);
        bar->setPageStep(inner);
        bar->setSingleStep(20);
        bar->setGeometry(kCodePad, kCodePad + text, inner, bar->sizeHint().height());
        bar->show();
    }

    void _materialize()
    {
        if (_view) {
            return;
        }
        const int offset = _bar ? _bar->value() : 0;
        _view = new AssistantTextView(false, this);
        _view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        _view->setDocument(_document);
        if (_bar) {
            _bar->hide();
        }
        setFocusProxy(_view);
        _place();
        _view->show();
        _view->horizontalScrollBar()->setValue(offset);
        update();
    }

    QTextDocument* _document;
    mutable QScrollBar* _bar = nullptr;
    AssistantTextView* _view = nullptr;
};

namespace {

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

Styles stylesOf(const QWidget* context, double scale)
{
    const OrvuThemeData& theme = OrvuTheme::of(context);
    const OrvuThemeExtension& tokens = orvuTheme(context);
    Styles styles;
    styles.scale = scale;
    styles.primaryLink = theme.colorScheme.primary;
    styles.secondaryText = QColor::fromRgba(tokens.textSecondary);
    styles.muted = QColor::fromRgba(tokens.surfaceMuted);
    styles.border = QColor::fromRgba(tokens.border);
    styles.primaryText = QColor::fromRgba(tokens.textPrimary);
    styles.base = charFormat(context->font(), scaled(15, scale), styles.primaryText);
    styles.block = blockFormat(1.55);
    return styles;
}

// What the built document depends on besides the text.
QString lookOf(const Styles& styles)
{
    return QStringLiteral("%1 %2 %3 %4 %5 ")
               .arg(styles.primaryLink.rgba())
               .arg(styles.secondaryText.rgba())
               .arg(styles.muted.rgba())
               .arg(styles.border.rgba())
               .arg(styles.primaryText.rgba())
        + styles.base.fontFamilies().toStringList().join(u',');
}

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

// The code block's own document: its lines unchanged, in the code font, not wrapped.
QTextDocument* codeDocument(const QString& text, double scale)
{
    auto* doc = new QTextDocument;
    doc->setUndoRedoEnabled(false);
    doc->setDocumentMargin(0);
    QTextCharFormat format;
    format.setFontFamilies({ QStringLiteral("monospace") });
    format.setFontStyleHint(QFont::Monospace);
    format.setProperty(QTextFormat::FontPixelSize, scaled(13, scale));
    format.setForeground(QColor::fromRgba(kCodeText));
    QTextCursor c(doc);
    c.beginEditBlock();
    c.setBlockFormat(blockFormat(1.45));
    c.setBlockCharFormat(format);
    // Line by line, so a line break never turns into anything but a new line.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            c.insertBlock(blockFormat(1.45), format);
        }
        c.insertText(lines[i], format);
    }
    c.endEditBlock();
    return doc;
}

} // namespace

SafeAssistantMarkdown::SafeAssistantMarkdown(
    const QString& text, QList<AssistantAction> actions, ActionCallback callback, double textScale, QWidget* parent)
    : QWidget(parent)
    , _text(text)
    , _actions(std::move(actions))
    , _callback(std::move(callback))
    , _scale(textScale)
{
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
    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, &SafeAssistantMarkdown::_restyle);
}

QList<AssistantTextView*> SafeAssistantMarkdown::textViews() const
{
    // Whoever looks at the views sees the current document.
    const_cast<SafeAssistantMarkdown*>(this)->_attach(width() > 0 && testAttribute(Qt::WA_Resized) ? width() : 400);
    QList<AssistantTextView*> views { _prose };
    for (CodeBlock* code : _codeBlocks) {
        if (code->view()) {
            views.append(code->view());
        }
    }
    return views;
}

QString SafeAssistantMarkdown::plainText() const
{
    QStringList parts;
    for (QTextBlock block = _document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (format.hasProperty(kCodeProperty)) {
            parts.append(_codeBlocks.at(format.intProperty(kCodeProperty))->document()->toPlainText());
        } else {
            parts.append(block.text());
        }
    }
    return parts.join(u'\n');
}

void SafeAssistantMarkdown::_attach(int width)
{
    if (_attached) {
        return;
    }
    _attached = true;
    if (_prose->lineWrapColumnOrWidth() != width) {
        _prose->setLineWrapColumnOrWidth(width);
    }
    // The earlier document, if any, is the view's child and goes with this.
    _prose->setDocument(_document);
}

int SafeAssistantMarkdown::_fit(int width, bool apply) const
{
    // Laid out by hand: a layout of our own would answer the parent's height-for-width in our stead.
    width = std::max(width, 1);
    // The boxes' heights at this width go into their stand-ins first, so the text is laid out once.
    QList<int> heights;
    heights.reserve(_codeBlocks.size());
    for (qsizetype i = 0; i < _codeBlocks.size(); ++i) {
        const int height = _codeBlocks.at(i)->heightAt(width);
        heights.append(height);
        const QTextBlock standIn = _document->findBlockByNumber(_standIns.at(i));
        QTextBlockFormat format = standIn.blockFormat();
        if (int(format.lineHeight()) != height) {
            format.setLineHeight(height, QTextBlockFormat::FixedHeight);
            QTextCursor(standIn).setBlockFormat(format);
        }
    }
    const_cast<SafeAssistantMarkdown*>(this)->_attach(width);
    const int total = _prose->heightAt(width);
    if (apply) {
        _prose->setGeometry(0, 0, width, total);
        for (qsizetype i = 0; i < _codeBlocks.size(); ++i) {
            const QTextBlock standIn = _document->findBlockByNumber(_standIns.at(i));
            const int top = int(std::lround(standIn.layout()->position().y()));
            _codeBlocks.at(i)->setGeometry(0, top, width, heights.at(i));
        }
    } else if (testAttribute(Qt::WA_Resized) && this->width() > 0 && width != this->width()) {
        // Measuring lays the one document out at the asked width: lay it out again at the width it is
        // shown at, or it paints lines broken for the other width over its neighbours.
        _fit(this->width(), true);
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
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ParentChange:
    case QEvent::FontChange:
        // Looked at once the change is complete: a theme drops its style sheet, sets its palette and
        // then sets its sheet again, and what is built in between would keep the bare style's sizes.
        if (!_restylePending) {
            _restylePending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    _restylePending = false;
                    _restyle();
                },
                Qt::QueuedConnection);
        }
        break;
    case QEvent::StyleChange:
        // The code boxes' scroll bars may have changed their height.
        if (!_rendering && testAttribute(Qt::WA_Resized)) {
            _fit(width(), true);
        }
        updateGeometry();
        break;
    default:
        break;
    }
}

void SafeAssistantMarkdown::_restyle()
{
    // A new theme (or a move into another theme's scope) brings new colours; only then is the
    // document built again.
    if (!_rendering && lookOf(stylesOf(this, _scale)) != _look) {
        _render();
    }
}

void SafeAssistantMarkdown::_render()
{
    _rendering = true;
    const Styles styles = stylesOf(this, _scale);
    _look = lookOf(styles);

    // Never called from a code box's own events (a theme change or the constructor): gone at once.
    qDeleteAll(_codeBlocks);
    _codeBlocks.clear();
    _standIns.clear();
    if (!_prose) {
        _prose = new AssistantTextView(true, this);
        connect(_prose, &QTextBrowser::anchorClicked, this, &SafeAssistantMarkdown::_activate);
    }
    if (!_attached) {
        delete _document; // built before and never shown
    }
    // Built apart from the view and handed to it once its width is known: no layout runs before.
    _document = new QTextDocument(_prose);
    _document->setDefaultFont(font());
    // A null page size keeps the view from laying the text out when it takes the document; the
    // width it is then given starts the one layout.
    _document->setPageSize(QSizeF(0, 0));
    _document->setUndoRedoEnabled(false);
    _document->setDocumentMargin(0);
    _attached = false;
    if (!_blocks.isEmpty() && _blocks.first().type == MarkdownBlockType::quote) {
        // The padding above a leading quote box.
        QTextFrameFormat root = _document->rootFrame()->frameFormat();
        root.setTopMargin(kQuotePadTop);
        _document->rootFrame()->setFrameFormat(root);
    }

    QTextCursor cursor(_document);
    cursor.beginEditBlock();
    bool first = true;
    // Each block starts a new paragraph of the document; the first one takes the empty block it has.
    const auto startBlock = [&](const QTextBlockFormat& format, const QTextCharFormat& chars) {
        if (first) {
            cursor.setBlockFormat(format);
            cursor.setBlockCharFormat(chars);
            cursor.setCharFormat(chars);
            first = false;
            return;
        }
        cursor.insertBlock(format, chars);
    };
    // Blocks are spaced by bottom margins only (Qt merges a top margin with the margin above it);
    // a quote's padding goes into the margins around it and its box is painted over them.
    const auto gapAfter = [&](qsizetype index) {
        const bool quote = _blocks.at(index).type == MarkdownBlockType::quote;
        if (index + 1 >= _blocks.size()) {
            return quote ? kQuotePadBottom : 0;
        }
        const bool nextQuote = _blocks.at(index + 1).type == MarkdownBlockType::quote;
        return (quote ? kQuotePadBottom : 0) + kBlockGap + (nextQuote ? kQuotePadTop : 0);
    };

    for (qsizetype index = 0; index < _blocks.size(); ++index) {
        const MarkdownBlock& block = _blocks.at(index);
        const int gap = gapAfter(index);
        switch (block.type) {
        case MarkdownBlockType::paragraph:
        case MarkdownBlockType::heading: {
            QTextCharFormat format = styles.base;
            if (block.type == MarkdownBlockType::heading) {
                static constexpr int sizes[] = { 22, 19, 17 };
                format.setProperty(
                    QTextFormat::FontPixelSize, scaled(sizes[std::clamp(block.level, 1, 3) - 1], _scale));
                format.setFontWeight(800);
            }
            QTextBlockFormat paragraph = styles.block;
            paragraph.setBottomMargin(gap);
            startBlock(paragraph, format);
            insertInline(cursor, block.text, format, styles, _actions, _linkable);
            break;
        }
        case MarkdownBlockType::unorderedList:
        case MarkdownBlockType::orderedList: {
            // One paragraph per item: the marker right-aligned at the column's end by a tab, the
            // item's text from the next tab on, its wrapped lines indented to the same place.
            QTextBlockFormat row = styles.block;
            row.setLeftMargin(kMarkerColumn + kMarkerGap);
            row.setTextIndent(-(kMarkerColumn + kMarkerGap));
            row.setTabPositions({ QTextOption::Tab(kMarkerColumn, QTextOption::RightTab),
                QTextOption::Tab(kMarkerColumn + kMarkerGap, QTextOption::LeftTab) });
            QTextCharFormat marker = styles.base;
            marker.setFontWeight(700);
            for (qsizetype item = 0; item < block.items.size(); ++item) {
                row.setBottomMargin(item + 1 == block.items.size() ? gap : kListRowGap);
                startBlock(row, styles.base);
                cursor.insertText(QStringLiteral("\t"), styles.base);
                cursor.insertText(block.type == MarkdownBlockType::unorderedList ? QStringLiteral("•")
                                                                                 : QString::number(item + 1) + u'.',
                    marker);
                cursor.insertText(QStringLiteral("\t"), styles.base);
                insertInline(cursor, block.items.at(item), styles.base, styles, _actions, _linkable);
            }
            break;
        }
        case MarkdownBlockType::quote: {
            QTextBlockFormat line = styles.block;
            line.setLeftMargin(kQuoteEdge + kQuotePadLeft);
            line.setRightMargin(kQuotePadRight);
            line.setProperty(kQuoteProperty, int(index));
            line.setProperty(kQuoteFillProperty, styles.muted);
            line.setProperty(kQuoteEdgeProperty, styles.border);
            QTextCharFormat quoteText = styles.base;
            quoteText.setForeground(styles.secondaryText);
            const QStringList lines = block.text.split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                line.setBottomMargin(i + 1 == lines.size() ? gap : 0);
                startBlock(line, quoteText);
                insertInline(cursor, lines.at(i), quoteText, styles, _actions, _linkable);
            }
            break;
        }
        case MarkdownBlockType::code: {
            // A stand-in as tall as the box, which is placed over it.
            QTextBlockFormat standIn = styles.block;
            standIn.setLineHeight(2 * kCodePad, QTextBlockFormat::FixedHeight);
            standIn.setBottomMargin(gap);
            standIn.setProperty(kCodeProperty, int(_codeBlocks.size()));
            QTextCharFormat tiny = styles.base;
            tiny.setProperty(QTextFormat::FontPixelSize, 1);
            startBlock(standIn, tiny);
            _standIns.append(cursor.blockNumber());
            auto* code = new CodeBlock(codeDocument(block.text, _scale), this);
            code->show();
            _codeBlocks.append(code);
            break;
        }
        }
    }
    cursor.endEditBlock();
    _prose->show();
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
