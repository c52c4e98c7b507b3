/*
 * Checks the text that is made from failures: addresses in it lose their query and fragment, which
 * may carry tokens. withoutUrlQueries is tried on plain strings first, then currentFailureText on
 * thrown objects, where the transport error shows the same cut at work.
 */
#include "core/exceptions.h"
#include "core/failure_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using orvu::withoutUrlQueries;

TEST(FailureText, cutsTheQueryAndFragmentOfEveryAddress)
{
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        { QStringLiteral("Error transferring https://lms.test/webservice/pluginfile.php/12/a.pdf?token=s3cr3t - "
                         "server replied: Not Found"),
            QStringLiteral("Error transferring https://lms.test/webservice/pluginfile.php/12/a.pdf?… - server replied: "
                           "Not Found") },
        { QStringLiteral("two: http://a.test/x?ticket=ST-1 and HTTPS://b.test/#frag end"),
            QStringLiteral("two: http://a.test/x?… and HTTPS://b.test/?… end") },
        { QStringLiteral("quoted \"https://c.test/p?k=v\" stays quoted"),
            QStringLiteral("quoted \"https://c.test/p?…\" stays quoted") },
        { QStringLiteral("no address? no change#"), QStringLiteral("no address? no change#") },
        { QStringLiteral("https://d.test/path"), QStringLiteral("https://d.test/path") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withoutUrlQueries(c.text), c.expected) << c.text.toStdString();
    }
}

TEST(FailureText, describesTheHandledExceptionOfAnyType)
{
    const auto describe = [](auto raise) {
        try {
            raise();
        } catch (...) {
            // Takes no argument and reads the exception being handled, so it has to be called
            // inside the catch block.
            return orvu::currentFailureText();
        }
        return QString();
    };
    EXPECT_EQ(describe([] {
        throw orvu::TransportError(
            orvu::TransportError::Kind::socket, QStringLiteral("Host https://x.test/?token=1 unreachable"));
    }),
        QStringLiteral("Host https://x.test/?… unreachable"));
    EXPECT_EQ(describe([] { throw std::runtime_error("plain"); }), QStringLiteral("plain"));
    // An int has no message of its own, which leaves the fixed wording.
    EXPECT_EQ(describe([] { throw 42; }), QStringLiteral("an exception of an unknown type"));
}

} // namespace
