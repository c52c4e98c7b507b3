#pragma once

#include "widget_provider.h"
#include "widget_view.h"

#include <QFileSystemWatcher>
#include <QTimer>
#include <QWidget>

namespace orvu::widget {

// The placed widget on the desktop: one view, its configuration, and the reloads of its timeline.
class OrvuWidgetWindow : public QWidget {
    Q_OBJECT
public:
    explicit OrvuWidgetWindow(OrvuWidgetProvider provider, QWidget* parent = nullptr);

    [[nodiscard]] OrvuWidgetView* view() const { return _view; }
    void setContent(OrvuWidgetContent content);
    void setFamily(WidgetFamily family);
    // Rebuilds the timeline: reads the file again and restarts the 900 s reload.
    void reloadTimeline();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void watchSnapshot();

    OrvuWidgetProvider _provider;
    OrvuWidgetConfigurationIntent _configuration;
    WidgetFamily _family = WidgetFamily::small;
    OrvuWidgetView* _view = nullptr;
    QFileSystemWatcher _watcher;
    QTimer _reloadTimer;
};

} // namespace orvu::widget
