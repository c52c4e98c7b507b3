#pragma once

#include <QDir>
#include <QString>

namespace orvu::test {

// Where screenshot tests put their images for a person to look at: screenshots/<area>/<name>.png
// under the directory the test runs in.
inline QString screenshotPath(const QString& area, const QString& name)
{
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("screenshots/") + area);
    QDir().mkpath(folder);
    return QStringLiteral("%1/%2.png").arg(folder, name);
}

} // namespace orvu::test
