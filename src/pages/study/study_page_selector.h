#pragma once

#include <QAbstractButton>
#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QPushButton;
class QVariantAnimation;

namespace orvu {

class OrvuText;

// One page of the selector: its number, a check mark and the primary colour while chosen.
class StudyPageSelectionButton : public QAbstractButton {
    Q_OBJECT
public:
    StudyPageSelectionButton(int page, QWidget* parent = nullptr);
    void setChosen(bool chosen);
    [[nodiscard]] bool isChosen() const { return _chosen; }
    [[nodiscard]] int page() const { return _page; }
    [[nodiscard]] QSize sizeHint() const override { return QSize(56, 44); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _page;
    bool _chosen = false;
    double _mix = 0; // 0 not chosen, 1 chosen; animated
    QVariantAnimation* _animation;
};

// The selector's body: the grid of pages (7 columns from 480 points of width, else 5) and the
// working set, at most eight pages.
class StudyPageSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxPages = 8;

    StudyPageSelector(int pageCount, int currentPage, const QList<int>& selection, QWidget* parent = nullptr);

    [[nodiscard]] const QList<int>& chosen() const { return _chosen; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] StudyPageSelectionButton* cell(int page) const;
    [[nodiscard]] int columns() const { return _columns; }

Q_SIGNALS:
    void chosenChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _toggle(int page);
    void _sync();
    void _layoutCells(int columns);

    QList<int> _chosen;
    QList<StudyPageSelectionButton*> _cells;
    QGridLayout* _grid;
    int _columns = 0;
};

// Opens the page selector as an adaptive modal titled "选择页面"; the chosen pages on "完成", none
// when dismissed.
[[nodiscard]] QCoro::Task<std::optional<QList<int>>> selectStudyPages(
    QWidget* context, int pageCount, int currentPage, QList<int> selection);

} // namespace orvu
