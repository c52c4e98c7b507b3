#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace orvu {

// For the length of a page's rebuild: the keyboard keeps its place. The focused control of the page
// is remembered by its object name, the focus waits on the page while the controls are swapped, and
// the one rebuilt control of that name takes it back (the same control when it was kept).
class LearningSiteFocusKeeper {
public:
    explicit LearningSiteFocusKeeper(QWidget* page);
    ~LearningSiteFocusKeeper();
    LearningSiteFocusKeeper(const LearningSiteFocusKeeper&) = delete;
    LearningSiteFocusKeeper& operator=(const LearningSiteFocusKeeper&) = delete;

private:
    QPointer<QWidget> _page;
    QPointer<QWidget> _old;
    QString _name;
};

} // namespace orvu
