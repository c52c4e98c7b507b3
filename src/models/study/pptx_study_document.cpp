/*
 * Turns the bytes of a PPTX into pages of placed texts and pictures. parse reads the slide size
 * and order from the presentation part, follows relationship ids to the slide parts and lets
 * _parseSlide build a page from each. One Package serves the whole parse: it caches inflated parts
 * and counts bytes and node visits, so a limit reached at any depth ends the parse with an
 * exception. Elements are matched by local name, so their namespace prefix does not matter; only
 * relationship ids are looked up with a fixed prefix, "r".
 */
#include "models/study/pptx_study_document.h"

#include "core/bounded_zip_archive.h"
#include "core/exceptions.h"
#include "models/study/study_logging.h"

#include <QStringDecoder>
#include <QStringList>

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace orvu {

namespace {

// In EMU, 914400 to the inch: 12192000 by 6858000 is 13.33 by 7.5 inches, a 16:9 slide.
constexpr double defaultSlideWidth = 12192000;
constexpr double defaultSlideHeight = 6858000;
// The same value as the default of PptxStudyElement::color, which graphic frames keep because
// _parseSlide sets no colour for them. Change both together.
constexpr QRgb textColor = 0xFF171715;
constexpr QRgb frameFill = 0xFFF4F4F1;
// Node visits of one parse: walks of nested shapes cost their depth times their size, so a deep
// part could otherwise keep the worker busy for hours.
constexpr qint64 maxVisits = 50'000'000;

FormatException tooLarge() { return FormatException(QStringLiteral("PPTX 内容过大，无法在学业模式中展开")); }

// "p:sp" gives "sp", and a name without a colon comes back whole. The result points into the given
// string and lives no longer than it.
const char* localName(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// A null node is not of type node_element, so it answers false and callers need no check of their
// own.
bool named(const pugi::xml_node& node, const char* name)
{
    return node.type() == pugi::node_element && std::strcmp(localName(node.name()), name) == 0;
}

bool namedAny(const pugi::xml_node& node, const char* first, const char* second)
{
    return named(node, first) || named(node, second);
}

} // namespace

// The archive, inflated part by part as the reader asks, within the bounds.
class PptxStudyDocument::Package {
public:
    explicit Package(const QByteArray& bytes)
        : _archive(bytes)
    {
        if (!_archive.isOpen()) {
            throw FormatException(QStringLiteral("PPTX 无法读取：不是有效的 ZIP 文件（%1）").arg(_archive.openError()));
        }
        const qint64 count = _archive.entryCount();
        // The count includes directories and unnamed entries, and is checked before any entry is
        // looked at.
        if (count > maxEntries) {
            throw tooLarge();
        }
        for (qint64 i = 0; i < count; ++i) {
            const BoundedZipArchive::Entry entry = _archive.entry(i);
            if (entry.name.isEmpty() || entry.isDirectory()) {
                continue;
            }
            // The first entry of a name is the one a lookup by name finds.
            if (!_index.contains(entry.name)) {
                _index.insert(entry.name, i);
            }
        }
    }

    // None for a part that is not there; empty bytes for one whose content cannot be read.
    std::optional<QByteArray> read(const QString& name)
    {
        // An unreadable part is cached as empty bytes like any other, so it is inflated and logged
        // once. A missing part is not cached; the index answers for it each time.
        const auto cached = _cache.constFind(name);
        if (cached != _cache.constEnd()) {
            return *cached;
        }
        const auto found = _index.constFind(name);
        if (found == _index.constEnd()) {
            return std::nullopt;
        }
        QByteArray bytes = _inflate(name, *found);
        _cache.insert(name, bytes);
        return bytes;
    }

    // The counter belongs to the whole parse and is not reset between slides, so many middling
    // slides can use it up just as one deep slide can.
    void spend(qint64 visits = 1)
    {
        _visits += visits;
        if (_visits > maxVisits) {
            throw tooLarge();
        }
    }

private:
    QByteArray _inflate(const QString& name, qint64 index)
    {
        // The limit is the smaller of the part bound and what is left of the total: with 200 MiB
        // already inflated, the next part may have 56 MiB, not 64.
        const BoundedZipArchive::Read read = _archive.read(index, std::min(maxPartBytes, maxTotalBytes - _inflated));
        switch (read.status) {
        case BoundedZipArchive::ReadStatus::tooLarge:
            throw tooLarge();
        case BoundedZipArchive::ReadStatus::unreadable:
            // A damaged part does not end the parse here. A picture then has empty bytes, while an
            // XML part fails in _xml, because an empty text has no root element.
            qCWarning(lcStudy) << "PPTX part" << name << "cannot be read:" << read.error;
            return {};
        case BoundedZipArchive::ReadStatus::ok:
            break;
        }
        _inflated += read.bytes.size();
        return read.bytes;
    }

    BoundedZipArchive _archive;
    QHash<QString, qint64> _index;
    QHash<QString, QByteArray> _cache;
    qint64 _inflated = 0;
    qint64 _visits = 0;
};

namespace {

// Every node below root in document order; stops when visit answers true.
template <typename Package, typename Visit> bool walk(Package& files, const pugi::xml_node& root, Visit&& visit)
{
    // Moves by links instead of recursion, so deep nesting costs no stack. The root itself is not
    // visited, and a null root has no children and gives false.
    pugi::xml_node node = root.first_child();
    while (node) {
        files.spend();
        if (visit(node)) {
            return true;
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // After a leaf, climbs to the nearest ancestor that has a next sibling. Stopping at root
        // keeps the walk from running on into root's own siblings.
        while (node != root && !node.next_sibling()) {
            node = node.parent();
        }
        if (node == root) {
            break;
        }
        node = node.next_sibling();
    }
    return false;
}

// Package is a template parameter in these helpers because the class is private to
// PptxStudyDocument and a free function cannot name it. Gives a null node when nothing matches.
template <typename Package> pugi::xml_node firstDescendant(Package& files, const pugi::xml_node& root, const char* name)
{
    pugi::xml_node found;
    walk(files, root, [&](const pugi::xml_node& node) {
        if (named(node, name)) {
            found = node;
            return true;
        }
        return false;
    });
    return found;
}

// The walk also goes inside a match, so nested matches are listed too, the outer one first. The
// nodes are handles into the document and must not outlive it.
template <typename Package>
QList<pugi::xml_node> descendants(Package& files, const pugi::xml_node& root, const char* name)
{
    QList<pugi::xml_node> found;
    walk(files, root, [&](const pugi::xml_node& node) {
        if (named(node, name)) {
            found.append(node);
        }
        return false;
    });
    return found;
}

// Looks at direct children only and is not charged to the visit budget. A null parent gives a null
// node.
pugi::xml_node firstChild(const pugi::xml_node& parent, const char* name)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (named(child, name)) {
            return child;
        }
    }
    return {};
}

// Gathers text and CDATA at every depth below the element as UTF-8 bytes and decodes them once at
// the end.
template <typename Package> QString innerText(Package& files, const pugi::xml_node& element)
{
    QByteArray text;
    walk(files, element, [&](const pugi::xml_node& node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            text.append(node.value());
        }
        return false;
    });
    return QString::fromUtf8(text);
}

// The trimmed, non-empty texts of the element's "t" runs.
template <typename Package> QStringList runTexts(Package& files, const pugi::xml_node& element)
{
    QStringList texts;
    for (const pugi::xml_node& run : descendants(files, element, "t")) {
        const QString text = innerText(files, run).trimmed();
        if (!text.isEmpty()) {
            texts.append(text);
        }
    }
    return texts;
}

// Takes exactly six hex digits and makes the colour opaque: "FF8000" gives 0xFFFF8000.
std::optional<QRgb> hexColor(const char* value)
{
    if (std::strlen(value) != 6) {
        return std::nullopt;
    }
    bool ok = false;
    const uint rgb = QString::fromLatin1(value).toUInt(&ok, 16);
    // toUInt alone is too lenient, as it also takes a sign: "+12345" has six characters and would
    // pass as a number.
    const bool digits
        = std::all_of(value, value + 6, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!ok || !digits) {
        return std::nullopt;
    }
    return QRgb(0xFF000000u | rgb);
}

} // namespace

PptxStudyDocument PptxStudyDocument::parse(const QByteArray& bytes)
{
    Package files(bytes);
    pugi::xml_document presentation;
    _xml(files, QStringLiteral("ppt/presentation.xml"), presentation);

    const pugi::xml_node size = firstDescendant(files, presentation, "sldSz");
    // A missing size element or attribute gives the default, as does text that is no finite
    // number. Zero and negative values get through and are caught below.
    double width = _number(size, "cx", defaultSlideWidth);
    double height = _number(size, "cy", defaultSlideHeight);
    // A slide of no size has no fractions to place anything by.
    if (width <= 0) {
        width = defaultSlideWidth;
    }
    if (height <= 0) {
        height = defaultSlideHeight;
    }

    const Relationships relationships = _relationships(
        files, QStringLiteral("ppt/_rels/presentation.xml.rels"), QStringLiteral("ppt/presentation.xml"));
    QList<PptxStudyPage> pages;
    // A deck may list one slide many times; each part is read once.
    QHash<QString, PptxStudyPage> parsed;
    for (const pugi::xml_node& entry : descendants(files, presentation, "sldId")) {
        // An entry carries a plain "id" beside "r:id"; without the prefix the plain one could be
        // taken, and it names no relationship.
        const std::optional<QString> id = _attribute(entry, "id", "r");
        const QString target = id ? relationships.value(*id) : QString();
        // Entries without a known target part are passed over. A part that exists but is not
        // well-formed XML makes _parseSlide throw, which ends the whole parse.
        if (target.isEmpty() || !files.read(target)) {
            continue;
        }
        // Counts pages, not distinct parts, so repeats of one slide use up the limit too.
        if (pages.size() >= maxPages) {
            throw tooLarge();
        }
        auto known = parsed.constFind(target);
        if (known == parsed.constEnd()) {
            known = parsed.insert(target, _parseSlide(files, target, width, height));
        }
        pages.append(*known);
    }
    if (pages.isEmpty()) {
        throw FormatException(QStringLiteral("PPTX 中没有可读取的幻灯片"));
    }
    return PptxStudyDocument { QSizeF(width, height), pages };
}

// Parses one part into the caller's document, which must outlive the nodes taken from it. A
// missing part is an error here, so callers with an optional part ask read first. The visit charge
// falls before the tree is built: 16 MB of XML costs a million visits.
void PptxStudyDocument::_xml(Package& files, const QString& name, pugi::xml_document& into)
{
    const std::optional<QByteArray> bytes = files.read(name);
    if (!bytes) {
        throw FormatException(QStringLiteral("PPTX 缺少 ") + name);
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder does its work when its result is turned into a QString, so this has to happen
    // before hasError is asked. The check is needed because pugixml does not validate UTF-8.
    const QString decoded = decoder(*bytes);
    if (decoder.hasError()) {
        throw FormatException(QStringLiteral("PPTX 无法读取：%1 不是有效的 UTF-8 文本").arg(name));
    }
    // Charged by size: building the tree costs about as much as walking it.
    files.spend(bytes->size() / 16);
    // load_buffer copies the bytes, so the tree does not depend on the cached part. The encoding
    // is fixed so that pugixml does not guess one other than the UTF-8 just checked.
    const pugi::xml_parse_result result
        = into.load_buffer(bytes->constData(), size_t(bytes->size()), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        throw FormatException(QStringLiteral("PPTX 无法读取：%1 不是格式正确的 XML（%2，位置 %3）")
                                  .arg(name, QString::fromUtf8(result.description()))
                                  .arg(qint64(result.offset)));
    }
}

// Maps relationship ids to part names. Targets are relative to the directory of source, the part
// that owns the relationships, not to the .rels part itself.
PptxStudyDocument::Relationships PptxStudyDocument::_relationships(
    Package& files, const QString& name, const QString& source)
{
    Relationships relationships;
    // A part without relationships need not have a .rels part, so its absence gives an empty
    // table; _xml would throw.
    if (!files.read(name)) {
        return relationships;
    }
    pugi::xml_document document;
    _xml(files, name, document);
    for (const pugi::xml_node& relationship : descendants(files, document, "Relationship")) {
        // External targets lie outside the package, so no part name can be made from them.
        if (_attribute(relationship, "TargetMode").value_or(QString()).toLower() == QLatin1String("external")) {
            continue;
        }
        // A repeated id keeps its last target.
        relationships.insert(_attribute(relationship, "Id").value_or(QString()),
            _resolvePath(source, _attribute(relationship, "Target").value_or(QString())));
    }
    // Relationships without an Id were stored under the empty key; removing it keeps an empty id
    // from finding a part.
    relationships.remove(QString());
    return relationships;
}

// With source "ppt/slides/slide1.xml" and target "../media/image1.png", the segments ppt and
// slides are collected, ".." drops slides, and the result is "ppt/media/image1.png".
QString PptxStudyDocument::_resolvePath(const QString& source, const QString& target)
{
    // A leading slash means the package root. It is cut off because the index is looked up by
    // names without one; the rest is taken as written.
    if (target.startsWith(QLatin1Char('/'))) {
        return target.mid(1);
    }
    QStringList collected;
    const QStringList segments = _directory(source).split(QLatin1Char('/')) + target.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".")) {
            continue;
        }
        if (segment == QLatin1String("..")) {
            // Surplus ".." segments are ignored at the root.
            if (!collected.isEmpty()) {
                collected.removeLast();
            }
            continue;
        }
        collected.append(segment);
    }
    return collected.join(QLatin1Char('/'));
}

QString PptxStudyDocument::_directory(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : name.left(slash);
}

QString PptxStudyDocument::_basename(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? name : name.mid(slash + 1);
}

// Makes one pass for each kind of content: shapes, pictures, then graphic frames. The page text
// therefore lists all shape texts before all frame texts, whatever their order on the slide.
PptxStudyPage PptxStudyDocument::_parseSlide(Package& files, const QString& name, double width, double height)
{
    pugi::xml_document slide;
    _xml(files, name, slide);
    // For "ppt/slides/slide1.xml" this is "ppt/slides/_rels/slide1.xml.rels".
    const Relationships relationships = _relationships(
        files, _directory(name) + QStringLiteral("/_rels/") + _basename(name) + QStringLiteral(".rels"), name);

    // Kept apart from the texts so that the pictures can come first in the page's element list.
    QList<PptxStudyElement> pictures;
    QList<PptxStudyElement> texts;
    QStringList pageTexts;

    for (const pugi::xml_node& shape : descendants(files, slide, "sp")) {
        const QString text = runTexts(files, shape).join(QLatin1Char('\n'));
        // A shape without text is dropped, even when it has a fill.
        if (text.isEmpty()) {
            continue;
        }
        PptxStudyElement element;
        element.rect = _rect(files, shape, width, height);
        element.text = text;
        element.fontSize = _fontSize(files, shape);
        element.fill = _fillColor(files, shape);
        // The first sRGB colour of the runs' own properties; a bad value ends the search.
        std::optional<QRgb> color;
        bool bold = false;
        walk(files, shape, [&](const pugi::xml_node& node) {
            // One bold run property makes the whole element bold, as an element has a single
            // style. Only the value "1" counts.
            if (namedAny(node, "rPr", "defRPr") && _attribute(node, "b") == QStringLiteral("1")) {
                bold = true;
            }
            return false;
        });
        walk(files, shape, [&](const pugi::xml_node& node) {
            if (!named(node, "srgbClr") || !_attribute(node, "val")) {
                return false;
            }
            // Climbs from the colour to see whether it sits inside run properties; a shape's own
            // fill colour does not and is passed over. The climb is charged too, since its cost
            // grows with depth.
            for (pugi::xml_node up = node.parent(); up && up != shape; up = up.parent()) {
                files.spend();
                if (namedAny(up, "rPr", "defRPr")) {
                    color = hexColor(_attribute(node, "val")->toUtf8().constData());
                    return true;
                }
            }
            return false;
        });
        element.color = color.value_or(textColor);
        element.bold = bold;
        texts.append(element);
        pageTexts.append(text);
    }

    for (const pugi::xml_node& picture : descendants(files, slide, "pic")) {
        const pugi::xml_node blip = firstDescendant(files, picture, "blip");
        const std::optional<QString> embed = _attribute(blip, "embed", "r");
        const QString target = embed ? relationships.value(*embed) : QString();
        // A picture whose part is missing is skipped; one whose part cannot be read stays, with
        // empty image bytes.
        std::optional<QByteArray> image = target.isEmpty() ? std::nullopt : files.read(target);
        if (!image) {
            continue;
        }
        PptxStudyElement element;
        element.rect = _rect(files, picture, width, height);
        element.image = std::move(image);
        pictures.append(element);
    }

    for (const pugi::xml_node& frame : descendants(files, slide, "graphicFrame")) {
        // The texts of a frame, such as the cells of a table, go on one line, two spaces apart.
        // Frames get a fixed size and fill instead of their own.
        const QString text = runTexts(files, frame).join(QStringLiteral("  "));
        if (text.isEmpty()) {
            continue;
        }
        PptxStudyElement element;
        element.rect = _rect(files, frame, width, height);
        element.text = text;
        element.fontSize = 18;
        element.fill = frameFill;
        texts.append(element);
        pageTexts.append(text);
    }

    return PptxStudyPage { pageTexts.join(QStringLiteral("\n\n")), pictures + texts };
}

// On a slide 12192000 wide, x 3048000 and cx 6096000 give left 0.25 and right 0.75. Width and
// height must be above zero, which parse ensures. An element without a transform goes to the top
// left corner at 40% of the width and 15% of the height.
PptxStudyRect PptxStudyDocument::_rect(Package& files, const pugi::xml_node& element, double width, double height)
{
    const pugi::xml_node transform = firstDescendant(files, element, "xfrm");
    const pugi::xml_node offset = transform ? firstChild(transform, "off") : pugi::xml_node();
    const pugi::xml_node extent = transform ? firstChild(transform, "ext") : pugi::xml_node();
    const double x = _number(offset, "x");
    const double y = _number(offset, "y");
    const double cx = _number(extent, "cx", 0.4 * width);
    const double cy = _number(extent, "cy", 0.15 * height);
    const double left = std::clamp(x / width, 0.0, 1.0);
    const double top = std::clamp(y / height, 0.0, 1.0);
    // Position and extent are limited separately, so right and bottom can pass 1: left 0.9 with a
    // width of 0.5 gives 1.4. The minimum of 0.01 keeps each element from having no area.
    const double w = std::clamp(cx / width, 0.01, 1.0);
    const double h = std::clamp(cy / height, 0.01, 1.0);
    return PptxStudyRect { left, top, left + w, top + h };
}

// The first readable size stands for the whole element; later runs do not change it.
double PptxStudyDocument::_fontSize(Package& files, const pugi::xml_node& element)
{
    double size = 20;
    walk(files, element, [&](const pugi::xml_node& node) {
        if (!namedAny(node, "rPr", "defRPr")) {
            return false;
        }
        // Not-a-number works as the mark for "no size", because _number returns no parsed value of
        // that kind. The search then goes on to the next run.
        const double sz = _number(node, "sz", std::nan(""));
        if (std::isnan(sz)) {
            return false;
        }
        // Sizes are in hundredths of a point: 1800 gives 18, while 200 would give 2 and is raised
        // to 8.
        size = std::clamp(sz / 100, 8.0, 48.0);
        return true;
    });
    return size;
}

// Takes the first sRGB colour that has a value. Other kinds, such as theme colours, give none.
std::optional<QRgb> PptxStudyDocument::_color(Package& files, const pugi::xml_node& element)
{
    std::optional<QString> value;
    walk(files, element, [&](const pugi::xml_node& node) {
        if (named(node, "srgbClr")) {
            value = _attribute(node, "val");
        }
        return value.has_value();
    });
    return value ? hexColor(value->toUtf8().constData()) : std::nullopt;
}

// Looks for a fill exactly two levels below the shape, where its own properties hold it, so the
// fills of text runs deeper down are not mistaken for it. The first one found decides, even when
// it has no sRGB colour.
std::optional<QRgb> PptxStudyDocument::_fillColor(Package& files, const pugi::xml_node& shape)
{
    for (pugi::xml_node child = shape.first_child(); child; child = child.next_sibling()) {
        files.spend();
        const pugi::xml_node fill = firstChild(child, "solidFill");
        if (fill) {
            return _color(files, fill);
        }
    }
    return std::nullopt;
}

// Without a prefix, the first attribute with that local name wins, whatever its own prefix. A
// given prefix is compared as text, not through the namespace it is bound to.
std::optional<QString> PptxStudyDocument::_attribute(
    const pugi::xml_node& element, const char* name, const char* prefix)
{
    if (!element) {
        return std::nullopt;
    }
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        const char* full = attribute.name();
        const char* local = localName(full);
        if (std::strcmp(local, name) != 0) {
            continue;
        }
        if (prefix) {
            // For "r:embed" local starts 2 characters in; less the colon, that leaves a prefix
            // length of 1.
            const size_t prefixLength = size_t(local - full) - (local == full ? 0 : 1);
            if (local == full || prefixLength != std::strlen(prefix) || std::strncmp(full, prefix, prefixLength) != 0) {
                continue;
            }
        }
        return QString::fromUtf8(attribute.value());
    }
    return std::nullopt;
}

// A null element has no attributes, so it gives the fallback as well; _rect relies on this for
// missing offsets and extents.
double PptxStudyDocument::_number(const pugi::xml_node& element, const char* name, double fallback)
{
    const std::optional<QString> value = _attribute(element, name);
    if (!value) {
        return fallback;
    }
    bool ok = false;
    const double number = value->toDouble(&ok);
    // Not-a-number and infinities place nothing: they count as not parsed.
    return ok && std::isfinite(number) ? number : fallback;
}

} // namespace orvu
