#pragma once

#include <QWidget>

namespace orvu {

// A modal route of the learning-site pages (pushed with OrvuNavigator::pushModal): Escape dismisses
// it as its cancel button does, Enter that no control takes presses its default button, and Tab
// moves only among its own controls, never to the page below.
class LearningSiteModalRoute : public QWidget {
    Q_OBJECT
public:
    explicit LearningSiteModalRoute(QWidget* parent = nullptr);

protected:
    // What Escape does: close the route without a result.
    virtual void dismiss() = 0;

    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
};

} // namespace orvu
