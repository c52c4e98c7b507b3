#pragma once

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace orvu {

enum class OrvuAdaptiveModalPresentation { dialog, bottomSheet };

// What a modal shows and how big a dialog may be. The builder is told the presentation it builds for.
struct OrvuAdaptiveModalRequest {
    QString title;
    std::function<QWidget*(QWidget* context, OrvuAdaptiveModalPresentation presentation)> builder;
    int maxWidth = 560;
    int maxHeight = 640;
    QString contentKey {};
    bool showDragHandle = true;
    std::optional<QColor> bottomSheetBackgroundColor {};
};

// Opens a centred dialog on a window wider than 699 logical pixels, a bottom sheet otherwise, on the
// nearest navigator of the context. Gives the value the modal was popped with; none (an invalid
// QVariant) when it was closed by the barrier, the close button, Escape or a drag, or when the
// context has no navigator.
[[nodiscard]] QCoro::Task<QVariant> showOrvuAdaptiveModal(QWidget* context, OrvuAdaptiveModalRequest request);

// The route widget of an open modal: the barrier over the navigator and the dialog or sheet on it.
class OrvuModalRoute : public QWidget {
    Q_OBJECT
public:
    OrvuModalRoute(
        OrvuAdaptiveModalPresentation presentation, const OrvuAdaptiveModalRequest& request, QWidget* parent = nullptr);
    ~OrvuModalRoute() override;

    [[nodiscard]] OrvuAdaptiveModalPresentation presentation() const { return _presentation; }
    // The dialog ("orvu-adaptive-modal-dialog") or the sheet.
    [[nodiscard]] QWidget* surface() const { return _surface; }
    // The semantics wrapper holding the builder's content (named by the title, keyed by contentKey).
    [[nodiscard]] QWidget* wrapper() const { return _wrapper; }
    [[nodiscard]] QWidget* dragHandle() const { return _handle; }
    [[nodiscard]] QColor barrierColor() const;
    void close(const QVariant& result = {});

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _layoutSurface();
    [[nodiscard]] int _contentHeight(int width) const;

    OrvuAdaptiveModalPresentation _presentation;
    int _maxWidth;
    int _maxHeight;
    std::optional<QColor> _sheetColor;
    QWidget* _surface = nullptr;
    QWidget* _wrapper = nullptr;
    QWidget* _handle = nullptr;
    int _dragStartY = 0;
    int _dragOffset = 0;
    bool _dragging = false;
    bool _closing = false;
    bool _holdsFocus = false;
    QMetaObject::Connection _focusWatch;
};

// The modal route that holds this widget, or none when it is not inside one.
[[nodiscard]] OrvuModalRoute* enclosingModalRoute(QWidget* widget);
// Closes the modal route that holds this widget with the result; nothing when there is none.
void closeEnclosingModalRoute(QWidget* widget, const QVariant& result = {});
// Moves the keyboard focus to the next (or previous) control inside `scope`, wrapping around, so Tab
// never reaches what lies below a modal; always true, for focusNextPrevChild.
bool cycleFocusWithin(QWidget* scope, bool next);

} // namespace orvu
