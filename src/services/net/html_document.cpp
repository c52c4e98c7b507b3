/*
 * Turns HTML text into a gumbo tree and answers questions about it: tags, attributes, text, markup
 * and CSS-style selector searches. The parse functions first refuse text whose counted nesting
 * passes a limit, because the walks over the tree recurse one call per level. They then build an
 * HtmlTree, which owns the UTF-8 source, the nodes and, for small texts, the memory the nodes lie
 * in. Elements are node pointers handed out together with that tree. A selector is parsed into
 * compounds and combinators, then tested against a node from its last compound upwards through the
 * node's ancestors.
 */
#include "services/net/html_document.h"

#include "core/exceptions.h"
#include "core/whitespace.h"

#include <gumbo.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvu {

namespace detail {

// The parser's memory for one small text, cut from a few large blocks and given back all at once
// with its tree: parsing takes and frees a great many small pieces, which malloc pays for one by
// one. What is freed during the parse stays in the blocks until then.
class GumboArena {
public:
    // Gumbo passes back the userdata pointer set in HtmlTree, which is the arena. The function is
    // static because the parser takes plain C function pointers.
    static void* take(void* arena, size_t size) { return static_cast<GumboArena*>(arena)->_take(size); }
    static void giveBack(void* /*arena*/, void* /*piece*/) { }

private:
    static constexpr size_t kBlock = 32 * 1024;

    // Cuts pieces one after another from the newest block. When a request does not fit, a new
    // block is started and the unused end of the old one stays unused, since _next and _left
    // describe the newest block only.
    void* _take(size_t size)
    {
        // Rounds up to a multiple of 16, so that pieces start at 16-byte steps within their block,
        // as nodes holding pointers need: a request for 20 bytes becomes (20 + 15) & ~15 = 32.
        size = (size + 15) & ~size_t(15);
        if (size > _left) {
            // A request above 32 KiB gets a block of its own size: 40000 bytes take a block of
            // 40000 and leave _left at 0, so the next request starts another block.
            const size_t block = std::max(size, kBlock);
            _blocks.emplace_back(new std::byte[block]);
            _next = _blocks.back().get();
            _left = block;
        }
        void* piece = _next;
        _next += size;
        _left -= size;
        return piece;
    }

    std::vector<std::unique_ptr<std::byte[]>> _blocks;
    std::byte* _next = nullptr;
    size_t _left = 0;
};

// Larger texts (whole pages) keep malloc, so what the parse frees is reused at once.
constexpr qsizetype kArenaTextLimit = 64 * 1024;

// Owns what the gumbo nodes depend on. The source must be in place before the parse and stay
// unchanged afterwards, because the nodes keep pointers into its bytes; tagNameOf reads unknown
// tag names from there. Copying is deleted, as two trees would then own one output.
struct HtmlTree {
    QByteArray source; // gumbo's nodes point into it
    std::unique_ptr<GumboArena> arena; // for small texts: holds every node
    GumboOutput* output = nullptr;
    bool fragment = false;

    HtmlTree(QByteArray utf8, bool asFragment)
        : source(std::move(utf8))
        , fragment(asFragment)
    {
        GumboOptions options = kGumboDefaultOptions;
        options.max_errors = 0; // nobody reads them; recording costs time on messy pages
        // Parses as though the text stood inside a div. The context decides what is kept: by the
        // HTML rules a lone td loses its tags there and leaves just its text.
        if (fragment) {
            options.fragment_context = GUMBO_TAG_DIV;
            options.fragment_namespace = GUMBO_NAMESPACE_HTML;
        }
        // The size is in UTF-8 bytes, and exactly 64 KiB still uses the arena. The arena has to
        // exist before the parse and live as long as the output, whose nodes lie in its blocks.
        if (source.size() <= kArenaTextLimit) {
            arena = std::make_unique<GumboArena>();
            options.allocator = &GumboArena::take;
            options.deallocator = &GumboArena::giveBack;
            options.userdata = arena.get();
        }
        output = gumbo_parse_with_options(&options, source.constData(), size_t(source.size()));
    }
    ~HtmlTree()
    {
        // With an arena, the blocks are freed by the arena member, so there is no need to free
        // node by node. Without one, the nodes came from gumbo's default allocator, and the
        // default options carry the matching deallocator; the changed parse settings play no part
        // in freeing.
        if (!arena) {
            gumbo_destroy_output(&kGumboDefaultOptions, output);
        }
    }
    HtmlTree(const HtmlTree&) = delete;
    HtmlTree& operator=(const HtmlTree&) = delete;
};

} // namespace detail

namespace {

const GumboNode* asNode(const void* node) { return static_cast<const GumboNode*>(node); }

// Gumbo gives templates a node type of their own but stores them in the same v.element part of the
// union. Test this before reading v.element, which holds nothing meaningful for text or comment
// nodes.
bool isElement(const GumboNode* node) { return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE; }

// Null means the node cannot hold children, as with text and comments, which is why the loops over
// the result test the pointer as well as the length.
const GumboVector* childrenOf(const GumboNode* node)
{
    if (node->type == GUMBO_NODE_DOCUMENT)
        return &node->v.document.children;
    if (isElement(node))
        return &node->v.element.children;
    return nullptr;
}

const GumboNode* childAt(const GumboVector* children, unsigned i)
{
    return static_cast<const GumboNode*>(children->data[i]);
}

// Needs an element node. A tag gumbo does not know has only its source text: for "<My-Tag a=1>"
// the piece is trimmed to "My-Tag" and lowered to "my-tag", the same form SelectorParser gives its
// names.
std::string tagNameOf(const GumboNode* node)
{
    const GumboElement& element = node->v.element;
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return gumbo_normalized_tagname(element.tag);
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    std::string name(piece.data, piece.length);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return name;
}

// Compares byte for byte, so the name must already be in lower case. SelectorParser lowers the
// names in selectors, and attributeNamed lowers those given by callers.
const GumboAttribute* findAttribute(const GumboNode* node, std::string_view name)
{
    const GumboVector& attributes = node->v.element.attributes;
    for (unsigned i = 0; i < attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
        if (name == attribute->name)
            return attribute;
    }
    return nullptr;
}

bool isAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Looks for a whole blank-separated word: "ab" is found in "x ab" but not in "x abc". The empty
// token is turned away first, because a list ending in blanks yields an empty last word that would
// equal it.
bool hasToken(std::string_view list, std::string_view token)
{
    if (token.empty())
        return false;
    size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && isAsciiBlank(list[i]))
            ++i;
        size_t end = i;
        while (end < list.size() && !isAsciiBlank(list[end]))
            ++end;
        if (list.substr(i, end - i) == token)
            return true;
        i = end;
    }
    return false;
}

// Appends the text below the node in document order, one recursive call per level. The parser has
// already decoded entities, so the result is plain text, not markup.
void appendText(const GumboNode* node, std::string& out, bool breakLines, bool skipTables = false)
{
    switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
        out += node->v.text.text;
        return;
    case GUMBO_NODE_COMMENT:
        return;
    default:
        break;
    }
    if (breakLines && node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_BR) {
        out += '\n';
        return;
    }
    const GumboVector* children = childrenOf(node);
    for (unsigned i = 0; children && i < children->length; ++i) {
        const GumboNode* child = childAt(children, i);
        // Only children are tested here, so a table given as the starting node is itself read,
        // while tables at any depth inside it are left out with all their text.
        if (skipTables && child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_TABLE)
            continue;
        appendText(child, out, breakLines, skipTables);
    }
}

// Depth first, document order; stops when visit returns false.
bool forEachDescendant(const GumboNode* node, const std::function<bool(const GumboNode*)>& visit)
{
    const GumboVector* children = childrenOf(node);
    for (unsigned i = 0; children && i < children->length; ++i) {
        const GumboNode* child = childAt(children, i);
        if (!isElement(child))
            continue;
        // A node is visited before its children, and a false from either call travels up through
        // all levels, so nothing later is visited. The starting node itself is not passed to
        // visit.
        if (!visit(child) || !forEachDescendant(child, visit))
            return false;
    }
    return true;
}

// Gives null at the top, since the root element's parent is the document node, which is not an
// element. The climb in matchesFrom ends there.
const GumboNode* parentElement(const GumboNode* node)
{
    const GumboNode* parent = node->parent;
    return parent && isElement(parent) ? parent : nullptr;
}

} // namespace

// ---- Selectors -------------------------------------------------------------------------------

namespace detail {

// The parsed form of a selector list. "ul.a > li, p" becomes two alternatives: the first has the
// compounds ul.a and li with a child combinator between them, the second has p alone. Matching
// relies on an alternative having at least one compound and exactly one combinator fewer than
// compounds, which SelectorParser keeps.
struct HtmlSelectorData {
    enum class AttributeOperator { exists, equals, includesToken, prefix, suffix, contains };
    struct AttributeTest {
        std::string name;
        AttributeOperator op = AttributeOperator::exists;
        std::string value;
    };
    struct Compound {
        std::string tag; // empty: any element
        GumboTag knownTag = GUMBO_TAG_UNKNOWN; // compared instead of the name when the parser knows it
        std::vector<std::string> ids;
        std::vector<std::string> classes;
        std::vector<AttributeTest> attributes;
    };
    enum class Combinator { descendant, child };
    struct Complex {
        std::vector<Compound> compounds; // left to right
        std::vector<Combinator> combinators; // combinators[i] sits between compounds[i] and [i + 1]
    };
    std::vector<Complex> alternatives;

    // All parts of the compound must hold, and the node must be an element, since v.element is
    // read at once. Ids, classes and attribute values compare with case. Two different ids, as in
    // "#a#b", match nothing, because both are compared with the same id attribute.
    static bool matchesCompound(const Compound& compound, const GumboNode* node)
    {
        // Comparing the enum spares building a name string for each node a search visits; only
        // tags gumbo does not know go through tagNameOf. With neither set, as for "*" or ".x", any
        // tag will do.
        if (compound.knownTag != GUMBO_TAG_UNKNOWN) {
            if (node->v.element.tag != compound.knownTag)
                return false;
        } else if (!compound.tag.empty() && compound.tag != tagNameOf(node)) {
            return false;
        }
        for (const auto& id : compound.ids) {
            const GumboAttribute* attribute = findAttribute(node, "id");
            if (!attribute || id != attribute->value)
                return false;
        }
        if (!compound.classes.empty()) {
            const GumboAttribute* attribute = findAttribute(node, "class");
            if (!attribute)
                return false;
            for (const auto& name : compound.classes)
                if (!hasToken(attribute->value, name))
                    return false;
        }
        for (const auto& test : compound.attributes) {
            const GumboAttribute* attribute = findAttribute(node, test.name);
            if (!attribute)
                return false;
            const std::string_view value(attribute->value);
            const std::string_view wanted(test.value);
            bool ok = true;
            switch (test.op) {
            case AttributeOperator::exists:
                break;
            // An empty operand is a real test here: [alt=""] matches an element whose alt is
            // present and empty.
            case AttributeOperator::equals:
                ok = value == wanted;
                break;
            case AttributeOperator::includesToken:
                ok = hasToken(value, wanted);
                break;
            // An empty operand matches nothing for these three, as in browsers.
            case AttributeOperator::prefix:
                ok = !wanted.empty() && value.starts_with(wanted);
                break;
            case AttributeOperator::suffix:
                ok = !wanted.empty() && value.ends_with(wanted);
                break;
            case AttributeOperator::contains:
                ok = !wanted.empty() && value.find(wanted) != value.npos;
                break;
            }
            if (!ok)
                return false;
        }
        return true;
    }

    // Works from right to left: the node must fit compounds[index], then some ancestor must fit
    // the rest. Trying further ancestors after a failure matters: for "ul > li a" and a link
    // inside ul, li, ol, li, the inner li fails because its parent is the ol, and the climb goes
    // on to the outer li, whose parent is the ul.
    static bool matchesFrom(const Complex& complex, size_t index, const GumboNode* node)
    {
        if (!matchesCompound(complex.compounds[index], node))
            return false;
        if (index == 0)
            return true;
        const Combinator combinator = complex.combinators[index - 1];
        for (const GumboNode* up = parentElement(node); up; up = parentElement(up)) {
            if (matchesFrom(complex, index - 1, up))
                return true;
            // A child combinator allows the direct parent only, so the loop ends after its first
            // round.
            if (combinator == Combinator::child)
                return false;
        }
        return false;
    }

    // One fitting alternative is enough. The last compound describes the node itself and the
    // earlier ones its ancestors, so the test starts at the last.
    bool matches(const GumboNode* node) const
    {
        for (const auto& complex : alternatives)
            if (matchesFrom(complex, complex.compounds.size() - 1, node))
                return true;
        return false;
    }
};

} // namespace detail

namespace {

using Data = detail::HtmlSelectorData;

// A recursive-descent parser over the selector's UTF-8 bytes. _at is the next unread byte and only
// moves forward; helpers leave it just past what they took and compare it with the size before
// reading. Text that does not fit the grammar ends in a FormatException quoting the whole
// selector.
class SelectorParser {
public:
    explicit SelectorParser(const QString& text)
        : _text(text.toUtf8())
    {
    }

    // Parses one alternative, and one more after each comma, so an empty selector or a trailing
    // comma, as in "a,", throws in _compound and does not give an empty alternative.
    Data parse()
    {
        Data data;
        do {
            data.alternatives.push_back(_complex());
        } while (_eat(','));
        if (_at < _text.size())
            _fail();
        return data;
    }

private:
    [[noreturn]] void _fail() const
    {
        throw FormatException(QStringLiteral("Invalid selector: %1").arg(QString::fromUtf8(_text)));
    }
    bool _blank() const { return _at < _text.size() && isAsciiBlank(_text[_at]); }
    void _skipBlanks()
    {
        while (_blank())
            ++_at;
    }
    bool _eat(char c)
    {
        _skipBlanks();
        if (_at < _text.size() && _text[_at] == c) {
            ++_at;
            _skipBlanks();
            return true;
        }
        return false;
    }
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters, so non-ASCII names pass whole; the
    // cast is needed because char may be signed. A digit may come first, and a backslash ends the
    // name, as escapes are not read.
    static bool _identChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || (static_cast<unsigned char>(c) >= 0x80);
    }
    std::string _ident()
    {
        const qsizetype start = _at;
        while (_at < _text.size() && _identChar(_text[_at]))
            ++_at;
        if (_at == start)
            _fail();
        return std::string(_text.constData() + start, size_t(_at - start));
    }
    static std::string _lower(std::string text)
    {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return text;
    }
    // A quoted value runs to the next quote of the same kind, without escapes, and may be empty.
    // An unquoted one must be an identifier, so [href=/x] throws and has to be written with
    // quotes.
    std::string _value()
    {
        if (_at < _text.size() && (_text[_at] == '"' || _text[_at] == '\'')) {
            const char quote = _text[_at++];
            const qsizetype start = _at;
            while (_at < _text.size() && _text[_at] != quote)
                ++_at;
            if (_at >= _text.size())
                _fail();
            std::string value(_text.constData() + start, size_t(_at - start));
            ++_at;
            return value;
        }
        return _ident();
    }
    // Entered just past the "[" and left just past the "]". For [href^="ab"] the name is href, "^"
    // sets the operator to prefix, "=" must follow it directly, and the value is ab.
    Data::AttributeTest _attribute()
    {
        Data::AttributeTest test;
        _skipBlanks();
        test.name = _lower(_ident());
        _skipBlanks();
        // A name alone tests for presence: op keeps its initial value, exists, and the value stays
        // empty.
        if (_at < _text.size() && _text[_at] == ']') {
            ++_at;
            return test;
        }
        static constexpr std::pair<char, Data::AttributeOperator> prefixed[]
            = { { '~', Data::AttributeOperator::includesToken }, { '^', Data::AttributeOperator::prefix },
                  { '$', Data::AttributeOperator::suffix }, { '*', Data::AttributeOperator::contains } };
        test.op = Data::AttributeOperator::equals;
        for (const auto& [c, op] : prefixed)
            if (_at < _text.size() && _text[_at] == c) {
                test.op = op;
                ++_at;
                break;
            }
        if (_at >= _text.size() || _text[_at] != '=')
            _fail();
        ++_at;
        _skipBlanks();
        test.value = _value();
        _skipBlanks();
        if (_at >= _text.size() || _text[_at] != ']')
            _fail();
        ++_at;
        return test;
    }
    // Reads an optional tag or "*", then #id, .class and [attribute] parts with no blanks between
    // them. It stops at the first other byte and leaves that for _complex to judge.
    Data::Compound _compound()
    {
        Data::Compound compound;
        bool any = false;
        if (_at < _text.size() && _text[_at] == '*') {
            ++_at;
            any = true;
        } else if (_at < _text.size() && _identChar(_text[_at])) {
            compound.tag = _lower(_ident());
            // Names gumbo does not know give GUMBO_TAG_UNKNOWN, which sends matchesCompound to the
            // comparison by name.
            compound.knownTag = gumbo_tag_enum(compound.tag.c_str());
            any = true;
        }
        while (_at < _text.size()) {
            const char c = _text[_at];
            if (c == '#') {
                ++_at;
                compound.ids.push_back(_ident());
            } else if (c == '.') {
                ++_at;
                compound.classes.push_back(_ident());
            } else if (c == '[') {
                ++_at;
                compound.attributes.push_back(_attribute());
            } else {
                break;
            }
            any = true;
        }
        // Nothing was read: the selector is empty, a comma or ">" has nothing after it, or a sign
        // stands here that the grammar lacks, such as the "+" in "a + b".
        if (!any)
            _fail();
        return compound;
    }
    Data::Complex _complex()
    {
        Data::Complex complex;
        _skipBlanks();
        complex.compounds.push_back(_compound());
        while (true) {
            // The blank must be noted before it is skipped, as it is the only trace of a
            // descendant combinator. It counts in "a b", gives way to the ">" in "a > b", and
            // means nothing before a comma or at the end.
            const bool hadBlank = _blank();
            _skipBlanks();
            if (_at >= _text.size() || _text[_at] == ',')
                break;
            if (_text[_at] == '>') {
                ++_at;
                _skipBlanks();
                complex.combinators.push_back(Data::Combinator::child);
            } else if (hadBlank) {
                complex.combinators.push_back(Data::Combinator::descendant);
            } else {
                // Reached when something unknown follows the compound directly, as the ":" in
                // "a:hover" does; pseudo-classes are not supported.
                _fail();
            }
            complex.compounds.push_back(_compound());
        }
        return complex;
    }

    QByteArray _text;
    qsizetype _at = 0;
};

} // namespace

// Throws FormatException for text the parser refuses. To test many elements, parse once and reuse
// the result: the overloads that take a QString parse it again on each call.
HtmlSelector HtmlSelector::parse(const QString& selector)
{
    HtmlSelector result;
    result._text = selector;
    result._data = std::make_shared<const Data>(SelectorParser(selector).parse());
    return result;
}

bool HtmlSelector::matches(const HtmlElement& element) const
{
    return !element.isNull() && isElement(asNode(element._node)) && _data->matches(asNode(element._node));
}

// ---- Elements --------------------------------------------------------------------------------

QString HtmlElement::tagName() const
{
    if (isNull() || !isElement(asNode(_node)))
        return {};
    return QString::fromStdString(tagNameOf(asNode(_node)));
}

namespace {

// The element's attribute of that name, in any case (the parser writes names in lower case).
const GumboAttribute* attributeNamed(const GumboNode* node, QStringView name)
{
    // Short ASCII names, which are all callers ask for, are lowered without allocating.
    char lowered[64];
    // The loop stops at the first non-ASCII character, so i reaches the size only for pure ASCII
    // names: "HREF" becomes "href" and is looked up at once. Longer or non-ASCII names fall
    // through to the allocating lookup at the end.
    if (name.size() <= qsizetype(sizeof lowered)) {
        qsizetype i = 0;
        for (; i < name.size() && name[i].unicode() < 0x80; ++i) {
            const char c = char(name[i].unicode());
            lowered[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
        if (i == name.size()) {
            return findAttribute(node, std::string_view(lowered, size_t(i)));
        }
    }
    return findAttribute(node, name.toString().toLower().toStdString());
}

} // namespace

bool HtmlElement::hasAttribute(QStringView name) const
{
    return !isNull() && isElement(asNode(_node)) && attributeNamed(asNode(_node), name) != nullptr;
}

// A null string means there is no such attribute, or no element; an empty one that is not null
// means the attribute is there without a value, like disabled in "<input disabled>". Callers tell
// the two apart with isNull().
QString HtmlElement::attribute(QStringView name) const
{
    if (isNull() || !isElement(asNode(_node)))
        return {};
    const GumboAttribute* found = attributeNamed(asNode(_node), name);
    if (!found)
        return {};
    QString value = QString::fromUtf8(found->value);
    if (value.isNull())
        value = QLatin1String(""); // present but empty must not read as absent
    return value;
}

QList<HtmlAttribute> HtmlElement::attributes() const
{
    QList<HtmlAttribute> result;
    if (isNull() || !isElement(asNode(_node)))
        return result;
    const GumboVector& attributes = asNode(_node)->v.element.attributes;
    for (unsigned i = 0; i < attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
        result.append({ QString::fromUtf8(attribute->name), QString::fromUtf8(attribute->value) });
    }
    return result;
}

QStringList HtmlElement::classNames() const
{
    QStringList result;
    const QString value = attribute(u"class");
    qsizetype i = 0;
    while (i < value.size()) {
        // The range test must come before the cast to char, which keeps only the low byte: U+0120
        // would become 0x20 and pass for a space.
        while (i < value.size() && value[i].unicode() < 0x80 && isAsciiBlank(char(value[i].unicode())))
            ++i;
        qsizetype end = i;
        while (end < value.size() && !(value[end].unicode() < 0x80 && isAsciiBlank(char(value[end].unicode()))))
            ++end;
        // Trailing blanks leave an empty run at the end, which is dropped here. Repeated names are
        // kept, in source order.
        if (end > i)
            result.append(value.mid(i, end - i));
        i = end;
    }
    return result;
}

bool HtmlElement::hasClass(QStringView name) const
{
    if (isNull() || !isElement(asNode(_node)))
        return false;
    const GumboAttribute* attribute = findAttribute(asNode(_node), "class");
    // Compares UTF-8 bytes, with case, against single words, so a name that contains a blank, such
    // as "a b", matches nothing.
    return attribute && hasToken(attribute->value, name.toString().toStdString());
}

HtmlElement HtmlElement::parent() const
{
    if (isNull())
        return {};
    const GumboNode* parent = parentElement(asNode(_node));
    return parent ? HtmlElement(_tree, parent) : HtmlElement();
}

QList<HtmlElement> HtmlElement::children() const
{
    QList<HtmlElement> result;
    if (isNull())
        return result;
    const GumboVector* children = childrenOf(asNode(_node));
    for (unsigned i = 0; children && i < children->length; ++i)
        if (isElement(childAt(children, i)))
            result.append(HtmlElement(_tree, childAt(children, i)));
    return result;
}

// Gives one entry per child, in order. A comment also gets an entry, with neither text nor element
// filled in, so positions agree with the parser's own child list.
QList<HtmlNode> HtmlElement::childNodes() const
{
    QList<HtmlNode> result;
    if (isNull())
        return result;
    const GumboVector* children = childrenOf(asNode(_node));
    for (unsigned i = 0; children && i < children->length; ++i) {
        const GumboNode* child = childAt(children, i);
        HtmlNode node;
        if (isElement(child)) {
            node.kind = HtmlNode::Kind::element;
            node.element = HtmlElement(_tree, child);
        } else if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA
            || child->type == GUMBO_NODE_WHITESPACE) {
            node.kind = HtmlNode::Kind::text;
            node.text = QString::fromUtf8(child->v.text.text);
        }
        result.append(node);
    }
    return result;
}

namespace {

// Escapes only what would be misread in each place: a < becomes &lt; in text but stays in an
// attribute, while a double quote becomes &quot; in an attribute but stays in text. The & is
// escaped in both, or text that reads "&lt;" would turn into "<" when parsed again.
void appendEscaped(std::string& out, std::string_view text, bool attribute)
{
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += attribute ? "<" : "&lt;";
            break;
        case '>':
            out += attribute ? ">" : "&gt;";
            break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        default:
            out += c;
        }
    }
}

// These have no content and no end tag in HTML, so innerHtml stops after their start tag. An end
// tag written for br would even be read back as a second line break.
bool isVoidTag(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
        return true;
    default:
        return false;
    }
}

// The parser takes the content of these as it stands, without decoding entities, so it must also
// be written unescaped: "a && b" in a script would otherwise become "a &amp;&amp; b". Textarea and
// title are not listed because entities are decoded in them.
bool isRawTextTag(GumboTag tag)
{
    return tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_XMP || tag == GUMBO_TAG_IFRAME
        || tag == GUMBO_TAG_NOEMBED || tag == GUMBO_TAG_NOFRAMES || tag == GUMBO_TAG_PLAINTEXT;
}

} // namespace

// Writes what the element holds, not the element itself. An element for which skip returns true is
// left out with all its content; skip is not asked about this element, and an empty function
// leaves nothing out.
QString HtmlElement::innerHtml(const std::function<bool(const HtmlElement&)>& skip) const
{
    if (isNull())
        return {};
    std::string out;
    // Held in a std::function so that the lambda can call itself for the children. raw says that
    // the parent's text goes out unescaped.
    const std::function<void(const GumboNode*, bool)> write = [&](const GumboNode* node, bool raw) {
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
            if (raw)
                out += node->v.text.text;
            else
                appendEscaped(out, node->v.text.text, false);
            return;
        case GUMBO_NODE_CDATA:
            out += "<![CDATA[";
            out += node->v.text.text;
            out += "]]>";
            return;
        case GUMBO_NODE_COMMENT:
            out += "<!--";
            out += node->v.text.text;
            out += "-->";
            return;
        default:
            break;
        }
        if (!isElement(node))
            return;
        if (skip && skip(HtmlElement(_tree, node)))
            return;
        const std::string tag = tagNameOf(node);
        out += '<';
        out += tag;
        const GumboVector& attributes = node->v.element.attributes;
        for (unsigned i = 0; i < attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
            out += ' ';
            out += attribute->name;
            out += "=\"";
            appendEscaped(out, attribute->value, true);
            out += '"';
        }
        out += '>';
        if (isVoidTag(node->v.element.tag))
            return;
        const bool rawChildren = isRawTextTag(node->v.element.tag);
        const GumboVector* children = childrenOf(node);
        for (unsigned i = 0; children && i < children->length; ++i)
            write(childAt(children, i), rawChildren);
        out += "</";
        out += tag;
        out += '>';
    };
    const GumboNode* self = asNode(_node);
    // The outermost children have no enclosing call to work this out, so the element's own tag
    // decides: the inner markup of a script is unescaped too.
    const bool raw = isElement(self) && isRawTextTag(self->v.element.tag);
    const GumboVector* children = childrenOf(self);
    for (unsigned i = 0; children && i < children->length; ++i)
        write(childAt(children, i), raw);
    return QString::fromStdString(out);
}

QString HtmlElement::textContent() const
{
    if (isNull())
        return {};
    std::string out;
    appendText(asNode(_node), out, false);
    return QString::fromStdString(out);
}

QString HtmlElement::text() const { return collapseWhitespace(textContent()); }

QString HtmlElement::textWithLineBreaks() const
{
    if (isNull())
        return {};
    std::string out;
    appendText(asNode(_node), out, true);
    return QString::fromStdString(out);
}

QString HtmlElement::textOutsideNestedTables() const
{
    if (isNull())
        return {};
    std::string out;
    appendText(asNode(_node), out, false, true);
    return QString::fromStdString(out);
}

bool HtmlElement::matches(const QString& selector) const { return HtmlSelector::parse(selector).matches(*this); }

// Finds the first match in document order below this element, not the element itself. Ancestors
// named in the selector may lie outside it: with "div p", a p in here matches even if the only div
// is further out, because matchesFrom climbs up to the root.
HtmlElement HtmlElement::querySelector(const HtmlSelector& selector) const
{
    HtmlElement found;
    if (isNull())
        return found;
    forEachDescendant(asNode(_node), [&](const GumboNode* node) {
        if (!selector._data->matches(node))
            return true;
        found = HtmlElement(_tree, node);
        return false;
    });
    return found;
}

HtmlElement HtmlElement::querySelector(const QString& selector) const
{
    return querySelector(HtmlSelector::parse(selector));
}

// A node is tested once, so one that fits several alternatives of the selector still appears once
// in the list.
QList<HtmlElement> HtmlElement::querySelectorAll(const HtmlSelector& selector) const
{
    QList<HtmlElement> found;
    if (isNull())
        return found;
    forEachDescendant(asNode(_node), [&](const GumboNode* node) {
        if (selector._data->matches(node))
            found.append(HtmlElement(_tree, node));
        return true;
    });
    return found;
}

QList<HtmlElement> HtmlElement::querySelectorAll(const QString& selector) const
{
    return querySelectorAll(HtmlSelector::parse(selector));
}

// ---- Documents -------------------------------------------------------------------------------

namespace {

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Elements that never nest (void) or whose end tag may be left out (the parser closes them when
// the next one opens): counting those would turn a long list of <p>s or <td>s into depth.
bool leavesDepthAsItIs(const QString& name)
{
    // Holds lower-case names only, so callers lower the name first. The list is built once, on the
    // first call.
    static const QStringList names {
        QStringLiteral("area"),
        QStringLiteral("base"),
        QStringLiteral("br"),
        QStringLiteral("col"),
        QStringLiteral("embed"),
        QStringLiteral("hr"),
        QStringLiteral("img"),
        QStringLiteral("input"),
        QStringLiteral("link"),
        QStringLiteral("meta"),
        QStringLiteral("param"),
        QStringLiteral("source"),
        QStringLiteral("track"),
        QStringLiteral("wbr"),
        QStringLiteral("keygen"),
        QStringLiteral("basefont"),
        QStringLiteral("bgsound"),
        QStringLiteral("frame"),
        QStringLiteral("image"),
        QStringLiteral("p"),
        QStringLiteral("li"),
        QStringLiteral("dt"),
        QStringLiteral("dd"),
        QStringLiteral("tr"),
        QStringLiteral("td"),
        QStringLiteral("th"),
        QStringLiteral("option"),
        QStringLiteral("optgroup"),
        QStringLiteral("rb"),
        QStringLiteral("rt"),
        QStringLiteral("rtc"),
        QStringLiteral("rp"),
        QStringLiteral("tbody"),
        QStringLiteral("thead"),
        QStringLiteral("tfoot"),
        QStringLiteral("colgroup"),
        QStringLiteral("caption"),
        QStringLiteral("html"),
        QStringLiteral("head"),
        QStringLiteral("body"),
    };
    return names.contains(name);
}

bool holdsRawText(const QString& name)
{
    static const QStringList names { QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("textarea"),
        QStringLiteral("title"), QStringLiteral("xmp"), QStringLiteral("iframe"), QStringLiteral("noembed"),
        QStringLiteral("noframes"), QStringLiteral("noscript") };
    return names.contains(name);
}

// The end of the tag that starts at from (just past its name): its '>' outside quotes.
qsizetype endOfTag(QStringView html, qsizetype from)
{
    // A null quote means the scan is outside quotes; inside, only the same kind of quote ends
    // them. In "<a title="x>y">" with from at 2, the ">" at 11 is passed over and 14 is returned.
    // Without a closing ">" the result is the text's size.
    QChar quote;
    for (qsizetype i = from; i < html.size(); ++i) {
        const QChar c = html[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i;
        }
    }
    return html.size();
}

} // namespace

// Estimates nesting from the tags alone, without building a tree. Depth equal to the limit is
// still accepted: with a limit of 2, "<div><b></b><i>" counts 1, 2, 1, 2 and passes, while
// "<div><b><i>" reaches 3 and is refused.
bool HtmlDocument::nestsTooDeep(QStringView html, int limit)
{
    // Each level takes a "<": no more of them than the limit, and no need to look at the tags.
    if (html.count(u'<') <= limit) {
        return false;
    }
    int depth = 0;
    const qsizetype n = html.size();
    // Each round starts at a "<" and has to move i past it before going on, or the same one would
    // be found again. After an unclosed tag i can be one past the size, which ends the loop.
    for (qsizetype i = html.indexOf(u'<'); i >= 0 && i < n; i = html.indexOf(u'<', i)) {
        // Tags inside a comment open nothing, so the scan jumps past its end; a comment that is
        // never closed takes the rest of the text.
        if (html.sliced(i).startsWith(u"<!--")) {
            const qsizetype end = html.indexOf(u"-->", i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        const bool closing = i + 1 < n && html[i + 1] == u'/';
        qsizetype nameStart = i + (closing ? 2 : 1);
        if (nameStart >= n || !isAsciiLetter(html[nameStart])) {
            // "<!doctype", "<?xml", or a lone "<" in text.
            i = (nameStart < n && (html[nameStart] == u'!' || html[nameStart] == u'?')) ? endOfTag(html, nameStart)
                                                                                        : i + 1;
            continue;
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < n && !html[nameEnd].isSpace() && html[nameEnd] != u'>' && html[nameEnd] != u'/')
            ++nameEnd;
        const QString name = html.mid(nameStart, nameEnd - nameStart).toString().toLower();
        const qsizetype tagEnd = endOfTag(html, nameEnd);
        // The name ends at a "/", so for "<path/>" nameEnd is 5 and tagEnd is 6, and the character
        // before tagEnd is the slash.
        const bool selfClosing = tagEnd < n && tagEnd > nameEnd && html[tagEnd - 1] == u'/';
        i = tagEnd + 1;
        if (closing) {
            // End tags of names not counted on opening are passed over as well, or the /p in
            // "<div><p></p>" would take away the div's level. Stray end tags cannot push the depth
            // below zero and so make room for later ones.
            if (!leavesDepthAsItIs(name) && depth > 0)
                --depth;
            continue;
        }
        if (holdsRawText(name)) {
            // Its content is text, whatever tags it seems to hold.
            const qsizetype end = html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
            i = end < 0 ? n : end;
            continue;
        }
        // "<div/>" opens a div all the same; only foreign elements (SVG's <path/>) close themselves.
        const QByteArray latin = name.toLatin1();
        const bool foreign = gumbo_tagn_enum(latin.constData(), unsigned(latin.size())) == GUMBO_TAG_UNKNOWN;
        if ((selfClosing && foreign) || leavesDepthAsItIs(name))
            continue;
        if (++depth > limit)
            return true;
    }
    return false;
}

namespace {

// Every reader of pages shows this to the user as it stands.
QString tooDeepMessage() { return QStringLiteral("页面内容嵌套过深，无法读取。"); }

} // namespace

// The nesting is checked before anything is built, since reading a tree recurses once per level
// and a very deep one could use up the stack. Other malformed markup is not refused: the parser
// repairs it by the HTML rules.
HtmlDocument HtmlDocument::parse(const QString& html)
{
    if (nestsTooDeep(html))
        throw FormatException(tooDeepMessage());
    HtmlDocument document;
    document._tree = std::make_shared<const detail::HtmlTree>(html.toUtf8(), false);
    return document;
}

// Makes the same check, then parses in the div context set by HtmlTree. On such a document head()
// and body() return null elements.
HtmlDocument HtmlDocument::parseFragment(const QString& html)
{
    if (nestsTooDeep(html))
        throw FormatException(tooDeepMessage());
    HtmlDocument document;
    document._tree = std::make_shared<const detail::HtmlTree>(html.toUtf8(), true);
    return document;
}

// For text that is already UTF-8. Counting bytes is enough for the first check, because the byte
// for "<" never occurs inside a multi-byte character, and it spares most texts the conversion to
// UTF-16.
HtmlDocument HtmlDocument::parseFragmentUtf8(std::string_view html)
{
    // Each level of nesting takes a "<": a text with no more of them than the limit cannot pass it.
    if (size_t(std::count(html.begin(), html.end(), '<')) > size_t(kMaxHtmlNestingDepth)
        && nestsTooDeep(QString::fromUtf8(html.data(), qsizetype(html.size())))) {
        throw FormatException(tooDeepMessage());
    }
    HtmlDocument document;
    // Copies the bytes, because the nodes point into the tree's source and the caller's view may
    // end before the tree does.
    document._tree = std::make_shared<const detail::HtmlTree>(QByteArray(html.data(), qsizetype(html.size())), true);
    return document;
}

// In a full document this is the html element. In a fragment it is a wrapper added by the parser,
// whose children are the fragment's own top-level nodes.
HtmlElement HtmlDocument::root() const { return HtmlElement(_tree, _tree->output->root); }

// Picks where searches start. forEachDescendant does not visit its starting node, so starting at
// the document node makes the html element reachable, and starting at a fragment's root keeps the
// wrapper out of the results.
HtmlElement HtmlDocument::_scope() const
{
    // A document's own node lets <html> itself match; a fragment is only what it holds.
    return HtmlElement(_tree, _tree->fragment ? _tree->output->root : _tree->output->document);
}

// Only direct children of the root are looked at. The parser adds a head even when the source has
// none, so a full document normally gives an element here.
HtmlElement HtmlDocument::head() const
{
    if (_tree->fragment)
        return {};
    for (const HtmlElement& child : root().children())
        if (asNode(child._node)->v.element.tag == GUMBO_TAG_HEAD)
            return child;
    return {};
}

// Null for a fragment, and also for a frameset page, where the root holds a frameset in place of a
// body; callers should check before relying on it.
HtmlElement HtmlDocument::body() const
{
    if (_tree->fragment)
        return {};
    for (const HtmlElement& child : root().children())
        if (asNode(child._node)->v.element.tag == GUMBO_TAG_BODY)
            return child;
    return {};
}

// The document's searches go through _scope(), not root(), so that a selector for html itself can
// match in a full document.
HtmlElement HtmlDocument::querySelector(const HtmlSelector& selector) const { return _scope().querySelector(selector); }
HtmlElement HtmlDocument::querySelector(const QString& selector) const { return _scope().querySelector(selector); }
QList<HtmlElement> HtmlDocument::querySelectorAll(const HtmlSelector& selector) const
{
    return _scope().querySelectorAll(selector);
}
QList<HtmlElement> HtmlDocument::querySelectorAll(const QString& selector) const
{
    return _scope().querySelectorAll(selector);
}

} // namespace orvu
