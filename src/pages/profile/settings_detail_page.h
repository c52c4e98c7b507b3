#pragma once

#include "pages/profile/action_panel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace orvu {

// A settings page: a top bar with the title and one panel of rows, built by the given builder and
// built again (after the current event) whenever refresh() is called, so it always shows the
// present state.
class SettingsDetailPage : public QWidget {
    Q_OBJECT
public:
    using TileBuilder = std::function<QList<QWidget*>()>;

    SettingsDetailPage(const QString& title, TileBuilder builder, QWidget* parent = nullptr);

    // Asks for a rebuild; several requests in one turn of the event loop build once.
    void refresh();
    [[nodiscard]] ActionPanel* panel() const { return _panel; }
    [[nodiscard]] int builds() const { return _builds; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _rebuild();

    TileBuilder _builder;
    QScrollArea* _scroll;
    QVBoxLayout* _column;
    QPointer<ActionPanel> _panel;
    bool _pending = false;
    int _builds = 0;
};

} // namespace orvu
