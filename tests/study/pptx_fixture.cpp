/*
 * Assembles a minimal PPTX as a list of named zip entries, with static helpers that return the XML
 * for slides, shapes and relationships. deck() joins them into a presentation, and part(), entry()
 * and remove() then change single entries, so a test can start from a working deck and replace or
 * drop what it wants to vary. Text and attributes go into the XML as given, so callers must pass
 * them already escaped.
 */
#include "pptx_fixture.h"

namespace orvu::test {

namespace {

// The space that ends each of the first two pieces separates the attributes once the literals are
// joined.
const QByteArray namespaces = R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
                              R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
                              R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";

} // namespace

// Slide, relationship and file share a number counted from one, so the first body becomes rId1 and
// slide1.xml with id 256, the second rId2 and slide2.xml with 257. An empty list gives a deck with
// no slides.
PptxFixture PptxFixture::deck(const QList<QByteArray>& slideBodies)
{
    PptxFixture fixture;
    QByteArray ids;
    QList<QByteArray> relations;
    for (int i = 0; i < slideBodies.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        ids += R"(<p:sldId id=")" + QByteArray::number(256 + i) + R"(" r:id="rId)" + n + R"("/>)";
        // The target is relative to the ppt folder, while the part below needs the full name.
        relations.append(relationship("rId" + n, "slides/slide" + n + ".xml"));
        fixture.part("ppt/slides/slide" + n + ".xml", slide(slideBodies[i]));
    }
    fixture.part("[Content_Types].xml", R"(<?xml version="1.0"?><Types/>)");
    fixture.part("ppt/presentation.xml", presentation(ids));
    fixture.part("ppt/_rels/presentation.xml.rels", relationships(relations));
    return fixture;
}

// Puts the runs into a single paragraph, each as its own element with the same properties, so text
// split across runs can be tested. Positions are in EMU, 12700 to a point, which makes the box 480
// by 108 points.
QByteArray PptxFixture::textBox(
    const QList<QByteArray>& runs, const QByteArray& runProperties, const QByteArray& shapeFill, qint64 x, qint64 y)
{
    QByteArray paragraph;
    for (const QByteArray& run : runs) {
        paragraph += "<a:r>" + runProperties + "<a:t>" + run + "</a:t></a:r>";
    }
    return R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="Text"/></p:nvSpPr><p:spPr><a:xfrm><a:off x=")"
        + QByteArray::number(x) + R"(" y=")" + QByteArray::number(y)
        + R"("/><a:ext cx="6096000" cy="1371600"/></a:xfrm>)" + shapeFill + "</p:spPr><p:txBody><a:bodyPr/><a:p>"
        + paragraph + "</a:p></p:txBody></p:sp>";
}

// The embed id must match a relationship of the slide itself. deck() writes none for slides, so a
// test adds that part. The picture measures 240 by 135 points.
QByteArray PptxFixture::picture(const QByteArray& embedId, qint64 x, qint64 y)
{
    return R"(<p:pic><p:nvPicPr><p:cNvPr id="4" name="Picture"/></p:nvPicPr><p:blipFill><a:blip r:embed=")" + embedId
        + R"("/></p:blipFill><p:spPr><a:xfrm><a:off x=")" + QByteArray::number(x) + R"(" y=")" + QByteArray::number(y)
        + R"("/><a:ext cx="3048000" cy="1714500"/></a:xfrm></p:spPr></p:pic>)";
}

// Replaces an entry of the same name, so names stay unique; the new one goes to the end of the
// list. Returns the fixture for chaining.
PptxFixture& PptxFixture::part(const QByteArray& name, const QByteArray& data)
{
    remove(name);
    _entries.append(ZipFixtureEntry { name, data });
    return *this;
}

// Like part(), for a caller that sets up the whole entry. The name is used for the removal before
// the entry is moved away.
PptxFixture& PptxFixture::entry(ZipFixtureEntry entry)
{
    remove(entry.name);
    _entries.append(std::move(entry));
    return *this;
}

// Matches the exact name; an unknown name changes nothing.
PptxFixture& PptxFixture::remove(const QByteArray& name)
{
    _entries.removeIf([&](const ZipFixtureEntry& entry) { return entry.name == name; });
    return *this;
}

QByteArray PptxFixture::presentation(const QByteArray& slideIds, const QByteArray& slideSize)
{
    // The slide size comes after the slide list, the order the format's schema asks for.
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:presentation )" + namespaces + "><p:sldIdLst>"
        + slideIds + "</p:sldIdLst>" + slideSize + "</p:presentation>";
}

QByteArray PptxFixture::relationships(const QList<QByteArray>& relationships)
{
    QByteArray out = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                     R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (const QByteArray& relationship : relationships) {
        out += relationship;
    }
    return out + "</Relationships>";
}

// The type is the same for every relationship made here, so they differ by id, target and extra.
// Extra is a ready-made attribute such as TargetMode="External", set off by a space when not
// empty.
QByteArray PptxFixture::relationship(const QByteArray& id, const QByteArray& target, const QByteArray& extra)
{
    return R"(<Relationship Id=")" + id
        + R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/x" Target=")" + target + "\""
        + (extra.isEmpty() ? QByteArray() : " " + extra) + "/>";
}

QByteArray PptxFixture::slide(const QByteArray& body)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><p:sld )" + namespaces + "><p:cSld><p:spTree>" + body
        + "</p:spTree></p:cSld></p:sld>";
}

} // namespace orvu::test
