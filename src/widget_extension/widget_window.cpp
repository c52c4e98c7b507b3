/*
 * Shows one widget view and keeps it in step with a snapshot file on disk. Each reload asks the
 * provider for a timeline, hands its entry to the view, then rearms the timer and the file
 * watches, and both of these lead back to the same reload. Menu choices go through the two
 * setters, which write them to QSettings, where the constructor reads them at the next start.
 */
#include "widget_window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

namespace orvu::widget {

namespace {

// The widget's settings sit beside the application's preferences: the owner's alone, as those are.
void makeSettingsOwnerOnly()
{
    const QString path = QSettings().fileName();
    const QString folder = QFileInfo(path).absolutePath();
    // Only a folder created here is narrowed to its owner; one that already exists keeps its
    // permissions.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder)) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QFile file(path);
    // NewOnly fails if the file exists, so this can create an empty file but never truncate stored
    // settings.
    if (!file.exists() && !file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return;
    }
    file.close();
    constexpr QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    // A file with mode 0644 has group and other read bits, so it is reset to 0600; one already at
    // 0600 is not touched.
    if (file.permissions() & others) {
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
}

} // namespace

OrvuWidgetWindow::OrvuWidgetWindow(OrvuWidgetProvider provider, QWidget* parent)
    : QWidget(parent)
    , _provider(std::move(provider))
{
    setWindowTitle(QString::fromUtf8(kWidgetWindowTitle));
    setAttribute(Qt::WA_TranslucentBackground);
    // Runs before the QSettings below, so the file's permissions are settled before this window
    // stores anything in it.
    makeSettingsOwnerOnly();
    QSettings settings;
    _configuration.content = contentFromRawValue(settings.value(QStringLiteral("content")).toString())
                                 .value_or(OrvuWidgetContent::overview);
    _family = familyFromName(settings.value(QStringLiteral("family")).toString()).value_or(WidgetFamily::small);

    // The placeholder gives the view an entry to start with; the reload at the end of this
    // constructor replaces it.
    _view = new OrvuWidgetView(_provider.placeholder(QDateTime::currentDateTimeUtc()), _family, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_view);
    connect(
        _view, &OrvuWidgetView::tapped, this, [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kTapUrl))); });

    // Every reload works out its own delay and starts the timer again, so it must not repeat by
    // itself.
    _reloadTimer.setSingleShot(true);
    connect(&_reloadTimer, &QTimer::timeout, this, &OrvuWidgetWindow::reloadTimeline);
    // The host replaces the file atomically, so watch the folder too: the old file's watch ends.
    connect(&_watcher, &QFileSystemWatcher::fileChanged, this, &OrvuWidgetWindow::reloadTimeline);
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, this, &OrvuWidgetWindow::reloadTimeline);
    reloadTimeline();
}

void OrvuWidgetWindow::setContent(OrvuWidgetContent content)
{
    // Must precede the reload, which builds the timeline from _configuration.
    _configuration.content = content;
    QSettings().setValue(QStringLiteral("content"), rawValue(content));
    reloadTimeline();
}

// Needs no reload, because the timeline is built without the family; only the view and the window
// size change.
void OrvuWidgetWindow::setFamily(WidgetFamily family)
{
    _family = family;
    QSettings().setValue(QStringLiteral("family"), familyName(family));
    _view->setFamily(family);
    adjustSize();
}

void OrvuWidgetWindow::reloadTimeline()
{
    const OrvuWidgetTimeline timeline = _provider.timeline(_configuration, QDateTime::currentDateTimeUtc());
    _view->setEntry(timeline.entry);
    // A reload time already 5 s past gives -5000, raised to 0, so the timer fires on the next pass
    // of the event loop. Starting a running timer replaces its old deadline.
    _reloadTimer.start(std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(timeline.reloadAfter)));
    watchSnapshot();
}

void OrvuWidgetWindow::watchSnapshot()
{
    const QString path = _provider.snapshotPath();
    if (path.isEmpty()) {
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    // Before the application's first sign-in the shared folder does not exist yet: watch the
    // nearest folder above it that does, so its creation shows the first snapshot at once.
    QString watched = folder;
    // If /a exists but /a/b does not, a folder of /a/b/c is walked up to /a. Creating b then
    // triggers a reload, which moves the watch down to /a/b.
    while (!QDir(watched).exists()) {
        const QString parent = QFileInfo(watched).absolutePath();
        // A root folder is its own parent, so this ends the walk when not even the root exists.
        if (parent == watched) {
            return;
        }
        watched = parent;
    }
    // Drops the watch on a folder used earlier, such as an ancestor. The loop runs over a returned
    // list, so removing paths does not disturb it.
    for (const QString& directory : _watcher.directories()) {
        if (directory != watched) {
            _watcher.removePath(directory);
        }
    }
    if (!_watcher.directories().contains(watched)) {
        _watcher.addPath(watched);
    }
    // A missing file cannot be watched. After a replacement the path has left the watcher's list,
    // so it is added again here.
    if (QFileInfo::exists(path) && !_watcher.files().contains(path)) {
        _watcher.addPath(path);
    }
}

void OrvuWidgetWindow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QMenu* contentMenu = menu.addMenu(QStringLiteral("显示内容"));
    for (OrvuWidgetContent content :
        { OrvuWidgetContent::overview, OrvuWidgetContent::deadlines, OrvuWidgetContent::schedule }) {
        QAction* action = contentMenu->addAction(displayName(content), this, [this, content] { setContent(content); });
        action->setCheckable(true);
        // The ticks are set from current state each time the menu opens, so the setters need not
        // update them.
        action->setChecked(content == _configuration.content);
    }
    QMenu* sizeMenu = menu.addMenu(QStringLiteral("尺寸"));
    const std::pair<WidgetFamily, const char*> sizes[] = { { WidgetFamily::small, "小" },
        { WidgetFamily::medium, "中" }, { WidgetFamily::large, "大" }, { WidgetFamily::extraLarge, "特大" } };
    for (const auto& [family, label] : sizes) {
        // The init capture copies the structured binding, which a lambda could not capture by
        // plain name before C++20.
        QAction* action
            = sizeMenu->addAction(QString::fromUtf8(label), this, [this, family = family] { setFamily(family); });
        action->setCheckable(true);
        action->setChecked(family == _family);
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("移除小组件"), qApp, &QCoreApplication::quit);
    menu.exec(event->globalPos());
}

} // namespace orvu::widget
