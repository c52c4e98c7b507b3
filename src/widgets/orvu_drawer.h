#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace orvu {

// A navigation drawer over its host: a scrim across the host and a panel on its left edge (the
// theme's surface, rounded on its right side). The panel's content is built anew each time the
// drawer opens; a tap on the scrim or Escape closes it. While it is open, Tab stays inside it.
class OrvuDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPanelWidth = 304;

    explicit OrvuDrawer(QWidget* host);

    void setContentBuilder(std::function<QWidget*()> builder);
    // The panel's width at most (kMaxPanelWidth unless set); never more than 85 % of the host.
    void setMaxPanelWidth(int width);
    void open();
    void close();
    [[nodiscard]] bool isOpen() const { return _open; }
    // Builds the content again while open (what it shows has changed).
    void rebuildContent();
    [[nodiscard]] QWidget* panel() const { return _panel; }
    [[nodiscard]] QWidget* content() const { return _content; }

Q_SIGNALS:
    void openChanged(bool open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void _place();

    std::function<QWidget*()> _builder;
    QWidget* _panel;
    QPointer<QWidget> _content;
    // What had the keys before the drawer opened: they go back there when it closes.
    QPointer<QWidget> _returnFocus;
    bool _open = false;
    int _maxPanelWidth = kMaxPanelWidth;
};

} // namespace orvu
