/*
 * Runs the mail_text functions on literal input and compares their output: whitespace clean-up,
 * the short preview, the rebuilt HTML document for display and the plain text drawn from HTML. The
 * calls share no state, so each expectation stands alone.
 */
#include "services/mail/mail_message_content.h"

#include <gtest/gtest.h>

namespace orvu::test {
namespace {

TEST(MailText, ReadableTextNormalisation)
{
    struct Case {
        QString in;
        QString out;
    };
    // In the first row two no-break spaces become one space, four line breaks shrink to two, and
    // spaces beside a break vanish. The second turns a carriage return and line feed into a single
    // break. Breaks alone leave nothing.
    const Case cases[] = {
        { QStringLiteral("a\u00a0\u00a0b  \n\n\n\n c"), QStringLiteral("a b\n\nc") },
        { QStringLiteral("  x\t\f\vy \r\n z  "), QStringLiteral("x y\nz") },
        { QStringLiteral("\n\n"), QString() },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mail_text::normalizeReadableText(c.in), c.out) << c.in.toStdString();
    }
}

TEST(MailText, PreviewIsOneLineCutAt88)
{
    EXPECT_EQ(mail_text::buildPreview(QStringLiteral("  ")), QString());
    EXPECT_EQ(mail_text::buildPreview(QStringLiteral("a\n\nb")), QStringLiteral("a b"));
    const QString long100 = QString(100, u'字');
    // The limit applies to the text before the dots, so 100 characters give 88 plus three dots, 91
    // in all. It counts characters, not UTF-8 bytes, of which this one takes three.
    EXPECT_EQ(mail_text::buildPreview(long100), QString(88, u'字') + QStringLiteral("..."));
    // Exactly 88 characters is still within the limit and gets no dots.
    EXPECT_EQ(mail_text::buildPreview(QString(88, u'x')), QString(88, u'x'));
}

TEST(MailHtml, RenderableDocumentDropsActiveContentAndKeepsOwnStylesFirst)
{
    const QString document = mail_text::buildRenderableHtml(QStringLiteral(
        "<html><head><meta http-equiv=\"Refresh\" content=\"0;url=https://evil.test\"><META HTTP-EQUIV=\"refresh\" "
        "content=\"1\"><base href=\"https://evil.test/\"><style>.x{color:red}</style></head><body onload=\"x()\">"
        "<p class=\"x\">Hi &amp; &lt;you&gt;</p><script>alert(1)</script><iframe src=\"https://evil.test\"></iframe>"
        "<object data=\"x\"></object><embed src=\"y\"><form action=\"https://evil.test\"><input name=\"q\"></form>"
        "<img src=\"cid:logo\" alt=\"a&quot;b\"></body></html>"));
    // QString::contains is case-sensitive by default, so both spellings of the refresh value are
    // listed.
    for (const char* gone : { "Refresh", "refresh\"", "<base", "<script", "<iframe", "<object", "<embed", "<form",
             "<input", "evil.test" }) {
        EXPECT_FALSE(document.contains(QLatin1String(gone))) << gone << "\n" << document.toStdString();
    }
    EXPECT_TRUE(document.startsWith(QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">")));
    // With this policy the page may load images only from data: and cid: sources; other kinds of
    // content fall under 'none'.
    EXPECT_TRUE(document.contains(QStringLiteral("default-src 'none'; img-src data: cid:;")));
    const qsizetype own = document.indexOf(QStringLiteral("<style>.x{color:red}</style>"));
    const qsizetype base = document.indexOf(QStringLiteral("<style>html, body"));
    // indexOf returns -1 when nothing is found, and the order check below would then pass without
    // the message's style being there at all.
    EXPECT_GE(own, 0);
    // Between CSS rules of equal weight the later one wins, so this order lets the base stylesheet
    // prevail.
    EXPECT_GT(base, own) << "the message's own style comes before the base stylesheet";
    // Removed elements leave no gap, and the escaped "<you>" must stay escaped or it would turn
    // into a tag.
    EXPECT_TRUE(document.contains(
        QStringLiteral("<body><p class=\"x\">Hi &amp; &lt;you&gt;</p><img src=\"cid:logo\" alt=\"a&quot;b\"></body>")))
        << document.toStdString();
    EXPECT_FALSE(document.contains(QStringLiteral("onload"))) << "the body's own attributes are not kept";
}

TEST(MailHtml, BodilessFragmentsAndEmptySources)
{
    // An empty source stays empty instead of becoming a document with an empty body.
    EXPECT_EQ(mail_text::buildRenderableHtml(QString()), QString());
    const QString fragment = mail_text::buildRenderableHtml(QStringLiteral("<b>bold</b> text"));
    EXPECT_TRUE(fragment.contains(QStringLiteral("<body><b>bold</b> text</body>"))) << fragment.toStdString();
    // The br, div and h2 ends each give one line break, while the paragraph end gives two.
    EXPECT_EQ(mail_text::extractReadableHtml(QStringLiteral("<div>a<br/>b</div><p>c</p><h2>d</h2>e")),
        QStringLiteral("a\nb\nc\n\nd\ne"));
}

} // namespace
} // namespace orvu::test
