/*
 * Finds the snapshot file, loads it and wraps it with a date and a configuration into the entries
 * the widget draws. The path comes from the container folder, an unusable file turns into the
 * empty snapshot, and snapshot and timeline build their entries on that result. The free functions
 * translate contents and families to and from their names, and give each family its size.
 */
#include "widget_provider.h"

#include "orvu_build_config.h"

#include <QDir>
#include <QFile>
#include <QSize>
#include <QStandardPaths>

namespace orvu::widget {

// The match is exact and case-sensitive, unlike familyFromName. Its names must stay the same as
// those of rawValue, so that a written value can be read back.
std::optional<OrvuWidgetContent> contentFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("overview")) {
        return OrvuWidgetContent::overview;
    }
    if (raw == QLatin1String("deadlines")) {
        return OrvuWidgetContent::deadlines;
    }
    if (raw == QLatin1String("schedule")) {
        return OrvuWidgetContent::schedule;
    }
    return std::nullopt;
}

QString rawValue(OrvuWidgetContent content)
{
    switch (content) {
    case OrvuWidgetContent::overview:
        return QStringLiteral("overview");
    case OrvuWidgetContent::deadlines:
        return QStringLiteral("deadlines");
    case OrvuWidgetContent::schedule:
        return QStringLiteral("schedule");
    }
    return {};
}

QString displayName(OrvuWidgetContent content)
{
    switch (content) {
    case OrvuWidgetContent::overview:
        return QStringLiteral("概况");
    case OrvuWidgetContent::deadlines:
        return QStringLiteral("DDL");
    case OrvuWidgetContent::schedule:
        return QStringLiteral("课表");
    }
    return {};
}

// Compares against familyName, so each name is spelled in one place and "EXTRALARGE" is accepted
// too. A new family must also join this list, or its name is not found.
std::optional<WidgetFamily> familyFromName(const QString& name)
{
    for (WidgetFamily family :
        { WidgetFamily::small, WidgetFamily::medium, WidgetFamily::large, WidgetFamily::extraLarge }) {
        if (familyName(family).compare(name, Qt::CaseInsensitive) == 0) {
            return family;
        }
    }
    return std::nullopt;
}

QString familyName(WidgetFamily family)
{
    switch (family) {
    case WidgetFamily::small:
        return QStringLiteral("small");
    case WidgetFamily::medium:
        return QStringLiteral("medium");
    case WidgetFamily::large:
        return QStringLiteral("large");
    case WidgetFamily::extraLarge:
        return QStringLiteral("extraLarge");
    }
    return {};
}

// OrvuWidgetView fixes itself to this size and renders images at twice it, so small gives a 340 x
// 340 pixel image.
QSize familySize(WidgetFamily family)
{
    switch (family) {
    case WidgetFamily::small:
        return { 170, 170 };
    case WidgetFamily::medium:
        return { 364, 170 };
    case WidgetFamily::large:
        return { 364, 382 };
    case WidgetFamily::extraLarge:
        return { 796, 382 };
    }
    return { 170, 170 };
}

// sharedContainerPath is static, so it can be called here before any member exists.
OrvuWidgetProvider::OrvuWidgetProvider(QString containerPath)
    : _containerPath(containerPath.isEmpty() ? sharedContainerPath() : std::move(containerPath))
{
}

QString OrvuWidgetProvider::sharedContainerPath()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty result travels on: snapshotPath is then empty too, and loadSnapshot returns the
    // empty snapshot.
    if (dataHome.isEmpty()) {
        return {};
    }
    return QDir(dataHome).filePath(QString::fromLatin1(build::kAppGroupId));
}

QString OrvuWidgetProvider::snapshotPath() const
{
    // Needed because a QDir made from an empty path means the current directory, so the file would
    // be looked for there.
    if (_containerPath.isEmpty()) {
        return {};
    }
    return QDir(_containerPath).filePath(QString::fromLatin1(kSnapshotFileName));
}

WidgetSnapshot OrvuWidgetProvider::loadSnapshot() const
{
    const QString path = snapshotPath();
    if (path.isEmpty()) {
        return WidgetSnapshot::empty();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return WidgetSnapshot::empty();
    }
    // Content that does not decode ends the same way as a missing file, so callers need no error
    // path.
    return WidgetSnapshot::decode(file.readAll()).value_or(WidgetSnapshot::empty());
}

// Uses the sample data and the default content, and reads no file.
OrvuWidgetEntry OrvuWidgetProvider::placeholder(const QDateTime& now) const
{
    return OrvuWidgetEntry { now, OrvuWidgetConfigurationIntent {}, WidgetSnapshot::preview() };
}

OrvuWidgetEntry OrvuWidgetProvider::snapshot(
    const OrvuWidgetConfigurationIntent& configuration, bool isPreview, const QDateTime& now) const
{
    return OrvuWidgetEntry { now, configuration, isPreview ? WidgetSnapshot::preview() : loadSnapshot() };
}

OrvuWidgetTimeline OrvuWidgetProvider::timeline(
    const OrvuWidgetConfigurationIntent& configuration, const QDateTime& now) const
{
    // The reload time counts from the given now, not from the snapshot's age: an entry for 10:00
    // asks for a reload at 10:15.
    return OrvuWidgetTimeline { OrvuWidgetEntry { now, configuration, loadSnapshot() }, now.addSecs(kReloadSeconds) };
}

} // namespace orvu::widget
