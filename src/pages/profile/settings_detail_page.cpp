#include "pages/profile/settings_detail_page.h"

#include "pages/page_top_bar.h"
#include "pages/profile/action_panel.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_scroll_focus.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace orvu {

namespace {

// The way from `root` down to `widget`: each step the child's name, or its place among its
// siblings when it has none (the switch inside a tile).
QStringList pathTo(const QWidget* root, const QWidget* widget)
{
    QStringList path;
    for (const QWidget* step = widget; step && step != root; step = step->parentWidget()) {
        if (!step->objectName().isEmpty()) {
            path.prepend(step->objectName());
            break;
        }
        const QWidget* parent = step->parentWidget();
        const auto siblings = parent ? parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly) : QList<QWidget*> {};
        path.prepend(QLatin1Char('#') + QString::number(siblings.indexOf(step)));
    }
    return path;
}

QWidget* follow(QWidget* root, const QStringList& path)
{
    QWidget* at = root;
    for (const QString& step : path) {
        if (!at) {
            return nullptr;
        }
        if (step.startsWith(QLatin1Char('#'))) {
            const auto children = at->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            const qsizetype index = step.mid(1).toLongLong();
            at = index >= 0 && index < children.size() ? children.at(index) : nullptr;
        } else {
            at = at->findChild<QWidget*>(step);
        }
    }
    return at == root ? nullptr : at;
}

} // namespace

SettingsDetailPage::SettingsDetailPage(const QString& title, TileBuilder builder, QWidget* parent)
    : QWidget(parent)
    , _builder(std::move(builder))
{
    setObjectName(QStringLiteral("settings-detail-page"));
    setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PageTopBar(title, this));
    _scroll = new QScrollArea(this);
    leaveTabStopsToContent(_scroll);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(0, 12, 0, 24);
    _column->setSpacing(0);
    _column->addStretch(1);
    _scroll->setWidget(content);
    layout->addWidget(_scroll, 1);
    _rebuild();
}

void SettingsDetailPage::refresh()
{
    if (_pending) {
        return;
    }
    _pending = true;
    // Later: the tile that asked may still be inside its own event handler.
    QTimer::singleShot(0, this, [this] {
        _pending = false;
        _rebuild();
    });
}

void SettingsDetailPage::_rebuild()
{
    ++_builds;
    // A choice made with the keyboard (an arrow on the theme modes, Space on a chip) rebuilds the
    // rows under the focus: it goes to the same control of the new rows, not to the back button.
    QStringList focused;
    if (QWidget* focus = QApplication::focusWidget(); _panel && focus && _panel->isAncestorOf(focus)) {
        focused = pathTo(_panel, focus);
    }
    auto* next = new ActionPanel(_builder ? _builder() : QList<QWidget*> {});
    if (_panel) {
        _column->replaceWidget(_panel, next);
    } else {
        _column->insertWidget(0, next);
    }
    if (!focused.isEmpty()) {
        if (QWidget* again = follow(next, focused)) {
            next->show();
            again->setFocus(Qt::OtherFocusReason);
        }
    }
    if (_panel) {
        // Out of the tree at once, so only the present rows can be found; gone after this event.
        _panel->setParent(nullptr);
        _panel->deleteLater();
    }
    _panel = next;
}

void SettingsDetailPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(orvuTheme(this).canvas));
}

} // namespace orvu
