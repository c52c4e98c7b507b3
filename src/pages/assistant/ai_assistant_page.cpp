/*
 * Shows the assistant conversation with its app bar, history side, error banner and composer, as
 * AiAssistantController reports them. A changed signal runs _handleAssistantChanged, which scrolls
 * when a message or turn came or went, and _update then refreshes the widgets in place. Row
 * buttons call back with an index, and _withMessage looks it up again in the current conversation.
 * Coroutines that use the page after a wait hold a QPointer to it and test it first, since it can
 * be closed meanwhile. _build must run before any update, as the update methods use its widgets
 * unchecked.
 */
#include "pages/assistant/ai_assistant_page.h"

#include "core/detach.h"
#include "core/failure_text.h"
#include "models/assistant/assistant_logging.h"
#include "models/assistant/assistant_tool_registry.h"
#include "pages/assistant/ai_assistant_action_executor.h"
#include "pages/assistant/ai_assistant_composer.h"
#include "pages/assistant/ai_assistant_message_rows.h"
#include "pages/assistant/assistant_composer_attachments.h"
#include "pages/assistant/assistant_history_panel.h"
#include "pages/assistant/assistant_memories_dialog.h"
#include "pages/assistant/assistant_memory_editor.h"
#include "pages/assistant/assistant_resource_library_dialog.h"
#include "state/assistant/ai_assistant_controller.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "state/assistant/assistant_resource_library_controller.h"
#include "theme/app_theme.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/assistant_resource_library_scope.h"
#include "widgets/mirel_logo.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_drawer.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_loading_state.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_notice_messenger.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_tooltip.h"
#include "widgets/orvu_window_class.h"

#include <QApplication>
#include <QClipboard>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <chrono>

namespace orvu {

namespace {

constexpr char32_t kMenuGlyph = 0xE5D2; // menu
constexpr char32_t kNewConversationGlyph = 0xE0B9; // add_comment
constexpr char32_t kPreviousGlyph = 0xE5CB; // chevron_left
constexpr char32_t kNextGlyph = 0xE5CC; // chevron_right
constexpr char32_t kCloseGlyph = 0xE5CD; // close
constexpr char32_t kHistoryGlyph = 0xE889; // history

// Shown by previewAction when the tool registry demands a confirmation that the action itself does
// not declare.
const QString kUndeclaredConfirmation = QStringLiteral("Mirel返回了未声明确认要求的操作，已阻止执行。");

// The history side's pane: the surface at 88 % with a border on its right.
class HistoryPane : public QWidget {
public:
    explicit HistoryPane(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("assistant-desktop-history-pane"));
        setFixedWidth(AiAssistantPage::kPaneWidth);
        auto* column = new QVBoxLayout(this);
        // The right margin of 1 keeps the content off the border line that paintEvent draws in the
        // last pixel column.
        column->setContentsMargins(0, 0, 1, 0);
        column->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        painter.fillRect(rect(), OrvuThemeExtension::withOpacity(t.surface, 0.88));
        painter.fillRect(QRect(width() - 1, 0, 1, height()), QColor::fromRgba(t.border));
    }
};

// The error banner: the error-container colour with its text and a close button.
class ErrorBanner : public QWidget {
public:
    // The text argument is an output: the constructor creates the label and stores it in the
    // caller's pointer, through which the page later sets the message. The banner owns the label
    // as its parent.
    ErrorBanner(OrvuText*& text, std::function<void()> onClose, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("assistant-error-banner"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 6, 8);
        row->setSpacing(8);
        text = new OrvuText(QString(), OrvuTextRole::bodyMedium, this);
        text->setObjectName(QStringLiteral("assistant-error-banner-text"));
        text->setColor(tokenColor(&OrvuThemeExtension::danger));
        // The bar is as tall as its close button: a short message sits on the button's line.
        text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        row->addWidget(text, 1);
        auto* close = new OrvuIconButton(kCloseGlyph, 20, QStringLiteral("关闭"), this);
        close->setObjectName(QStringLiteral("assistant-error-banner-close"));
        // The callback is copied into the connection, so it lives as long as the banner and need
        // not outlive the constructor call elsewhere.
        connect(close, &QAbstractButton::clicked, this, [onClose] { onClose(); });
        row->addWidget(close);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(orvuTheme(this).dangerSoft));
    }
};

// A filled button in the brand colour (the modals' main step). Its colours are the theme's filled
// button rule, so an open modal follows a live switch.
QPushButton* filledButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(QStringLiteral("QPushButton { border-radius: 10px; padding: 8px 18px; font-weight: 600; }"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A multi-line field with a counter under it, for the edit form and the memory stand-in.
class CountedField : public QWidget {
public:
    // A text longer than maxLength is cut right here. That happens before textChanged is
    // connected, so _changed is called once by hand to give the counter its first value.
    CountedField(const QString& text, int minLines, int maxLines, int maxLength, QWidget* parent)
        : QWidget(parent)
        , _maxLength(maxLength)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        field = new QPlainTextEdit(this);
        field->setPlainText(text.left(maxLength));
        // Tab moves on to the next control instead of typing a tab character, so the form can be
        // walked by keyboard.
        field->setTabChangesFocus(true);
        // Line counts become pixel heights with 16 pixels added. At a line spacing of 20, the edit
        // form's 4 and 10 lines give a height between 96 and 216; beyond that the field scrolls.
        const int line = field->fontMetrics().lineSpacing();
        field->setMinimumHeight(minLines * line + 16);
        field->setMaximumHeight(maxLines * line + 16);
        column->addWidget(field);
        _counter = new OrvuText(QString(), OrvuTextRole::labelSmall, this);
        _counter->setAlignment(Qt::AlignRight);
        _counter->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        column->addWidget(_counter);
        connect(field, &QPlainTextEdit::textChanged, this, [this] { _changed(); });
        _changed();
    }
    QPlainTextEdit* field;

private:
    // Enforces the limit after the fact, which also catches pasted text. Lengths are QString
    // sizes, that is UTF-16 units, so a character outside the basic plane counts as two.
    void _changed()
    {
        const QString text = field->toPlainText();
        if (text.size() > _maxLength) {
            // setPlainText emits textChanged, which would call this method again from within
            // itself; the blocker prevents that. The text is cut at its end and the cursor is put
            // there, because replacing the text moves it to the start.
            const QSignalBlocker block(field);
            QTextCursor cursor = field->textCursor();
            field->setPlainText(text.left(_maxLength));
            cursor.setPosition(_maxLength);
            field->setTextCursor(cursor);
        }
        _counter->setText(QStringLiteral("%1/%2").arg(field->toPlainText().size()).arg(_maxLength));
    }
    int _maxLength;
    OrvuText* _counter;
};

// The edit form of a user message: closes its modal with the trimmed text, never with an empty one.
QWidget* editMessageForm(const QString& content, bool inDialog)
{
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("assistant-edit-message-form"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(20, inDialog ? 16 : 4, 20, 20);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* title = new OrvuText(QStringLiteral("编辑消息"), OrvuTextRole::titleLarge, form);
    title->setWeight(QFont::DemiBold);
    header->addWidget(title, 1);
    if (inDialog) {
        auto* close = new OrvuIconButton(kCloseGlyph, 20, QStringLiteral("关闭"), form);
        close->setObjectName(QStringLiteral("assistant-edit-message-close"));
        QObject::connect(close, &QAbstractButton::clicked, form, [form] { closeEnclosingModalRoute(form); });
        header->addWidget(close);
    }
    column->addLayout(header);
    auto* label = new OrvuText(QStringLiteral("消息"), OrvuTextRole::labelLarge, form);
    label->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    column->addWidget(label);
    auto* counted = new CountedField(content, 4, 10, AiAssistantPage::kComposerMaxLength, form);
    counted->field->setObjectName(QStringLiteral("assistant-edit-message-field"));
    counted->field->setAccessibleName(QStringLiteral("消息"));
    column->addWidget(counted, 1);
    auto* send = filledButton(QStringLiteral("从这里发送"), form);
    send->setObjectName(QStringLiteral("assistant-edit-message-send"));
    column->addWidget(send);
    QPlainTextEdit* field = counted->field;
    QObject::connect(send, &QPushButton::clicked, form, [form, field] {
        const QString text = field->toPlainText().trimmed();
        // Text of blanks alone leaves the modal open, so whoever awaits the result does not have
        // to handle an empty message.
        if (!text.isEmpty()) {
            closeEnclosingModalRoute(form, text);
        }
    });
    // The focus is set from the event loop because the form is not in a window yet while it is
    // being built. With the field as context, the call is dropped if the field is gone by then.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    return form;
}

// Buttons in rows that wrap, each row centred.
class CentredChips : public QWidget {
public:
    // The layout above asks for a height at a given width only if the size policy says so; without
    // the flag, wrapped rows would be cut off.
    explicit CentredChips(QWidget* parent)
        : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Takes over the button as a child and keeps the order of the calls as the order on screen.
    // updateGeometry makes the enclosing layout ask for the height again.
    void add(QWidget* chip)
    {
        chip->setParent(this);
        _chips.append(chip);
        updateGeometry();
    }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override { return _place(width, false); }
    [[nodiscard]] QSize sizeHint() const override { return { 560, heightForWidth(560) }; }
    // A minimum width of 0 lets the page become narrower than one row of buttons. The height is
    // taken at the present width, or at 560 before the first layout.
    [[nodiscard]] QSize minimumSizeHint() const override { return { 0, heightForWidth(width() > 0 ? width() : 560) }; }

protected:
    void resizeEvent(QResizeEvent*) override { _place(width(), true); }

private:
    static constexpr int kGap = 8;
    // Measures and places with the same code, so the reported height and the real rows cannot
    // differ; apply decides whether geometry is set. Buttons of 140, 120 and 100 in a width of 300
    // make a first row of 140 + 8 + 120 = 268, starting at x = 16, and a second row of 100,
    // starting at x = 100. With 36-pixel buttons the result is 36 + 8 + 36 = 80.
    int _place(int width, bool apply) const
    {
        // There is one row from the start, so constLast is valid in the loop. Without any buttons
        // that row stays empty and the height is 0.
        QList<QList<QWidget*>> rows { QList<QWidget*>() };
        QList<int> widths { 0 };
        for (QWidget* chip : _chips) {
            const int w = std::min(chip->sizeHint().width(), width);
            // A break needs a row that already holds something. A button as wide as the whole area
            // therefore goes into the empty row instead of leaving a blank one above it.
            if (!rows.constLast().isEmpty() && widths.constLast() + kGap + w > width) {
                rows.append(QList<QWidget*>());
                widths.append(0);
            }
            widths.last() += (rows.constLast().isEmpty() ? 0 : kGap) + w;
            rows.last().append(chip);
        }
        int y = 0;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            int x = (width - widths.at(r)) / 2;
            int rowHeight = 0;
            for (QWidget* chip : rows.at(r)) {
                const QSize hint = chip->sizeHint();
                const int w = std::min(hint.width(), width);
                if (apply) {
                    chip->setGeometry(x, y, w, hint.height());
                }
                x += w + kGap;
                rowHeight = std::max(rowHeight, hint.height());
            }
            y += rowHeight + (r + 1 < rows.size() ? kGap : 0);
        }
        return y;
    }
    QList<QWidget*> _chips;
};

// The kinds that previewAction puts a confirmation dialog in front of. A kind added here also
// needs its own texts in _confirmQuizAction, where the default branch speaks of the final
// submission.
bool isQuizKind(AssistantActionType type)
{
    return type == AssistantActionType::startQuizAttempt || type == AssistantActionType::saveQuizAnswers
        || type == AssistantActionType::submitQuizAttempt;
}

// The identity of a message row: the conversation, the place and the message's own creation.
QString rowKey(const QString& conversationId, int index, const AssistantStoredMessage& message)
{
    return conversationId + QLatin1Char('|') + QString::number(index) + QLatin1Char('|') + message.role
        + QLatin1Char('|') + QString::number(message.createdAt.microsecondsSinceEpoch());
}

} // namespace

// The order of the steps matters. The attachment list exists before _build creates the composer
// and before _lookUpResourceLibrary hands the library to it. The controller is listened to before
// initialize starts, so that no change is missed, and _update at the end shows the present state
// without waiting for a signal.
AiAssistantPage::AiAssistantPage(AiAssistantController* controller, ExecuteAction onExecuteAction,
    NativeActions* nativeActions, OpenStudyDocument onOpenStudyDocument, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _onExecuteAction(std::move(onExecuteAction))
    , _nativeActions(nativeActions)
    , _onOpenStudyDocument(std::move(onOpenStudyDocument))
{
    setObjectName(kRouteName);
    setAccessibleName(QStringLiteral("Mirel"));
    // It takes the keys when shown (for Escape) but is no stop of its own between the controls.
    setFocusPolicy(Qt::ClickFocus);
    // The page carries a monochrome theme of its own in the brightness of the application. Widgets
    // inside it resolve their colours against this scope.
    OrvuTheme::install(
        this, std::make_shared<const OrvuThemeData>(AppTheme::monochrome(OrvuTheme::of(nullptr).brightness)));
    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, [this](QWidget* scope) {
        // Changes of the page's own scope are left out, because _applyTheme installs a theme there
        // itself. A null scope or one around the page can bring a new brightness and is followed.
        if (scope != this && (!scope || scope->isAncestorOf(this))) {
            _applyTheme();
        }
    });
    _makeAttachmentList({});
    _build();
    _followFocusOfGoneControls();
    _listen();
    _lookUpResourceLibrary();
    const QPointer<AiAssistantPage> self(this);
    // The binding gets a function instead of fixed values. The conversation id is read when the
    // context is asked for, so it names the conversation open at that moment, and after the page
    // is gone the answer is empty.
    _assistantContext = std::make_unique<AssistantContextBinding>(this, [self] {
        AssistantContextContribution contribution;
        contribution.currentPage = [self]() -> std::optional<AssistantCurrentPageContext> {
            if (!self) {
                return std::nullopt;
            }
            const std::optional<QString> id
                = self->_controller ? self->_controller->currentConversationId() : std::optional<QString>();
            return AssistantCurrentPageContext { QStringLiteral("ai_assistant"), QStringLiteral("Mirel"),
                id.value_or(QString()), kPageSummary };
        };
        return contribution;
    });
    if (_controller) {
        detach(_controller->initialize());
    }
    _update();
}

// The connections are cut and the context binding is released while the page's members still
// exist, so nothing calls into a half-destroyed page.
AiAssistantPage::~AiAssistantPage()
{
    disconnect(_listener);
    disconnect(_resourceLibraryListener);
    _assistantContext.reset();
}

void AiAssistantPage::_followFocusOfGoneControls()
{
    // A control of the conversation that had the keys can go with what it belongs to (retry with
    // its failed turn, a suggestion once sent, the banner's close button with the banner). The keys
    // would then move on to whatever comes next in the window, often the back button, where a
    // second Enter leaves the page: they go to the composer instead.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget*) {
        // An old widget that is still visible means an ordinary move, such as Tab or a click, and
        // is left alone. One that has just been hidden, like the retry button of a turn that is
        // over, leads on to the composer.
        if (!old || !isVisible() || !_column->isAncestorOf(old) || old->isVisible()) {
            return;
        }
        const QPointer<AiAssistantPage> self(this);
        // At this point Qt is still in the middle of moving the focus. Waiting for the event loop
        // lets it settle, and all conditions are tested again because the page may have changed.
        QTimer::singleShot(0, this, [self] {
            QWidget* field = self ? self->_composer->field() : nullptr;
            if (!field || !self->isVisible() || !field->isVisible() || !field->isEnabled()) {
                return;
            }
            // Not when a modal or another window has taken the keys meanwhile.
            QWidget* focused = QApplication::focusWidget();
            if (!focused || self->isAncestorOf(focused)) {
                field->setFocus(Qt::OtherFocusReason);
            }
        });
    });
}

// Cutting the old connection first means that one change leads to one update, however often this
// is called. Without a controller nothing is connected.
void AiAssistantPage::_listen()
{
    disconnect(_listener);
    if (_controller) {
        _listener = connect(_controller, &AiAssistantController::changed, this, [this] { _handleAssistantChanged(); });
    }
}

// Passing the controller already in use changes nothing. Otherwise the attachments gathered so far
// move over to the new controller's list, so the user does not lose them.
void AiAssistantPage::setController(AiAssistantController* controller)
{
    if (controller == _controller) {
        return;
    }
    _controller = controller;
    _listen();
    _makeAttachmentList(_attachmentList->attachments());
    if (_controller) {
        detach(_controller->initialize());
    }
    _update();
}

void AiAssistantPage::_makeAttachmentList(const QList<AssistantInputAttachment>& kept)
{
    // The list reports to its controller's banner, so a new controller gets a new list.
    if (_attachmentList) {
        // The old list is cut off from this page at once but deleted later. That matters for
        // setController, which passes the old list's own attachments as kept: they must still be
        // readable when they are added to the new list below.
        _attachmentList->disconnect(this);
        _attachmentList->deleteLater();
    }
    _attachmentList = new AssistantComposerAttachments(this, _controller);
    _attachmentList->setResourceLibrary(_resourceLibrary);
    // The kept attachments go in before changed is connected, so the composer does not hear of
    // them through the signal; the call at the end of the method makes up for that. In the
    // constructor there is no composer yet, hence the test.
    _attachmentList->addAttachments(kept);
    connect(_attachmentList, &AssistantComposerAttachments::changed, this, [this] {
        if (_composer) {
            _composer->rebuildAttachments();
        }
    });
    if (_composer) {
        _composer->rebuildAttachments();
    }
}

const QList<AssistantInputAttachment>& AiAssistantPage::attachments() const { return _attachmentList->attachments(); }

// Finds the resource library in the scope around the page and passes itself along as a callback,
// so that the lookup can run again. An unchanged library ends it early, which keeps repeated
// calls, such as the one in showEvent, from scheduling another initialization.
void AiAssistantPage::_lookUpResourceLibrary()
{
    const QPointer<AiAssistantPage> self(this);
    AssistantResourceLibraryController* library = AssistantResourceLibraryScope::maybeOf(this, this, [self] {
        if (self) {
            self->_lookUpResourceLibrary();
        }
    });
    if (library == _resourceLibrary) {
        return;
    }
    _resourceLibrary = library;
    _attachmentList->setResourceLibrary(library);
    // History panels that exist already are told of the new library one by one. Panels built later
    // receive it in _buildHistoryContent.
    for (AssistantHistoryPanel* panel : findChildren<AssistantHistoryPanel*>()) {
        panel->setResourceLibrary(library);
    }
    _scheduleResourceLibraryInitialization();
}

void AiAssistantPage::_scheduleResourceLibraryInitialization()
{
    const QPointer<AssistantResourceLibraryController> library = _resourceLibrary;
    if (!library) {
        return;
    }
    const QPointer<AiAssistantPage> self(this);
    // After the current frame, and only while this page still holds that library.
    QTimer::singleShot(0, this, [self, library] {
        if (self && library && self->_resourceLibrary == library) {
            detach(library->initialize());
        }
    });
}

void AiAssistantPage::_applyTheme()
{
    // The brightness comes from the parent because asking at the page itself would return the
    // page's own monochrome theme and find no difference, ever.
    const Brightness brightness
        = parentWidget() ? OrvuTheme::of(parentWidget()).brightness : OrvuTheme::of(nullptr).brightness;
    if (brightness == OrvuTheme::of(this).brightness) {
        return;
    }
    OrvuTheme::install(this, std::make_shared<const OrvuThemeData>(AppTheme::monochrome(brightness)));
    // An icon is a finished picture in one colour and does not follow the theme by itself, so it
    // is made again.
    _tintHistoryButton();
    // The rows pick their colours from the tokens when painting: they stay, with the reader's place
    // and focus in them.
}

// ---- Frame ----

void AiAssistantPage::_tintHistoryButton()
{
    _historyButton->setIcon(OrvuIcons::icon(kHistoryGlyph, QColor::fromRgba(orvuTheme(this).textPrimary), 18));
}

// Builds the widget tree once: the history pane on the left, and beside it the app bar above a
// stack of loading state and content. The content column holds the banner, the conversation and
// the composer. Later changes of width or state show, hide and fill these widgets instead of
// building the frame anew.
void AiAssistantPage::_build()
{
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    _pane = new HistoryPane(this);
    _pane->hide();
    root->addWidget(_pane);

    auto* main = new QWidget(this);
    main->setObjectName(QStringLiteral("assistant-main"));
    auto* mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    root->addWidget(main, 1);

    _buildAppBar();
    mainColumn->addWidget(_appBar);

    _body = new QStackedWidget(main);
    _body->setObjectName(QStringLiteral("assistant-body"));
    // In the middle of the body, not a card stretched over all of it with its text at the top.
    auto* waking = new OrvuLoadingState(QStringLiteral("正在唤醒Mirel"));
    waking->setObjectName(QStringLiteral("assistant-loading-state"));
    _loading = centredStatePanel(waking, _body, QStringLiteral("assistant-loading"));
    // The loading state has to be added first and the content second: _updateBody reaches the
    // content as widget 1 of this stack.
    _body->addWidget(_loading);

    auto* content = new QWidget(_body);
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(0);
    _column = new QWidget(content);
    _column->setObjectName(QStringLiteral("assistant-column"));
    // The column grows with the page up to this width. From there on, the two stretches around it
    // share the remaining space and keep it in the middle.
    _column->setMaximumWidth(kColumnWidth);
    centre->addStretch(0);
    centre->addWidget(_column, 1);
    centre->addStretch(0);
    auto* column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const QPointer<AiAssistantPage> self(this);
    // The constructor of the banner fills _bannerText, so the label can be used from here on.
    _banner = new ErrorBanner(
        _bannerText,
        [self] {
            if (self && self->_controller) {
                self->_controller->clearError();
            }
        },
        _column);
    _banner->hide();
    column->addWidget(_banner);

    _conversationStack = new QStackedWidget(_column);
    _emptyState = _buildEmptyState();
    _conversationStack->addWidget(_emptyState);
    _scrollArea = new QScrollArea(_conversationStack);
    leaveTabStopsToContent(_scrollArea);
    _scrollArea->setObjectName(QStringLiteral("assistant-conversation"));
    _scrollArea->setFrameShape(QFrame::NoFrame);
    _scrollArea->setWidgetResizable(true);
    _scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _rowsHost = new QWidget(_scrollArea);
    _rowsHost->setObjectName(QStringLiteral("assistant-conversation-rows"));
    _rowsLayout = new QVBoxLayout(_rowsHost);
    _rowsLayout->setContentsMargins(20, 12, 20, 12);
    _rowsLayout->setSpacing(12);
    // The stretch is the last item of the layout and pushes a short conversation to the top.
    // _updateThinkingRow counts on it when it inserts before the last position.
    _rowsLayout->addStretch(1);
    _scrollArea->setWidget(_rowsHost);
    _conversationStack->addWidget(_scrollArea);
    column->addWidget(_conversationStack, 1);

    _composer = new AiAssistantComposer(this, _column);
    column->addWidget(_composer);
    _body->addWidget(content);
    mainColumn->addWidget(_body, 1);

    _drawer = new OrvuDrawer(this);
    _drawer->setObjectName(QStringLiteral("assistant-history-drawer"));
    _drawer->setMaxPanelWidth(kDrawerWidth);
    // Drawer content is built with the in-drawer flag set, which makes its close callback act; in
    // the side pane the same callback does nothing.
    _drawer->setContentBuilder([this] { return _buildHistoryContent(true, _drawer->panel()); });

    _scrollAnimation = new QVariantAnimation(this);
    _scrollAnimation->setDuration(kScrollMilliseconds);
    _scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    _scrollAnimation->setStartValue(0.0);
    _scrollAnimation->setEndValue(1.0);
    // The animation runs from 0 to 1 and _scrollToBottom stores the starting position as a
    // property. From 200 with a maximum of 600, half-way is 400; if the maximum has grown to 800
    // by the last step, the bar still ends at 800.
    connect(_scrollAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        QScrollBar* bar = _scrollArea->verticalScrollBar();
        const int from = _scrollAnimation->property("from").toInt();
        // The end is read again on every step: rows may still be growing into their height.
        bar->setValue(from + int((bar->maximum() - from) * value.toDouble()));
    });
}

// Creates the controls for all window widths at once. Which of them are seen is decided in
// _updateAppBar, so a change of width does not rebuild the bar or its connections.
void AiAssistantPage::_buildAppBar()
{
    _appBar = new QWidget(this);
    _appBar->setObjectName(QStringLiteral("assistant-app-bar"));
    _appBar->setFixedHeight(60);
    auto* row = new QHBoxLayout(_appBar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);

    _drawerButton = new OrvuIconButton(kMenuGlyph, 24, QStringLiteral("打开导航菜单"), _appBar);
    _drawerButton->setObjectName(QStringLiteral("assistant-drawer-button"));
    connect(_drawerButton, &QAbstractButton::clicked, this, [this] { _openDrawer(); });
    row->addWidget(_drawerButton);
    _backButton = new OrvuIconButton(OrvuGlyph::back, 24, QStringLiteral("返回"), _appBar);
    _backButton->setObjectName(QStringLiteral("assistant-desktop-back"));
    connect(_backButton, &QAbstractButton::clicked, this, [this] { _maybePop(); });
    row->addWidget(_backButton);

    _logoTitle = new QWidget(_appBar);
    _logoTitle->setObjectName(QStringLiteral("assistant-logo-title"));
    auto* logoRow = new QHBoxLayout(_logoTitle);
    logoRow->setContentsMargins(4, 0, 0, 0);
    logoRow->setSpacing(8);
    auto* logo = new MirelLogo(34, true, _logoTitle);
    logoRow->addWidget(logo);
    auto* name = new OrvuText(QStringLiteral("Mirel"), OrvuTextRole::titleLarge, _logoTitle);
    name->setWeight(QFont::Black);
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    logoRow->addWidget(name);
    row->addWidget(_logoTitle);
    _conversationTitle = new OrvuText(QString(), OrvuTextRole::titleMedium, _appBar);
    _conversationTitle->setObjectName(QStringLiteral("assistant-conversation-title"));
    _conversationTitle->setWeight(QFont::DemiBold);
    _conversationTitle->setMaxLines(1);
    _conversationTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // With an ignored width, a long title takes the space that is left and does not force the
    // window to be wider.
    _conversationTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_conversationTitle, 1);
    // While the conversation title is hidden, this stretch is what keeps the controls after it at
    // the right edge.
    row->addStretch(0);

    _branchSwitcher = new QWidget(_appBar);
    _branchSwitcher->setObjectName(QStringLiteral("assistant-branch-switcher"));
    auto* branches = new QHBoxLayout(_branchSwitcher);
    branches->setContentsMargins(0, 0, 0, 0);
    branches->setSpacing(0);
    _previousBranch = new OrvuIconButton(kPreviousGlyph, 20, QStringLiteral("上一个分支"), _branchSwitcher);
    _previousBranch->setObjectName(QStringLiteral("assistant-previous-branch"));
    _branchPosition = new OrvuText(QString(), OrvuTextRole::labelLarge, _branchSwitcher);
    _branchPosition->setObjectName(QStringLiteral("assistant-branch-position"));
    _branchPosition->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    _nextBranch = new OrvuIconButton(kNextGlyph, 20, QStringLiteral("下一个分支"), _branchSwitcher);
    _nextBranch->setObjectName(QStringLiteral("assistant-next-branch"));
    branches->addWidget(_previousBranch);
    branches->addWidget(_branchPosition);
    branches->addWidget(_nextBranch);
    // The neighbouring branch is worked out from the controller's index at the moment of the
    // click, so the buttons need no update when another branch is chosen.
    connect(_previousBranch, &QAbstractButton::clicked, this, [this] {
        if (_controller) {
            _selectBranch(_controller->currentBranchIndex() - 1);
        }
    });
    connect(_nextBranch, &QAbstractButton::clicked, this, [this] {
        if (_controller) {
            _selectBranch(_controller->currentBranchIndex() + 1);
        }
    });
    row->addWidget(_branchSwitcher);

    auto* history = new QPushButton(QStringLiteral("对话与资源"), _appBar);
    history->setObjectName(QStringLiteral("assistant-desktop-history"));
    history->setProperty("orvuVariant", QStringLiteral("text"));
    history->setCursor(Qt::PointingHandCursor);
    connect(history, &QPushButton::clicked, this, [this] { _openDrawer(); });
    _historyButton = history;
    // _tintHistoryButton works on the member, so _historyButton must be set before this call.
    _tintHistoryButton();
    row->addWidget(history);

    _tokenCount = new OrvuText(QString(), OrvuTextRole::labelLarge, _appBar);
    _tokenCount->setObjectName(QStringLiteral("assistant-token-count"));
    _tokenCount->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    _tokenCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(_tokenCount);

    _newConversationButton = new OrvuIconButton(kNewConversationGlyph, 22, QStringLiteral("新对话"), _appBar);
    _newConversationButton->setObjectName(QStringLiteral("assistant-new-conversation"));
    connect(_newConversationButton, &QAbstractButton::clicked, this, [this] { detach(_startNewConversation()); });
    row->addWidget(_newConversationButton);
}

// The content scrolls, so the headline and the suggestions stay reachable in a low window. The
// caller puts the returned widget into the conversation stack, which then owns it.
QWidget* AiAssistantPage::_buildEmptyState()
{
    auto* scroller = new QScrollArea;
    leaveTabStopsToContent(scroller);
    scroller->setObjectName(QStringLiteral("assistant-empty-state"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    auto* content = new QWidget(scroller);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 48, 24, 24);
    column->setSpacing(16);
    // One part of the spare height goes above the logo and two parts go below the buttons: 300
    // spare pixels put the logo 100 pixels lower, somewhat above the middle.
    column->addStretch(1);
    auto* logo = new MirelLogo(76, true, content);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    auto* headline = new OrvuText(QStringLiteral("今天想做什么？"), OrvuTextRole::headlineSmall, content);
    headline->setObjectName(QStringLiteral("assistant-empty-headline"));
    headline->setWeight(QFont::Black);
    headline->setAlignment(Qt::AlignHCenter);
    column->addWidget(headline);
    auto* chips = new CentredChips(content);
    chips->setObjectName(QStringLiteral("assistant-starter-chips"));
    const QStringList starters { QStringLiteral("安排我今天的课程和 DDL"), QStringLiteral("帮我写一封课程邮件"),
        QStringLiteral("查看 iVelta 最近作业"), QStringLiteral("我现在在哪里？") };
    for (qsizetype i = 0; i < starters.size(); ++i) {
        auto* chip = new QPushButton(starters.at(i), chips);
        chip->setObjectName(QStringLiteral("assistant-starter-%1").arg(i));
        chip->setProperty("orvuVariant", QStringLiteral("outlined"));
        chip->setCursor(Qt::PointingHandCursor);
        activateOnEnter(chip);
        const QString text = starters.at(i);
        // A suggestion goes into the composer and is not sent, so the user can still change it.
        connect(chip, &QPushButton::clicked, this, [this, text] { _fillComposer(text); });
        chips->add(chip);
    }
    column->addWidget(chips);
    column->addStretch(2);
    scroller->setWidget(content);
    return scroller;
}

// Serves both the side pane and the drawer. The callbacks come from _historyHooks and hold the
// page weakly, so a panel that outlives the page for a moment does no harm by calling them.
QWidget* AiAssistantPage::_buildHistoryContent(bool inDrawer, QWidget* parent)
{
    const AiAssistantHistoryHooks hooks = _historyHooks(inDrawer);
    const QPointer<AiAssistantPage> self(this);
    AssistantHistoryPanelCallbacks callbacks;
    callbacks.closeDrawer = hooks.onCloseDrawer;
    callbacks.scrollToBottom = [self] {
        if (self) {
            self->_scrollToBottom();
        }
    };
    callbacks.openResourceLibrary = hooks.onOpenResources;
    callbacks.attachResource = [self](const AssistantResourceItem& item) {
        if (self) {
            self->_attachmentList->attachResource(item);
        }
    };
    callbacks.openStudyDocument = hooks.onOpenStudyDocument;
    callbacks.windowWidth = hooks.windowWidth;
    auto* panel = new AssistantHistoryPanel(_controller, _resourceLibrary, std::move(callbacks), parent);
    panel->setObjectName(QStringLiteral("assistant-history-content"));
    return panel;
}

// Gathers what a history side may do with the page. The controller and the library are those of
// the moment of the call; the functions look at the page when they run.
AiAssistantHistoryHooks AiAssistantPage::_historyHooks(bool inDrawer)
{
    const QPointer<AiAssistantPage> self(this);
    AiAssistantHistoryHooks hooks;
    hooks.controller = _controller;
    hooks.resourceLibrary = _resourceLibrary;
    hooks.onNewConversation = [self] {
        if (self) {
            detach(self->_startNewConversation());
        }
    };
    hooks.onOpenMemories = [self] {
        if (self) {
            self->_openMemories();
        }
    };
    hooks.onOpenResources = [self] {
        if (self) {
            self->_openResourceLibrary();
        }
    };
    hooks.onOpenStudyDocument = _onOpenStudyDocument;
    // inDrawer is captured by value: from the side pane the call does nothing, as there is no
    // drawer to close.
    hooks.onCloseDrawer = [self, inDrawer] {
        if (self && inDrawer) {
            self->_closeDrawer();
        }
    };
    // After the page is gone the width reads 0, so callers still get a number.
    hooks.windowWidth = [self] { return self ? self->width() : 0; };
    hooks.inDrawer = inDrawer;
    return hooks;
}

// The attachments are handed out through a function, so the receiver sees the list of the moment
// and not a copy from when the hooks were made. Adding and removing go through the page's own
// methods.
AiAssistantAttachmentHooks AiAssistantPage::_attachmentHooks()
{
    const QPointer<AiAssistantPage> self(this);
    AiAssistantAttachmentHooks hooks;
    hooks.controller = _controller;
    hooks.resourceLibrary = _resourceLibrary;
    hooks.attachments = [self] { return self ? self->attachments() : QList<AssistantInputAttachment>(); };
    hooks.addAttachments = [self](QList<AssistantInputAttachment> added) {
        if (self) {
            self->addAttachments(std::move(added));
        }
    };
    hooks.removeAttachment = [self](int index) {
        if (self) {
            self->removeAttachment(index);
        }
    };
    return hooks;
}

void AiAssistantPage::_openAttachmentSources() { detach(_attachmentList->showSources()); }

void AiAssistantPage::_openMemories()
{
    if (_controller) {
        detach(showAssistantMemoriesDialog(this, _controller));
    }
}

void AiAssistantPage::_openResourceLibrary()
{
    // Without a resource library the entry does not react.
    if (_resourceLibrary) {
        detach(_browseResourceLibrary());
    }
}

// The page is used here before the wait and not after it, so closing the page while the dialog is
// open needs no check. Errors are passed on to the controller that was current when the dialog was
// opened.
QCoro::Task<> AiAssistantPage::_browseResourceLibrary()
{
    AssistantResourceLibraryDialogRequest request;
    request.library = _resourceLibrary;
    request.nativeActions = _nativeActions;
    request.reportError = [controller = _controller](const QString& message) {
        if (controller) {
            controller->reportError(message);
        }
    };
    auto dialog = showAssistantResourceLibraryDialog(this, std::move(request));
    co_await std::move(dialog);
}

QWidget* AiAssistantPage::_buildMemoryEditor(const QString& text, bool inDialog, QWidget* parent)
{
    return new AssistantMemoryEditor(
        inDialog ? OrvuAdaptiveModalPresentation::dialog : OrvuAdaptiveModalPresentation::bottomSheet, text, parent);
}

// ---- Layout by width ----

void AiAssistantPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _updateLayout();
}

// Several answers depend on where the page sits in the widget tree, which can differ between
// construction and showing: the theme of the parent, the library scope and the navigator. They are
// looked up again here.
void AiAssistantPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _applyTheme();
    // The library's scope is above the navigator the page was pushed on.
    _lookUpResourceLibrary();
    _assistantContext->refresh();
    _updateLayout();
    // _updateLayout returns early when the window class is the same. This separate call makes sure
    // the back button follows the navigator even then.
    _updateAppBar();
    // The page takes the focus itself so that Escape works right after opening. A control inside
    // it that already has the focus keeps it, and a compact page, which has no Escape action, does
    // not take it.
    if (_windowClass != OrvuWindowClass::compact && !hasFocus() && !isAncestorOf(QApplication::focusWidget())) {
        setFocus(Qt::OtherFocusReason);
    }
}

bool AiAssistantPage::_canPop() const
{
    OrvuNavigator* navigator = OrvuNavigator::of(this);
    return navigator && navigator->canPop();
}

// Asks the navigator again before popping. With nothing beneath the page, the call does nothing.
void AiAssistantPage::_maybePop()
{
    OrvuNavigator* navigator = OrvuNavigator::of(this);
    if (navigator && navigator->canPop()) {
        navigator->pop();
    }
}

void AiAssistantPage::keyPressEvent(QKeyEvent* event)
{
    // Escape leaves the page just where the back button may be shown: not in a compact window and
    // not without a page to return to. In the other cases the key goes on to the code below.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier
        && _windowClass != OrvuWindowClass::compact && _canPop()) {
        event->accept();
        _maybePop();
        return;
    }
    // Enter on a focused button of the page presses it, as in the modals above it: the platform's
    // push buttons (actions, memory suggestions, retry) take only Space outside a dialog of their own.
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    if (button && isAncestorOf(button) && pressOnEnter(button, event)) {
        return;
    }
    QWidget::keyPressEvent(event);
}

bool AiAssistantPage::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }

void AiAssistantPage::_openDrawer()
{
    // In an expanded window the same history is already in the side pane, so the drawer stays
    // shut.
    if (_windowClass != OrvuWindowClass::expanded) {
        _drawer->open();
    }
}

void AiAssistantPage::_closeDrawer()
{
    if (_drawer->isOpen()) {
        _drawer->close();
    }
}

// Works in steps of the window class, not in pixels: dragging the window edge within one class
// returns at once. The history content lives either in the pane or in the drawer, so the drawer is
// closed before the pane is filled.
void AiAssistantPage::_updateLayout()
{
    const int windowClass = OrvuWindowClass::forWidth(width());
    if (windowClass == _windowClass) {
        return;
    }
    _windowClass = windowClass;
    const bool expanded = windowClass == OrvuWindowClass::expanded;
    if (expanded) {
        _closeDrawer();
        if (!_paneContent) {
            _paneContent = _buildHistoryContent(false, _pane);
            _pane->layout()->addWidget(_paneContent);
        }
    } else if (_paneContent) {
        // The content is deleted once control is back in the event loop, but the pointer is
        // cleared now, so widening the window again builds fresh content instead of reusing a
        // dying panel.
        _paneContent->deleteLater();
        _paneContent = nullptr;
    }
    _pane->setVisible(expanded);
    // The panel reads the page's width through its callback, and this call tells it that the width
    // has changed class.
    if (auto* panel = qobject_cast<AssistantHistoryPanel*>(_paneContent.data())) {
        panel->updateForWindowWidth();
    }
    _updateAppBar();
}

// Compact shows the menu button. Medium shows the history button, and the menu button if there is
// nothing to go back to. Expanded shows the conversation title in place of the logo. The back
// button appears in the two wider classes when the navigator can pop.
void AiAssistantPage::_updateAppBar()
{
    const bool compact = _windowClass == OrvuWindowClass::compact;
    const bool medium = _windowClass == OrvuWindowClass::medium;
    const bool expanded = _windowClass == OrvuWindowClass::expanded;
    const bool canPop = _canPop();
    const bool back = !compact && canPop;
    _backButton->setVisible(back);
    _drawerButton->setVisible(compact || (medium && !canPop));
    _logoTitle->setVisible(!expanded);
    _conversationTitle->setVisible(expanded);
    _historyButton->setVisible(medium);
    // Everything below reads the controller, so its parts are hidden or disabled here and the
    // method ends.
    if (!_controller) {
        _branchSwitcher->hide();
        _tokenCount->hide();
        _newConversationButton->setEnabled(false);
        return;
    }
    if (expanded) {
        const std::optional<AssistantConversation> current = _controller->currentConversation();
        const QString title = current ? current->title : QString();
        // A title of blanks counts as none and gets the fallback text, but a real title is shown
        // untrimmed.
        const QString shown = title.trimmed().isEmpty() ? QStringLiteral("新对话") : title;
        // This runs on every notification of a streaming reply. Setting the text only when it
        // differs avoids laying the bar out again for nothing.
        if (_conversationTitle->text() != shown) {
            _conversationTitle->setText(shown);
        }
    }
    const QList<AssistantConversation> branches = _controller->currentConversationBranches();
    const int n = int(branches.size());
    // A single branch leaves nothing to switch. With three branches and index 0 the label reads
    // 1/3, the previous button is disabled and the next one enabled.
    if (n >= 2) {
        const int index = _controller->currentBranchIndex();
        const QString position = QStringLiteral("%1/%2").arg(index + 1).arg(n);
        if (_branchPosition->text() != position) {
            _branchPosition->setText(position);
            _branchSwitcher->setAccessibleName(QStringLiteral("对话分支 %1，共 %2 个").arg(index + 1).arg(n));
        }
        _previousBranch->setEnabled(index >= 1);
        _nextBranch->setEnabled(index + 1 < n);
        _branchSwitcher->show();
    } else {
        _branchSwitcher->hide();
    }
    const std::optional<AssistantQuota>& quota = _controller->quota();
    if (quota) {
        const QString text = quota->unlimited ? QStringLiteral("∞") : formatTokens(quota->remainingTokens);
        if (_tokenCount->text() != text) {
            _tokenCount->setText(text);
        }
        _tokenCount->show();
    } else {
        _tokenCount->hide();
    }
    _newConversationButton->setEnabled(!_controller->loading());
}

// A missing count is treated as 0. 999 stays 999, 12,340 becomes 12.3K and 2,340,000 becomes 2.3M;
// the larger unit is tested first because a million is also above a thousand.
QString AiAssistantPage::formatTokens(std::optional<qint64> remaining)
{
    const qint64 count = remaining.value_or(0);
    if (count >= 1'000'000) {
        return QString::number(double(count) / 1'000'000.0, 'f', 1) + QLatin1Char('M');
    }
    if (count >= 1000) {
        return QString::number(double(count) / 1000.0, 'f', 1) + QLatin1Char('K');
    }
    return QString::number(count);
}

// ---- Following the controller ----

void AiAssistantPage::_handleAssistantChanged()
{
    if (!_controller) {
        return;
    }
    const std::optional<AssistantConversation> current = _controller->currentConversation();
    const int count = current ? int(current->messages.size()) : 0;
    const std::optional<AiAssistantPendingTurn> pendingTurn = _controller->pendingTurn();
    // A turn counts as pending here only if it belongs to the conversation on screen. A reply
    // running elsewhere neither scrolls this view nor counts as finished in it.
    const std::optional<QString> pending = _controller->isSendingCurrentConversation() && pendingTurn
        ? std::optional<QString>(pendingTurn->requestId)
        : std::nullopt;
    // The previous id is copied before the block below overwrites it; the test for a finished turn
    // needs both values.
    const std::optional<QString> before = _lastPendingRequestId;
    // Progress reports of a running turn leave the message count and the request id as they are.
    // They do not scroll, so a user reading further up is not pulled down at each of them.
    if (count != _lastMessageCount || pending != _lastPendingRequestId) {
        _lastMessageCount = count;
        _lastPendingRequestId = pending;
        // Called before the rows are updated, but _scrollToBottom waits for the event loop, so it
        // sees the new rows.
        _scrollToBottom();
    }
    // An id that was there last time and is gone now means that the turn has ended, and its reply
    // may hold an email draft to open.
    if (before && !pending) {
        _scheduleFreshComposeAction();
    }
    _update();
    // Sent last, so that listeners find the page already showing the new state.
    Q_EMIT updated();
}

void AiAssistantPage::_update()
{
    _updateAppBar();
    _updateBody();
}

// Without a controller the content is shown, not the loading state, and the banner is hidden. The
// conversation and the composer are refreshed even behind the loading state, so they are up to
// date when it goes away.
void AiAssistantPage::_updateBody()
{
    const bool loading = _controller && _controller->loading();
    _body->setCurrentWidget(loading ? _loading : _body->widget(1));
    const std::optional<QString> error = _controller ? _controller->errorMessage() : std::nullopt;
    if (error) {
        if (_bannerText->text() != *error) {
            _bannerText->setText(*error);
        }
        _banner->show();
    } else {
        _banner->hide();
    }
    _updateConversation();
    _composer->refresh();
}

// Brings the rows in line with the controller's messages while keeping the widgets of messages
// that did not change, along with the focus and measured heights in them.
void AiAssistantPage::_updateConversation()
{
    const std::optional<AssistantConversation> current
        = _controller ? _controller->currentConversation() : std::optional<AssistantConversation>();
    const QList<AssistantStoredMessage> messages = current ? current->messages : QList<AssistantStoredMessage>();
    const QString conversationId = current ? current->id : QString();
    const bool sending = _controller && _controller->isSendingCurrentConversation();

    // An empty conversation with a running turn shows the list, because the progress row appears
    // there.
    if (messages.isEmpty() && !sending) {
        _conversationStack->setCurrentWidget(_emptyState);
    } else {
        _conversationStack->setCurrentWidget(_scrollArea);
    }

    // While the message list is the controller's same storage, no row can have changed: a
    // progress notification stops here.
    const bool unchanged = conversationId == _shownConversationId && messages.constData() == _shownMessages.constData()
        && messages.size() == _shownMessages.size() && sending == _shownSending;
    if (!unchanged) {
        QHash<QString, AiAssistantMessageRow*> kept;
        QList<AiAssistantMessageRow*> order;
        const qsizetype last = messages.size() - 1;
        // One set of callbacks is shared by all rows built in this pass. Rows kept from earlier
        // passes go on with their older set, which works the same, since the functions hold
        // nothing but the weak page pointer.
        const std::shared_ptr<const AiAssistantRowCallbacks> callbacks = [this] {
            const QPointer<AiAssistantPage> self(this);
            auto c = std::make_shared<AiAssistantRowCallbacks>();
            c->action = [self](const AssistantAction& action) {
                if (self) {
                    detach(self->previewAction(action));
                }
            };
            c->copy = [self](const QString& text) {
                if (self) {
                    self->_copyMessage(text);
                }
            };
            c->edit = [self](int index) {
                if (self) {
                    detach(self->_editUserMessage(index));
                }
            };
            c->regenerate = [self](int index) {
                if (self) {
                    // The inner function uses _controller unchecked: _withMessage calls it only
                    // when there is a controller.
                    self->_withMessage(index, [self](const AssistantStoredMessage& message) {
                        detach(self->_controller->regenerateAssistantMessage(message));
                    });
                }
            };
            c->feedback = [self](int index, std::optional<AssistantMessageFeedback> feedback) {
                if (self) {
                    self->_withMessage(index, [self, feedback](const AssistantStoredMessage& message) {
                        detach(self->_controller->setMessageFeedback(message, feedback));
                    });
                }
            };
            c->retry = [self](int index) {
                if (self) {
                    self->_withMessage(index, [self](const AssistantStoredMessage& message) {
                        detach(self->_controller->retryFailedMessage(message));
                    });
                }
            };
            c->saveSuggestion = [self](int index, int suggestion, bool editFirst) {
                if (self) {
                    detach(self->_saveMemorySuggestion(index, suggestion, editFirst));
                }
            };
            c->dismissSuggestion = [self](int index, int suggestion) {
                if (self) {
                    self->_withMessage(index, [self, suggestion](const AssistantStoredMessage& message) {
                        // The suggestion index dates from when the row was built, so it is checked
                        // against the message as it is now.
                        if (suggestion >= 0 && suggestion < message.memorySuggestions.size()) {
                            detach(self->_controller->dismissMemorySuggestion(
                                message, std::as_const(message.memorySuggestions).at(suggestion)));
                        }
                    });
                }
            };
            return c;
        }();
        for (qsizetype i = 0; i < messages.size(); ++i) {
            const AssistantStoredMessage& message = messages.at(i);
            const bool assistant = !message.isUser();
            AiAssistantRowOffers offers;
            // Editing and regenerating would start another turn and are withdrawn while one is
            // running. Feedback stays available for any reply that is not an error. Retry is
            // limited to the last message.
            offers.edit = message.isUser() && !sending;
            offers.regenerate = assistant && !message.isError && !sending;
            offers.feedback = assistant && !message.isError;
            offers.retry = message.canRetry() && i == last;
            const QString key = rowKey(conversationId, int(i), message);
            // take removes the row from _rows, so whatever is left there after the loop belongs to
            // messages that are no longer shown.
            AiAssistantMessageRow* row = _rows.take(key);
            // Same key but a different value, for example new feedback or a dismissed suggestion:
            // the row is built once per message, so it is replaced. Deleting it later lets a click
            // handler of that same row finish first.
            if (row && !(row->message() == message)) {
                row->deleteLater();
                row = nullptr;
            }
            if (!row) {
                row = new AiAssistantMessageRow(message, int(i), offers, callbacks, _rowsHost);
                ++_rowsBuilt;
            } else {
                row->setIndex(int(i));
                if (!(row->offers() == offers)) {
                    row->setOffers(offers);
                }
            }
            kept.insert(key, row);
            order.append(row);
        }
        for (AiAssistantMessageRow* gone : std::as_const(_rows)) {
            // Hidden at once, because the deletion waits for the event loop and the old row would
            // stay on screen until then.
            gone->hide();
            gone->deleteLater();
        }
        _rows = std::move(kept);
        // The lists hold pointers, so a change of offers alone leaves the order equal and the
        // layout is not touched.
        if (order != _rowOrder) {
            // Re-seat the rows in order; the thinking row and the closing stretch follow.
            while (QLayoutItem* item = _rowsLayout->takeAt(0)) {
                // This deletes the layout's items, not the row widgets, which are children of
                // _rowsHost and are added again below.
                delete item;
            }
            for (AiAssistantMessageRow* row : std::as_const(order)) {
                _rowsLayout->addWidget(row);
                row->show();
            }
            if (_thinkingRow) {
                _rowsLayout->addWidget(_thinkingRow);
            }
            _rowsLayout->addStretch(1);
            _rowOrder = order;
        }
        _shownConversationId = conversationId;
        // Keeping this copy costs no more than a reference, and it is what makes the storage
        // comparison above reliable.
        _shownMessages = messages;
        _shownSending = sending;
    }
    // Outside the block on purpose: progress lines change while the message list stays the same.
    _updateThinkingRow();
}

void AiAssistantPage::_updateThinkingRow()
{
    const bool sending = _controller && _controller->isSendingCurrentConversation();
    if (!sending) {
        if (_thinkingRow) {
            // The row is taken out and the pointer cleared right away, so a later re-seating of
            // the rows cannot add a widget that is about to be deleted.
            _rowsLayout->removeWidget(_thinkingRow);
            _thinkingRow->hide();
            _thinkingRow->deleteLater();
            _thinkingRow = nullptr;
        }
        return;
    }
    const std::optional<QString>& id = _controller->currentConversationId();
    const std::optional<AiAssistantPendingTurn> pending
        = _controller->pendingTurnForConversation(id.value_or(QString()));
    QList<AssistantActivity> activities = pending ? pending->activities : QList<AssistantActivity>();
    if (!_thinkingRow) {
        _thinkingRow = new AiAssistantThinkingRow(std::move(activities), _rowsHost);
        // Before the closing stretch.
        _rowsLayout->insertWidget(_rowsLayout->count() - 1, _thinkingRow);
        _thinkingRow->show();
        return;
    }
    // The existing row is updated instead of replaced, which keeps the lines unfolded if the user
    // has opened them.
    _thinkingRow->setActivities(std::move(activities));
}

// Resolves a row's index at the time of the call. Without a controller or conversation, or with an
// index out of range, the function is not called, so callers that need to know must record it
// themselves. The reference is valid during the call; what is needed after a wait has to be
// copied.
void AiAssistantPage::_withMessage(int index, const std::function<void(const AssistantStoredMessage&)>& call)
{
    if (!_controller) {
        return;
    }
    const std::optional<AssistantConversation> current = _controller->currentConversation();
    if (!current) {
        return;
    }
    // Read through const access, so the reference stays inside the controller's own list.
    const QList<AssistantStoredMessage>& messages = current->messages;
    if (index < 0 || index >= messages.size()) {
        return;
    }
    call(messages.at(index));
}

void AiAssistantPage::_scrollToBottom()
{
    const QPointer<AiAssistantPage> self(this);
    // The wait gives the layout a chance to take in new rows. The visible page of the stack is
    // tested afterwards, as the conversation may have become empty by then.
    QTimer::singleShot(0, this, [self] {
        if (!self || self->_conversationStack->currentWidget() != self->_scrollArea) {
            return;
        }
        // A running scroll is stopped and a new one starts from the present position, so calls in
        // quick succession continue the movement without a jump back.
        self->_scrollAnimation->stop();
        self->_scrollAnimation->setProperty("from", self->_scrollArea->verticalScrollBar()->value());
        self->_scrollAnimation->start();
    });
}

void AiAssistantPage::_copyMessage(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    OrvuMessenger::of(this).showSnackBar(
        { OrvuSnackContent::plain(QStringLiteral("已复制")), std::chrono::milliseconds(4000) });
}

// Opens the edit form and sends the changed text from the same message on. The index alone cannot
// be relied on after the wait, so the text it stood for is remembered and compared before anything
// is edited.
QCoro::Task<> AiAssistantPage::_editUserMessage(int index)
{
    const QPointer<AiAssistantPage> self(this);
    QString content;
    _withMessage(index, [&content](const AssistantStoredMessage& message) { content = message.content; });
    // Empty covers both a message without text and an index that no longer leads to one.
    if (content.isEmpty()) {
        co_return;
    }
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("编辑消息");
    request.maxHeight = 520;
    request.maxWidth = 620;
    request.showDragHandle = true;
    request.contentKey = QStringLiteral("assistant-edit-message-modal");
    request.builder = [content](QWidget*, OrvuAdaptiveModalPresentation presentation) -> QWidget* {
        return editMessageForm(content, presentation == OrvuAdaptiveModalPresentation::dialog);
    };
    auto showing = showOrvuAdaptiveModal(this, std::move(request));
    const QVariant result = co_await std::move(showing);
    // After the wait the page may be gone, the modal may have been closed without an answer, or
    // the controller may have been taken away. Each of these ends the edit.
    if (!self || !result.isValid() || !self->_controller) {
        co_return;
    }
    const QString text = result.toString();
    // The task is made inside the callback but awaited outside it, so it is kept in an optional.
    // An empty one means that the message was no longer there or had changed.
    std::optional<QCoro::Task<>> editing;
    self->_withMessage(index, [&](const AssistantStoredMessage& message) {
        // The row was for this text; a conversation that changed meanwhile is not edited.
        if (message.content == content) {
            editing.emplace(self->_controller->editUserMessage(message, text));
        }
    });
    if (!editing) {
        co_return;
    }
    co_await std::move(*editing);
    if (self) {
        self->_scrollToBottom();
    }
}

// Saves one memory suggestion, either as it is or after the user has edited it in a modal. The
// suggestion is copied at the start so that it can be recognised again after the wait.
QCoro::Task<> AiAssistantPage::_saveMemorySuggestion(int index, int suggestionIndex, bool editFirst)
{
    const QPointer<AiAssistantPage> self(this);
    std::optional<AssistantMemorySuggestion> suggestion;
    _withMessage(index, [&](const AssistantStoredMessage& message) {
        if (suggestionIndex >= 0 && suggestionIndex < message.memorySuggestions.size()) {
            suggestion = message.memorySuggestions.at(suggestionIndex);
        }
    });
    if (!suggestion) {
        co_return;
    }
    QString content = suggestion->content;
    if (editFirst) {
        OrvuAdaptiveModalRequest request;
        request.title = QStringLiteral("编辑记忆建议");
        request.maxHeight = 360;
        request.maxWidth = 560;
        request.contentKey = QStringLiteral("assistant-memory-suggestion-editor");
        const QString initial = content;
        // The builder takes its text by value and the page weakly, because the modal may call it
        // after this point. With the page gone it still has to return a widget, so it gives an
        // empty one.
        request.builder = [self, initial](QWidget*, OrvuAdaptiveModalPresentation presentation) -> QWidget* {
            return self
                ? self->_buildMemoryEditor(initial, presentation == OrvuAdaptiveModalPresentation::dialog, nullptr)
                : new QWidget;
        };
        auto showing = showOrvuAdaptiveModal(this, std::move(request));
        const QVariant result = co_await std::move(showing);
        if (!self || !result.isValid()) {
            co_return;
        }
        content = result.toString();
    }
    // self needs no test here: with editFirst it was checked right after the wait, and without it
    // the coroutine has not been suspended yet.
    if (!self->_controller) {
        co_return;
    }
    std::optional<QCoro::Task<>> saving;
    const AssistantMemorySuggestion expected = *suggestion;
    self->_withMessage(index, [&](const AssistantStoredMessage& message) {
        // The same position must still hold an equal suggestion. If one was dismissed meanwhile
        // and the others moved up, nothing is saved in its place.
        if (suggestionIndex < message.memorySuggestions.size()
            && std::as_const(message.memorySuggestions).at(suggestionIndex) == expected) {
            saving.emplace(self->_controller->saveMemorySuggestion(
                message, std::as_const(message.memorySuggestions).at(suggestionIndex), content));
        }
    });
    if (saving) {
        co_await std::move(*saving);
    }
}

// The drawer closes and the list scrolls once the controller has finished, not at the click. The
// page is tested in between, as it can be closed during the wait.
QCoro::Task<> AiAssistantPage::_startNewConversation()
{
    const QPointer<AiAssistantPage> self(this);
    if (!_controller) {
        co_return;
    }
    auto starting = _controller->startNewConversation();
    co_await std::move(starting);
    if (!self) {
        co_return;
    }
    self->_closeDrawer();
    self->_scrollToBottom();
}

void AiAssistantPage::_selectBranch(int index)
{
    if (!_controller) {
        return;
    }
    _controller->selectBranch(index);
    _scrollToBottom();
}

// ---- Composer ----

bool AiAssistantPage::_composerUnavailable() const
{
    if (!_controller || !_controller->enabled()) {
        return true;
    }
    const std::optional<AssistantCapabilities>& capabilities = _controller->capabilities();
    return !capabilities || !capabilities->available;
}

void AiAssistantPage::_send()
{
    AiAssistantComposerField* field = _composer->field();
    const QString text = field->toPlainText().trimmed();
    // Attachments without text may be sent; with neither there is nothing to do.
    if (text.isEmpty() && _attachmentList->isEmpty()) {
        return;
    }
    // All refusals come before the attachments are taken and the field is cleared, so a refused
    // send leaves the draft as it was.
    if (_composerUnavailable() || !_controller || _controller->isSendingCurrentConversation()) {
        return;
    }
    // takeAll empties the list and the field is cleared before the controller is called. Changes
    // that it signals while starting the turn therefore find an empty composer.
    QList<AssistantInputAttachment> taken = _attachmentList->takeAll();
    field->clear();
    AiAssistantSendOptions options;
    options.attachments = std::move(taken);
    detach(_controller->send(text, std::move(options)));
    _scrollToBottom();
}

// Replaces the selection with a line break, as typing would, and leaves the cursor behind it.
void AiAssistantPage::_insertComposerNewLine()
{
    AiAssistantComposerField* field = _composer->field();
    QTextCursor cursor = field->textCursor();
    const int length = int(field->toPlainText().size());
    int start = cursor.selectionStart();
    int end = cursor.selectionEnd();
    if (start < 0 || end < 0) {
        start = end = length;
    }
    // The selected text goes away, so it does not count. In a full field a plain cursor is
    // refused, while a selection of 3 characters leaves room and is replaced.
    if (length - (end - start) >= kComposerMaxLength) {
        return;
    }
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(QStringLiteral("\n"));
    field->setTextCursor(cursor);
}

// Replaces what is in the field, puts the cursor at the end and moves the focus there, ready for
// typing on.
void AiAssistantPage::_fillComposer(const QString& text)
{
    AiAssistantComposerField* field = _composer->field();
    field->setPlainText(text);
    QTextCursor cursor = field->textCursor();
    cursor.movePosition(QTextCursor::End);
    field->setTextCursor(cursor);
    field->setFocus(Qt::OtherFocusReason);
}

// A suggestion must not destroy a draft. With an empty field and no attachments it is sent at
// once. With attachments waiting it is put into the field, so the user sends both together. If the
// field holds text, the suggestion is not used and the field gets the focus.
void AiAssistantPage::_selectSuggestion(const AssistantSuggestion& suggestion)
{
    AiAssistantComposerField* field = _composer->field();
    if (suggestion.isOther) {
        field->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!_controller || _controller->isSendingCurrentConversation()) {
        return;
    }
    if (field->toPlainText().trimmed().isEmpty()) {
        if (_attachmentList->isEmpty()) {
            detach(_controller->send(suggestion.message));
            _scrollToBottom();
            return;
        }
        _fillComposer(suggestion.message);
        return;
    }
    field->setFocus(Qt::OtherFocusReason);
}

void AiAssistantPage::addAttachments(QList<AssistantInputAttachment> attachments)
{
    if (!attachments.isEmpty()) {
        _attachmentList->addAttachments(attachments);
    }
}

void AiAssistantPage::removeAttachment(int index) { _attachmentList->removeAt(index); }

// ---- Actions ----

QCoro::Task<> AiAssistantPage::previewAction(AssistantAction action)
{
    const QPointer<AiAssistantPage> self(this);
    const QPointer<AiAssistantController> controller = _controller;
    if (!controller) {
        co_return;
    }
    const AssistantToolDefinition& definition = AssistantToolRegistry::definitionFor(action.type);
    // The registry's definition decides, not the action alone. An action that leaves out a
    // required confirmation is stopped and reported instead of being run.
    if (definition.requiresConfirmation && !action.requiresConfirmation) {
        controller->reportError(kUndeclaredConfirmation);
        co_return;
    }
    if (definition.executionMode == AssistantToolExecutionMode::unsupported) {
        controller->reportError(QString());
        co_return;
    }
    if (isQuizKind(action.type)) {
        auto confirming = _confirmQuizAction(action);
        const bool confirmed = co_await std::move(confirming);
        if (!self || !confirmed) {
            co_return;
        }
    }
    if (!_onExecuteAction) {
        co_return;
    }
    // Read before the call below, because that call moves the action away.
    const bool userConfirmed = action.requiresConfirmation;
    // After this wait nothing of the page is used, just the weak controller pointer, so an action
    // may run on after the page has closed. Failures of any kind are caught here, as the callers
    // detach this task and do not look at its outcome.
    try {
        auto running = _onExecuteAction(std::move(action), userConfirmed);
        co_await std::move(running);
    } catch (const AiAssistantActionException& error) {
        if (controller) {
            controller->reportError(error.message());
        }
    } catch (const std::exception& error) {
        if (controller) {
            controller->reportError(error);
        }
    } catch (...) {
        qCWarning(lcAssistant) << "an assistant action failed:" << currentFailureText();
        if (controller) {
            controller->reportError(QString());
        }
    }
}

// Asks with a dialog and returns true for an explicit yes. Without a navigator there is nowhere to
// ask, which counts as no.
QCoro::Task<bool> AiAssistantPage::_confirmQuizAction(const AssistantAction& action)
{
    OrvuNavigator* navigator = OrvuNavigator::of(this);
    if (!navigator) {
        co_return false;
    }
    const qsizetype n = action.quizResponses.size();
    QString title;
    QString text;
    QString confirm;
    switch (action.type) {
    case AssistantActionType::startQuizAttempt:
        title = QStringLiteral("确认开始 Quiz");
        text = QStringLiteral("将创建新的作答 attempt。开始后，Mirel需要重新读取题目。");
        confirm = QStringLiteral("开始");
        break;
    case AssistantActionType::saveQuizAnswers:
        title = QStringLiteral("确认保存答案");
        text = QStringLiteral("将保存 %1 个答案字段，保留本次 attempt，尚不会交卷。").arg(n);
        confirm = QStringLiteral("保存答案");
        break;
    // Reached by the final submission, since previewAction comes here just for the three kinds of
    // isQuizKind.
    default:
        title = QStringLiteral("确认最终交卷");
        text = QStringLiteral("将提交 %1 个答案字段并结束本次 attempt。提交后不可撤回。").arg(n);
        confirm = QStringLiteral("最终交卷");
        break;
    }
    OrvuAdaptiveModalRequest request;
    request.title = title;
    request.maxWidth = 420;
    request.maxHeight = 320;
    request.contentKey = QStringLiteral("assistant-quiz-confirm-dialog");
    // The texts are copied into the builder, so it does not depend on this coroutine's variables
    // or on the action.
    request.builder = [title, text, confirm](QWidget*, OrvuAdaptiveModalPresentation) -> QWidget* {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(24, 22, 24, 18);
        column->setSpacing(12);
        auto* heading = new OrvuText(title, OrvuTextRole::titleLarge, content);
        heading->setObjectName(QStringLiteral("assistant-quiz-confirm-title"));
        heading->setWeight(QFont::DemiBold);
        column->addWidget(heading);
        auto* body = new OrvuText(text, OrvuTextRole::bodyMedium, content);
        body->setObjectName(QStringLiteral("assistant-quiz-confirm-text"));
        column->addWidget(body);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("取消"), content);
        cancel->setObjectName(QStringLiteral("assistant-quiz-confirm-cancel"));
        cancel->setProperty("orvuVariant", QStringLiteral("text"));
        auto* yes = filledButton(confirm, content);
        yes->setObjectName(QStringLiteral("assistant-quiz-confirm-accept"));
        buttons->addWidget(cancel);
        buttons->addWidget(yes);
        column->addLayout(buttons);
        QObject::connect(
            cancel, &QPushButton::clicked, content, [content] { closeEnclosingModalRoute(content, false); });
        QObject::connect(yes, &QPushButton::clicked, content, [content] { closeEnclosingModalRoute(content, true); });
        return content;
    };
    // An alert over the page whatever its width, not the adaptive sheet.
    auto* route = new OrvuModalRoute(OrvuAdaptiveModalPresentation::dialog, request, navigator);
    auto pending = navigator->pushModal(route);
    const QVariant answer = co_await std::move(pending);
    // A dialog closed without a button gives an invalid answer, which is read as a refusal.
    co_return answer.isValid() && answer.toBool();
}

// Opens the email draft of a reply that has just come in, without a click. It looks at the last
// message and stops if that is the user's own or an error.
void AiAssistantPage::_scheduleFreshComposeAction()
{
    if (!_controller) {
        return;
    }
    const std::optional<AssistantConversation> current = _controller->currentConversation();
    if (!current || current->messages.isEmpty()) {
        return;
    }
    const AssistantStoredMessage& last = current->messages.constLast();
    if (last.isUser() || last.isError) {
        return;
    }
    std::optional<AssistantAction> compose;
    int composeCount = 0;
    for (const AssistantAction& action : last.actions) {
        if (action.type == AssistantActionType::composeEmail) {
            ++composeCount;
            compose = action;
        }
    }
    // With two or more drafts in one reply it is not clear which one to open, so none is, and the
    // user picks one in the row.
    if (composeCount != 1) {
        return;
    }
    // The key is made of the conversation, the time of the reply and the draft's id, recipient and
    // subject, with missing values as empty text. It stops the same draft from opening again when
    // a later turn ends with this reply still last.
    const QString key = current->id + QLatin1Char(':') + last.createdAt.toIso8601() + QLatin1Char(':')
        + compose->actionId.value_or(QString()) + QLatin1Char(':') + compose->recipient.value_or(QString())
        + QLatin1Char(':') + compose->subject.value_or(QString());
    if (_presentedComposeActions.contains(key)) {
        return;
    }
    _presentedComposeActions.insert(key);
    const QPointer<AiAssistantPage> self(this);
    const AssistantAction action = *compose;
    // Deferred so that the update which called this can finish and show the reply before anything
    // opens. The action is copied, as the conversation it came from is a local value.
    QTimer::singleShot(0, this, [self, action] {
        if (self) {
            detach(self->previewAction(action));
        }
    });
}

} // namespace orvu
