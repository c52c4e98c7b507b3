#pragma once

#include <QScrollArea>

namespace orvu {

// A modal's body: scrolls when it is taller than maxHeight, and otherwise asks for just the height
// its widget needs at the width it gets (a plain size hint wraps texts as if very narrow).
class OrvuCappedScrollArea : public QScrollArea {
public:
    explicit OrvuCappedScrollArea(int maxHeight, QWidget* parent = nullptr);

    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

private:
    int _maxHeight;
};

} // namespace orvu
