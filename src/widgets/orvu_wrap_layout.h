#pragma once

#include <QLayout>
#include <QList>

namespace orvu {

// Lays its items out in rows, left to right, starting a new row when the next item would not fit;
// items keep their size hints. Its height follows its width. With Qt::AlignRight (setAlignment)
// each row ends at the right edge.
class OrvuWrapLayout : public QLayout {
public:
    OrvuWrapLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
    ~OrvuWrapLayout() override;

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return int(_items.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    [[nodiscard]] QLayoutItem* takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int _place(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
    int _horizontal;
    int _vertical;
};

} // namespace orvu
