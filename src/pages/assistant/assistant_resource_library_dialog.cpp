/*
 * Shows the resource library in an adaptive modal, either for picking one resource or for
 * browsing, opening and deleting. The content widget rebuilds its body whenever the library
 * controller signals a change, and gives each tile callbacks instead of access to the library.
 * Picking writes the item into a slot shared with showAssistantResourceLibraryDialog and closes
 * the modal with true; the function then returns the slot's item. Opening and deleting leave the
 * library modal up, and deleting asks in a second modal first. Failures go to the request's
 * reportError or, without one, to the log.
 */
#include "pages/assistant/assistant_resource_library_dialog.h"

#include "core/detach.h"
#include "models/assistant/assistant_attachment_rules.h"
#include "models/assistant/assistant_logging.h"
#include "services/session/native_actions.h"
#include "state/assistant/assistant_resource_library_controller.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_modal_frame.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_tooltip.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace orvu {

namespace {

constexpr char32_t kLibraryGlyph = 0xE02F; // library_books
constexpr char32_t kArchiveGlyph = 0xE149; // archive
constexpr char32_t kAttachGlyph = 0xE145; // add
constexpr char32_t kMenuGlyph = 0xE5D4; // more_vert

void report(const AssistantResourceLibraryDialogRequest& request, const QString& message)
{
    // Calling an empty std::function would throw, so the message is logged instead.
    if (request.reportError) {
        request.reportError(message);
    } else {
        qCWarning(lcAssistant) << "a resource-library failure had nowhere to go:" << message;
    }
}

// The 44 × 44 tinted box with the resource's icon.
class ResourceIconBox : public QWidget {
public:
    explicit ResourceIconBox(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(44, 44);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* icon = new OrvuIconView(kArchiveGlyph, 22, this);
        icon->setColor(tokenColor(&OrvuThemeExtension::brand));
        layout->addWidget(icon, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = QColor::fromRgba(orvuTheme(this).brand);
        // The alpha is replaced, so the box is a 12% layer of the brand colour over whatever the
        // row has painted, its highlight included.
        tint.setAlphaF(0.12);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, tint);
    }
};

// One resource: icon, file name, where it came from and its size; "添加到对话" when selecting,
// the "资源操作" menu when browsing. Tapping the row attaches or opens.
class AssistantResourceTile : public QWidget {
public:
    // What the tile can trigger. An empty function is allowed: _run skips it and the control does
    // nothing.
    struct Actions {
        std::function<void()> attach;
        std::function<void()> open;
        std::function<void()> remove;
    };

    AssistantResourceTile(const AssistantResourceItem& item, bool selecting, Actions actions, QWidget* parent)
        : QWidget(parent)
        , _selecting(selecting)
        , _actions(std::move(actions))
    {
        setObjectName(QStringLiteral("assistant-resource-") + item.id);
        setAccessibleName(item.fileName);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the tile when the pointer enters or leaves, which paintEvent needs as
        // it draws the highlight from underMouse().
        setAttribute(Qt::WA_Hover);
        // Lets the row take focus by Tab as well as by click, so that keyPressEvent can trigger it
        // from the keyboard.
        setFocusPolicy(Qt::StrongFocus);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 8, 10);
        row->setSpacing(12);
        row->addWidget(new ResourceIconBox(this), 0, Qt::AlignVCenter);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new OrvuText(item.fileName, OrvuTextRole::titleSmall, this);
        name->setObjectName(QStringLiteral("assistant-resource-name-") + item.id);
        name->setMaxLines(1);
        // The name is held to one line, so the tooltip carries it in full.
        setPlainToolTip(name, item.fileName);
        texts->addWidget(name);
        const QString detail = item.sourceTitle + QStringLiteral(" · ") + formatAttachmentSize(item.byteCount);
        auto* subtitle = new OrvuText(detail, OrvuTextRole::bodySmall, this);
        subtitle->setObjectName(QStringLiteral("assistant-resource-detail-") + item.id);
        subtitle->setMaxLines(1);
        subtitle->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);

        if (selecting) {
            auto* attach = new OrvuIconButton(kAttachGlyph, 22, QStringLiteral("添加到对话"), this);
            attach->setObjectName(QStringLiteral("assistant-resource-attach-") + item.id);
            connect(attach, &QAbstractButton::clicked, this, [this] { _run(_actions.attach); });
            row->addWidget(attach, 0, Qt::AlignVCenter);
        } else {
            auto* menu = new OrvuIconButton(kMenuGlyph, 22, QStringLiteral("资源操作"), this);
            menu->setObjectName(QStringLiteral("assistant-resource-menu-") + item.id);
            connect(menu, &QAbstractButton::clicked, this, [this, menu] { _showMenu(menu); });
            row->addWidget(menu, 0, Qt::AlignVCenter);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Only the highlight is painted here; an idle row leaves the modal's surface showing
        // through.
        if (!underMouse() && !hasFocus()) {
            return;
        }
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(orvuTheme(this).surfaceMuted));
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release decides, not the press: pressing on the row, dragging off and letting go
        // outside does nothing. The button at the row's end is a child widget and handles its own
        // clicks.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            _tap();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Keys that tapOnKey does not take go on to the base class, so the usual key handling
        // continues.
        if (tapOnKey(event, [this] { _tap(); })) {
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    void _tap() { _run(_selecting ? _actions.attach : _actions.open); }

    // The action may close the modal and with it this tile: it runs on a copy.
    static void _run(const std::function<void()>& action)
    {
        if (action) {
            const std::function<void()> copy = action;
            copy();
        }
    }

    void _showMenu(QWidget* anchor)
    {
        // The menu is a child of the tile: if a rebuild removes the tile while the menu is open,
        // the menu goes with it. Otherwise it deletes itself on closing, so each click builds a
        // new one.
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("assistant-resource-menu-popup"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* open = menu->addAction(QStringLiteral("打开"));
        open->setData(QStringLiteral("open"));
        QAction* remove = menu->addAction(QStringLiteral("删除"));
        remove->setData(QStringLiteral("delete"));
        const Actions actions = _actions;
        connect(open, &QAction::triggered, this, [actions] { _run(actions.open); });
        connect(remove, &QAction::triggered, this, [actions] { _run(actions.remove); });
        // Lines up the right edges, with the menu just below the button. For a button 40 wide and
        // a menu 120 wide, x is 40 - 120 = -80, so the menu spans -80 to 40 in the button's
        // coordinates.
        menu->popup(anchor->mapToGlobal(QPoint(anchor->width() - menu->sizeHint().width(), anchor->height())));
    }

    bool _selecting;
    Actions _actions;
};

// The inside of the modal: header with the count, then the spinner, the list or the empty state,
// rebuilt whenever the library notifies.
class ResourceLibraryContent : public QWidget {
public:
    ResourceLibraryContent(QWidget* context, OrvuAdaptiveModalPresentation presentation,
        AssistantResourceLibraryDialogRequest request, std::shared_ptr<std::optional<AssistantResourceItem>> chosen)
        : QWidget()
        , _page(context)
        , _library(request.library)
        , _request(std::move(request))
        , _chosen(std::move(chosen))
        , _body(new QWidget)
        , _bodyLayout(new QVBoxLayout(_body))
    {
        setObjectName(QStringLiteral("assistant-resource-library-content"));
        _bodyLayout->setContentsMargins(0, 0, 0, 0);
        _bodyLayout->setSpacing(0);
        _count = new OrvuText(QString(), OrvuTextRole::labelMedium);
        _count->setObjectName(QStringLiteral("assistant-resource-library-count"));
        _count->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        OrvuModalFrameOptions options;
        options.trailing = _count;
        // No padding around the body, so rows and their highlight reach the modal's edges; the
        // tiles bring their own margins.
        options.bodyPadding = QMargins();
        auto* frame = new OrvuModalFrame(presentation, QStringLiteral("资源库"), kLibraryGlyph, _body, options, this);
        if (presentation != OrvuAdaptiveModalPresentation::dialog) {
            // A sheet closes by its handle or the barrier.
            frame->closeButton()->hide();
        }
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(frame);
        // A dialog, or content without a window to measure, asks for 680. Other presentations ask
        // for 68% of the window's height: a window 800 tall gives 544.
        const QWidget* window = context ? context->window() : nullptr;
        _preferredHeight
            = presentation == OrvuAdaptiveModalPresentation::dialog || !window ? 680 : int(window->height() * 0.68);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        if (_library) {
            // With this widget as the context object, the connection ends when the modal's content
            // is destroyed.
            connect(_library, &AssistantResourceLibraryController::changed, this, [this] { _rebuild(); });
        }
        // The first fill: the library may have finished loading already and have no further change
        // to announce.
        _rebuild();
    }

    // As tall as the library asks for, and shorter where the modal has less room.
    [[nodiscard]] bool hasHeightForWidth() const override { return false; }
    // The width comes from the layout and the height is fixed in advance, so the modal keeps its
    // size when the body switches between spinner, list and empty state.
    [[nodiscard]] QSize sizeHint() const override { return { QWidget::sizeHint().width(), _preferredHeight }; }
    // Lets the modal squeeze the content well below its preferred height; the list then scrolls.
    [[nodiscard]] QSize minimumSizeHint() const override { return { 0, 160 }; }

private:
    void _rebuild()
    {
        while (QLayoutItem* item = _bodyLayout->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                // A rebuild can be set off from within a tile's own handler, so old widgets are
                // deleted later, not here. Hiding them at once keeps them from showing beside the
                // new body until then.
                widget->hide();
                widget->deleteLater();
            }
            // takeAt gives up ownership of the layout item, which is separate from its widget;
            // stretches have no widget and only need this delete.
            delete item;
        }
        const QList<AssistantResourceItem> resources
            = _library ? _library->resources() : QList<AssistantResourceItem>();
        // Set before the branches below, so the count is current in all three states and reads "0
        // 项" when the library is gone.
        _count->setText(QString::number(resources.size()) + QStringLiteral(" 项"));
        // Loading comes first: even with resources at hand, the spinner replaces the list until
        // the library signals again.
        if (_library && _library->isLoading()) {
            auto* ring = new OrvuProgressRing(28, 3, _body);
            ring->setObjectName(QStringLiteral("assistant-resource-library-loading"));
            _bodyLayout->addStretch(1);
            _bodyLayout->addWidget(ring, 0, Qt::AlignCenter);
            _bodyLayout->addStretch(1);
            return;
        }
        if (!resources.isEmpty()) {
            auto* scroll = new QScrollArea(_body);
            leaveTabStopsToContent(scroll);
            scroll->setObjectName(QStringLiteral("assistant-resource-library-list"));
            scroll->setFrameShape(QFrame::NoFrame);
            // The list follows the viewport's width, so rows fit without the horizontal scroll bar
            // switched off below.
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->viewport()->setAutoFillBackground(false);
            auto* list = new QWidget;
            list->setAutoFillBackground(false);
            auto* column = new QVBoxLayout(list);
            column->setContentsMargins(0, 4, 0, 4);
            column->setSpacing(0);
            for (qsizetype i = 0; i < resources.size(); ++i) {
                // The divider's indent of 72 is where the texts of a tile begin: 16 margin + 44
                // icon box + 12 spacing. Three resources get two dividers, none before the first
                // or after the last.
                if (i > 0) {
                    // Between tiles, starting after the tile's icon.
                    QWidget* line = orvuDivider(list, 72);
                    line->setObjectName(QStringLiteral("assistant-resource-divider"));
                    column->addWidget(line);
                }
                column->addWidget(
                    new AssistantResourceTile(resources[i], _request.selecting, _actionsFor(resources[i]), list));
            }
            // Takes up the spare height, so that a short list stays at the top instead of
            // spreading out.
            column->addStretch(1);
            // Called after the list has its layout, as QScrollArea requires for the content to be
            // visible. The scroll area takes ownership.
            scroll->setWidget(list);
            _bodyLayout->addWidget(scroll, 1);
            return;
        }
        auto* empty = new QWidget(_body);
        empty->setObjectName(QStringLiteral("assistant-resource-library-empty"));
        auto* column = new QVBoxLayout(empty);
        column->setSpacing(10);
        column->addStretch(1);
        auto* icon = new OrvuIconView(kLibraryGlyph, 34, empty);
        icon->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        // The library's error is shown in this state only; while resources are listed, the list is
        // shown without it.
        const std::optional<QString> error = _library ? _library->errorMessage() : std::nullopt;
        auto* message = new OrvuText(error ? *error : QStringLiteral("资源库为空"), OrvuTextRole::bodyMedium, empty);
        message->setObjectName(QStringLiteral("assistant-resource-library-empty-message"));
        message->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        message->setAlignment(Qt::AlignHCenter);
        column->addWidget(message, 0, Qt::AlignHCenter);
        column->addStretch(1);
        _bodyLayout->addWidget(empty, 1);
    }

    AssistantResourceTile::Actions _actionsFor(const AssistantResourceItem& item)
    {
        // The callbacks hold a guarded pointer and their own copy of the item, so they stay valid
        // after the tile they were made for has been rebuilt or the content destroyed.
        const QPointer<ResourceLibraryContent> self(this);
        AssistantResourceTile::Actions actions;
        actions.attach = [self, item] {
            if (self) {
                *self->_chosen = item;
                // Comes after the slot is filled, because closing lets
                // showAssistantResourceLibraryDialog resume and read it. The value true marks a
                // pick, as opposed to a plain close.
                closeEnclosingModalRoute(self, true);
            }
        };
        actions.open = [self, item] {
            if (self) {
                // Goes through the page below the modal. If that page is gone, the file is still
                // opened, but a failure is not reported.
                openAssistantResource(self->_page, self->_request, item);
            }
        };
        actions.remove = [self, item] {
            if (self && self->_page) {
                // A click handler cannot await, so the deletion runs detached. The confirmation
                // opens above the page, and the library modal stays up meanwhile.
                detach(deleteAssistantResource(self->_page, self->_request, item));
            }
        };
        return actions;
    }

    QPointer<QWidget> _page;
    // Must stay declared before _request: members are initialised in declaration order, and the
    // constructor reads request.library before it moves the request.
    QPointer<AssistantResourceLibraryController> _library;
    AssistantResourceLibraryDialogRequest _request;
    // Owned jointly with the waiting coroutine, so the choice outlives this widget when the modal
    // tears it down.
    std::shared_ptr<std::optional<AssistantResourceItem>> _chosen;
    QWidget* _body;
    QVBoxLayout* _bodyLayout;
    OrvuText* _count = nullptr;
    int _preferredHeight = 680;
};

// "删除资源？" with "取消" and "删除".
QWidget* buildDeleteConfirmation(const AssistantResourceItem& item)
{
    // Built without a parent and handed to the modal by the builder that calls this function.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("assistant-resource-delete-confirmation"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);
    auto* title = new OrvuText(QStringLiteral("删除资源？"), OrvuTextRole::titleLarge, content);
    title->setObjectName(QStringLiteral("assistant-resource-delete-title"));
    column->addWidget(title);
    auto* text
        = new OrvuText(QStringLiteral("“") + item.fileName + QStringLiteral("”会从这台设备的Mirel资源库中删除。"),
            OrvuTextRole::bodyMedium, content);
    text->setObjectName(QStringLiteral("assistant-resource-delete-text"));
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), content);
    cancel->setObjectName(QStringLiteral("assistant-resource-delete-cancel"));
    cancel->setProperty("orvuVariant", QStringLiteral("text"));
    auto* confirm = new QPushButton(QStringLiteral("删除"), content);
    confirm->setObjectName(QStringLiteral("assistant-resource-delete-confirm"));
    confirm->setProperty("orvuVariant", QStringLiteral("danger"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { border-radius: 8px; padding: 6px 16px; }"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    // Both buttons only close the modal with an answer; the deletion itself is done by
    // deleteAssistantResource after its await.
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { closeEnclosingModalRoute(content, false); });
    QObject::connect(confirm, &QPushButton::clicked, content, [content] { closeEnclosingModalRoute(content, true); });
    return content;
}

NativeActions& defaultNativeActions()
{
    // Created on first use and shared by all requests that bring no actions of their own.
    static NativeActions actions;
    return actions;
}

} // namespace

QCoro::Task<std::optional<AssistantResourceItem>> showAssistantResourceLibraryDialog(
    QWidget* context, AssistantResourceLibraryDialogRequest request)
{
    // Without a library no modal opens: the caller gets the message and an empty result.
    if (!request.library) {
        report(request, QStringLiteral("Mirel资源库暂不可用。"));
        co_return std::nullopt;
    }
    // The modal's result is only a yes or no, so the chosen item travels through this slot, held
    // by both the content and this coroutine.
    auto chosen = std::make_shared<std::optional<AssistantResourceItem>>();
    OrvuAdaptiveModalRequest modal;
    modal.title = QStringLiteral("资源库");
    modal.maxWidth = 760;
    modal.maxHeight = 680;
    modal.contentKey = QStringLiteral("assistant-resource-library-modal");
    modal.showDragHandle = true;
    const QPointer<QWidget> page(context);
    // The request is copied into the builder because this function still reads it after the await.
    // The page is held as a guarded pointer, so the content gets null if it is destroyed before
    // the builder runs.
    modal.builder = [page, request, chosen](QWidget*, OrvuAdaptiveModalPresentation presentation) -> QWidget* {
        return new ResourceLibraryContent(page, presentation, request, chosen);
    };
    auto showing = showOrvuAdaptiveModal(context, std::move(modal));
    const QVariant result = co_await std::move(showing);
    // An item is returned only when selecting, when the modal closed with true and when the slot
    // was filled. Browsing therefore always ends with none.
    if (!request.selecting || !result.toBool() || !*chosen) {
        co_return std::nullopt;
    }
    co_return **chosen;
}

void openAssistantResource(
    QWidget* context, const AssistantResourceLibraryDialogRequest& request, const AssistantResourceItem& item)
{
    NativeActions& actions = request.nativeActions ? *request.nativeActions : defaultNativeActions();
    try {
        actions.openFile(item.mimeType, item.path);
    } catch (const PlatformException& error) {
        // No context means the page has gone, and the failure is then dropped. An exception
        // without text gets a general message.
        if (context) {
            report(request, error.message().isEmpty() ? QStringLiteral("无法打开这个资源。") : error.message());
        }
    }
}

// Takes the request and the item by value: the library's tile action detaches this coroutine, so
// they must live in its frame while it is suspended.
QCoro::Task<> deleteAssistantResource(
    QWidget* context, AssistantResourceLibraryDialogRequest request, AssistantResourceItem item)
{
    const QPointer<AssistantResourceLibraryController> library(request.library);
    if (!library || !context) {
        co_return;
    }
    const QPointer<QWidget> page(context);
    OrvuAdaptiveModalRequest modal;
    modal.title = QStringLiteral("删除资源？");
    modal.maxWidth = 420;
    modal.maxHeight = 260;
    modal.contentKey = QStringLiteral("assistant-resource-delete-modal");
    modal.showDragHandle = false;
    modal.builder
        = [item](QWidget*, OrvuAdaptiveModalPresentation) -> QWidget* { return buildDeleteConfirmation(item); };
    auto asking = showOrvuAdaptiveModal(context, std::move(modal));
    const QVariant answer = co_await std::move(asking);
    // The question may stay open for long, so the library and the page are checked again; if
    // either has gone, nothing is deleted even after a yes. Closing without an answer counts as
    // no.
    if (!answer.toBool() || !library || !page) {
        co_return;
    }
    std::optional<QString> failure;
    try {
        auto deleting = library->deleteItem(item);
        // An exception from the deletion surfaces at this await, hence its place inside the try.
        // Only OrvuError is turned into a message; others leave the coroutine.
        co_await std::move(deleting);
    } catch (const OrvuError& error) {
        failure = error.message();
    }
    // The page may also have closed during the deletion; the failure then goes unreported.
    if (failure && page) {
        report(request, *failure);
    }
}

} // namespace orvu
