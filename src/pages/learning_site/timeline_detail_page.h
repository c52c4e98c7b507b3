#pragma once

#include "core/liveness.h"
#include "models/moodle/forum_discussion.h"
#include "models/moodle/forum_post.h"
#include "models/moodle/timeline_detail_data.h"
#include "models/moodle/timeline_item.h"
#include "models/moodle/upload_file_payload.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace orvu {

class AppSessionController;
class AssistantContextCoordinator;
class AssistantContextRegistration;
class OrvuIconButton;
class PageTopBar;

// A file as the platform picker gives it: a path, or bytes when the picker has no path.
struct TimelinePickedFile {
    QString name;
    QString path;
    QByteArray bytes;
};

// What the activity page reaches beyond its session controller; tests replace parts of it.
struct TimelineDetailEnvironment {
    // Several files of any type; none when cancelled. Default: the desktop's file dialog (paths
    // only, contents are never read here).
    std::function<QCoro::Task<QList<TimelinePickedFile>>(QWidget* parent)> pickFiles;
};

// One learning-site activity on a page of its own: native cards for assignments, forums and
// media-site activities, the activity's own web page for the others.
class TimelineDetailPage : public QWidget {
    Q_OBJECT
public:
    TimelineDetailPage(AppSessionController* controller, TimelineItem item,
        std::optional<TimelineDetailData> initialDetail = std::nullopt, QString initialOnlineText = {},
        bool openFilePickerOnLoad = false, QList<UploadFilePayload> initialUploadFiles = {},
        TimelineDetailEnvironment environment = {}, QWidget* parent = nullptr);
    ~TimelineDetailPage() override;

    [[nodiscard]] const std::optional<TimelineDetailData>& detail() const { return _detail; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] const std::optional<QString>& error() const { return _error; }
    [[nodiscard]] const QList<UploadFilePayload>& selectedFiles() const { return _selectedFiles; }
    [[nodiscard]] bool isSubmittingFiles() const { return _submittingFiles; }
    [[nodiscard]] bool isSubmittingOnlineText() const { return _submittingOnlineText; }
    [[nodiscard]] const TimelineItem& item() const { return _item; }
    [[nodiscard]] QString pageTitle() const;
    [[nodiscard]] bool rendersMirror() const;

    // The refresh and retry buttons' action.
    QCoro::Task<> load();

    [[nodiscard]] static QString pageTitleFor(
        const TimelineItem& item, const std::optional<TimelineDetailData>& detail);
    [[nodiscard]] static bool shouldRenderMirror(const std::optional<TimelineDetailData>& detail);
    [[nodiscard]] static QString formatBytes(qint64 bytes);
    [[nodiscard]] static QString displaySubmissionStatus(const QString& key);
    [[nodiscard]] static QString displayGradingStatus(const QString& key);
    // "yyyy-MM-dd HH:mm" in local time.
    [[nodiscard]] static QString formatLocal(const std::optional<Instant>& time);
    // label：value as rich text, the value shown as typed.
    [[nodiscard]] static QString keyValueHtml(const QString& label, const QString& value);

Q_SIGNALS:
    void stateChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _rebuild();
    [[nodiscard]] QWidget* _buildContent();
    [[nodiscard]] QWidget* _buildError();
    [[nodiscard]] QWidget* _buildGenericCard(const TimelineDetailData& detail);
    [[nodiscard]] QWidget* _buildMediaSiteCard(const TimelineDetailData& detail);
    [[nodiscard]] QWidget* _buildAssignmentCards(const TimelineDetailData& detail);
    [[nodiscard]] QWidget* _buildInstructionBox(const TimelineDetailData& detail);
    [[nodiscard]] QWidget* _buildFileSubmissionBox(const TimelineDetailData& detail);
    [[nodiscard]] QWidget* _buildForumCard(const TimelineDetailData& detail);
    void _copyText(const QString& text);
    void _openWebResource(const QString& url, const QString& name);
    void _openForumDiscussion(const ForumDiscussion& discussion);
    QCoro::Task<> _pickFiles();
    QCoro::Task<> _submitFiles(qint64 instanceId);
    QCoro::Task<> _openSubmissionDialog(qint64 instanceId, QString initialText);
    // Sends one submission with `busy` set, says how it went, and reloads after a success.
    QCoro::Task<> _sendSubmission(bool TimelineDetailPage::*busy,
        std::function<QCoro::Task<>(AppSessionController&)> send, QString sentMessage, const char* what);
    void _scheduleInitialFileUpload();
    QCoro::Task<> _handleInitialFileUpload();
    void _registerWithAssistant();
    void _showMessage(const QString& text);

    QPointer<AppSessionController> _controller;
    TimelineItem _item;
    std::optional<TimelineDetailData> _initialDetail;
    QString _initialOnlineText;
    bool _openFilePickerOnLoad;
    TimelineDetailEnvironment _environment;

    std::optional<TimelineDetailData> _detail;
    bool _loading = true;
    std::optional<QString> _error;
    bool _submittingOnlineText = false;
    bool _submittingFiles = false;
    QList<UploadFilePayload> _selectedFiles;
    bool _pendingInitialFileUpload = false;

    QPointer<AssistantContextCoordinator> _assistantCoordinator;
    std::unique_ptr<AssistantContextRegistration> _assistantRegistration;

    PageTopBar* _topBar;
    OrvuIconButton* _refresh;
    QVBoxLayout* _bodyLayout;
    QWidget* _body = nullptr;
    Liveness _alive;
};

// The posts of one forum discussion, read only.
class ForumDiscussionPage : public QWidget {
    Q_OBJECT
public:
    ForumDiscussionPage(AppSessionController* controller, ForumDiscussion discussion, QWidget* parent = nullptr);
    ~ForumDiscussionPage() override;

    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] const std::optional<QString>& error() const { return _error; }
    [[nodiscard]] const QList<ForumPost>& posts() const { return _posts; }
    QCoro::Task<> load();

Q_SIGNALS:
    void stateChanged();

private:
    void _rebuild();

    QPointer<AppSessionController> _controller;
    ForumDiscussion _discussion;
    bool _loading = true;
    std::optional<QString> _error;
    QList<ForumPost> _posts;

    OrvuIconButton* _refresh;
    QVBoxLayout* _bodyLayout;
    QWidget* _body = nullptr;
    Liveness _alive;
};

} // namespace orvu
