#pragma once

#include "models/assistant/assistant_study_document.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class QWheelEvent;

namespace orvu {

class OrvuIconButton;
class StudyWorkspaceTabController;

// One document tab: icon and title, the close button while the window has more than one tab.
class StudyDocumentTab : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int maxWidth = 182;
    static constexpr int gapWidth = 80;

    StudyDocumentTab(AssistantStudyDocument document, bool active, bool closable, QWidget* parent = nullptr);

    [[nodiscard]] const AssistantStudyDocument& document() const { return _document; }
    [[nodiscard]] bool isActive() const { return _active; }
    [[nodiscard]] OrvuIconButton* closeButton() const { return _close; }
    // While dragged the tab's place shows an empty gap.
    void setGap(bool gap);
    [[nodiscard]] bool isGap() const { return _gap; }
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AssistantStudyDocument _document;
    bool _active;
    bool _gap = false;
    OrvuIconButton* _close = nullptr;
};

// The tab bar of a study window (34 high): a scrollable row of tabs and the "学业记录" button. A
// tab is tapped to activate it, dragged onto another tab to move it there, or dragged anywhere
// else to hand it to the window.
class StudyDocumentTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 34;

    struct Handlers {
        std::function<void(const QString& key)> close;
        std::function<void()> showAll;
        // A tab dropped where no tab took it; the point is in the window's coordinates.
        std::function<void(const AssistantStudyDocument& document, QPointF windowPoint)> externalDrop;
    };

    StudyDocumentTabBar(StudyWorkspaceTabController* tabs, Handlers handlers, QWidget* parent = nullptr);

    [[nodiscard]] QList<StudyDocumentTab*> tabs() const;
    [[nodiscard]] StudyDocumentTab* tab(const QString& key) const;
    [[nodiscard]] QWidget* dragLabel() const { return _dragLabel; }
    [[nodiscard]] std::optional<QString> draggedKey() const { return _dragKey; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _rebuild();
    void _revealActive();
    bool _scrollRow(QWheelEvent* wheel);
    void _startDrag(StudyDocumentTab* tab);
    void _moveDrag(QPoint windowPoint);
    void _endDrag(StudyDocumentTab* tab, QPoint windowPoint);
    void _cancelDrag();
    [[nodiscard]] StudyDocumentTab* _tabAt(QPoint windowPoint, const QString& except) const;

    QPointer<StudyWorkspaceTabController> _tabs;
    Handlers _handlers;
    QScrollArea* _scroll;
    QWidget* _row;
    QHBoxLayout* _rowLayout;
    OrvuIconButton* _allFiles;
    std::optional<QPoint> _pressAt;
    std::optional<QString> _dragKey;
    QPointer<QLabel> _dragLabel;
};

} // namespace orvu
