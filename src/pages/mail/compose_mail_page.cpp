/*
 * Builds the mail compose page and runs its autosave, send, close, attachment and recipient search
 * work as coroutines. The constructor fills in defaults for absent options, creates the widgets,
 * loads the draft, reply or initial text and records that content as the saved baseline. Edits are
 * measured against this baseline, which decides whether a timer tick saves and whether closing
 * asks first. Flags for sending, saving and closing keep these flows apart, and _refreshState
 * copies the first two onto the buttons. Send and close both stop the timer and wait for a running
 * autosave before they read the draft identity or the fields. A liveness token is checked after a
 * suspension before page members are touched, because the page can be destroyed meanwhile.
 */
#include "pages/mail/compose_mail_page.h"

#include "core/detach.h"
#include "core/exceptions.h"
#include "services/campus/remote_campus_directory_service.h"
#include "services/mail/io_mail_sender_avatar_service.h"
#include "services/mail/mail_logging.h"
#include "services/mail/mail_service.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "theme/orvu_theme_extension.h"
#include "widgets/assistant_review_frame.h"
#include "widgets/mail_sender_avatar.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"
#include "widgets/orvu_wrap_layout.h"

#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace orvu {

namespace {

// This is a display text that can stand in a stored message's recipients. _start compares against
// it so that the placeholder doesn't land in the To field as if it were an address.
const QString kNoRecipient = QStringLiteral("未解析到收件人");
const QStringList kEmoji { QStringLiteral("🙂"), QStringLiteral("👍"), QStringLiteral("🎉"), QStringLiteral("🙏") };

// Unfilled buttons get the "text" variant here. A caller that wants another look sets the same
// property again afterwards, as the outlined buttons do, while a filled button carries no variant
// property at all.
QPushButton* textButton(const QString& text, const QString& key, QWidget* parent, bool filled = false)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(key);
    button->setAccessibleName(text);
    if (!filled) {
        button->setProperty("orvuVariant", QStringLiteral("text"));
    }
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The label serves as placeholder and as accessible name, so the field stays identifiable to a
// screen reader once typed text has replaced the placeholder.
QLineEdit* field(const QString& label, const QString& key, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(key);
    edit->setPlaceholderText(label);
    edit->setAccessibleName(label);
    edit->setFrame(false);
    edit->setMinimumHeight(40);
    return edit;
}

// The caption has a fixed width, so the editors of rows stacked in one column start at the same x
// position. The trailing widget may be null; the editor then takes the remaining width.
QWidget* labelledRow(const QString& label, QWidget* editor, QWidget* trailing, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* caption = new OrvuText(label, OrvuTextRole::labelLarge, row);
    caption->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    caption->setFixedWidth(56);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(caption, 0, Qt::AlignVCenter);
    layout->addWidget(editor, 1);
    if (trailing) {
        layout->addWidget(trailing);
    }
    return row;
}

// The desktop's file dialog; a file's bytes are read only when it may be attached.
QCoro::Task<QList<ComposePickedFile>> pickWithDialog(QPointer<QWidget> context, bool imagesOnly)
{
    const QString filter
        = imagesOnly ? QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic)") : QString();
    const QStringList paths = QFileDialog::getOpenFileNames(
        context, imagesOnly ? QStringLiteral("添加图片") : QStringLiteral("添加附件"), QString(), filter);
    QList<ComposePickedFile> picked;
    for (const QString& path : paths) {
        // The size stays unset for something that isn't a readable regular file. An empty file or
        // one above the limit keeps its size but gets no bytes, so the admission step can still
        // tell these cases apart.
        ComposePickedFile file;
        const QFileInfo info(path);
        file.name = info.fileName();
        if (info.isFile() && info.isReadable()) {
            file.size = info.size();
            if (*file.size >= 1 && *file.size <= kComposeMaxAttachmentBytes) {
                QFile reading(path);
                if (reading.open(QIODevice::ReadOnly)) {
                    file.bytes = reading.readAll();
                }
                // The size was taken before the read, so a file that grew, shrank or failed to
                // open in between gives a different byte count. With 100 bytes announced and 80
                // read, the size is cleared and the file looks like an unreadable one instead of
                // carrying truncated content.
                if (file.bytes.size() != *file.size) {
                    qCInfo(lcMail) << "a picked file changed while it was read";
                    file.size.reset();
                }
            }
        }
        picked.append(file);
    }
    co_return picked;
}

// Takes the shared pointer by value so that the coroutine frame keeps the service alive until the
// close finishes, even though the page that started it is already destroyed. A failure is logged
// because nobody is left to receive it.
QCoro::Task<> closeOwnedService(std::shared_ptr<MailService> service)
{
    try {
        auto closing = service->close();
        co_await std::move(closing);
    } catch (const std::exception& error) {
        qCInfo(lcMail) << "closing the compose page's mail service failed:" << error.what();
    }
}

} // namespace

// The order of the last four calls matters. _start writes into widgets that _build made, and those
// writes fire textChanged, which runs _refreshState and so needs the bars, the attachment row and
// the frame to exist.
ComposeMailPage::ComposeMailPage(ComposeMailPageOptions options, QWidget* parent)
    : QWidget(parent)
    , _options(std::move(options))
{
    setObjectName(QStringLiteral("compose-mail-page"));
    setProperty("routeName", QStringLiteral("ComposeMailPage"));
    _directory = _options.recipientDirectory;
    if (!_directory) {
        _directory = std::make_shared<MailRecipientDirectory>(std::make_shared<RemoteCampusDirectoryService>(), true);
    }
    _avatars = _options.avatarService;
    if (!_avatars) {
        _avatars = std::make_shared<IoMailSenderAvatarService>();
        // Remembers that this page made the avatar service, so that the destructor disposes it
        // only then and leaves a service passed in through the options to its owner.
        _ownsAvatars = true;
    }
    if (!_options.timers) {
        _options.timers = [] { return makeEventLoopTimer(); };
    }
    if (!_options.pickFiles) {
        // The function is stored in the page's own options, so it holds a guarded pointer rather
        // than a bare one.
        QPointer<QWidget> self(this);
        _options.pickFiles = [self](bool imagesOnly) { return pickWithDialog(self, imagesOnly); };
    }
    _build();
    _start();
    _applyLayout();
    _refreshState();
}

// The liveness token is killed first, so a coroutine that resumes later sees a dead page and
// leaves its members alone. The recipient directory is disposed whether it was made here or passed
// in, unlike the avatar service, so a caller that supplies one hands it over.
ComposeMailPage::~ComposeMailPage()
{
    _alive.kill();
    _stopAutoSave();
    _autoSaveTimer.reset();
    if (_directory) {
        _directory->dispose();
    }
    if (_ownsAvatars && _avatars) {
        _avatars->dispose();
    }
    if (_options.ownsMailService && _options.mailService) {
        // A destructor can't wait for a coroutine, so the close runs detached with its own
        // reference to the service.
        detach(closeOwnedService(_options.mailService));
    }
}

// A draft takes precedence over a reply when both are set, in the same order as _start fills the
// fields.
QString ComposeMailPage::title() const
{
    if (_options.draft) {
        return QStringLiteral("编辑草稿");
    }
    if (_options.replyTo) {
        return QStringLiteral("回复邮件");
    }
    return QStringLiteral("新建邮件");
}

// ---- building ----

void ComposeMailPage::_build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Both bars are built at once and kept for the life of the page. _applyLayout shows one of
    // them by width, while _refreshState updates both, so a resize during a send already finds the
    // right button states.
    _compactBar = _buildCompactBar();
    _desktopBar = _buildDesktopBar();
    column->addWidget(_compactBar);
    column->addWidget(_desktopBar);
    _savingBar = new QProgressBar(content);
    _savingBar->setObjectName(QStringLiteral("compose-saving-progress"));
    // A range of 0 to 0 puts QProgressBar into its busy mode, which fits a save whose progress is
    // unknown.
    _savingBar->setRange(0, 0);
    _savingBar->setTextVisible(false);
    _savingBar->setFixedHeight(2);
    _savingBar->hide();
    column->addWidget(_savingBar);
    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("compose-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on the suggestion list (or between the fields) leaves the focus in the field: taken by
    // the scroll area, the To field would lose it on the press and close the list under the pointer.
    scroll->setFocusPolicy(Qt::NoFocus);
    // QScrollArea::setWidget switches autoFillBackground on for the widget it receives, so the
    // calls that switch it off have to come after this one. Done earlier, the editor would paint
    // its own background over the canvas.
    scroll->setWidget(_buildEditor());
    // The page paints the canvas; the scroll area and the editor stay see-through.
    scroll->widget()->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    _frame = new AssistantReviewFrame(content, this);
    _frame->setActive(_options.assistantReview);
    outer->addWidget(_frame);
}

QWidget* ComposeMailPage::_buildCompactBar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("compose-app-bar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 6, 8, 6);
    _compactClose = textButton(QStringLiteral("关闭"), QStringLiteral("compose-close"), bar);
    // A slot can't await, so the coroutine is detached. Its own guard flags, not the button, are
    // what make a second click harmless while the first is still running.
    connect(_compactClose, &QPushButton::clicked, this, [this] { detach(requestClose()); });
    layout->addWidget(_compactClose);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* heading = new OrvuText(title(), OrvuTextRole::titleMedium, bar);
    heading->setObjectName(QStringLiteral("compose-title"));
    heading->setAlignment(Qt::AlignHCenter);
    auto* account = new OrvuText(_options.credentials.email, OrvuTextRole::bodySmall, bar);
    account->setObjectName(QStringLiteral("compose-account"));
    account->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    account->setAlignment(Qt::AlignHCenter);
    titles->addWidget(heading);
    titles->addWidget(account);
    layout->addLayout(titles, 1);
    _compactSend = textButton(QStringLiteral("发送"), QStringLiteral("compose-send"), bar);
    connect(_compactSend, &QPushButton::clicked, this, [this] { detach(send()); });
    // The spinner sits in the layout beside the send button, and _refreshState shows exactly one
    // of the two depending on _sending.
    _compactSpinner = new OrvuProgressRing(20, 2.5, bar);
    _compactSpinner->setObjectName(QStringLiteral("compose-send-spinner"));
    _compactSpinner->hide();
    layout->addWidget(_compactSend);
    layout->addWidget(_compactSpinner);
    return bar;
}

QWidget* ComposeMailPage::_buildDesktopBar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("compose-command-bar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(24, 14, 24, 14);
    layout->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* heading = new OrvuText(title(), OrvuTextRole::titleLarge, bar);
    heading->setObjectName(QStringLiteral("compose-desktop-title"));
    auto* account = new OrvuText(_options.credentials.email, OrvuTextRole::bodySmall, bar);
    account->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    titles->addWidget(heading);
    titles->addWidget(account);
    layout->addLayout(titles, 1);
    _desktopSend = textButton(QStringLiteral("发送"), QStringLiteral("compose-desktop-send"), bar, true);
    _desktopSave = textButton(QStringLiteral("存草稿"), QStringLiteral("compose-save-draft"), bar);
    _desktopSave->setProperty("orvuVariant", QStringLiteral("outlined"));
    _desktopPreview = textButton(QStringLiteral("预览"), QStringLiteral("compose-preview"), bar);
    _desktopPreview->setProperty("orvuVariant", QStringLiteral("outlined"));
    _desktopClose = textButton(QStringLiteral("关闭"), QStringLiteral("compose-desktop-close"), bar);
    connect(_desktopSend, &QPushButton::clicked, this, [this] { detach(send()); });
    connect(_desktopSave, &QPushButton::clicked, this, [this] { detach(saveDraftByHand()); });
    connect(_desktopPreview, &QPushButton::clicked, this, [this] { detach(_showPreview()); });
    connect(_desktopClose, &QPushButton::clicked, this, [this] { detach(requestClose()); });
    for (QPushButton* button : { _desktopSend, _desktopSave, _desktopPreview, _desktopClose }) {
        layout->addWidget(button);
    }
    return bar;
}

QWidget* ComposeMailPage::_buildEditor()
{
    auto* editor = new QWidget;
    editor->setObjectName(QStringLiteral("compose-editor"));
    auto* column = new QVBoxLayout(editor);
    column->setContentsMargins(20, 8, 20, 16);
    column->setSpacing(4);

    _to = field(QStringLiteral("收件人"), QStringLiteral("compose-to"), editor);
    // The filter sees focus changes and key presses before the line edit does. This lets the
    // suggestion list take Enter, Escape and the arrow keys while it is open.
    _to->installEventFilter(this);
    // textEdited fires for typing but not for setText, so loading a draft or choosing a suggestion
    // starts no search. textChanged fires for both and keeps the controls in step.
    connect(_to, &QLineEdit::textEdited, this, [this] { _onToEdited(); });
    connect(_to, &QLineEdit::textChanged, this, [this] { _refreshState(); });
    _ccToggle = textButton(QStringLiteral("抄送密送"), QStringLiteral("compose-cc-toggle"), editor);
    connect(_ccToggle, &QPushButton::clicked, this, [this] { _setCcBccShown(!_ccBccShown); });
    column->addWidget(labelledRow(QStringLiteral("收件人"), _to, _ccToggle, editor));

    _suggestions = new QListWidget(editor);
    _suggestions->setObjectName(QStringLiteral("compose-suggestions"));
    // Without focus of its own, the list can be clicked while the To field keeps the focus. If the
    // field lost it, the FocusOut branch in eventFilter would hide the list before the click was
    // complete.
    _suggestions->setFocusPolicy(Qt::NoFocus);
    _suggestions->setMaximumHeight(240);
    _suggestions->setUniformItemSizes(true);
    _suggestions->hide();
    connect(_suggestions, &QListWidget::itemClicked, this,
        [this](QListWidgetItem* item) { _chooseSuggestion(_suggestions->row(item)); });
    column->addWidget(_suggestions);
    column->addWidget(orvuDivider(editor));

    _cc = field(QStringLiteral("抄送"), QStringLiteral("compose-cc"), editor);
    _ccRow = labelledRow(QStringLiteral("抄送"), _cc, nullptr, editor);
    _ccRow->setObjectName(QStringLiteral("compose-cc-row"));
    column->addWidget(_ccRow);
    _bcc = field(QStringLiteral("密送"), QStringLiteral("compose-bcc"), editor);
    _bccRow = labelledRow(QStringLiteral("密送"), _bcc, nullptr, editor);
    _bccRow->setObjectName(QStringLiteral("compose-bcc-row"));
    column->addWidget(_bccRow);
    // Both rows start hidden, matching the initial toggle text. _start opens them through
    // _setCcBccShown when a loaded draft has a Cc value, so that an existing recipient isn't out
    // of sight.
    _ccRow->hide();
    _bccRow->hide();

    _subject = field(QStringLiteral("主题"), QStringLiteral("compose-subject"), editor);
    column->addWidget(labelledRow(QStringLiteral("主题"), _subject, nullptr, editor));
    column->addWidget(orvuDivider(editor));
    column->addWidget(_buildToolbar());

    _body = new QPlainTextEdit(editor);
    _body->setObjectName(QStringLiteral("compose-body"));
    _body->setPlaceholderText(QStringLiteral("正文"));
    _body->setAccessibleName(QStringLiteral("正文"));
    _body->setFrameShape(QFrame::NoFrame);
    _body->setMinimumHeight(220);
    // Here the filter is used just to notice the first focus, which sets _bodyTouched and so
    // decides where inserted text goes.
    _body->installEventFilter(this);
    column->addWidget(_body, 1);
    // The card is shown for a reply and is read only. Its text isn't part of the body field, so it
    // counts neither as a change nor as content; _buildMessage adds the quoted original to the
    // HTML form separately.
    if (_options.replyTo) {
        column->addWidget(_buildQuoteCard());
    }

    auto* attachBar = new QHBoxLayout;
    attachBar->setSpacing(8);
    _addFile = textButton(QStringLiteral("附件"), QStringLiteral("compose-add-file"), editor);
    _addFile->setToolTip(QStringLiteral("添加附件"));
    _addFile->setProperty("orvuVariant", QStringLiteral("outlined"));
    _addImage = textButton(QStringLiteral("图片"), QStringLiteral("compose-add-image"), editor);
    _addImage->setToolTip(QStringLiteral("添加图片"));
    _addImage->setProperty("orvuVariant", QStringLiteral("outlined"));
    connect(_addFile, &QPushButton::clicked, this, [this] { detach(addAttachments(false)); });
    connect(_addImage, &QPushButton::clicked, this, [this] { detach(addAttachments(true)); });
    attachBar->addWidget(_addFile);
    attachBar->addWidget(_addImage);
    attachBar->addStretch(1);
    column->addLayout(attachBar);
    _attachmentRow = new QWidget(editor);
    _attachmentRow->setObjectName(QStringLiteral("compose-attachments"));
    // Chips wrap onto more rows: in one row many attachments would squeeze every name to "…".
    _attachmentLayout = new OrvuWrapLayout(8, 8, _attachmentRow);
    _attachmentLayout->setContentsMargins(0, 4, 0, 4);
    column->addWidget(_attachmentRow);
    _footer = new OrvuText(QString(), OrvuTextRole::bodySmall, editor);
    _footer->setObjectName(QStringLiteral("compose-footer"));
    _footer->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    column->addWidget(_footer);

    // Enter in a field goes on to the next one shown (a chosen suggestion takes Enter first).
    connect(_to, &QLineEdit::returnPressed, this,
        [this] { (_ccBccShown ? _cc : _subject)->setFocus(Qt::OtherFocusReason); });
    connect(_cc, &QLineEdit::returnPressed, this, [this] { _bcc->setFocus(Qt::OtherFocusReason); });
    connect(_bcc, &QLineEdit::returnPressed, this, [this] { _subject->setFocus(Qt::OtherFocusReason); });
    connect(_subject, &QLineEdit::returnPressed, this, [this] { _body->setFocus(Qt::OtherFocusReason); });
    connect(_cc, &QLineEdit::textChanged, this, [this] { _refreshState(); });
    connect(_bcc, &QLineEdit::textChanged, this, [this] { _refreshState(); });
    connect(_subject, &QLineEdit::textChanged, this, [this] { _refreshState(); });
    connect(_body, &QPlainTextEdit::textChanged, this, [this] { _refreshState(); });
    return editor;
}

QWidget* ComposeMailPage::_buildToolbar()
{
    auto* toolbar = new QWidget;
    toolbar->setObjectName(QStringLiteral("compose-toolbar"));
    // Wraps on narrow windows instead of widening the editor.
    auto* layout = new OrvuWrapLayout(4, 4, toolbar);
    layout->setContentsMargins(0, 4, 0, 4);
    struct Tool {
        QString label;
        QString key;
        std::function<void()> run;
    };
    // The actions capture the page, and connect copies each function object, so the buttons keep
    // working after this local list is destroyed.
    const QList<Tool> tools {
        { QStringLiteral("项目列表"), QStringLiteral("compose-tool-bullets"),
            [this] { _prefixLines(ComposeLinePrefix::bullets); } },
        { QStringLiteral("编号列表"), QStringLiteral("compose-tool-numbers"),
            [this] { _prefixLines(ComposeLinePrefix::numbers); } },
        { QStringLiteral("引用"), QStringLiteral("compose-tool-quote"),
            [this] { _prefixLines(ComposeLinePrefix::quote); } },
        { QStringLiteral("分隔线"), QStringLiteral("compose-tool-divider"),
            [this] { _insertIntoBody(kComposeDivider); } },
        { QStringLiteral("插入链接"), QStringLiteral("compose-tool-link"), [this] { detach(_insertLink()); } },
        { QStringLiteral("表情"), QStringLiteral("compose-tool-emoji"), [this] { _showEmojiMenu(); } },
    };
    for (const Tool& tool : tools) {
        auto* button = textButton(tool.label, tool.key, toolbar);
        button->setFocusPolicy(Qt::NoFocus); // the body keeps its selection
        connect(button, &QPushButton::clicked, this, tool.run);
        layout->addWidget(button);
    }
    return toolbar;
}

// Call this with _options.replyTo set, since it is dereferenced without a check; _buildEditor
// tests it first.
QWidget* ComposeMailPage::_buildQuoteCard()
{
    const MailMessageDetail& replied = *_options.replyTo;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto line = [&](const QString& label, const QString& value) {
        auto* text = new OrvuText(label + QStringLiteral("：") + value, OrvuTextRole::bodySmall, content);
        text->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        text->setMaxLines(1);
        column->addWidget(text);
    };
    line(QStringLiteral("发件人"), replied.sender);
    if (replied.receivedAt) {
        line(QStringLiteral("时　间"), replied.receivedAt->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    }
    line(QStringLiteral("收件人"), replied.recipients);
    line(QStringLiteral("主　题"), replied.subject);
    // simplified() turns line breaks and runs of spaces into single spaces, so the excerpt is one
    // flowing paragraph. A flattened text of 250 characters is cut to its first 200 plus "...",
    // giving 203, and the label may shorten it further to four lines.
    QString flat = replied.plainText.simplified();
    if (flat.size() > 200) {
        flat = flat.left(200) + QStringLiteral("...");
    }
    auto* excerpt = new OrvuText(flat, OrvuTextRole::bodyMedium, content);
    excerpt->setObjectName(QStringLiteral("compose-quote-text"));
    excerpt->setMaxLines(4);
    column->addWidget(excerpt);
    auto* card = new OrvuSurfaceCard(content, { .padding = QMargins(14, 12, 14, 12) });
    card->setObjectName(QStringLiteral("compose-quote-card"));
    return card;
}

// ---- start and state ----

void ComposeMailPage::_start()
{
    if (_options.draft) {
        const MailMessageDetail& draft = *_options.draft;
        const QString to = draft.recipients == kNoRecipient ? QString() : composeAddressFrom(draft.recipients);
        _to->setText(to);
        _cc->setText(draft.cc.value_or(QString()));
        _subject->setText(draft.subject);
        _body->setPlainText(draft.plainText);
        // A UID identifies a message only together with its mailbox's UID validity. Without the
        // validity no identity is kept, so the first save names no earlier version and a send
        // deletes no draft.
        if (draft.mailboxUidValidity) {
            _draftIdentity = MailDraftIdentity { draft.uid, *draft.mailboxUidValidity };
        }
        if (!_cc->text().trimmed().isEmpty()) {
            _setCcBccShown(true);
        }
    } else if (_options.replyTo) {
        _to->setText(composeAddressFrom(_options.replyTo->sender));
        _subject->setText(composeReplySubject(_options.replyTo->subject));
    } else {
        _to->setText(_options.initialTo);
        _subject->setText(_options.initialSubject);
        _body->setPlainText(_options.initialBody);
    }
    // setText leaves the cursor at the end, which scrolls a long subject or address so that only
    // its tail shows; a field the user is not typing into starts at its beginning.
    const bool toFocused = !_options.draft && !_options.replyTo;
    for (QLineEdit* field : { _to, _cc, _bcc, _subject }) {
        if (field != _to || !toFocused) {
            field->setCursorPosition(0);
        }
    }
    // The baseline is read back from the widgets after they were filled, so any normalising by the
    // editors is already in it. Prefilled text therefore doesn't count as a change, and closing an
    // untouched page asks nothing.
    _saved = _fields();
    _savedSignature = composeAttachmentSignature(_attachments);
    _reviewActive = _options.assistantReview;
    _frame->setActive(_reviewActive);
    // The timer exists only when autosave is on. _startAutoSave and _stopAutoSave test the
    // pointer, so the send and close paths can call them without looking at the option.
    if (_options.autoSaveDrafts) {
        _autoSaveTimer = _options.timers();
        _startAutoSave();
    }
    _refreshAttachments();
    // The attachment chips are tinted from the theme: a light/dark switch draws them again.
    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, [this] { _refreshAttachments(); });
}

void ComposeMailPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A dynamic property marks that the initial focus was given. showEvent runs again each time
    // the page is shown, and without the mark a return to the page would pull the focus away from
    // the field being edited.
    static const char* const kFocused = "composeFocused";
    if (property(kFocused).toBool()) {
        return;
    }
    setProperty(kFocused, true);
    // A reply starts in the body because its recipient is already filled in, and a new message
    // starts in To. A draft gets no focus from here.
    if (_options.replyTo && !_options.draft) {
        _body->setFocus(Qt::OtherFocusReason);
    } else if (!_options.draft) {
        _to->setFocus(Qt::OtherFocusReason);
    }
}

void ComposeMailPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), OrvuThemeExtension::color(orvuTheme(this).canvas));
}

void ComposeMailPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _applyLayout();
}

// The limit is inclusive: a page exactly kDesktopWidth wide already uses the desktop bar.
bool ComposeMailPage::isDesktopLayout() const { return width() >= kDesktopWidth; }

void ComposeMailPage::_applyLayout()
{
    const bool desktop = isDesktopLayout();
    _compactBar->setVisible(!desktop);
    _desktopBar->setVisible(desktop);
}

// Derives the controls' state from the flags and may be called at any time after construction. The
// flags don't notify anyone, so code that changes _sending, _savingDraft or _reviewActive has to
// call this afterwards.
void ComposeMailPage::_refreshState()
{
    _compactClose->setEnabled(!_sending);
    _desktopClose->setEnabled(!_sending);
    _compactSend->setVisible(!_sending);
    _compactSpinner->setVisible(_sending);
    _desktopSend->setEnabled(!_sending);
    _desktopSend->setText(_sending ? QStringLiteral("发送中…") : QStringLiteral("发送"));
    // Saving is blocked during a save as well as during a send. Sending stays possible while a
    // draft is being saved in the background, because send() waits for that autosave itself.
    _desktopSave->setEnabled(!_sending && !_savingDraft);
    _addFile->setEnabled(!_sending);
    _addImage->setEnabled(!_sending);
    _savingBar->setVisible(_savingDraft);
    for (QPushButton* remove : _attachmentRow->findChildren<QPushButton*>()) {
        remove->setEnabled(!_sending);
    }
    _frame->setActive(_reviewActive);
}

void ComposeMailPage::_setCcBccShown(bool shown)
{
    _ccBccShown = shown;
    _ccRow->setVisible(shown);
    _bccRow->setVisible(shown);
    _ccToggle->setText(shown ? QStringLiteral("收起") : QStringLiteral("抄送密送"));
    _ccToggle->setAccessibleName(_ccToggle->text());
}

// Rebuilds the whole row rather than patching it, because each chip's object name and remove
// handler hold its list index. After removing index 0 of three attachments, the former 1 and 2
// must become 0 and 1.
void ComposeMailPage::_refreshAttachments()
{
    while (_attachmentLayout->count() > 0) {
        // takeAt hands over the layout item but not its widget, so the two are released
        // separately: the widget through deleteLater and the item right away.
        QLayoutItem* item = _attachmentLayout->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // Out of the tree at once; its button may be the one being clicked.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const OrvuThemeExtension& theme = orvuTheme(this);
    for (int i = 0; i < _attachments.size(); ++i) {
        auto* chip = new QWidget(_attachmentRow);
        chip->setObjectName(QStringLiteral("compose-attachment-%1").arg(i));
        chip->setAccessibleName(_attachments[i].name);
        chip->setAttribute(Qt::WA_StyledBackground);
        // The selector names this one widget, so the background and the rounded corners don't
        // spread to the label and button inside the chip.
        chip->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border-radius: 14px; }")
                                .arg(chip->objectName(), OrvuThemeExtension::color(theme.surfaceMuted).name()));
        auto* layout = new QHBoxLayout(chip);
        layout->setContentsMargins(12, 4, 4, 4);
        layout->setSpacing(4);
        // A long name ends in "…" rather than widening the row.
        chip->setMaximumWidth(280);
        auto* name = new OrvuText(_attachments[i].name, OrvuTextRole::labelMedium, chip);
        name->setObjectName(QStringLiteral("compose-attachment-name-%1").arg(i));
        name->setMaxLines(1);
        layout->addWidget(name, 1, Qt::AlignVCenter);
        // The kit's icon button: no style-sheet minimum, so it stays 24 × 24 beside the name.
        auto* remove
            = new OrvuIconButton(OrvuGlyph::close, 16, QStringLiteral("删除附件 ") + _attachments[i].name, chip);
        remove->setObjectName(QStringLiteral("compose-attachment-remove-%1").arg(i));
        remove->setFixedSize(24, 24);
        remove->setEnabled(!_sending);
        // After the click has been handled: the chip goes with the row's rebuild.
        connect(remove, &QAbstractButton::clicked, this, [this, i] {
            QMetaObject::invokeMethod(
                this,
                [this, i] {
                    // The queued call runs after the click has returned to the event loop. A send
                    // may have started or the list may have shrunk by then, so both are checked
                    // again before the index is used.
                    if (_sending || i >= _attachments.size()) {
                        return;
                    }
                    _attachments.removeAt(i);
                    _refreshAttachments();
                },
                Qt::QueuedConnection);
        });
        layout->addWidget(remove, 0, Qt::AlignVCenter);
        _attachmentLayout->addWidget(chip);
    }
    _attachmentRow->setVisible(!_attachments.isEmpty());
    QString footer = QString::number(_attachments.size()) + QStringLiteral(" 个附件");
    // This depends on the option, not on _reviewActive, so the note stays in the footer after the
    // frame has been switched off by a send or close attempt.
    if (_options.assistantReview) {
        footer += QStringLiteral("  ·  Mirel 草稿 · 请核对");
    }
    _footer->setText(footer);
}

ComposeMailPage::Fields ComposeMailPage::_fields() const
{
    return { _to->text(), _cc->text(), _bcc->text(), _subject->text(), _body->toPlainText() };
}

// Text is compared exactly as typed, so even an added space counts as a change. Attachments are
// compared through their signature, taken at the same moment as the saved fields.
bool ComposeMailPage::hasChanges() const
{
    const Fields now = _fields();
    return now.to != _saved.to || now.cc != _saved.cc || now.bcc != _saved.bcc || now.subject != _saved.subject
        || now.body != _saved.body || composeAttachmentSignature(_attachments) != _savedSignature;
}

// Whitespace counts as empty here, unlike in hasChanges. A new page holding just a few spaces is
// therefore changed but empty, and requestClose leaves it without asking.
bool ComposeMailPage::_allEmpty() const
{
    const Fields now = _fields();
    for (const QString* text : { &now.to, &now.cc, &now.bcc, &now.subject, &now.body }) {
        if (!text->trimmed().isEmpty()) {
            return false;
        }
    }
    return _attachments.isEmpty();
}

MailComposeData ComposeMailPage::composeData() const { return _buildMessage(_fields()); }

// Takes the fields as a parameter so that _saveDraft can build the message from the same snapshot
// it later records as saved. Attachments and reply data are read from the page at the time of the
// call.
MailComposeData ComposeMailPage::_buildMessage(const Fields& fields) const
{
    MailComposeData data;
    data.to = fields.to.trimmed();
    // Blank Cc and Bcc stay unset instead of becoming empty strings. Addresses and subject are
    // trimmed, so "  Hi " is sent as "Hi", while the body keeps its spaces and line breaks.
    if (!fields.cc.trimmed().isEmpty()) {
        data.cc = fields.cc.trimmed();
    }
    if (!fields.bcc.trimmed().isEmpty()) {
        data.bcc = fields.bcc.trimmed();
    }
    data.subject = fields.subject.trimmed();
    data.body = fields.body;
    data.attachments = _attachments;
    if (_options.replyTo) {
        // The quoted original goes into the HTML form only; the plain body remains what the user
        // typed. Both reply headers carry the message id of the mail being answered.
        data.html = composeReplyHtml(fields.body, *_options.replyTo);
        data.inReplyTo = _options.replyTo->messageId;
        data.references = _options.replyTo->messageId;
    }
    return data;
}

// ---- drafts ----

QCoro::Task<> ComposeMailPage::_saveDraft(bool bestEffort)
{
    const LivenessToken alive = _alive.token();
    // Fields and signature are captured before the first suspension. If the body is "a" now and
    // becomes "ab" during the save, the baseline is set to "a" and hasChanges still reports the
    // missing letter. Reading the fields again afterwards would mark "ab" as saved.
    const Fields taken = _fields();
    const MailComposeData data = _buildMessage(taken);
    const QString signature = composeAttachmentSignature(_attachments);
    std::shared_ptr<MailService> service = _options.mailService;
    _savingDraft = true;
    _refreshState();
    std::exception_ptr failure;
    try {
        // The previous identity is passed along so that the service knows which stored version
        // this save follows. On a first save both values are empty.
        auto saving = service->saveDraft(data, _options.credentials,
            _draftIdentity ? std::optional<qint64>(_draftIdentity->uid) : std::nullopt,
            _draftIdentity ? std::optional<qint64>(_draftIdentity->uidValidity) : std::nullopt);
        const std::optional<MailDraftIdentity> identity = co_await std::move(saving);
        if (alive) {
            // The returned identity replaces the old one, and the next save or the cleanup after
            // sending uses it. Keeping the old one would point at a version this save has
            // superseded.
            _draftIdentity = identity;
            _saved = taken;
            _savedSignature = signature;
        }
    } catch (...) {
        // The exception is kept and handled below, so the saving flag and the progress bar are
        // reset on one path for success and failure alike.
        failure = std::current_exception();
    }
    if (alive) {
        _savingDraft = false;
        _refreshState();
    }
    if (!failure) {
        co_return;
    }
    if (!bestEffort) {
        std::rethrow_exception(failure);
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        qCInfo(lcMail) << "saving the draft in the background failed:" << error.what();
    }
}

void ComposeMailPage::_startAutoSave()
{
    if (!_autoSaveTimer) {
        return;
    }
    QPointer<ComposeMailPage> self(this);
    _autoSaveTimer->start(kAutoSaveInterval, [self] {
        if (self) {
            self->_autoSaveTick();
        }
    });
}

void ComposeMailPage::_stopAutoSave()
{
    if (_autoSaveTimer) {
        _autoSaveTimer->stop();
    }
}

void ComposeMailPage::_autoSaveTick()
{
    // A skipped tick loses nothing, since the content still differs from the baseline at the next
    // one. _savingDraft prevents two saves from working with the same old identity, and _closing
    // keeps a save from running behind the exit question.
    if (!_options.autoSaveDrafts || !hasChanges() || !isVisible() || _savingDraft || _sending || _closing) {
        return;
    }
    // The task is kept as a member so that send() and requestClose() can wait for it. It is
    // started as best effort, so an ordinary save failure doesn't surface in those waiting calls.
    _autoSave = SharedTask<>(_saveDraft(true));
}

QCoro::Task<> ComposeMailPage::_waitForAutoSave()
{
    // The local copy shares the running task and stays valid whatever happens to the member, or to
    // the page, while this coroutine is suspended.
    SharedTask<> running = _autoSave;
    if (running.isRunning()) {
        co_await running;
    }
}

// Saves on request and reports the result in a toast, unlike the autosave, which works silently.
// It does nothing while a send or another save is running.
QCoro::Task<> ComposeMailPage::saveDraftByHand()
{
    if (_sending || _savingDraft) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    QPointer<ComposeMailPage> self(this);
    try {
        auto saving = _saveDraft(false);
        co_await std::move(saving);
    } catch (const OrvuError& error) {
        if (alive) {
            OrvuToast::show(self, QStringLiteral("草稿保存失败：") + error.message(), OrvuToastKind::danger);
        }
        co_return;
    }
    if (alive) {
        OrvuToast::show(self, QStringLiteral("草稿已保存"), OrvuToastKind::success);
    }
}

// ---- sending ----

QCoro::Task<> ComposeMailPage::send()
{
    if (_sending) {
        co_return;
    }
    // Just a blank To is caught here; whether the address is usable is left to the service, whose
    // error is shown as a send failure.
    if (_to->text().trimmed().isEmpty()) {
        OrvuToast::show(this, QStringLiteral("请填写收件人"), OrvuToastKind::warning);
        co_return;
    }
    const LivenessToken alive = _alive.token();
    QPointer<ComposeMailPage> self(this);
    // The timer stops and _sending is set before the first wait, so neither a new autosave nor a
    // second send can begin while this coroutine is suspended.
    _stopAutoSave();
    _sending = true;
    _reviewActive = false;
    _refreshState();
    auto waiting = _waitForAutoSave();
    co_await std::move(waiting);
    if (!alive) {
        co_return;
    }
    // Taken after the autosave: it may have stored a new draft version to delete.
    const MailComposeData data = composeData();
    const std::optional<MailDraftIdentity> draft = _draftIdentity;
    // The service, credentials, message and draft identity are local copies, so the send and the
    // draft cleanup can finish even if the page is destroyed in the meantime.
    std::shared_ptr<MailService> service = _options.mailService;
    const MailAccessCredentials credentials = _options.credentials;
    try {
        auto sending = service->sendEmail(data, credentials);
        co_await std::move(sending);
    } catch (const OrvuError& error) {
        if (alive) {
            // After a failure the page returns to editing with its text intact and autosave
            // running again. The draft is untouched, because it is deleted only after a successful
            // send.
            _sending = false;
            _refreshState();
            _startAutoSave();
            OrvuToast::show(self, QStringLiteral("发送失败：") + error.message(), OrvuToastKind::danger);
        }
        co_return;
    }
    // The mail is already out at this point, so a failed deletion is logged and not shown as a
    // send error. The liveness check comes after this block on purpose: the sent draft should be
    // removed even when the page has gone.
    if (draft) {
        try {
            auto deleting
                = service->deleteMessages(credentials, draft->uidValidity, MailFolder::drafts, { draft->uid });
            co_await std::move(deleting);
        } catch (const OrvuError& error) {
            qCInfo(lcMail) << "the sent draft stays in Drafts:" << error.message();
        }
    }
    if (!alive) {
        co_return;
    }
    OrvuToast::show(self, QStringLiteral("邮件已发送"), OrvuToastKind::success);
    _close();
}

// ---- leaving ----

QCoro::Task<> ComposeMailPage::requestClose()
{
    if (_closing || _sending) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    QPointer<ComposeMailPage> self(this);
    _closing = true;
    _reviewActive = false;
    _refreshState();
    _stopAutoSave();
    // Waiting comes before hasChanges, because an autosave that is just finishing moves the
    // baseline. Checked earlier, the page could ask about changes that are stored a moment later.
    auto waiting = _waitForAutoSave();
    co_await std::move(waiting);
    if (!alive) {
        co_return;
    }
    // No question is asked for an unchanged page, nor for one with nothing in it. The second case
    // includes a draft whose fields were all cleared: the page closes and nothing is saved or
    // deleted.
    if (!hasChanges() || _allEmpty()) {
        _close();
        co_return;
    }
    auto asking = _askExit();
    const _ComposeExitChoice choice = co_await std::move(asking);
    if (!alive) {
        co_return;
    }
    if (choice == _ComposeExitChoice::discard) {
        _close();
        co_return;
    }
    if (choice == _ComposeExitChoice::save) {
        try {
            auto saving = _saveDraft(false);
            co_await std::move(saving);
        } catch (const OrvuError& error) {
            if (alive) {
                OrvuToast::show(self, QStringLiteral("草稿保存失败：") + error.message(), OrvuToastKind::danger);
                // A failed save keeps the page open, so the text isn't lost, and autosave starts
                // again because it was stopped above.
                _closing = false;
                _startAutoSave();
            }
            co_return;
        }
        if (!alive) {
            co_return;
        }
        OrvuToast::show(self, QStringLiteral("草稿已保存"), OrvuToastKind::success);
        _close();
        co_return;
    }
    // Reached when the user chose to keep editing, which is also the result of dismissing the
    // dialog.
    _closing = false;
    _startAutoSave();
}

QCoro::Task<_ComposeExitChoice> ComposeMailPage::_askExit()
{
    OrvuNavigator* navigator = OrvuNavigator::of(this);
    if (!navigator) {
        // Without a navigator no question can be shown, so the answer is the one that loses no
        // text.
        co_return _ComposeExitChoice::keepEditing;
    }
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("保存草稿？");
    request.maxWidth = 420;
    request.maxHeight = 260;
    request.contentKey = QStringLiteral("compose-exit-dialog");
    request.builder = [](QWidget*, OrvuAdaptiveModalPresentation) -> QWidget* {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(24, 24, 24, 16);
        column->setSpacing(12);
        column->addWidget(new OrvuText(QStringLiteral("保存草稿？"), OrvuTextRole::titleLarge, content));
        auto* hint = new OrvuText(QStringLiteral("这封邮件还有未保存的修改。"), OrvuTextRole::bodyMedium, content);
        hint->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        column->addWidget(hint);
        column->addSpacing(8);
        auto* actions = new QHBoxLayout;
        auto* discard = textButton(QStringLiteral("不保存"), QStringLiteral("compose-exit-discard"), content);
        auto* keep = textButton(QStringLiteral("继续编辑"), QStringLiteral("compose-exit-keep"), content);
        auto* save = textButton(QStringLiteral("保存并关闭"), QStringLiteral("compose-exit-save"), content, true);
        actions->addWidget(discard);
        actions->addStretch(1);
        actions->addWidget(keep);
        actions->addWidget(save);
        column->addLayout(actions);
        // The navigator is looked up from the dialog content at click time, and the choice travels
        // through pop as an int. The awaiting code below converts it back to the enum.
        auto answer = [content](_ComposeExitChoice choice) {
            if (OrvuNavigator* nav = OrvuNavigator::of(content)) {
                nav->pop(int(choice));
            }
        };
        QObject::connect(discard, &QPushButton::clicked, content, [answer] { answer(_ComposeExitChoice::discard); });
        QObject::connect(keep, &QPushButton::clicked, content, [answer] { answer(_ComposeExitChoice::keepEditing); });
        QObject::connect(save, &QPushButton::clicked, content, [answer] { answer(_ComposeExitChoice::save); });
        return content;
    };
    auto* route = new OrvuModalRoute(OrvuAdaptiveModalPresentation::dialog, request, navigator);
    auto asked = navigator->pushModal(route);
    const QVariant answer = co_await std::move(asked);
    // An invalid QVariant means that the dialog ended without one of the three buttons. It must be
    // tested before toInt, which would turn it into 0 and so into whichever choice has that value.
    if (!answer.isValid()) {
        co_return _ComposeExitChoice::keepEditing;
    }
    co_return _ComposeExitChoice(answer.toInt());
}

void ComposeMailPage::_close()
{
    _stopAutoSave();
    if (OrvuNavigator* navigator = OrvuNavigator::of(this)) {
        navigator->popRoute(this);
    }
}

// ---- attachments ----

QCoro::Task<> ComposeMailPage::addAttachments(bool imagesOnly)
{
    if (_sending) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    QPointer<ComposeMailPage> self(this);
    auto picking = _options.pickFiles(imagesOnly);
    const QList<ComposePickedFile> picked = co_await std::move(picking);
    // _sending is tested a second time because a send may have begun while the picker was open.
    // Cancelling gives an empty list and changes nothing.
    if (!alive || _sending || picked.isEmpty()) {
        co_return;
    }
    const ComposeAttachmentAdmission admitted = admitComposeAttachments(_attachments, picked);
    _attachments = admitted.attachments;
    _refreshAttachments();
    // One toast covers the whole selection, however many files were left out, and the accepted
    // files are added all the same.
    if (admitted.leftOut) {
        OrvuToast::show(self, kComposeAttachmentTooLarge, OrvuToastKind::warning);
    }
}

// ---- recipient suggestions ----

bool ComposeMailPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _to) {
        // Focus alone already asks for suggestions, even with an empty field, so the directory is
        // also searched with an empty query.
        if (event->type() == QEvent::FocusIn) {
            _onToEdited();
        } else if (event->type() == QEvent::FocusOut) {
            _suggestions->hide();
        } else if (event->type() == QEvent::KeyPress && _suggestions->isVisible()) {
            // The suggestions are picked from the keyboard as well: arrows move the highlight, Enter
            // takes it, Escape closes the list.
            const int key = static_cast<QKeyEvent*>(event)->key();
            const int current = _suggestions->currentRow();
            if (key == Qt::Key_Down || key == Qt::Key_Up) {
                const int step = key == Qt::Key_Down ? 1 : -1;
                // The highlight stops at the ends instead of wrapping. With three rows, Down on
                // row 2 gives clamp(3, 0, 2) = 2, and Down with no current row (-1) gives 0. The
                // upper bound can't fall below 0, because the list is shown only when it has rows.
                _suggestions->setCurrentRow(std::clamp(current + step, 0, _suggestions->count() - 1));
                return true;
            }
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && current >= 0) {
                _chooseSuggestion(current);
                // Returning true keeps the key from the line edit, so returnPressed isn't emitted
                // and the focus doesn't jump to the next field while a suggestion is being taken.
                return true;
            }
            if (key == Qt::Key_Escape) {
                _suggestions->hide();
                return true;
            }
        }
    } else if (watched == _body && event->type() == QEvent::FocusIn) {
        _bodyTouched = true;
    }
    return QWidget::eventFilter(watched, event);
}

// Shows suggestions for the trimmed text, either from the last successful search or through a new
// one. A trailing space gives the same query and reuses the stored list.
void ComposeMailPage::_onToEdited()
{
    const QString query = _to->text().trimmed();
    if (_lastQuery && *_lastQuery == query) {
        _showSuggestions(_lastSuggestions);
        return;
    }
    // Every new search gets a higher number, and _searchRecipients drops results with an older
    // one. If "li" is search 4 and "lin" is search 5, a late answer for "li" can't replace the
    // list for "lin".
    const int generation = ++_searchGeneration;
    _suggestionsLoading = true;
    detach(_searchRecipients(query, generation));
}

// The query is taken by value because the coroutine outlives the caller's local string. The
// directory is held through a local shared pointer for the same reason.
QCoro::Task<> ComposeMailPage::_searchRecipients(QString query, int generation)
{
    const LivenessToken alive = _alive.token();
    std::shared_ptr<MailRecipientDirectory> directory = _directory;
    QList<MailRecipientSuggestion> found;
    bool ok = true;
    try {
        auto searching = directory->search(query);
        found = co_await std::move(searching);
    } catch (const std::exception& error) {
        qCInfo(lcMail) << "recipient suggestions failed:" << error.what();
        ok = false;
    }
    if (!alive || generation != _searchGeneration) {
        co_return;
    }
    _suggestionsLoading = false;
    // Only a successful result is remembered, including an empty one. After a failure the list is
    // empty and so hidden, and the same text is searched again on the next edit or focus.
    if (ok) {
        _lastQuery = query;
        _lastSuggestions = found;
    }
    _showSuggestions(found);
}

void ComposeMailPage::_showSuggestions(const QList<MailRecipientSuggestion>& suggestions)
{
    // Kept in the same order as the list rows, because _chooseSuggestion uses the row number as an
    // index into it.
    _shownSuggestions = suggestions;
    _suggestions->clear();
    for (const MailRecipientSuggestion& suggestion : suggestions) {
        auto* item = new QListWidgetItem(_suggestions);
        item->setToolTip(suggestion.email);
        item->setData(Qt::AccessibleTextRole, suggestion.displayName + u' ' + suggestion.email);
        // An item doesn't take its size from the widget set on it, so the row height has to be
        // given here. The list uses uniform item sizes, so the rows share this height.
        item->setSizeHint(QSize(0, 52));
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("compose-suggestion-") + suggestion.email);
        // The row widget covers the item, so it lets mouse events pass through to the list.
        // Otherwise itemClicked wouldn't fire for a click on the name or the avatar.
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 4, 8, 4);
        layout->setSpacing(10);
        layout->addWidget(new MailSenderAvatar(
            suggestion.displayName + QStringLiteral(" <") + suggestion.email + u'>', 32, _avatars.get(), row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        QString name = suggestion.displayName;
        if (!suggestion.subtitle.isEmpty()) {
            name += QStringLiteral(" · ") + suggestion.subtitle;
        }
        auto* title = new OrvuText(name, OrvuTextRole::bodyMedium, row);
        title->setMaxLines(1);
        auto* address = new OrvuText(suggestion.email, OrvuTextRole::bodySmall, row);
        address->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        address->setMaxLines(1);
        texts->addWidget(title);
        texts->addWidget(address);
        layout->addLayout(texts, 1);
        _suggestions->setItemWidget(item, row);
    }
    if (!suggestions.isEmpty()) {
        // The first row is highlighted at once, so Enter in the To field takes it without an arrow
        // key being pressed.
        _suggestions->setCurrentRow(0);
    }
    // The result may arrive after the user has moved on to another field. The focus test keeps the
    // list from opening there, where no FocusOut of To would close it again.
    _suggestions->setVisible(!suggestions.isEmpty() && _to->hasFocus());
}

void ComposeMailPage::_chooseSuggestion(int row)
{
    if (row < 0 || row >= _shownSuggestions.size()) {
        return;
    }
    const QString address = _shownSuggestions[row].email;
    // setText emits no textEdited, so the chosen address doesn't trigger a new search that would
    // reopen the list. The address replaces the whole text of the field.
    _to->setText(address);
    _to->setCursorPosition(int(address.size()));
    _suggestions->hide();
}

// ---- toolbar ----

void ComposeMailPage::_prefixLines(ComposeLinePrefix prefix)
{
    QTextCursor cursor = _body->textCursor();
    const ComposeTextEdit edit
        = prefixComposeLines(_body->toPlainText(), cursor.selectionStart(), cursor.selectionEnd(), prefix);
    _body->setPlainText(edit.text);
    // setPlainText resets the cursor, so the selection is rebuilt from the returned offsets: the
    // first setPosition places the anchor and the second extends from it. This leaves the edited
    // lines selected for another tool.
    QTextCursor selected = _body->textCursor();
    selected.setPosition(edit.selectionStart);
    selected.setPosition(edit.selectionEnd, QTextCursor::KeepAnchor);
    _body->setTextCursor(selected);
    _bodyTouched = true;
}

void ComposeMailPage::_insertIntoBody(const QString& text)
{
    // Without a focus in the body or an earlier tool action, its cursor position is not one the
    // user chose. No selection is passed then, and insertComposeText picks the place itself.
    std::optional<std::pair<int, int>> selection;
    if (_bodyTouched) {
        const QTextCursor cursor = _body->textCursor();
        selection = std::pair { cursor.selectionStart(), cursor.selectionEnd() };
    }
    const ComposeTextEdit edit = insertComposeText(_body->toPlainText(), selection, text);
    _body->setPlainText(edit.text);
    QTextCursor cursor = _body->textCursor();
    cursor.setPosition(edit.selectionEnd);
    _body->setTextCursor(cursor);
    // From now on the cursor stands where this insertion left it, so the next insertion follows on
    // from there even if the body was never focused.
    _bodyTouched = true;
}

QCoro::Task<> ComposeMailPage::_insertLink()
{
    OrvuNavigator* navigator = OrvuNavigator::of(this);
    if (!navigator) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("插入链接");
    request.maxWidth = 420;
    request.maxHeight = 240;
    request.contentKey = QStringLiteral("compose-link-dialog");
    request.builder = [](QWidget*, OrvuAdaptiveModalPresentation) -> QWidget* {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(24, 24, 24, 16);
        column->setSpacing(12);
        column->addWidget(new OrvuText(QStringLiteral("插入链接"), OrvuTextRole::titleLarge, content));
        auto* url = new QLineEdit(content);
        url->setObjectName(QStringLiteral("compose-link-url"));
        url->setPlaceholderText(QStringLiteral("https://"));
        column->addWidget(url);
        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        auto* cancel = textButton(QStringLiteral("取消"), QStringLiteral("compose-link-cancel"), content);
        auto* insert = textButton(QStringLiteral("插入"), QStringLiteral("compose-link-insert"), content, true);
        actions->addWidget(cancel);
        actions->addWidget(insert);
        column->addLayout(actions);
        // Cancel pops without a value, which later reads as an empty string, so nothing is
        // inserted. A dismissed dialog and a blank address end the same way.
        QObject::connect(cancel, &QPushButton::clicked, content, [content] {
            if (OrvuNavigator* nav = OrvuNavigator::of(content)) {
                nav->pop();
            }
        });
        QObject::connect(insert, &QPushButton::clicked, content, [content, url] {
            if (OrvuNavigator* nav = OrvuNavigator::of(content)) {
                nav->pop(url->text());
            }
        });
        // Typed and confirmed from the keyboard: the field has the focus once the dialog is up, and
        // Enter in it inserts.
        QObject::connect(url, &QLineEdit::returnPressed, insert, &QPushButton::click);
        // The builder runs before the dialog is on screen, so the focus request waits for the next
        // turn of the event loop. The line edit is the timer's context, which drops the call if
        // the field is deleted first.
        QTimer::singleShot(0, url, [url] { url->setFocus(Qt::OtherFocusReason); });
        return content;
    };
    auto* route = new OrvuModalRoute(OrvuAdaptiveModalPresentation::dialog, request, navigator);
    auto asked = navigator->pushModal(route);
    const QVariant answer = co_await std::move(asked);
    if (!alive) {
        co_return;
    }
    const QString link = answer.toString().trimmed();
    if (!link.isEmpty()) {
        _insertIntoBody(link);
    }
}

void ComposeMailPage::_showEmojiMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("compose-emoji-menu"));
    // popup() returns at once, so the menu can't be a local object; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString& emoji : kEmoji) {
        QAction* action = menu->addAction(emoji);
        connect(action, &QAction::triggered, this, [this, emoji] { _insertIntoBody(emoji); });
    }
    // The menu opens under the toolbar button, found by its object name, or at the mouse pointer
    // if that button isn't found. Renaming the key in _buildToolbar has to be matched here.
    QWidget* anchor = findChild<QWidget*>(QStringLiteral("compose-tool-emoji"));
    menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos());
}

QCoro::Task<> ComposeMailPage::_showPreview()
{
    const Fields fields = _fields();
    QStringList recipients;
    // To, Cc and Bcc are merged into one line without labels, and blank ones are skipped so that
    // no stray separators appear.
    for (const QString& address : { fields.to.trimmed(), fields.cc.trimmed(), fields.bcc.trimmed() }) {
        if (!address.isEmpty()) {
            recipients.append(address);
        }
    }
    const QString subject = fields.subject.trimmed().isEmpty() ? QStringLiteral("无主题") : fields.subject.trimmed();
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("邮件预览");
    request.maxWidth = 720;
    request.contentKey = QStringLiteral("compose-preview-dialog");
    // The builder captures copies of the texts, so the preview shows the state at the click and
    // doesn't depend on the page's fields.
    request.builder = [subject, recipients, body = fields.body](QWidget*, OrvuAdaptiveModalPresentation) -> QWidget* {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(8);
        column->addWidget(new OrvuText(QStringLiteral("邮件预览"), OrvuTextRole::labelLarge, content));
        auto* heading = new OrvuText(subject, OrvuTextRole::titleLarge, content);
        heading->setObjectName(QStringLiteral("compose-preview-subject"));
        column->addWidget(heading);
        auto* to = new OrvuText(recipients.join(QStringLiteral("，")), OrvuTextRole::bodySmall, content);
        to->setObjectName(QStringLiteral("compose-preview-recipients"));
        to->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        column->addWidget(to);
        auto* text = new QLabel(body, content);
        text->setObjectName(QStringLiteral("compose-preview-body"));
        text->setWordWrap(true);
        // QLabel guesses the format by default and could render typed markup. As plain text, a
        // body such as "<b>x</b>" appears exactly as it was written.
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(text);
        column->addStretch(1);
        return content;
    };
    auto shown = showOrvuAdaptiveModal(this, std::move(request));
    // Nothing of the page is used after this wait, so no liveness check is needed here.
    co_await std::move(shown);
}

} // namespace orvu
