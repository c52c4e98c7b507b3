#pragma once

#include "models/assistant/assistant_action.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QWidget>

#include <functional>

namespace orvu {

enum class MarkdownBlockType { paragraph, heading, unorderedList, orderedList, quote, code };

// One block of an assistant answer.
struct MarkdownBlock {
    MarkdownBlockType type = MarkdownBlockType::paragraph;
    QString text;
    QStringList items; // lists only
    int level = 0; // headings only: 1 to 3

    friend bool operator==(const MarkdownBlock&, const MarkdownBlock&) = default;
};

// The small markdown dialect the assistant writes in, as blocks; never empty (blank text is one
// empty paragraph).
[[nodiscard]] QList<MarkdownBlock> parseAssistantMarkdownBlocks(const QString& text);
// Whether a line ends the paragraph before it.
[[nodiscard]] bool assistantMarkdownStartsBlock(const QString& line);

// A read-only text view for assistant text: links are only reported, never followed, and nothing
// is ever loaded. Its height follows its text at the given width.
class AssistantTextView : public QTextBrowser {
    Q_OBJECT
public:
    explicit AssistantTextView(bool wrapping, QWidget* parent = nullptr);

    [[nodiscard]] QVariant loadResource(int type, const QUrl& name) override;
    [[nodiscard]] int resourceRequests() const { return _resourceRequests; }

    [[nodiscard]] bool isWrapping() const { return _wrapping; }
    // The height the text needs at a width of the view: wrapped lines, or the lines and the
    // sideways scroll bar when they are wider.
    [[nodiscard]] int heightAt(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _wrapping;
    int _resourceRequests = 0;
};

// Shows text the assistant wrote: paragraphs, three heading levels, flat lists, quotes, fenced code,
// bold, inline code and links. Anything else (HTML, images, web links) is shown as text; the only
// active element is a link to one of the answer's own actions, which calls back instead of navigating.
class SafeAssistantMarkdown : public QWidget {
    Q_OBJECT
public:
    using ActionCallback = std::function<void(const AssistantAction&)>;

    SafeAssistantMarkdown(const QString& text, QList<AssistantAction> actions, ActionCallback callback,
        double textScale = 1.0, QWidget* parent = nullptr);

    [[nodiscard]] const QList<MarkdownBlock>& blocks() const { return _blocks; }
    // The text views in order: one holds every block but code; a code block gets its own once the
    // pointer or the keyboard focus reaches it (until then it is painted from its document).
    [[nodiscard]] QList<AssistantTextView*> textViews() const;
    // The text a person sees, block by block.
    [[nodiscard]] QString plainText() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return { 0, 0 }; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class CodeBlock;

    void _render();
    // Builds the document again when the theme's colours or the font changed.
    void _restyle();
    // Hands the built document to the text view at the given width; its layout runs from then on.
    void _attach(int width);
    // The column's height at a width; with apply, the text view and the code boxes also take their places.
    int _fit(int width, bool apply) const;
    void _activate(const QUrl& link);

    QString _text;
    QList<AssistantAction> _actions;
    ActionCallback _callback;
    double _scale;
    QList<MarkdownBlock> _blocks;
    // Indexes into _actions of the actions whose trimmed id occurs once.
    QList<int> _linkable;
    // Every block but code, with an empty block of the box's height where each code block stands.
    AssistantTextView* _prose = nullptr;
    QTextDocument* _document = nullptr;
    bool _attached = false;
    QList<CodeBlock*> _codeBlocks;
    // The numbers of the code blocks' stand-ins in the document.
    QList<int> _standIns;
    // The colours and font the document was built with: a change of theme rebuilds it, anything else not.
    QString _look;
    bool _rendering = false;
    bool _restylePending = false;
};

} // namespace orvu
