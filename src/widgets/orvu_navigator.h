#pragma once

#include "core/completer.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <vector>

namespace orvu {

// Layers above the page stack, bottom to top.
enum class OrvuOverlayLayer { modal, launcher, updatePrompt, toast };

// A stack of full-size pages inside a window, with modal routes and overlay entries above them.
// push() gives the value the page is popped with; none (an invalid QVariant) when it is popped
// without one or the navigator goes away.
class OrvuNavigator : public QWidget {
    Q_OBJECT
public:
    explicit OrvuNavigator(QWidget* parent = nullptr);
    ~OrvuNavigator() override;

    // The bottom page, never popped. Ownership passes to the navigator.
    void setRootPage(QWidget* page);
    [[nodiscard]] QCoro::Task<QVariant> push(QWidget* page);
    // A modal route: fills the navigator above the pages and takes the keyboard focus.
    [[nodiscard]] QCoro::Task<QVariant> pushModal(QWidget* route);
    // Pops the top route (a modal first). False when only the root page is left.
    bool pop(const QVariant& result = {});
    // Pops the given route and every route above it; false when it is not on the stack.
    bool popRoute(QWidget* route, const QVariant& result = {});
    [[nodiscard]] bool canPop() const { return !_routes.empty(); }
    [[nodiscard]] int depth() const { return int(_routes.size()); }
    [[nodiscard]] QWidget* topRoute() const;
    [[nodiscard]] QWidget* currentPage() const;
    [[nodiscard]] QWidget* rootPage() const { return _root; }

    // Overlay entries: not part of the stack, drawn above routes by layer. The entry becomes a child
    // of the navigator; fill entries are kept at the navigator's size, others place themselves.
    void insertOverlay(QWidget* entry, OrvuOverlayLayer layer, bool fill = false);
    [[nodiscard]] std::vector<QWidget*> overlayEntries(OrvuOverlayLayer layer) const;

    // The nearest navigator above the context, and the outermost one (whose overlay holds toasts).
    [[nodiscard]] static OrvuNavigator* of(const QWidget* context);
    [[nodiscard]] static OrvuNavigator* rootOf(const QWidget* context);

Q_SIGNALS:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Route {
        QPointer<QWidget> widget;
        bool modal = false;
        QPointer<QWidget> focusBefore;
        Completer<QVariant> result;
    };
    struct Entry {
        QPointer<QWidget> widget;
        OrvuOverlayLayer layer;
        bool fill;
    };

    QCoro::Task<QVariant> _pushRoute(QWidget* widget, bool modal);
    void _restack();
    void _showTopPage();
    void _focusTopModal();
    void _focusTopPage(QWidget* preferred);
    void _dropDeletedRoutes();

    QPointer<QWidget> _root;
    std::vector<Route> _routes;
    std::vector<Entry> _entries;
};

} // namespace orvu
