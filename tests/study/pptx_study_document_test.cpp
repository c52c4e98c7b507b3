/*
 * Builds small slide decks in memory as ZIP bytes and compares what PptxStudyDocument::parse makes
 * of them with the expected pages, elements or error messages. The main test is a table whose rows
 * pair a function that builds an archive with either the start of a failure message or a check of
 * the parsed document. failureOf reduces a parse to one string, so refused and accepted archives
 * are compared the same way. Further tests cover slide order, archives that would be huge once
 * inflated, and very deep nesting.
 */
#include "core/exceptions.h"
#include "models/study/pptx_study_document.h"
#include "pptx_fixture.h"
#include "support/qt_printers.h"

#include <functional>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using test::PptxFixture;
using test::ZipFixtureEntry;

// The same bytes go into the archive and into the expected value, so the check on a picture
// element asks for an exact copy of the stored part.
const QByteArray png = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");

// Gives the message of the FormatException thrown by the parse. An exception of another type is
// not caught here, so it fails the test on its own.
QString failureOf(const QByteArray& bytes)
{
    try {
        (void)PptxStudyDocument::parse(bytes);
    } catch (const FormatException& error) {
        return error.message();
    }
    // A fixed marker, not an empty string, so that a test can ask for success by name.
    return QStringLiteral("(parsed)");
}

// A deck of one slide whose slide relationships are given.
PptxFixture oneSlide(const QByteArray& body, const QList<QByteArray>& slideRelationships = {})
{
    PptxFixture deck = PptxFixture::deck({ body });
    // Without relationships the deck keeps what the fixture gave it. The part name has to be that
    // of slide1, the one slide of such a deck.
    if (!slideRelationships.isEmpty()) {
        deck.part("ppt/slides/_rels/slide1.xml.rels", PptxFixture::relationships(slideRelationships));
    }
    return deck;
}

// One row of the table. When failure is not empty the loop never calls check, so rows that expect
// an error leave it empty. A row with an empty failure must have a check, because calling an empty
// std::function throws.
struct ReaderCase {
    const char* name;
    // A function and not finished bytes, so an archive is built only when its row runs, under that
    // row's trace.
    std::function<QByteArray()> bytes;
    // Either the failure text or a check of the parsed document.
    QString failure;
    std::function<void(const PptxStudyDocument&)> check;
};

// The rows do not depend on each other. An ASSERT inside a check returns only from that lambda, so
// the rows after it still run.
TEST(PptxStudyDocumentTest, ReadsTheSubsetTheViewerDraws)
{
    const QList<ReaderCase> cases {
        { "missing presentation part",
            [] { return PptxFixture::deck({ PptxFixture::textBox({ "a" }) }).remove("ppt/presentation.xml").bytes(); },
            QStringLiteral("PPTX 缺少 ppt/presentation.xml"), {} },
        { "slide size read and defaulted",
            [] {
                // The replaced presentation has a notes size but no slide size, so the reader has
                // to fall back to 12192000 by 6858000 EMU, a 16:9 slide.
                return PptxFixture::deck({ PptxFixture::textBox({ "a" }) })
                    .part("ppt/presentation.xml",
                        PptxFixture::presentation(R"(<p:sldId id="256" r:id="rId1"/>)", "<p:notesSz cx='1' cy='1'/>"))
                    .bytes();
            },
            {}, [](const PptxStudyDocument& document) { EXPECT_EQ(document.slideSize, QSizeF(12192000, 6858000)); } },
        { "a size of zero or not finite takes the default",
            [] {
                // Element positions are fractions of the slide size, so a width of zero or an
                // endless height must not get through to that division.
                return PptxFixture::deck({ PptxFixture::textBox({ "a" }) })
                    .part("ppt/presentation.xml",
                        PptxFixture::presentation(
                            R"(<p:sldId id="256" r:id="rId1"/>)", R"(<p:sldSz cx="0" cy="Infinity"/>)"))
                    .bytes();
            },
            {}, [](const PptxStudyDocument& document) { EXPECT_EQ(document.slideSize, QSizeF(12192000, 6858000)); } },
        { "blank shape dropped, runs on lines of their own",
            [] {
                // The first box holds only white space and leaves no element. In the second each
                // run becomes a line and the space after Hello is trimmed, so the text is two
                // lines and not "Hello world".
                return PptxFixture::deck(
                    { PptxFixture::textBox({ "  ", "\n" }) + PptxFixture::textBox({ "Hello ", "world" }) })
                    .bytes();
            },
            {},
            [](const PptxStudyDocument& document) {
                ASSERT_EQ(document.pages.size(), 1);
                const PptxStudyPage& page = document.pages[0];
                ASSERT_EQ(page.elements.size(), 1);
                EXPECT_EQ(page.elements[0].text, QStringLiteral("Hello\nworld"));
                EXPECT_EQ(page.text, QStringLiteral("Hello\nworld"));
                const PptxStudyRect rect = page.elements[0].rect;
                // Fractions of the slide: the default x of 914400 over a width of 12192000 gives
                // 0.075, and a box 6096000 wide gives 0.5.
                EXPECT_DOUBLE_EQ(rect.left, 0.075);
                EXPECT_DOUBLE_EQ(rect.width(), 0.5);
                EXPECT_DOUBLE_EQ(rect.height(), 0.2);
            } },
        { "font sizes in hundredths of a point, clamped",
            [] {
                // The size is divided by 100 and held between 8 and 48: 1000 gives 10, 500 would
                // be 5 and becomes 8, 6000 would be 60 and becomes 48. NaN, or no run properties
                // at all, gives 20.
                return PptxFixture::deck(
                    { PptxFixture::textBox({ "a" }, R"(<a:rPr sz="1000"/>)")
                        + PptxFixture::textBox({ "b" }, R"(<a:rPr sz="500"/>)")
                        + PptxFixture::textBox({ "c" }, R"(<a:rPr lang="en" sz="6000"/>)")
                        + PptxFixture::textBox({ "d" }, R"(<a:rPr sz="NaN"/>)") + PptxFixture::textBox({ "e" }) })
                    .bytes();
            },
            {},
            [](const PptxStudyDocument& document) {
                QList<double> sizes;
                for (const PptxStudyElement& element : document.pages[0].elements) {
                    sizes.append(element.fontSize);
                }
                EXPECT_EQ(sizes, (QList<double> { 10, 8, 48, 20, 20 }));
                // Shapes are set apart by an empty line, while the runs within one shape are
                // joined by a single newline.
                EXPECT_EQ(document.pages[0].text, QStringLiteral("a\n\nb\n\nc\n\nd\n\ne"));
            } },
        { "colours, fills and weight",
            [] {
                // The value 1 makes the text bold, while the word true in the next string is
                // expected not to.
                const QByteArray white = R"(<a:rPr b="1"><a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill></a:rPr>)";
                const QByteArray red
                    = R"(<a:rPr b="true"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:rPr>)";
                // A colour has to be six hex digits. F00 is not widened to FF0000 and a word is
                // not looked up as a colour name; both give the default text colour 0xFF171715.
                const QByteArray shortHex = R"(<a:rPr><a:solidFill><a:srgbClr val="F00"/></a:solidFill></a:rPr>)";
                const QByteArray word = R"(<a:rPr><a:solidFill><a:srgbClr val="purple"/></a:solidFill></a:rPr>)";
                const QByteArray fill = R"(<a:solidFill><a:srgbClr val="1F4E79"/></a:solidFill>)";
                // A fill that refers to a theme colour counts as no fill at all, so
                // elements[2].fill stays unset.
                const QByteArray theme = R"(<a:solidFill><a:schemeClr val="accent1"/></a:solidFill>)";
                return PptxFixture::deck(
                    { PptxFixture::textBox({ "filled" }, white, fill) + PptxFixture::textBox({ "red" }, red)
                        + PptxFixture::textBox({ "short" }, shortHex, theme) + PptxFixture::textBox({ "word" }, word) })
                    .bytes();
            },
            {},
            [](const PptxStudyDocument& document) {
                const QList<PptxStudyElement>& elements = document.pages[0].elements;
                ASSERT_EQ(elements.size(), 4);
                // Six hex digits get an opaque alpha in front: 1F4E79 becomes 0xFF1F4E79.
                EXPECT_EQ(elements[0].fill, QRgb(0xFF1F4E79));
                EXPECT_EQ(elements[0].color, QRgb(0xFFFFFFFF));
                EXPECT_TRUE(elements[0].bold);
                EXPECT_EQ(elements[1].color, QRgb(0xFFFF0000));
                EXPECT_EQ(elements[1].fill, std::nullopt);
                EXPECT_FALSE(elements[1].bold);
                EXPECT_EQ(elements[2].color, QRgb(0xFF171715));
                EXPECT_EQ(elements[2].fill, std::nullopt);
                EXPECT_EQ(elements[3].color, QRgb(0xFF171715));
            } },
        { "picture drawn first, external links and unreadable media",
            [] {
                // The text box stands first in the slide but is expected last among the elements,
                // so that pictures lie beneath the text.
                return oneSlide(PptxFixture::textBox({ "over" }) + PptxFixture::picture("rId2")
                        + PptxFixture::picture("rId3") + PptxFixture::picture("rId4"),
                    { PptxFixture::relationship("rId2", "../media/image1.png"),
                        PptxFixture::relationship("rId3", "https://example.test/a.png", R"(TargetMode="EXTERNAL")"),
                        PptxFixture::relationship("rId4", "../media/broken.png") })
                    .part("ppt/media/image1.png", png)
                    // Its CRC does not match: the content cannot be read.
                    .entry(ZipFixtureEntry { "ppt/media/broken.png", png, {}, 1234u })
                    .bytes();
            },
            {},
            [](const PptxStudyDocument& document) {
                const QList<PptxStudyElement>& elements = document.pages[0].elements;
                // Three pictures go in and two picture elements come out, one with its bytes and
                // one with an empty image. A picture that cannot be read does not make the whole
                // deck fail.
                ASSERT_EQ(elements.size(), 3);
                EXPECT_EQ(elements[0].image, png);
                EXPECT_EQ(elements[1].image, QByteArray());
                EXPECT_EQ(elements[2].text, QStringLiteral("over"));
                EXPECT_EQ(document.pages[0].text, QStringLiteral("over"));
            } },
        { "graphic frame on one line after the shapes",
            [] {
                // The frame has an offset but no extent, so its size comes from the fallbacks 0.4
                // and 0.15, while its top is 3429000 / 6858000 = 0.5. It stands before the text
                // box in the slide and is expected after it.
                const QByteArray table = R"(<p:graphicFrame><p:xfrm><a:off x="0" y="3429000"/></p:xfrm><a:graphic>)"
                                         R"(<a:tbl><a:tr><a:tc><a:txBody><a:p><a:r><a:t> 周一 </a:t></a:r></a:p>)"
                                         R"(</a:txBody></a:tc><a:tc><a:txBody><a:p><a:r><a:t>周二</a:t></a:r></a:p>)"
                                         R"(</a:txBody></a:tc></a:tr></a:tbl></a:graphic></p:graphicFrame>)";
                return PptxFixture::deck({ table + PptxFixture::textBox({ "标题" }) }).bytes();
            },
            {},
            [](const PptxStudyDocument& document) {
                const QList<PptxStudyElement>& elements = document.pages[0].elements;
                ASSERT_EQ(elements.size(), 2);
                // The cell texts are joined by a space and the result is trimmed at both ends. The
                // first cell's own trailing space survives next to the joining one, hence two
                // spaces.
                EXPECT_EQ(elements[1].text, QStringLiteral("周一  周二"));
                EXPECT_EQ(elements[1].fontSize, 18);
                EXPECT_EQ(elements[1].fill, QRgb(0xFFF4F4F1));
                EXPECT_DOUBLE_EQ(elements[1].rect.top, 0.5);
                EXPECT_DOUBLE_EQ(elements[1].rect.width(), 0.4);
                EXPECT_DOUBLE_EQ(elements[1].rect.height(), 0.15);
                EXPECT_EQ(document.pages[0].text, QStringLiteral("标题\n\n周一  周二"));
            } },
        { "targets from the root and above it, missing slides skipped, later Id wins",
            [] {
                // Four slide ids lead to two pages. rId1 is given twice and the later target wins;
                // its leading slash starts it at the archive root. rId2 climbs two levels from
                // ppt, one more than there are, and stops at the root, giving notes.xml. rId3
                // names a part that is not in the archive and rId9 has no relationship; both are
                // skipped without an error.
                PptxFixture deck = PptxFixture::deck({});
                deck.part("ppt/presentation.xml",
                    PptxFixture::presentation(R"(<p:sldId id="256" r:id="rId1"/><p:sldId id="257" r:id="rId2"/>)"
                                              R"(<p:sldId id="258" r:id="rId3"/><p:sldId id="259" r:id="rId9"/>)"));
                deck.part("ppt/_rels/presentation.xml.rels",
                    PptxFixture::relationships({ PptxFixture::relationship("rId1", "slides/missing.xml"),
                        PptxFixture::relationship("rId1", "/ppt/slides/slide3.xml"),
                        PptxFixture::relationship("rId2", "../../notes.xml"),
                        PptxFixture::relationship("rId3", "slides/gone.xml") }));
                deck.part("ppt/slides/slide3.xml", PptxFixture::slide(PptxFixture::textBox({ "three" })));
                deck.part("notes.xml", PptxFixture::slide(PptxFixture::textBox({ "notes" })));
                return deck.bytes();
            },
            {},
            [](const PptxStudyDocument& document) {
                ASSERT_EQ(document.pages.size(), 2);
                EXPECT_EQ(document.pages[0].text, QStringLiteral("three"));
                EXPECT_EQ(document.pages[1].text, QStringLiteral("notes"));
            } },
        { "no slide part there",
            [] { return PptxFixture::deck({ PptxFixture::textBox({ "a" }) }).remove("ppt/slides/slide1.xml").bytes(); },
            QStringLiteral("PPTX 中没有可读取的幻灯片"), {} },
        { "relationships bound to another prefix",
            [] {
                // The prefix is renamed both where it is declared and where it is used, so the XML
                // stays valid. The reader goes by the name r:id as written, so the slide id leads
                // nowhere and no slide is left to read.
                QByteArray presentation = PptxFixture::presentation(R"(<p:sldId id="256" rel:id="rId1"/>)");
                presentation.replace("xmlns:r=", "xmlns:rel=");
                return PptxFixture::deck({ PptxFixture::textBox({ "a" }) })
                    .part("ppt/presentation.xml", presentation)
                    .bytes();
            },
            QStringLiteral("PPTX 中没有可读取的幻灯片"), {} },
        { "a slide that is not UTF-8",
            [] { return PptxFixture::deck({ PptxFixture::textBox({ QByteArray("caf\xe9") }) }).bytes(); },
            QStringLiteral("PPTX 无法读取：ppt/slides/slide1.xml 不是有效的 UTF-8 文本"), {} },
        { "malformed XML",
            [] {
                // The inner element is still open when the outer one closes. A slide part that is
                // missing is skipped, but one that is present and broken fails the document, and
                // the message names the part.
                return PptxFixture::deck({ PptxFixture::textBox({ "a" }) })
                    .part("ppt/slides/slide1.xml", "<p:sld><p:cSld></p:sld>")
                    .bytes();
            },
            QStringLiteral("PPTX 无法读取：ppt/slides/slide1.xml 不是格式正确的 XML"), {} },
        { "not finite numbers take the fallback",
            [] {
                // QByteArray::replace changes nothing when the text is not found, so these strings
                // must match what textBox writes. A NaN offset becomes 0 and an infinite width
                // becomes 0.4 of the slide.
                QByteArray box = PptxFixture::textBox({ "a" });
                box.replace(R"(x="914400")", R"(x="NaN")");
                box.replace(R"(cx="6096000")", R"(cx="Infinity")");
                return PptxFixture::deck({ box }).bytes();
            },
            {},
            [](const PptxStudyDocument& document) {
                const PptxStudyRect rect = document.pages[0].elements[0].rect;
                EXPECT_DOUBLE_EQ(rect.left, 0);
                EXPECT_DOUBLE_EQ(rect.width(), 0.4);
            } },
        { "not an archive", [] { return QByteArray("PK\x03\x04 this is not a zip"); },
            QStringLiteral("PPTX 无法读取：不是有效的 ZIP 文件"), {} },
    };
    for (const ReaderCase& row : cases) {
        SCOPED_TRACE(row.name);
        const QByteArray bytes = row.bytes();
        if (!row.failure.isEmpty()) {
            // Only the start is compared, so a message may carry more detail after it. The second
            // parse runs only when the expectation fails, to print the real message.
            EXPECT_TRUE(failureOf(bytes).startsWith(row.failure)) << failureOf(bytes).toStdString();
            continue;
        }
        // An unexpected FormatException is reported with its text and the loop goes on; uncaught,
        // it would end the test and hide the later rows.
        try {
            row.check(PptxStudyDocument::parse(bytes));
        } catch (const FormatException& error) {
            ADD_FAILURE() << error.message().toStdString();
        }
    }
}

TEST(PptxStudyDocumentTest, SlidesFollowThePresentationNotTheFileNames)
{
    // The presentation lists rId2, rId1 and rId2 again, so the pages are two, one, two. The
    // repeated slide is kept as a full page of its own and not dropped as a duplicate.
    PptxFixture deck = PptxFixture::deck({ PptxFixture::textBox({ "one" }), PptxFixture::textBox({ "two" }) });
    deck.part("ppt/presentation.xml",
        PptxFixture::presentation(R"(<p:sldId id="257" r:id="rId2"/><p:sldId id="256" r:id="rId1"/>)"
                                  R"(<p:sldId id="258" r:id="rId2"/>)"));
    const PptxStudyDocument document = PptxStudyDocument::parse(deck.bytes());
    ASSERT_EQ(document.pages.size(), 3);
    EXPECT_EQ(document.pages[0].text, QStringLiteral("two"));
    EXPECT_EQ(document.pages[1].text, QStringLiteral("one"));
    EXPECT_EQ(document.pages[2], document.pages[0]);
}

// Archives made to exhaust memory or time fail (or pass) quickly without inflating them.
TEST(PptxStudyDocumentTest, BombsStayBounded)
{
    const QString tooLarge = QStringLiteral("PPTX 内容过大，无法在学业模式中展开");
    const QByteArray zeros = test::deflatedZeros(3 * 1024);
    // This archive has no presentation part, so getting the size message for it also shows that
    // the number of entries is judged before the parts are looked up.
    const QByteArray manyEntries = [] {
        QList<ZipFixtureEntry> entries;
        for (int i = 0; i < 100'000; ++i) {
            entries.append(ZipFixtureEntry { "ppt/media/x" + QByteArray::number(i), {} });
        }
        return test::zipFixture(entries);
    }();
    // An empty failure accepts either outcome: the row then only shows that the parse comes back,
    // with a document or with a FormatException.
    struct Bomb {
        const char* name;
        QByteArray bytes;
        QString failure;
    };
    const QByteArray box = PptxFixture::textBox({ "a" });
    // The first row states the real size, 3u << 30 = 3221225472, which fits an unsigned 32-bit
    // number but not a signed one. The second claims 100 bytes for the same data, so looking at
    // the stated size is not enough to bound it. The third is not needed by any slide, so its size
    // does not count against the deck.
    const QList<Bomb> bombs {
        { "3 GiB slide, size told",
            PptxFixture::deck({ box })
                .entry(ZipFixtureEntry { "ppt/slides/slide1.xml", {}, zeros, 0u, 3u << 30 })
                .bytes(),
            tooLarge },
        { "3 GiB slide, size hidden",
            PptxFixture::deck({ box }).entry(ZipFixtureEntry { "ppt/slides/slide1.xml", {}, zeros, 0u, 100u }).bytes(),
            {} },
        { "3 GiB part nobody reads",
            PptxFixture::deck({ box })
                .entry(ZipFixtureEntry { "ppt/media/zeros.bin", {}, zeros, 0u, 3u << 30 })
                .bytes(),
            QStringLiteral("(parsed)") },
        { "100,000 entries", manyEntries, tooLarge },
    };
    for (const Bomb& bomb : bombs) {
        SCOPED_TRACE(bomb.name);
        const QString failure = failureOf(bomb.bytes);
        if (!bomb.failure.isEmpty()) {
            EXPECT_EQ(failure, bomb.failure);
        }
    }
}

// Deeply nested shapes cost their depth times their size to walk: the walk is bounded.
TEST(PptxStudyDocumentTest, DeepNestingFailsInsteadOfSpinning)
{
    // Each level opens a shape, adds one letter and stays open. Gathering the text of each shape
    // with all shapes inside it would visit 200,000 + 199,999 + ... + 1 letters, about 20 billion,
    // from about 5 MB of XML.
    QByteArray nested;
    const int depth = 200'000;
    nested.reserve(depth * 16);
    for (int i = 0; i < depth; ++i) {
        nested += "<p:sp><a:t>x</a:t>";
    }
    // Closing each shape keeps the XML well formed, so the failure has to be the size message and
    // not the one for malformed XML.
    for (int i = 0; i < depth; ++i) {
        nested += "</p:sp>";
    }
    EXPECT_EQ(failureOf(PptxFixture::deck({ nested }).bytes()), QStringLiteral("PPTX 内容过大，无法在学业模式中展开"));
}

} // namespace
} // namespace orvu
