// Every file of src/ includes only its own layer and those below it, so a change that makes a
// lower layer reach up fails here with the file and line that does it.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The macro must expand to a string literal, because it is joined to the suffix at compile time.
const QString kSourceRoot = QStringLiteral(ORVU_TEST_SOURCE_DIR "/../src");

// Layers from the bottom; folders of one rank may include each other.
const QHash<QString, int>& layerRanks()
{
    static const QHash<QString, int> ranks {
        { QStringLiteral("core"), 0 },
        { QStringLiteral("config"), 1 },
        { QStringLiteral("platform"), 1 },
        // The engine modules implement platform interfaces.
        { QStringLiteral("engines"), 1 },
        { QStringLiteral("models"), 2 },
        { QStringLiteral("services"), 3 },
        { QStringLiteral("theme"), 3 },
        { QStringLiteral("state"), 4 },
        { QStringLiteral("widgets"), 5 },
        { QStringLiteral("pages"), 6 },
        { QStringLiteral("host"), 7 },
    };
    return ranks;
}

struct Violation {
    QString where;
    QString line;
};

// Reads one file line by line and returns its offending includes as "path:number" plus the line. A
// file that cannot be opened comes back as a violation itself, so it fails the test instead of
// passing unread.
QList<Violation> violationsIn(const QString& file, const QString& layer)
{
    QList<Violation> found;
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        found.append({ file, QStringLiteral("cannot be read") });
        return found;
    }
    // Captures the first folder of a quoted include: "core/detach.h" gives core. Angle brackets
    // and quoted names without a slash do not match.
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([^"/]+)/)"));
    // This folder has no rank, and value() would give 0 for it, the rank of core. The flag reports
    // its includes of ranked folders, core among them.
    const bool standalone = layer == QStringLiteral("widget_extension");
    int number = 0;
    while (!source.atEnd()) {
        const QString line = QString::fromUtf8(source.readLine()).trimmed();
        ++number;
        const QRegularExpressionMatch match = include.match(line);
        if (!match.hasMatch()) {
            continue;
        }
        const QString target = match.captured(1);
        // Skips folders without a rank; for the standalone folder they would otherwise count as
        // upward.
        if (!layerRanks().contains(target)) {
            continue;
        }
        // models (2) including services (3) is reported, while services including theme (both 3)
        // is not.
        const bool upward = standalone || layerRanks().value(target) > layerRanks().value(layer);
        if (upward) {
            found.append({ QStringLiteral("%1:%2").arg(QDir(kSourceRoot).relativeFilePath(file)).arg(number), line });
        }
    }
    return found;
}

TEST(IncludeLayers, NoFileIncludesAHigherLayer)
{
    QStringList layers = layerRanks().keys();
    layers.append(QStringLiteral("widget_extension"));
    int files = 0;
    QStringList report;
    for (const QString& layer : layers) {
        QDirIterator it(kSourceRoot + QLatin1Char('/') + layer, { QStringLiteral("*.h"), QStringLiteral("*.cpp") },
            QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            ++files;
            for (const Violation& v : violationsIn(it.next(), layer)) {
                report.append(v.where + QStringLiteral(": ") + v.line);
            }
        }
    }
    // A wrong root yields no files and an empty report, which would pass without this count.
    EXPECT_GT(files, 100) << "the source tree was not found under " << kSourceRoot.toStdString();
    EXPECT_TRUE(report.isEmpty()) << "includes that point to a higher layer:\n"
                                  << report.join(QLatin1Char('\n')).toStdString();
}

} // namespace
