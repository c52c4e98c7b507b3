/*
 * Follows IMAP server bytes through the mail code: ResponseFramer cuts a stream into whole raw
 * responses, parseResponse turns one raw response into typed fields, and readFetch reads a parsed
 * FETCH into flags, envelope, sections and body structure. The framer keeps unfinished bytes
 * between calls, so its tests feed and drain in turns. The parser tests hand raw bytes straight to
 * parseResponse and need no framer. One sample FETCH serves both groups, and broken input has to
 * surface as MailProtocolError.
 */
#include "services/mail/imap_message.h"
#include "services/mail/imap_response_parser.h"
#include "services/mail/mail_protocol_error.h"

#include "support/error_message.h"

#include <gtest/gtest.h>

namespace orvu::test {
namespace {

using imap::BodyPart;
using imap::FetchedMessage;
using imap::ResponseFramer;

// A FETCH answer as Dovecot writes it: an envelope with encoded words and a literal body section.
const QByteArray kFetchWithLiteral = "* 3 FETCH (UID 42 FLAGS (\\Seen $Junk) RFC822.SIZE 120 ENVELOPE "
                                     "(\"Tue, 01 Dec 2026 10:00:00 +0800\" \"=?UTF-8?B?5L2g5aW977yM5LiW55WM?=\" "
                                     "((\"=?GB18030?B?1cXAz8qm?=\" NIL \"zhang\" \"orvu.edu\")) NIL NIL "
                                     "((NIL NIL \"alice\" \"stu.orvu.edu\")) NIL NIL NIL \"<m1@orvu.edu>\") "
                                     "BODY[1] {13}\r\nline one\r\n.\r\n)\r\n";

// One feed can complete several responses, or none, so this asks until next() gives nullopt. Bytes
// of an unfinished response stay in the framer for the following feed.
QList<QByteArray> drain(ResponseFramer& framer)
{
    QList<QByteArray> out;
    while (const std::optional<QByteArray> next = framer.next()) {
        out.append(*next);
    }
    return out;
}

TEST(ImapFramer, ResponsesComeOutWholeWhereverTheBytesAreSplit)
{
    // Three responses in one stream. The middle one carries CRLFs inside its literal, so the
    // framer has to count the 13 announced bytes instead of ending the response at the first line
    // end.
    const QByteArray stream = "* OK [UIDVALIDITY 7] ok\r\n" + kFetchWithLiteral + "A001 OK done\r\n";
    // Split inside the literal marker, between its CRLF, inside the literal, right after it.
    const qsizetype literalMarker = stream.indexOf("{13}");
    // Offsets from the opening brace: +2 falls inside the digits, +4 after the closing brace, +5
    // between CR and LF. The literal starts at +6, so +9 is three bytes into it and +6+13 is the
    // first byte behind it. The last split leaves "e\r\n" of the tagged line for the second feed.
    const QList<qsizetype> splits { 1, literalMarker + 2, literalMarker + 4, literalMarker + 5, literalMarker + 9,
        literalMarker + 6 + 13, stream.size() - 3 };
    for (const qsizetype split : splits) {
        ResponseFramer framer;
        framer.feed(stream.left(split));
        // Draining before the second feed makes the framer meet the cut itself. With a single
        // drain at the end it would see the joined stream and the split would test nothing.
        QList<QByteArray> responses = drain(framer);
        framer.feed(stream.mid(split));
        responses += drain(framer);
        ASSERT_EQ(responses.size(), 3) << "split at " << split;
        EXPECT_EQ(responses[1], kFetchWithLiteral) << "split at " << split;
        // A remainder here would be put in front of the next response and spoil it.
        EXPECT_EQ(framer.bufferedBytes(), 0);
    }
    // Byte by byte.
    ResponseFramer framer;
    QList<QByteArray> responses;
    for (const char c : stream) {
        framer.feed(QByteArray(1, c));
        responses += drain(framer);
    }
    EXPECT_EQ(responses.size(), 3);
}

// Both limits have to stop the framer before it has buffered the oversized data, so next() throws
// while the response is still incomplete.
TEST(ImapFramer, LimitsEndInAProtocolError)
{
    imap::FramerLimits limits;
    limits.maxLineBytes = 64;
    limits.maxLiteralBytes = 100;
    {
        ResponseFramer framer(limits);
        // The literal is one byte over its limit of 100, and none of its bytes have been sent: the
        // announcement alone is enough. The line itself is 23 bytes before its CRLF, so the line
        // limit of 64 is not what trips.
        framer.feed("* 1 FETCH (BODY[] {101}\r\n");
        EXPECT_NE(errorMessageOf<MailProtocolError>([&] { (void)framer.next(); }), QStringLiteral("<no error>"));
    }
    {
        ResponseFramer framer(limits);
        // 5 + 80 = 85 bytes without a line end. Waiting for the CRLF would let the buffer grow for
        // as long as the server keeps sending.
        framer.feed("* OK " + QByteArray(80, 'x'));
        EXPECT_NE(errorMessageOf<MailProtocolError>([&] { (void)framer.next(); }), QStringLiteral("<no error>"));
    }
}

// Each row names the full expected result, including the fields that must stay empty, so a value
// that lands in the wrong field fails too.
TEST(ImapParser, StatusAndDataResponses)
{
    struct Case {
        QByteArray raw;
        imap::Response::Type type;
        QByteArray status;
        QByteArray code;
        QByteArray codeArguments;
        QString text;
        std::optional<qint64> number;
        QByteArray name;
    };
    using T = imap::Response::Type;
    // The "A8 ok" row expects the status in upper case, and its code arguments stay one unsplit
    // string, "38505 3955". "* 23 EXISTS" puts the number before the name and has no status or
    // text.
    const Case cases[] = {
        { "* OK [UIDVALIDITY 1798743859] UIDs valid\r\n", T::untagged, "OK", "UIDVALIDITY", "1798743859",
            QStringLiteral("UIDs valid"), std::nullopt, {} },
        { "A7 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n", T::tagged, "NO", "AUTHENTICATIONFAILED", {},
            QStringLiteral("Authentication failed."), std::nullopt, {} },
        { "A8 ok [APPENDUID 38505 3955] APPEND completed\r\n", T::tagged, "OK", "APPENDUID", "38505 3955",
            QStringLiteral("APPEND completed"), std::nullopt, {} },
        { "* 23 EXISTS\r\n", T::untagged, {}, {}, {}, {}, 23, "EXISTS" },
        { "* BYE Disconnected for inactivity.\r\n", T::untagged, "BYE", {}, {},
            QStringLiteral("Disconnected for inactivity."), std::nullopt, {} },
        { "+ idling\r\n", T::continuation, {}, {}, {}, QStringLiteral("idling"), std::nullopt, {} },
    };
    for (const Case& c : cases) {
        const imap::Response response = imap::parseResponse(c.raw);
        EXPECT_EQ(response.type, c.type) << c.raw.toStdString();
        EXPECT_EQ(response.status, c.status) << c.raw.toStdString();
        EXPECT_EQ(response.code, c.code) << c.raw.toStdString();
        EXPECT_EQ(response.codeArguments, c.codeArguments) << c.raw.toStdString();
        EXPECT_EQ(response.text, c.text) << c.raw.toStdString();
        EXPECT_EQ(response.number, c.number) << c.raw.toStdString();
        EXPECT_EQ(response.name, c.name) << c.raw.toStdString();
    }
    const imap::Response list = imap::parseResponse("* LIST (\\HasNoChildren \\Trash) \"/\" \"Deleted Messages\"\r\n");
    // The three values are the flag list, the delimiter and the mailbox name. The name has a space
    // in it, so splitting the line at blanks would give four.
    ASSERT_EQ(list.values.size(), 3);
    EXPECT_EQ(list.values[0].items.size(), 2);
    EXPECT_EQ(list.values[2].bytes(), "Deleted Messages");
}

TEST(ImapParser, MalformedResponsesAreProtocolErrors)
{
    // In order: an unknown status word, a list left open, a quoted string left open, a literal
    // that runs over the end, and an empty line. In the fourth, the five bytes after the marker
    // are "ab)" and the CRLF, so the literal claims the closing parenthesis and nothing is left to
    // end the list.
    for (const QByteArray& raw :
        { QByteArray("A1 MAYBE\r\n"), QByteArray("* 1 FETCH (UID 1\r\n"), QByteArray("* 1 FETCH (BODY[] \"open\r\n"),
            QByteArray("* 1 FETCH (BODY[] {5}\r\nab)\r\n"), QByteArray("\r\n") }) {
        EXPECT_NE(
            errorMessageOf<MailProtocolError>([&] { (void)imap::parseResponse(raw); }), QStringLiteral("<no error>"))
            << raw.toStdString();
    }
}

TEST(ImapParser, FetchWithEnvelopeFlagsAndLiteralSection)
{
    const FetchedMessage message = imap::readFetch(imap::parseResponse(kFetchWithLiteral));
    EXPECT_EQ(message.sequence, 3);
    EXPECT_EQ(message.uid, 42);
    // The server sent \Seen, so the lookup has to ignore case.
    EXPECT_TRUE(message.hasFlag("\\seen"));
    EXPECT_EQ(message.size, 120);
    ASSERT_TRUE(message.envelope);
    EXPECT_EQ(message.envelope->subject, QStringLiteral("你好，世界"));
    ASSERT_EQ(message.envelope->from.size(), 1);
    // A sender with a display name is shown as name and address; the recipient below has NIL for a
    // name and is shown as the bare address.
    EXPECT_EQ(message.envelope->from[0].display(), QStringLiteral("张老师 <zhang@orvu.edu>"));
    EXPECT_EQ(message.envelope->to[0].display(), QStringLiteral("alice@stu.orvu.edu"));
    EXPECT_TRUE(message.envelope->cc.isEmpty());
    EXPECT_EQ(message.envelope->messageId, "<m1@orvu.edu>");
    ASSERT_TRUE(message.envelope->date);
    // 10:00 at +0800 is 02:00 UTC on 1 December 2026. Dropping the offset would give a value 28800
    // seconds higher.
    EXPECT_EQ(message.envelope->date->toSecsSinceEpoch(), 1796090400);
    ASSERT_NE(message.section("1"), nullptr);
    // Exactly the 13 literal bytes: the inner line ends are kept and the closing parenthesis of
    // the FETCH is not part of them.
    EXPECT_EQ(*message.section("1"), "line one\r\n.\r\n");
}

// Runs one subject at a time through a whole FETCH, so that quoting, literals and charset decoding
// are tested together. Two encoded words with a blank between them join without it, and the last
// row sends six raw UTF-8 bytes as a literal with no encoded word at all.
TEST(ImapParser, EnvelopeDecodingTable)
{
    struct Case {
        QByteArray subject;
        QString decoded;
    };
    const Case cases[] = {
        { "NIL", QString() },
        { "\"plain words\"", QStringLiteral("plain words") },
        { "\"=?utf-8?q?caf=C3=A9?=\"", QStringLiteral("café") },
        { "\"=?GB18030?B?v86zzM2o1qo=?=\"", QStringLiteral("课程通知") },
        // Labelled GB2312 but holding a character only the larger charsets have.
        { "\"=?gb2312?B?1uzpRrv5?=\"", QStringLiteral("朱镕基") },
        { "\"=?UTF-8?B?5L2g?= =?UTF-8?B?5aW9?=\"", QStringLiteral("你好") },
        { "{6}\r\n\xe4\xbd\xa0\xe5\xa5\xbd", QStringLiteral("你好") },
    };
    for (const Case& c : cases) {
        // An envelope has ten fields in fixed order: a NIL date, the subject, then eight more
        // NILs. One too few would shift or cut the fields behind the subject.
        const QByteArray raw = "* 1 FETCH (ENVELOPE (NIL " + c.subject + " NIL NIL NIL NIL NIL NIL NIL NIL))\r\n";
        const FetchedMessage message = imap::readFetch(imap::parseResponse(raw));
        ASSERT_TRUE(message.envelope) << c.subject.toStdString();
        EXPECT_EQ(message.envelope->subject, c.decoded) << c.subject.toStdString();
        EXPECT_FALSE(message.envelope->date);
        EXPECT_TRUE(message.envelope->from.isEmpty());
    }
}

TEST(ImapParser, NestedBodyStructureNumbersItsParts)
{
    // The tree is mixed(related(alternative(plain, html), png), pdf). Containers take a number of
    // their own, so plain is child 1 of child 1 of child 1, "1.1.1", the png is child 2 of the
    // related part, "1.2", and the pdf is "2".
    const QByteArray raw
        = "* 1 FETCH (UID 9 BODYSTRUCTURE ((((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"quoted-printable\" "
          "20 2 "
          "NIL NIL NIL NIL)(\"text\" \"html\" (\"charset\" \"gb2312\") NIL NIL \"base64\" 300 4 NIL NIL NIL NIL) "
          "\"alternative\" (\"boundary\" \"b2\") NIL NIL NIL)(\"image\" \"png\" NIL \"<logo>\" NIL \"base64\" 500 NIL "
          "(\"inline\" NIL) NIL NIL) \"related\" (\"boundary\" \"b1\") NIL NIL NIL)(\"application\" \"pdf\" "
          "(\"name*\" \"utf-8''%E4%BD%9C%E4%B8%9A.pdf\") NIL NIL \"base64\" 1372 NIL (\"attachment\" "
          "(\"filename*0*\" \"utf-8''%E4%BD%9C\" \"filename*1*\" \"%E4%B8%9A.pdf\" \"size\" \"1000\")) NIL NIL) "
          "\"mixed\" (\"boundary\" \"b0\") NIL NIL NIL))\r\n";
    const FetchedMessage message = imap::readFetch(imap::parseResponse(raw));
    ASSERT_TRUE(message.bodyStructure);
    const BodyPart& root = *message.bodyStructure;
    EXPECT_TRUE(root.multipart);
    EXPECT_EQ(root.subtype, "mixed");
    QStringList ids;
    QStringList types;
    // leaves() gives pointers to parts in depth-first order. They are used here while message,
    // which owns the tree, is still alive.
    for (const BodyPart* leaf : root.leaves()) {
        ids.append(leaf->partId);
        types.append(QString::fromLatin1(leaf->mediaType()));
    }
    EXPECT_EQ(ids, (QStringList { "1.1.1", "1.1.2", "1.2", "2" }));
    EXPECT_EQ(types, (QStringList { "text/plain", "text/html", "image/png", "application/pdf" }));
    const BodyPart* pdf = root.leaves().last();
    EXPECT_EQ(pdf->disposition, "attachment");
    // The name arrives in two numbered pieces. Only the first names the charset, so the pieces
    // have to be joined in order and then percent-decoded.
    EXPECT_EQ(pdf->fileName(), QStringLiteral("作业.pdf"));
    // The disposition gives the decoded size. 1000 bytes become 1336 base64 characters, and 18
    // line ends of two bytes make the 1372 that the part itself reports.
    EXPECT_EQ(pdf->dispositionSize(), 1000);
    EXPECT_EQ(pdf->encoding, "base64");
    EXPECT_EQ(root.leaves()[1]->parameter("charset"), QStringLiteral("gb2312"));
    EXPECT_EQ(root.leaves()[2]->contentId, "<logo>");
}

// Without a multipart around it, the body has no parent to number it and still gets "1". The
// server writes upper case here, while type and disposition are expected in lower case and the
// file name as sent.
TEST(ImapParser, ASinglePartPdfBodyIsPartOne)
{
    const QByteArray raw = "* 4 FETCH (UID 5 BODYSTRUCTURE (\"APPLICATION\" \"PDF\" (\"NAME\" \"report.pdf\") NIL NIL "
                           "\"BASE64\" 4096 NIL (\"ATTACHMENT\" (\"FILENAME\" \"report.pdf\")) NIL NIL))\r\n";
    const FetchedMessage message = imap::readFetch(imap::parseResponse(raw));
    ASSERT_TRUE(message.bodyStructure);
    const BodyPart& part = *message.bodyStructure;
    EXPECT_FALSE(part.multipart);
    EXPECT_EQ(part.partId, QStringLiteral("1"));
    EXPECT_EQ(part.mediaType(), "application/pdf");
    EXPECT_EQ(part.disposition, "attachment");
    EXPECT_EQ(part.fileName(), QStringLiteral("report.pdf"));
    EXPECT_EQ(part.size, 4096);
    // A part that is not a multipart is its own single leaf, so callers can walk leaves() without
    // a special case.
    EXPECT_EQ(part.leaves().size(), 1);
}

TEST(ImapHelpers, SequenceSetsAndQuotedNames)
{
    // Sorted and without the second 2, the input is 1, 2, 3, 7, 8, 9, 20, and neighbours fold into
    // ranges.
    EXPECT_EQ(imap::sequenceSet({ 7, 1, 2, 3, 9, 8, 2, 20 }), "1:3,7:9,20");
    EXPECT_EQ(imap::sequenceSet({}), "");
    EXPECT_EQ(imap::quoted("Sent Messages"), "\"Sent Messages\"");
    EXPECT_EQ(imap::quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // A quoted string cannot hold a line end: the server would take what follows it as a command
    // of its own. It is refused, since no escape exists for it.
    EXPECT_NE(errorMessageOf<MailProtocolError>([] { (void)imap::quoted("x\r\nA2 DELETE INBOX"); }),
        QStringLiteral("<no error>"));
}

} // namespace
} // namespace orvu::test
