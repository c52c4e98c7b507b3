#include "core/exceptions.h"
#include "core/whitespace.h"
#include "services/net/html_document.h"

#include <gtest/gtest.h>

namespace orvu {
namespace {

// Every element carries a "data-n" so a query's result reads as a short list of names.
const QString page = QStringLiteral(R"(<!doctype html>
<html data-n="html"><head data-n="head"><title data-n="title">T</title></head>
<body data-n="body">
  <div id="main" class="box  wide" data-n="main">
    <p class="lead" data-n="p1">One <b data-n="b1">bold</b></p>
    <section data-n="sec">
      <p data-n="p2" lang="en-GB">Two</p>
      <a href="/a/file.PDF" data-n="a1">x</a>
      <a href="/b/file.pdf" target="_blank" data-n="a2">y</a>
      <span class="boxed" data-n="s1"></span>
    </section>
  </div>
  <table class="tablestyle-2" data-n="table"><tr data-n="tr1"><th data-n="th">h</th><td data-n="td">d</td></tr></table>
  <custom-tag Data-X="1" data-n="custom"></custom-tag>
</body></html>)");

QStringList names(const QList<HtmlElement>& elements)
{
    QStringList result;
    for (const auto& element : elements)
        result.append(element.attribute(u"data-n"));
    return result;
}

struct SelectorCase {
    const char* selector;
    QStringList expected;
    friend void PrintTo(const SelectorCase& c, std::ostream* os) { *os << c.selector; }
};

class HtmlSelectorTable : public testing::TestWithParam<SelectorCase> { };

TEST_P(HtmlSelectorTable, selectsInDocumentOrder)
{
    const auto document = HtmlDocument::parse(page);
    EXPECT_EQ(names(document.querySelectorAll(QString::fromUtf8(GetParam().selector))), GetParam().expected)
        << GetParam().selector;
}

INSTANTIATE_TEST_SUITE_P(Selectors, HtmlSelectorTable,
    testing::Values(SelectorCase { "p", { "p1", "p2" } }, SelectorCase { "P", { "p1", "p2" } },
        SelectorCase { "html", { "html" } }, SelectorCase { "#main", { "main" } }, SelectorCase { "#Main", {} },
        SelectorCase { "div#main", { "main" } }, SelectorCase { "span#main", {} },
        // Classes match by whole token, never by substring.
        SelectorCase { ".box", { "main" } }, SelectorCase { ".wide.box", { "main" } }, SelectorCase { ".bo", {} },
        SelectorCase { ".box.narrow", {} },
        // Parsing like a browser: the <tr> sits in an inserted <tbody>, so only descendant reaches it.
        SelectorCase { "table.tablestyle-2 tr", { "tr1" } }, SelectorCase { "table > tr", {} },
        SelectorCase { "table > tbody > tr > th", { "th" } }, SelectorCase { "[target]", { "a2" } },
        SelectorCase { "a[href]", { "a1", "a2" } }, SelectorCase { "[href$='.pdf']", { "a2" } },
        SelectorCase { "[href$='.PDF']", { "a1" } }, SelectorCase { "[href^=\"/a/\"]", { "a1" } },
        SelectorCase { "[href*=file]", { "a1", "a2" } }, SelectorCase { "[href$='']", {} },
        SelectorCase { "[target=_blank]", { "a2" } }, SelectorCase { "[target=_bla]", {} },
        SelectorCase { "[class~=wide]", { "main" } }, SelectorCase { "[class=box]", {} },
        SelectorCase { "[ DATA-X = '1' ]", { "custom" } }, SelectorCase { "custom-tag", { "custom" } },
        SelectorCase { "div p", { "p1", "p2" } }, SelectorCase { "div > p", { "p1" } },
        SelectorCase { "div>p", { "p1" } }, SelectorCase { "body > div > section > p", { "p2" } },
        SelectorCase { "section b", {} }, SelectorCase { "#main b", { "b1" } },
        SelectorCase { "html p.lead > b", { "b1" } },
        // Descendant needs backtracking: the nearest div ancestor is not the one under body.
        SelectorCase { "body > div span", { "s1" } },
        // Comma lists give one list in document order without duplicates.
        SelectorCase { "a, p", { "p1", "p2", "a1", "a2" } }, SelectorCase { "p, .lead", { "p1", "p2" } },
        SelectorCase { "*[lang]", { "p2" } }, SelectorCase { "section > *", { "p2", "a1", "a2", "s1" } }));

TEST(HtmlSelector, refusesWhatItDoesNotKnow)
{
    for (const char* bad : { "", "  ", "p,", ", p", "div >", "a:hover", "[href", "[href=]", "[href='x]", "p::before",
             "a ~ b", "a + b", ".", "#", "[x|=y]", "[href$=.pdf]" }) {
        EXPECT_THROW(HtmlSelector::parse(QString::fromUtf8(bad)), FormatException) << bad;
    }
}

TEST(HtmlElement, queriesStayBelowTheElementButCombinatorsLookAbove)
{
    const auto document = HtmlDocument::parse(page);
    const HtmlElement section = document.querySelector("section");
    ASSERT_FALSE(section.isNull());
    EXPECT_EQ(names(section.querySelectorAll("p")), QStringList { "p2" });
    // Like the DOM: "div p" matches p2 inside the section although the div is above it.
    EXPECT_EQ(names(section.querySelectorAll("div p")), QStringList { "p2" });
    EXPECT_EQ(names(section.querySelectorAll("section")), QStringList {});
    EXPECT_EQ(section.querySelector("b").isNull(), true);
    EXPECT_TRUE(section.matches("div > section"));
    EXPECT_FALSE(section.matches("body > section"));
    EXPECT_EQ(section.parent().attribute(u"data-n"), "main");
    EXPECT_EQ(names(section.children()), (QStringList { "p2", "a1", "a2", "s1" }));
    EXPECT_TRUE(document.root().parent().isNull());
    EXPECT_EQ(document.head().attribute(u"data-n"), "head");
    EXPECT_EQ(document.body().attribute(u"data-n"), "body");
}

TEST(HtmlElement, attributes)
{
    const auto document = HtmlDocument::parseFragment(
        QStringLiteral(R"(<option VALUE=" 2025 " selected data-e="">a &amp; b</option><div class=" x  y	z "></div>)"));
    const HtmlElement option = document.querySelector("option");
    ASSERT_FALSE(option.isNull());
    EXPECT_EQ(option.tagName(), "option");
    EXPECT_EQ(option.attribute(u"value"), " 2025 ");
    EXPECT_EQ(option.attribute(u"Value"), " 2025 ");
    EXPECT_TRUE(option.hasAttribute(u"selected"));
    EXPECT_EQ(option.attribute(u"selected"), "");
    EXPECT_FALSE(option.attribute(u"selected").isNull());
    EXPECT_TRUE(option.attribute(u"missing").isNull());
    EXPECT_FALSE(option.hasAttribute(u"missing"));
    EXPECT_EQ(
        option.attributes(), (QList<HtmlAttribute> { { "value", " 2025 " }, { "selected", "" }, { "data-e", "" } }));
    const HtmlElement div = document.querySelector("div");
    EXPECT_EQ(div.classNames(), (QStringList { "x", "y", "z" }));
    EXPECT_TRUE(div.hasClass(u"y"));
    EXPECT_FALSE(div.hasClass(u"x  y"));
    EXPECT_FALSE(HtmlElement().hasAttribute(u"x"));
    EXPECT_EQ(HtmlElement().text(), "");
}

TEST(HtmlElement, textExtraction)
{
    const auto document = HtmlDocument::parseFragment(
        QString::fromUtf8("<td> Mon 8:00-9:50<br>TBA<BR/>Wed\u00a0 10:00 <!-- note --><i>-</i>11:50 &lt;br&gt;\n"
                          "  Fri\u3000<script>x</script></td>"));
    const HtmlElement cell = document.querySelector("td");
    // Outside a table a <td> is dropped by the parser, like a browser does; its text stays.
    EXPECT_TRUE(cell.isNull());
    const auto table = HtmlDocument::parseFragment(QString::fromUtf8(
        "<table><tr><td> Mon 8:00-9:50<br>TBA<BR/>Wed\u00a0 10:00 <!-- note --><i>-</i>11:50 &lt;br&gt;\n"
        "  Fri\u3000<script>x</script></td></tr></table>"));
    const HtmlElement td = table.querySelector("td");
    ASSERT_FALSE(td.isNull());
    EXPECT_EQ(td.textContent(), QString::fromUtf8(" Mon 8:00-9:50TBAWed\u00a0 10:00 -11:50 <br>\n  Fri\u3000x"));
    EXPECT_EQ(
        td.textWithLineBreaks(), QString::fromUtf8(" Mon 8:00-9:50\nTBA\nWed\u00a0 10:00 -11:50 <br>\n  Fri\u3000x"));
    EXPECT_EQ(td.text(), "Mon 8:00-9:50TBAWed 10:00 -11:50 <br> Fri x");
    EXPECT_EQ(table.text(), td.text());
}

TEST(HtmlDocument, fragmentHoldsOnlyItsNodes)
{
    const auto fragment = HtmlDocument::parseFragment("<p>a</p>text<p>b</p>");
    EXPECT_EQ(fragment.root().children().size(), 2);
    EXPECT_TRUE(fragment.querySelector("html").isNull());
    EXPECT_TRUE(fragment.querySelector("body").isNull());
    EXPECT_TRUE(fragment.body().isNull());
    EXPECT_EQ(fragment.textContent(), "atextb");
    // Garbage and empty input parse to something empty rather than failing.
    EXPECT_EQ(HtmlDocument::parse("").querySelectorAll("p").size(), 0);
    EXPECT_EQ(HtmlDocument::parse("<<<>>>&&&#;").text(), "<<<>>>&&&#;");
}

TEST(HtmlDocument, textsOfEverySizeAreReadWhole)
{
    // From a few bytes to past what small texts are parsed with, and a value longer than one of
    // the parser's memory blocks.
    for (const int rows : { 1, 100, 3000 }) {
        QString html = QStringLiteral("<table data-long=\"%1\">").arg(QString(12000, u'长'));
        for (int i = 0; i < rows; ++i) {
            html += QStringLiteral("<tr><td class=\"c\">第 %1 行 &amp; 列</td></tr>").arg(i);
        }
        html += QStringLiteral("</table>");
        const QByteArray utf8 = html.toUtf8();
        const HtmlDocument documents[] = { HtmlDocument::parse(html), HtmlDocument::parseFragment(html),
            HtmlDocument::parseFragmentUtf8(std::string_view(utf8.constData(), size_t(utf8.size()))) };
        for (const HtmlDocument& document : documents) {
            const QList<HtmlElement> cells = document.querySelectorAll(QStringLiteral("td.c"));
            ASSERT_EQ(cells.size(), rows) << utf8.size();
            EXPECT_EQ(cells.back().textContent(), QStringLiteral("第 %1 行 & 列").arg(rows - 1)) << utf8.size();
            EXPECT_EQ(document.querySelector(QStringLiteral("table")).attribute(u"data-long").size(), 12000);
        }
    }
}

TEST(HtmlElement, outlivesItsDocumentHandle)
{
    HtmlElement kept;
    {
        const auto document = HtmlDocument::parse("<div><span>still here</span></div>");
        kept = document.querySelector("span");
    }
    EXPECT_EQ(kept.text(), "still here");
    EXPECT_EQ(kept.parent().tagName(), "div");
}

TEST(Whitespace, collapsesWhatTheWebCallsWhitespace)
{
    EXPECT_EQ(collapseWhitespace(QString::fromUtf8("\u00a0 a\t\u3000b\u2028\u200a c\ufeff \n")), "a b c");
    EXPECT_EQ(collapseWhitespace(u""), "");
    // Not white space on the web: U+0085 and the zero-width space stay.
    EXPECT_EQ(collapseWhitespace(QString::fromUtf8("a\u0085b\u200bc")), QString::fromUtf8("a\u0085b\u200bc"));
}

TEST(Whitespace, webRegularExpressionsMeanWhatTheWebMeans)
{
    const QRegularExpression blanks = webRegularExpression(QStringLiteral("^a\\s+b$"));
    EXPECT_TRUE(blanks.match(QString::fromUtf8("a\u00a0\u3000 b")).hasMatch());
    EXPECT_FALSE(blanks.match(QStringLiteral("a b\n")).hasMatch());
    EXPECT_FALSE(blanks.match(QString::fromUtf8("a\u200bb")).hasMatch());
    EXPECT_FALSE(webRegularExpression(QStringLiteral("^\\d$")).match(QString::fromUtf8("\u0661")).hasMatch());
    EXPECT_TRUE(webRegularExpression(QStringLiteral("x(?:$|y)")).match(QStringLiteral("ax")).hasMatch());
}

} // namespace
} // namespace orvu
