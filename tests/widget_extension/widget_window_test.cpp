#include "widget_window.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvu::widget;

namespace {

void writeSnapshot(const QString& path)
{
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"schemaVersion":1,"generatedAt":"2026-03-02T01:00:00.000Z","campusTimeZone":"Asia/Shanghai",)"
               R"("courses":[],"deadlines":[]})");
    ASSERT_TRUE(file.commit());
}

} // namespace

// The widget is placed before the application ever signed in, so neither the file nor its folder
// exists yet; the first snapshot the application writes shows at once, not a timeline later.
TEST(WidgetWindow, ShowsTheFirstSnapshotEvenWhenItsFolderCameLater)
{
    QTemporaryDir home;
    for (const QString& container :
        { home.filePath(QStringLiteral("group")), home.filePath(QStringLiteral("data/share/group")) }) {
        const OrvuWidgetProvider provider(container);
        OrvuWidgetWindow window(provider);
        ASSERT_TRUE(window.view()->entry().snapshot.isNeverSynced());

        ASSERT_TRUE(QDir().mkpath(container));
        writeSnapshot(provider.snapshotPath());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.view()->entry().snapshot.isNeverSynced(); }, 3000))
            << container.toStdString();

        // Signing out removes the file, and the widget goes back to its empty state.
        ASSERT_TRUE(QFile::remove(provider.snapshotPath()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.view()->entry().snapshot.isNeverSynced(); }, 3000))
            << container.toStdString();
    }
}
