#include "pages/profile/settings_detail_page.h"

#include "pages/page_top_bar.h"
#include "pages/profile/action_panel.h"
#include "theme/orvu_theme.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace orvu {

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
    QString focused;
    if (QWidget* focus = QApplication::focusWidget(); _panel && focus && _panel->isAncestorOf(focus)) {
        focused = focus->objectName();
    }
    auto* next = new ActionPanel(_builder ? _builder() : QList<QWidget*> {});
    if (_panel) {
        _column->replaceWidget(_panel, next);
    } else {
        _column->insertWidget(0, next);
    }
    if (!focused.isEmpty()) {
        if (auto* again = next->findChild<QWidget*>(focused)) {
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
