#pragma once

#include <QWidget>

class QHBoxLayout;

namespace orvu {

class OrvuIconButton;
class OrvuText;

// The top bar of a full-window route: a back button that pops the route from its navigator, the
// title, and the page's actions at the end.
class PageTopBar : public QWidget {
    Q_OBJECT
public:
    explicit PageTopBar(const QString& title, QWidget* parent = nullptr);

    // The bar takes the action; actions line up from left to right after the title.
    void addAction(QWidget* action);
    [[nodiscard]] OrvuIconButton* backButton() const { return _back; }
    [[nodiscard]] OrvuText* titleText() const { return _title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OrvuIconButton* _back;
    OrvuText* _title;
    QHBoxLayout* _layout;
};

} // namespace orvu
