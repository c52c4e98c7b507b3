/*
 * Declares the widget for writing mail, together with the options that decide its starting text
 * and the services it may use. The mail detail page fills those options in two ways: a reply hands
 * over the whole answered message in replyTo, while a forward passes ready text through
 * initialSubject and initialBody. Either way the page is then pushed onto the navigator. Its slow
 * actions are coroutines, so their progress is kept in flags that the inline getters expose.
 */
#pragma once

#include "core/liveness.h"
#include "core/periodic_timer.h"
#include "core/shared_task.h"
#include "models/mail/mail_access_credentials.h"
#include "models/mail/mail_models.h"
#include "pages/mail/compose_mail_text.h"
#include "services/mail/mail_recipient_directory.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace orvu {

// Forward declarations are enough here: std::shared_ptr accepts an incomplete type, and the other
// classes are used through raw pointers.
class AssistantReviewFrame;
class MailSenderAvatarService;
class MailService;
class OrvuProgressRing;
class OrvuText;
class OrvuWrapLayout;

// Three outcomes instead of a bool, so staying on the page is not confused with leaving without a
// save.
enum class _ComposeExitChoice { discard, keepEditing, save };

// What a compose page starts from and what it may use.
struct ComposeMailPageOptions {
    std::shared_ptr<MailService> mailService;
    MailAccessCredentials credentials;
    std::optional<MailMessageDetail> replyTo;
    std::optional<MailMessageDetail> draft;
    QString initialTo;
    QString initialSubject;
    QString initialBody;
    // The detail page shares its own service and leaves this false, since it can still use that
    // service after the compose page has closed.
    bool ownsMailService = false; // closed when the page goes
    bool autoSaveDrafts = true;
    bool assistantReview = false;
    // Suggestions for the To field; none: one over a new campus directory client.
    std::shared_ptr<MailRecipientDirectory> recipientDirectory;
    // Portraits in the suggestions; none: the page makes its own and disposes it.
    std::shared_ptr<MailSenderAvatarService> avatarService;
    PeriodicTimerFactory timers; // the autosave's; none: the event loop's
    // Asks the user for files (images only for the image button); none: the desktop's file dialog.
    std::function<QCoro::Task<QList<ComposePickedFile>>(bool imagesOnly)> pickFiles;
};

// Writes a new message, a reply, a forward or an edited draft and sends it; drafts are saved by
// hand, every minute while changed, and on leaving when the user asks.
class ComposeMailPage : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kAutoSaveInterval { 60000 };
    static constexpr int kDesktopWidth = 880;

    explicit ComposeMailPage(ComposeMailPageOptions options, QWidget* parent = nullptr);
    ~ComposeMailPage() override;

    [[nodiscard]] QString title() const;
    [[nodiscard]] bool hasChanges() const;
    [[nodiscard]] bool isDesktopLayout() const;
    [[nodiscard]] bool isSending() const { return _sending; }
    [[nodiscard]] bool isSavingDraft() const { return _savingDraft; }
    [[nodiscard]] bool isReviewActive() const { return _reviewActive; }
    [[nodiscard]] std::optional<MailDraftIdentity> draftIdentity() const { return _draftIdentity; }
    // A reference to the live member: copy the list before a co_await, as it can change or go away
    // with the page meanwhile.
    [[nodiscard]] const QList<MailComposeAttachment>& attachments() const { return _attachments; }
    // The message as it would be sent now.
    [[nodiscard]] MailComposeData composeData() const;

    // The page's actions, as its buttons run them.
    [[nodiscard]] QCoro::Task<> send();
    // The returned task must not be dropped: await it, or hand it to detach as MailDetailPage does
    // with its own tasks.
    [[nodiscard]] QCoro::Task<> saveDraftByHand();
    [[nodiscard]] QCoro::Task<> requestClose();
    [[nodiscard]] QCoro::Task<> addAttachments(bool imagesOnly);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One shape for both the texts returned by _fields and the snapshot in _saved, so the two can
    // be compared member by member. Attachments are not part of it.
    struct Fields {
        QString to, cc, bcc, subject, body;
    };

    void _build();
    QWidget* _buildCompactBar();
    QWidget* _buildDesktopBar();
    QWidget* _buildEditor();
    QWidget* _buildToolbar();
    QWidget* _buildQuoteCard();
    void _start();
    void _applyLayout();
    void _refreshState();
    void _refreshAttachments();
    void _setCcBccShown(bool shown);

    [[nodiscard]] Fields _fields() const;
    [[nodiscard]] MailComposeData _buildMessage(const Fields& fields) const;
    [[nodiscard]] bool _allEmpty() const;
    [[nodiscard]] QCoro::Task<> _saveDraft(bool bestEffort);
    void _autoSaveTick();
    void _startAutoSave();
    void _stopAutoSave();
    [[nodiscard]] QCoro::Task<> _waitForAutoSave();
    [[nodiscard]] QCoro::Task<_ComposeExitChoice> _askExit();
    void _close();

    void _onToEdited();
    // The query is taken by value because a reference parameter could dangle after the first
    // suspension. The generation travels as a plain number, so it can be held against
    // _searchGeneration once the coroutine resumes.
    [[nodiscard]] QCoro::Task<> _searchRecipients(QString query, int generation);
    void _showSuggestions(const QList<MailRecipientSuggestion>& suggestions);
    void _chooseSuggestion(int row);

    void _prefixLines(ComposeLinePrefix prefix);
    void _insertIntoBody(const QString& text);
    [[nodiscard]] QCoro::Task<> _insertLink();
    void _showEmojiMenu();
    [[nodiscard]] QCoro::Task<> _showPreview();

    ComposeMailPageOptions _options;
    std::shared_ptr<MailRecipientDirectory> _directory;
    std::shared_ptr<MailSenderAvatarService> _avatars;
    // The shared_ptr alone cannot tell a service made by the page from one handed in, and one
    // handed in must not be disposed here.
    bool _ownsAvatars = false;
    std::unique_ptr<PeriodicTimer> _autoSaveTimer;
    SharedTask<> _autoSave;
    // A coroutine can resume after the page is gone; a token taken before the suspension tells it
    // so without reading the page's members.
    Liveness _alive;

    Fields _saved;
    // Stands beside _saved because Fields carries no attachments.
    QString _savedSignature;
    std::optional<MailDraftIdentity> _draftIdentity;
    QList<MailComposeAttachment> _attachments;
    bool _sending = false;
    bool _savingDraft = false;
    bool _closing = false;
    bool _ccBccShown = false;
    bool _suggestionsLoading = false;
    bool _reviewActive = false;
    bool _bodyTouched = false;
    int _searchGeneration = 0;
    // Optional, so that no query yet differs from an empty query.
    std::optional<QString> _lastQuery;
    QList<MailRecipientSuggestion> _lastSuggestions;
    QList<MailRecipientSuggestion> _shownSuggestions;

    AssistantReviewFrame* _frame = nullptr;
    QWidget* _compactBar = nullptr;
    QWidget* _desktopBar = nullptr;
    QPushButton* _compactClose = nullptr;
    QPushButton* _compactSend = nullptr;
    OrvuProgressRing* _compactSpinner = nullptr;
    QPushButton* _desktopSend = nullptr;
    QPushButton* _desktopSave = nullptr;
    QPushButton* _desktopPreview = nullptr;
    QPushButton* _desktopClose = nullptr;
    QProgressBar* _savingBar = nullptr;
    QLineEdit* _to = nullptr;
    QPushButton* _ccToggle = nullptr;
    QListWidget* _suggestions = nullptr;
    QWidget* _ccRow = nullptr;
    QWidget* _bccRow = nullptr;
    QLineEdit* _cc = nullptr;
    QLineEdit* _bcc = nullptr;
    QLineEdit* _subject = nullptr;
    QPlainTextEdit* _body = nullptr;
    QPushButton* _addFile = nullptr;
    QPushButton* _addImage = nullptr;
    QWidget* _attachmentRow = nullptr;
    OrvuWrapLayout* _attachmentLayout = nullptr;
    OrvuText* _footer = nullptr;
};

} // namespace orvu
