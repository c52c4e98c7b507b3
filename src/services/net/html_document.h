#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace orvu {

namespace detail {
struct HtmlTree;
struct HtmlSelectorData;
} // namespace detail

class HtmlElement;
struct HtmlNode;

// A compiled CSS selector list of the small subset our pages need: type and "*", "#id",
// ".class" (by token), "[attr]", "[attr=v]", "[attr~=v]", "[attr^=v]", "[attr$=v]", "[attr*=v]",
// descendant (blank) and child (">") combinators, and comma lists.
class HtmlSelector {
public:
    // Raises FormatException for text outside that subset.
    [[nodiscard]] static HtmlSelector parse(const QString& selector);

    [[nodiscard]] bool matches(const HtmlElement& element) const;
    [[nodiscard]] const QString& text() const { return _text; }

private:
    HtmlSelector() = default;
    friend class HtmlElement;

    QString _text;
    std::shared_ptr<const detail::HtmlSelectorData> _data;
};

struct HtmlAttribute {
    QString name;
    QString value;
    bool operator==(const HtmlAttribute&) const = default;
};

// A handle on one element of a parsed document; it keeps the document alive. Null when default
// constructed or when a query found nothing.
class HtmlElement {
public:
    HtmlElement() = default;

    [[nodiscard]] bool isNull() const { return _node == nullptr; }
    explicit operator bool() const { return !isNull(); }

    // Lower-case, as the parser normalises HTML names.
    [[nodiscard]] QString tagName() const;
    [[nodiscard]] bool hasAttribute(QStringView name) const;
    // The attribute's value, or a null QString when the element has no such attribute.
    [[nodiscard]] QString attribute(QStringView name) const;
    [[nodiscard]] QList<HtmlAttribute> attributes() const;
    [[nodiscard]] QString id() const { return attribute(u"id"); }
    [[nodiscard]] QStringList classNames() const;
    [[nodiscard]] bool hasClass(QStringView name) const;

    [[nodiscard]] HtmlElement parent() const;
    // Element children only, in document order.
    [[nodiscard]] QList<HtmlElement> children() const;

    // Every descendant text as written (character references decoded), comments left out.
    [[nodiscard]] QString textContent() const;
    // textContent with every run of white space turned into one blank, trimmed.
    [[nodiscard]] QString text() const;
    // textContent with a newline for every <br>, so callers can split a cell into its visible lines.
    [[nodiscard]] QString textWithLineBreaks() const;
    // textContent without the text of the <table>s nested inside: a layout cell's own words.
    [[nodiscard]] QString textOutsideNestedTables() const;

    // Every child node, text included, in document order.
    [[nodiscard]] QList<HtmlNode> childNodes() const;
    // The element's content written back as HTML, leaving out (with their content) the elements
    // skip says yes to. The parsed tree itself is never changed.
    [[nodiscard]] QString innerHtml(const std::function<bool(const HtmlElement&)>& skip = {}) const;

    [[nodiscard]] bool matches(const HtmlSelector& selector) const { return selector.matches(*this); }
    [[nodiscard]] bool matches(const QString& selector) const;
    // Descendants only, in document order; the combinators may look at ancestors above this element.
    [[nodiscard]] HtmlElement querySelector(const HtmlSelector& selector) const;
    [[nodiscard]] HtmlElement querySelector(const QString& selector) const;
    [[nodiscard]] QList<HtmlElement> querySelectorAll(const HtmlSelector& selector) const;
    [[nodiscard]] QList<HtmlElement> querySelectorAll(const QString& selector) const;

    bool operator==(const HtmlElement& other) const { return _node == other._node; }

private:
    friend class HtmlDocument;
    friend class HtmlSelector;
    HtmlElement(std::shared_ptr<const detail::HtmlTree> tree, const void* node)
        : _tree(std::move(tree))
        , _node(node)
    {
    }

    std::shared_ptr<const detail::HtmlTree> _tree;
    const void* _node = nullptr;
};

// One child node: an element, a text (character references decoded) or anything else (comments).
struct HtmlNode {
    enum class Kind { element, text, other };
    Kind kind = Kind::other;
    HtmlElement element; // for elements
    QString text; // for texts
};

// How deep elements may nest in a page we parse. Real pages stay far below; the parser's cost
// grows with the square of the depth (100,000 nested <div>s take seconds).
inline constexpr int kMaxHtmlNestingDepth = 2048;

// A parsed HTML document or fragment. Parsing repairs whatever it is given, like a browser (it
// inserts <tbody>, closes open elements, ...); it fails only for text whose elements nest deeper
// than kMaxHtmlNestingDepth, with a FormatException whose message can be shown as it stands.
class HtmlDocument {
public:
    // Whether the text's elements nest deeper than the limit, by a linear scan of its tags that
    // leaves out void elements and those whose end tag may be omitted.
    [[nodiscard]] static bool nestsTooDeep(QStringView html, int limit = kMaxHtmlNestingDepth);

    [[nodiscard]] static HtmlDocument parse(const QString& html);
    // Parsed as the content of a <div>: no <html>, <head> or <body> are added around it.
    [[nodiscard]] static HtmlDocument parseFragment(const QString& html);
    // The same for UTF-8 text, which the parser reads as it is.
    [[nodiscard]] static HtmlDocument parseFragmentUtf8(std::string_view html);

    // The <html> element; for a fragment, the element whose children are the fragment's nodes.
    [[nodiscard]] HtmlElement root() const;
    // Null for a fragment.
    [[nodiscard]] HtmlElement head() const;
    [[nodiscard]] HtmlElement body() const;

    // Over the whole document (for a document, <html> itself can match).
    [[nodiscard]] HtmlElement querySelector(const HtmlSelector& selector) const;
    [[nodiscard]] HtmlElement querySelector(const QString& selector) const;
    [[nodiscard]] QList<HtmlElement> querySelectorAll(const HtmlSelector& selector) const;
    [[nodiscard]] QList<HtmlElement> querySelectorAll(const QString& selector) const;

    [[nodiscard]] QString textContent() const { return root().textContent(); }
    [[nodiscard]] QString text() const { return root().text(); }

private:
    HtmlDocument() = default;
    [[nodiscard]] HtmlElement _scope() const;

    std::shared_ptr<const detail::HtmlTree> _tree;
};

} // namespace orvu
