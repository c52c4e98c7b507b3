#pragma once

#include <QList>
#include <QWidget>

namespace orvu {

// Settings rows on one surface card, at most 760 wide, centred 16 from both sides, with a hairline
// between two rows (indented 56 at the start and 16 at the end).
class ActionPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 760;

    // The panel takes the rows.
    explicit ActionPanel(const QList<QWidget*>& tiles, QWidget* parent = nullptr);
    [[nodiscard]] QList<QWidget*> tiles() const { return _tiles; }

private:
    QList<QWidget*> _tiles;
};

} // namespace orvu
