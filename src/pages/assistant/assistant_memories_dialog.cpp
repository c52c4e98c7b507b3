/*
 * Shows the assistant's memories in an adaptive modal and runs the adding, editing and deleting of
 * them. The content widget reads everything from the controller and lays its list out again
 * whenever the controller emits changed. The buttons start detached coroutines that first ask the
 * user and then call the controller; they touch no row themselves. Since dialog, row and
 * controller can each go away while a coroutine waits, the coroutines hold them through QPointer
 * and check again after the user's answer. The sync badge derives its text, glyph and colours from
 * three flags, tested in one fixed order.
 */
#include "pages/assistant/assistant_memories_dialog.h"

#include "core/detach.h"
#include "pages/assistant/assistant_confirm_dialog.h"
#include "pages/assistant/assistant_memory_editor.h"
#include "state/assistant/ai_assistant_controller.h"
#include "state/assistant/assistant_memory_sync.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_accessibility.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_modal_action_button.h"
#include "widgets/orvu_modal_frame.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_text.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orvu {

Q_LOGGING_CATEGORY(lcAssistantMemories, "orvu.assistant.memories")

namespace {

constexpr char32_t kMemoryGlyph = 0xEA4A; // psychology
constexpr char32_t kAddGlyph = 0xE145; // add
constexpr char32_t kEditGlyph = 0xE3C9; // edit
constexpr char32_t kDeleteGlyph = 0xE872; // delete
constexpr char32_t kLocalGlyph = 0xE32C; // smartphone
constexpr char32_t kWaitingGlyph = 0xE629; // sync_problem
constexpr char32_t kSyncingGlyph = 0xE627; // sync
constexpr char32_t kSyncedGlyph = 0xE2BF; // cloud_done

// The error goes to the controller while it can still take it. With the controller destroyed or
// disposed, the log is the only place left.
void reportFailure(AiAssistantController* controller, const std::exception& error)
{
    if (controller && !controller->isDisposed()) {
        controller->reportError(error);
    } else {
        qCWarning(lcAssistantMemories) << "a memory change failed after the assistant went:" << error.what();
    }
}

// One visible memory: its content as selectable plain text, "编辑" and "删除".
class MemoryRow final : public QWidget {
public:
    MemoryRow(const AssistantMemoryEntry& memory, AiAssistantController* controller, QWidget* parent)
        : QWidget(parent)
        , _memory(memory)
        , _controller(controller)
        , _content(new QLabel(this))
    {
        setObjectName(QStringLiteral("assistant-memory-") + memory.id);
        const OrvuThemeExtension& t = orvuTheme(parent);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(int(t.spaceLg), int(t.spaceSm), int(t.spaceSm), int(t.spaceSm));
        row->setSpacing(int(t.spaceXs));
        _content->setObjectName(QStringLiteral("assistant-memory-content-") + memory.id);
        // Without this QLabel would guess the format, and a memory such as "<b>tea</b>" would be
        // shown as markup and not as typed.
        _content->setTextFormat(Qt::PlainText);
        _content->setFont(OrvuTheme::of(parent).textTheme.bodyMedium.font(_content->font()));
        _content->setWordWrap(true);
        _content->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        _content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        row->addWidget(_content, 1);
        auto* edit = new OrvuIconButton(kEditGlyph, 18, QStringLiteral("编辑"), this);
        edit->setObjectName(QStringLiteral("assistant-memory-edit-") + memory.id);
        edit->setFixedSize(36, 36);
        auto* remove = new OrvuIconButton(kDeleteGlyph, 18, QStringLiteral("删除"), this);
        remove->setObjectName(QStringLiteral("assistant-memory-delete-") + memory.id);
        remove->setFixedSize(36, 36);
        row->addWidget(edit, 0, Qt::AlignTop);
        row->addWidget(remove, 0, Qt::AlignTop);
        // The memory is read at the click and passed by value, so the coroutine keeps the version
        // the user saw even if setMemory() replaces it or the row goes.
        connect(
            edit, &QAbstractButton::clicked, this, [this] { detach(editAssistantMemory(this, _controller, _memory)); });
        connect(remove, &QAbstractButton::clicked, this,
            [this] { detach(confirmDeleteAssistantMemory(this, _controller, _memory)); });
        setMemory(memory);
    }

    void setMemory(const AssistantMemoryEntry& memory)
    {
        _memory = memory;
        // Setting the text again would drop the user's selection in the label, so an unchanged
        // text is left alone.
        if (_content->text() != memory.content) {
            _content->setText(memory.content);
        }
    }

private:
    AssistantMemoryEntry _memory;
    QPointer<AiAssistantController> _controller;
    QLabel* _content;
};

// The dialog's content; it follows the controller while open.
class MemoriesContent final : public QWidget {
public:
    MemoriesContent(AiAssistantController* controller, OrvuAdaptiveModalPresentation presentation, QWidget* context)
        : QWidget(context)
        , _controller(controller)
        , _badge(new AssistantMemorySyncBadge)
        , _stack(new QStackedWidget)
        , _rowsHost(new QWidget)
        , _rows(new QVBoxLayout(_rowsHost))
    {
        setObjectName(QStringLiteral("assistant-memory-content"));
        const bool dialog = presentation == OrvuAdaptiveModalPresentation::dialog;
        const QWidget* window = context ? context->window() : nullptr;
        // Fixed once, when the content is built: 660 in a dialog, otherwise 0.72 of the window's
        // height, so 648 for a window of 900. Without a window 800 is assumed, which gives 576.
        _height = dialog ? 660 : int((window ? window->height() : 800) * 0.72);

        _badge->setObjectName(QStringLiteral("assistant-memory-sync-badge"));
        _add = new OrvuModalActionButton(
            QStringLiteral("添加记忆"), [this] { detach(editAssistantMemory(this, _controller, std::nullopt)); },
            kAddGlyph);
        _add->setObjectName(QStringLiteral("assistant-memory-add"));

        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("assistant-memory-empty"));
        auto* emptyLayout = new QVBoxLayout(empty);
        auto* emptyIcon = new OrvuIconView(kMemoryGlyph, 34, empty);
        emptyIcon->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        emptyLayout->addStretch(1);
        emptyLayout->addWidget(emptyIcon, 0, Qt::AlignCenter);
        emptyLayout->addStretch(1);
        // The order of the two pages matters: _update() picks the empty page as index 0 and the
        // list as index 1.
        _stack->addWidget(empty);

        auto* scroll = new QScrollArea;
        leaveTabStopsToContent(scroll);
        scroll->setObjectName(QStringLiteral("assistant-memory-list"));
        scroll->setFrameShape(QFrame::NoFrame);
        // The host takes the width of the viewport, so long memories wrap instead of running out
        // of sight, where no horizontal bar could reach them.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _rows->setContentsMargins(0, 0, 0, 0);
        _rows->setSpacing(0);
        // The stretch at the end keeps a few rows at the top instead of spreading them over the
        // height.
        _rows->addStretch(1);
        scroll->setWidget(_rowsHost);
        _stack->addWidget(scroll);

        OrvuModalFrameOptions options;
        options.trailing = _badge;
        options.actions = { _add };
        options.bodyPadding = QMargins();
        // No layout of its own: the modal asks this widget for its height, not a layout for its contents'.
        _frame = new OrvuModalFrame(presentation, QStringLiteral("记忆"), kMemoryGlyph, _stack, options, this);

        // Without a controller there is nothing to follow; _update() then shows the empty page and
        // disables the add button.
        if (_controller) {
            connect(_controller, &AiAssistantController::changed, this, &MemoriesContent::_update);
        }
        _update();
    }

    [[nodiscard]] QSize sizeHint() const override { return QSize(_frame->sizeHint().width(), _height); }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    // The width is ignored on purpose of a steady height: the modal does not grow or shrink with
    // the number of memories, and the list scrolls inside it.
    [[nodiscard]] int heightForWidth(int) const override { return _height; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // As there is no layout, the frame has to be fitted by hand at each resize.
        _frame->setGeometry(rect());
    }

private:
    void _update()
    {
        const QList<AssistantMemoryEntry> memories
            = _controller ? _controller->memories() : QList<AssistantMemoryEntry> {};
        // The first flag is fixed to true, so the badge in this dialog does not take its
        // local-only look. A single failed sync is enough for the waiting state.
        _badge->setState(true, _controller && _controller->memorySyncInProgress(),
            _controller && _controller->memorySyncFailures() >= 1);
        _add->setEnabled(_controller && memories.size() < kAssistantLiveMemoryLimit);
        _stack->setCurrentIndex(memories.isEmpty() ? 0 : 1);

        // Rows are kept by id, so a selection survives an unrelated change.
        QHash<QString, MemoryRow*> kept;
        for (const AssistantMemoryEntry& memory : memories) {
            // take() removes the row from the old map, so what is left there afterwards has no
            // memory any more. With rows a, b, c and memories b, c, d, the rows b and c are
            // reused, d is created and a remains to be removed.
            MemoryRow* row = _byId.take(memory.id);
            if (row) {
                row->setMemory(memory);
            } else {
                row = new MemoryRow(memory, _controller, _rowsHost);
            }
            kept.insert(memory.id, row);
        }
        for (MemoryRow* gone : std::as_const(_byId)) {
            // deleteLater() and not delete, because the change may arrive while code of that row
            // is still running. Until the event loop gets to it, hide() keeps the row out of
            // sight.
            gone->deleteLater();
            gone->hide();
        }
        for (QWidget* divider : std::as_const(_dividers)) {
            divider->deleteLater();
            divider->hide();
        }
        _dividers.clear();
        while (_rows->count() > 0) {
            // takeAt() hands over the layout item, which must be deleted here. That frees the item
            // and the stretch but not the widgets, so the kept rows can be added again in the new
            // order.
            delete _rows->takeAt(0);
        }
        for (int i = 0; i < memories.size(); ++i) {
            // Dividers stand only between rows: three memories get two.
            if (i > 0) {
                auto* divider = orvuDivider(_rowsHost);
                _dividers.append(divider);
                _rows->addWidget(divider);
            }
            _rows->addWidget(kept.value(memories[i].id));
        }
        _rows->addStretch(1);
        // The old map is replaced only now, after its leftovers have been removed above.
        _byId = std::move(kept);
    }

    QPointer<AiAssistantController> _controller;
    OrvuModalFrame* _frame = nullptr;
    int _height = 660;
    AssistantMemorySyncBadge* _badge;
    OrvuModalActionButton* _add = nullptr;
    QStackedWidget* _stack;
    QWidget* _rowsHost;
    QVBoxLayout* _rows;
    QHash<QString, MemoryRow*> _byId;
    QList<QWidget*> _dividers;
};

} // namespace

// ---- Sync badge ----

AssistantMemorySyncBadge::AssistantMemorySyncBadge(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleRole(this, QAccessible::StaticText);
    setFixedHeight(24);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _apply();
}

// The first matching state wins: not available, then waiting, then synchronizing. With all three
// flags true the text is "等待同步". _glyph(), foreground() and background() test in the same order,
// so a change here has to be made there too, or text and colours would disagree.
QString AssistantMemorySyncBadge::textFor(bool available, bool synchronizing, bool waiting)
{
    if (!available) {
        return QStringLiteral("仅本机");
    }
    if (waiting) {
        return QStringLiteral("等待同步");
    }
    if (synchronizing) {
        return QStringLiteral("同步中");
    }
    return QStringLiteral("已同步");
}

QString AssistantMemorySyncBadge::text() const { return textFor(_available, _synchronizing, _waiting); }

void AssistantMemorySyncBadge::setState(bool available, bool synchronizing, bool waiting)
{
    if (available == _available && synchronizing == _synchronizing && waiting == _waiting) {
        return;
    }
    // The old text must be taken before the flags change. If only the synchronizing flag changes
    // while the badge is waiting, the text stays the same and nothing is announced.
    const QString before = text();
    _available = available;
    _synchronizing = synchronizing;
    _waiting = waiting;
    _apply();
    if (isLiveRegion() && text() != before) {
        announce(this);
    }
}

void AssistantMemorySyncBadge::_apply()
{
    setAccessibleName(QStringLiteral("记忆") + text());
    setProperty("orvuLiveRegion", isLiveRegion());
    // The width follows the text, so a new state can need more or less room in the frame.
    updateGeometry();
    update();
}

QFont AssistantMemorySyncBadge::_font() const
{
    // Shared by sizeHint() and paintEvent(), so the text is measured in the font it is drawn with.
    return OrvuTheme::of(this).textTheme.labelSmall.withWeight(600).font(font());
}

char32_t AssistantMemorySyncBadge::_glyph() const
{
    if (!_available) {
        return kLocalGlyph;
    }
    if (_waiting) {
        return kWaitingGlyph;
    }
    return _synchronizing ? kSyncingGlyph : kSyncedGlyph;
}

QColor AssistantMemorySyncBadge::foreground() const
{
    const OrvuThemeExtension& t = orvuTheme(this);
    // Returns early, so the muted colour is not lightened on a dark surface as the state colours
    // below are.
    if (!_available) {
        return QColor::fromRgba(t.textMuted);
    }
    QColor color = QColor::fromRgba(_waiting ? t.warning : _synchronizing ? t.brand : t.success);
    // The state colours are dark tones: on the dark surface they need more light to be read.
    return OrvuTheme::of(this).isDark() ? color.lighter(170) : color;
}

QColor AssistantMemorySyncBadge::background() const
{
    const OrvuThemeExtension& t = orvuTheme(this);
    if (!_available) {
        return QColor::fromRgba(t.surfaceMuted);
    }
    if (_waiting) {
        return QColor::fromRgba(t.warningSoft);
    }
    if (_synchronizing) {
        return OrvuThemeExtension::withOpacity(t.brand, OrvuTheme::of(this).isDark() ? 0.30 : 0.12);
    }
    return QColor::fromRgba(t.successSoft);
}

QSize AssistantMemorySyncBadge::sizeHint() const
{
    // From left to right: 8 margin, 13 icon, 4 gap, the text and 10 margin; a text 40 wide gives
    // 75. paintEvent() repeats 8, 13 and 4, so the numbers have to change in both places.
    return QSize(8 + 13 + 4 + QFontMetrics(_font()).horizontalAdvance(text()) + 10, 24);
}

void AssistantMemorySyncBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A radius of half the height makes the ends round: 12 for the height of 24.
    path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(path, background());
    const QColor color = foreground();
    OrvuIcons::paint(painter, QRectF(8, (height() - 13) / 2.0, 13, 13), _glyph(), color, 13);
    painter.setFont(_font());
    painter.setPen(color);
    painter.drawText(QRect(8 + 13 + 4, 0, width() - 8 - 13 - 4, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- Dialog and its operations ----

QCoro::Task<> showAssistantMemoriesDialog(QWidget* context, AiAssistantController* controller)
{
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("Mirel记忆");
    request.maxWidth = 680;
    // The same 660 that MemoriesContent asks for in a dialog.
    request.maxHeight = 660;
    request.contentKey = QStringLiteral("assistant-memory-modal");
    request.showDragHandle = true;
    // The builder keeps a guarded pointer, so if it runs after the controller has gone the content
    // gets null and shows its empty state.
    QPointer<AiAssistantController> assistant(controller);
    request.builder = [assistant](QWidget* parent, OrvuAdaptiveModalPresentation presentation) -> QWidget* {
        return new MemoriesContent(assistant, presentation, parent);
    };
    auto showing = showOrvuAdaptiveModal(context, std::move(request));
    (void)co_await std::move(showing);
}

QCoro::Task<> editAssistantMemory(
    QWidget* context, AiAssistantController* controller, std::optional<AssistantMemoryEntry> memory)
{
    // Both guards are taken before the first wait, while the pointers are still valid; either
    // object may be destroyed while the editor is open.
    QPointer<QWidget> alive(context);
    QPointer<AiAssistantController> assistant(controller);
    // A given memory fills the editor with its content, and none means a new one. The last
    // argument tells the editor which case it is.
    auto editing = showAssistantMemoryEditor(context, memory ? memory->content : QString(), memory.has_value());
    const std::optional<QString> text = co_await std::move(editing);
    // No text means there is nothing to store. The other tests cover what may have gone during the
    // wait, and without them the calls below could go through a null pointer.
    if (!text || !alive || !assistant || assistant->isDisposed()) {
        co_return;
    }
    try {
        if (memory) {
            auto updating = assistant->updateMemory(memory->id, *text);
            co_await std::move(updating);
        } else {
            auto adding = assistant->addMemory(*text);
            co_await std::move(adding);
        }
    } catch (const std::exception& error) {
        // Caught here because the buttons detach this coroutine and do not wait for its result.
        // The guarded pointer may have turned null during the second wait, a case reportFailure()
        // handles.
        reportFailure(assistant, error);
    }
}

QCoro::Task<> confirmDeleteAssistantMemory(
    QWidget* context, AiAssistantController* controller, AssistantMemoryEntry memory)
{
    QPointer<QWidget> alive(context);
    QPointer<AiAssistantController> assistant(controller);
    AssistantConfirmRequest question;
    question.title = QStringLiteral("删除记忆？");
    question.confirmLabel = QStringLiteral("删除");
    question.contentKey = QStringLiteral("assistant-memory-delete-dialog");
    auto asking = showAssistantConfirmation(context, std::move(question));
    const bool yes = co_await std::move(asking);
    // Without a clear yes nothing is deleted, and the same holds when the row that asked or the
    // controller has gone meanwhile.
    if (!yes || !alive || !assistant || assistant->isDisposed()) {
        co_return;
    }
    try {
        // The memory is the coroutine's own copy, so its id stays valid even if a change to the
        // list replaces the row's entry during the question.
        auto deleting = assistant->deleteMemory(memory.id);
        co_await std::move(deleting);
    } catch (const std::exception& error) {
        reportFailure(assistant, error);
    }
}

} // namespace orvu
