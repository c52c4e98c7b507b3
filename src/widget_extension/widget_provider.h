#pragma once

#include "widget_snapshot.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvu::widget {

enum class OrvuWidgetContent { overview, deadlines, schedule };
enum class WidgetFamily { small, medium, large, extraLarge };

[[nodiscard]] std::optional<OrvuWidgetContent> contentFromRawValue(const QString& raw);
[[nodiscard]] QString rawValue(OrvuWidgetContent content);
[[nodiscard]] QString displayName(OrvuWidgetContent content);
[[nodiscard]] std::optional<WidgetFamily> familyFromName(const QString& name);
[[nodiscard]] QString familyName(WidgetFamily family);
// The widget's size on the desktop, in logical pixels.
[[nodiscard]] QSize familySize(WidgetFamily family);

// The user's configuration of one placed widget ("显示内容").
struct OrvuWidgetConfigurationIntent {
    OrvuWidgetContent content = OrvuWidgetContent::overview;
};

struct OrvuWidgetEntry {
    QDateTime date;
    OrvuWidgetConfigurationIntent configuration;
    WidgetSnapshot snapshot;
};

struct OrvuWidgetTimeline {
    OrvuWidgetEntry entry;
    QDateTime reloadAfter;
};

inline constexpr const char* kWidgetKind = "OrvuCampusWidgetMac";
inline constexpr const char* kWidgetDisplayName = "掌上ORVU · Mac";
// The window's title on this desktop: the display name names another platform.
inline constexpr const char* kWidgetWindowTitle = "掌上ORVU · 小组件";
inline constexpr const char* kSnapshotFileName = "orvu-widget-snapshot-v1.json";
inline constexpr const char* kTapUrl = "handsorvu-mac://widget";
inline constexpr int kReloadSeconds = 900;

// Reads the snapshot from the shared container; every failure gives the empty snapshot.
class OrvuWidgetProvider {
public:
    // containerPath empty: the shared container of this user.
    explicit OrvuWidgetProvider(QString containerPath = {});

    [[nodiscard]] QString snapshotPath() const;
    [[nodiscard]] WidgetSnapshot loadSnapshot() const;
    [[nodiscard]] OrvuWidgetEntry placeholder(const QDateTime& now) const;
    [[nodiscard]] OrvuWidgetEntry snapshot(
        const OrvuWidgetConfigurationIntent& configuration, bool isPreview, const QDateTime& now) const;
    [[nodiscard]] OrvuWidgetTimeline timeline(
        const OrvuWidgetConfigurationIntent& configuration, const QDateTime& now) const;

    // $XDG_DATA_HOME/<app-group id>, shared with the application's host.
    [[nodiscard]] static QString sharedContainerPath();

private:
    QString _containerPath;
};

} // namespace orvu::widget
