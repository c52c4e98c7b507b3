#pragma once

#include "core/liveness.h"
#include "models/assistant/assistant_context_payload.h"
#include "models/mail/mail_access_credentials.h"
#include "models/mail/mail_models.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;

namespace orvu {

class AssistantContextBinding;
class Clock;
class MailSenderAvatarService;
class MailService;
class NativeActions;
class OrvuText;
class UrlLauncher;

struct MailDetailPageOptions {
    std::shared_ptr<MailService> mailService; // never closed by the page
    MailAccessCredentials credentials;
    std::optional<MailMessageDetail> initialDetail;
    std::optional<MailMessageSummary> summary;
    std::function<QCoro::Task<MailMessageDetail>()> loader;
    std::function<QString(const QDateTime&)> formatTime; // none: "yyyy-MM-dd HH:mm" in local time
    std::function<void(const MailMessageDetail&)> openReply; // none: the compose page is pushed
    std::function<void()> previous;
    std::function<void()> next;
    std::function<void()> refresh; // after a delete or restore, before the page closes
    std::shared_ptr<MailSenderAvatarService> avatarService;
    std::shared_ptr<NativeActions> nativeActions; // none: the desktop's
    std::shared_ptr<UrlLauncher> urlLauncher; // links of an HTML body; none: the desktop's
    std::shared_ptr<Clock> clock; // none: the system's
    QString initialAttachmentPartId;
    QString initialAttachmentName;
};

// One opened message: header, attachments and the body (the sanitised HTML, else the text), with
// back, previous and next above and delete or restore, forward, reply and the assistant below.
// While shown it tells the assistant which message is open.
class MailDetailPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 1180;
    static constexpr int kCollapseThreshold = 18;
    static constexpr int kMaxContextAttachments = 16;
    static constexpr int kMaxBodyExcerpt = 8000;

    explicit MailDetailPage(MailDetailPageOptions options, QWidget* parent = nullptr);
    ~MailDetailPage() override;

    [[nodiscard]] const std::optional<MailMessageDetail>& detail() const { return _detail; }
    [[nodiscard]] const std::optional<QString>& errorText() const { return _error; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] bool isDownloading(const QString& partId) const { return _downloading.contains(partId); }
    [[nodiscard]] bool isContentCollapsed() const { return _collapsed; }
    // The header folds away while the body is scrolled.
    void setContentCollapsed(bool collapsed);

    // What the assistant is told; none while no message is shown.
    [[nodiscard]] std::optional<AssistantCurrentPageContext> currentPageContext() const;
    [[nodiscard]] std::optional<AssistantSelectedMailContext> selectedMailContext() const;

    [[nodiscard]] QCoro::Task<> load();
    [[nodiscard]] QCoro::Task<> downloadAndOpen(MailAttachment attachment);
    [[nodiscard]] QCoro::Task<> deleteOrRestore();
    void reply();
    void forward();
    void askAssistant();

    // "周一" … "周日", empty without a time.
    [[nodiscard]] static QString weekdayLabel(const std::optional<QDateTime>& time);
    // Not at the university's web domain (nor one of its subdomains).
    [[nodiscard]] static bool isExternalSender(const QString& sender);
    [[nodiscard]] static QString forwardSubject(const QString& subject);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _build();
    void _render();
    QWidget* _buildHeader(const MailMessageDetail& detail);
    QWidget* _buildAttachments();
    void _fillAttachments();
    QWidget* _buildBody(const MailMessageDetail& detail);
    QWidget* _buildSkeleton();
    QWidget* _buildError();
    void _refreshBars();
    void _handleInitialAttachment();
    [[nodiscard]] bool _isCurrentRoute() const;
    [[nodiscard]] QString _formatTime(const std::optional<QDateTime>& time) const;
    void _close();

    MailDetailPageOptions _options;
    std::optional<MailMessageDetail> _detail;
    std::optional<QString> _error;
    bool _loading = false;
    bool _busy = false;
    bool _initialAttachmentHandled = false;
    bool _recipientsOpen = false;
    bool _collapsed = false;
    int _generation = 0;
    QSet<QString> _downloading;
    Liveness _alive;

    OrvuText* _topTitle = nullptr;
    QWidget* _topDivider = nullptr;
    QWidget* _header = nullptr;
    QWidget* _attachments = nullptr;
    QPointer<QPropertyAnimation> _headerAnimation;
    QPushButton* _back = nullptr;
    QPushButton* _previous = nullptr;
    QPushButton* _next = nullptr;
    QWidget* _content = nullptr;
    QVBoxLayout* _contentLayout = nullptr;
    QPushButton* _deleteAction = nullptr;
    QPushButton* _forwardAction = nullptr;
    QPushButton* _replyAction = nullptr;
    QPushButton* _assistantAction = nullptr;
    // Last, so the contribution goes before the state it reads.
    std::unique_ptr<AssistantContextBinding> _assistantContext;
};

} // namespace orvu
