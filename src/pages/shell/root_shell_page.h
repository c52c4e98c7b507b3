#pragma once

#include "pages/shell/app_shell_inputs.h"
#include "state/shell/root_shell_controller.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QStackedWidget;
class QVariantAnimation;

namespace orvu {

class AssistantContextBinding;

class OrvuIconView;
class OrvuText;

// One destination of the shell's navigation.
struct RootShellDestination {
    AppTab tab;
    QString label;
    char32_t icon;
    char32_t selectedIcon;
};

[[nodiscard]] const std::array<RootShellDestination, 5>& rootShellDestinations();

// What the assistant is told about the shown tab.
struct RootShellPageContext {
    QString pageType;
    QString title;
};

// A tab whose page is not part of the application yet: a plain page naming the tab.
class RootShellPlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit RootShellPlaceholderPage(const QString& label, QWidget* parent = nullptr);
};

class RootShellSideRail;

// What a signed-in user sees: five tabs in a fixed order, a side rail on wide windows (expandable
// from 1100 px) and a bottom bar at 699 px or less, and Ctrl+1 … 5 (Meta+1 … 5) for the tabs.
// Each tab's page is built the first time the tab is shown and kept while the shell lives.
class RootShellPage : public QWidget {
    Q_OBJECT
public:
    using TabPageBuilder = std::function<QWidget*(AppTab tab, const AppShellInputs& inputs)>;

    static constexpr int kCompactMaxWidth = 699;
    static constexpr int kExpandableMinWidth = 1100;

    // Without a builder each tab gets the application's page for it.
    explicit RootShellPage(AppShellInputs inputs, TabPageBuilder builder = {}, QWidget* parent = nullptr);
    ~RootShellPage() override;

    [[nodiscard]] const AppShellInputs& inputs() const { return _inputs; }
    [[nodiscard]] bool isCompact() const { return _compact; }
    // Null while the tab was never shown.
    [[nodiscard]] QWidget* pageFor(AppTab tab) const { return _pages[std::size_t(appTabIndex(tab))]; }
    [[nodiscard]] QWidget* currentPage() const;
    [[nodiscard]] RootShellSideRail* sideRail() const { return _rail; }
    [[nodiscard]] QWidget* bottomNavigation() const { return _bottomBar; }

    // The application's page for a tab; tabs without one get a placeholder.
    [[nodiscard]] static QWidget* buildTabPage(AppTab tab, const AppShellInputs& inputs);
    [[nodiscard]] RootShellPageContext currentPageContext() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _loadPage(AppTab tab);
    void _handleShellChanged();
    void _applyLayout(bool animate);
    void _syncBottomNavigation();

    AppShellInputs _inputs;
    TabPageBuilder _builder;
    QPointer<RootShellController> _controller;
    std::array<QWidget*, 5> _pages {};
    std::array<QWidget*, 5> _slots {};
    bool _compact = false;
    bool _layoutKnown = false;

    QStackedWidget* _content;
    RootShellSideRail* _rail;
    QWidget* _compactScaffold;
    QWidget* _bottomBar;
    std::array<QAbstractButton*, 5> _bottomDestinations {};
    // Last, so the contribution goes before the state it reads.
    std::unique_ptr<AssistantContextBinding> _assistantContext;
};

// A destination of the side rail: icon and label, with the selection behind them.
class RootShellRailButton : public QAbstractButton {
    Q_OBJECT
public:
    RootShellRailButton(const RootShellDestination& destination, QWidget* parent);

    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return _selected; }
    // 0 collapsed … 1 expanded: the selection's width and the label's opacity follow it.
    void setExpansion(double expansion, double labelOpacity);
    [[nodiscard]] QWidget* selection() const { return _selection; }
    [[nodiscard]] OrvuText* label() const { return _label; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _applyColors();
    void _layoutChildren();

    RootShellDestination _destination;
    bool _selected = false;
    double _expansion = 1;
    QWidget* _selection;
    QWidget* _selectionBar;
    OrvuIconView* _icon;
    OrvuText* _label;
};

// The side rail: the brand (a toggle where the rail may expand), then the five destinations.
class RootShellSideRail : public QWidget {
    Q_OBJECT
public:
    static constexpr int kExpandedWidth = 148;
    static constexpr int kCollapsedWidth = 60;
    static constexpr int kWidthAnimationMs = 220;
    static constexpr int kLabelFadeMs = 140;

    explicit RootShellSideRail(RootShellController* controller, QWidget* parent = nullptr);

    // Whether the brand toggles the rail, and whether the rail shows its labels.
    void setState(bool mayExpand, bool expanded, bool animate);
    [[nodiscard]] bool mayExpand() const { return _mayExpand; }
    [[nodiscard]] bool expanded() const { return _expanded; }
    // 0 collapsed … 1 expanded, as drawn now.
    [[nodiscard]] double expansion() const { return _expansion; }
    [[nodiscard]] double labelOpacity() const { return _labelOpacity; }
    [[nodiscard]] QAbstractButton* brandToggle() const { return _brand; }
    [[nodiscard]] RootShellRailButton* destination(AppTab tab) const
    {
        return _destinations[std::size_t(appTabIndex(tab))];
    }
    void setSelected(AppTab tab);
    [[nodiscard]] QSize sizeHint() const override;

    // Tests and screenshots: jump to the end of running animations.
    void finishAnimations();

Q_SIGNALS:
    void widthChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _setExpansion(double value);
    void _setLabelOpacity(double value);
    void _layoutChildren();
    void _updateBrand();

    QPointer<RootShellController> _controller;
    bool _mayExpand = false;
    bool _expanded = false;
    bool _initialised = false;
    double _expansion = 0;
    double _labelOpacity = 0;
    QAbstractButton* _brand;
    std::array<RootShellRailButton*, 5> _destinations {};
    QVariantAnimation* _widthAnimation;
    QVariantAnimation* _labelAnimation;
};

} // namespace orvu
