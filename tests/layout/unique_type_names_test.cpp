// No two headers of the application library define a type of the same name. Two such types share
// the names of their inline code (a QList of either one has one destructor name), so the library
// keeps one copy of that code for both and one of the two types is torn down with the other's
// layout.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QString kSourceRoot = QStringLiteral(ORVU_TEST_SOURCE_DIR "/../src");

// Folders linked into the library or loaded into its process; the widget program stands apart.
const QStringList kLibraryFolders { QStringLiteral("core"), QStringLiteral("config"), QStringLiteral("platform"),
    QStringLiteral("engines"), QStringLiteral("models"), QStringLiteral("services"), QStringLiteral("theme"),
    QStringLiteral("state"), QStringLiteral("widgets"), QStringLiteral("pages"), QStringLiteral("host") };

TEST(TypeNames, NoTwoHeadersOfTheLibraryDefineOneType)
{
    // A definition at namespace scope: not a declaration, not a member defined outside its class.
    static const QRegularExpression definition(QStringLiteral(
        R"(^(?:struct|class)\s+(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_]\w*)(?:\s+final)?\s*(?::(?!:)[^;]*)?\{?\s*$)"));
    QMap<QString, QStringList> definedIn;
    int headers = 0;
    for (const QString& folder : kLibraryFolders) {
        QDirIterator it(kSourceRoot + QLatin1Char('/') + folder, { QStringLiteral("*.h") }, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile header(it.next());
            ASSERT_TRUE(header.open(QIODevice::ReadOnly)) << header.fileName().toStdString();
            ++headers;
            const QString where = QDir(kSourceRoot).relativeFilePath(header.fileName());
            while (!header.atEnd()) {
                // Only lines that start a definition at column 0: nested types are indented.
                const QString line = QString::fromUtf8(header.readLine());
                const QRegularExpressionMatch match = definition.match(line);
                if (match.hasMatch() && !definedIn[match.captured(1)].contains(where)) {
                    definedIn[match.captured(1)].append(where);
                }
            }
        }
    }
    EXPECT_GT(headers, 100) << "the source tree was not found under " << kSourceRoot.toStdString();
    QStringList report;
    for (auto it = definedIn.cbegin(); it != definedIn.cend(); ++it) {
        if (it.value().size() > 1) {
            report.append(it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", ")));
        }
    }
    EXPECT_TRUE(report.isEmpty()) << "types defined in more than one header:\n"
                                  << report.join(QLatin1Char('\n')).toStdString();
}

} // namespace
