/*
 * Shows one course's contents and packs its files into a ZIP on request. load() fetches the
 * sections, startBatchDownload() turns them into a plan and a confirmed selection, and
 * downloadCourseFiles() builds the archive and offers it to the resource library. They record
 * where they are in shared state such as _loading, _error, _batchStatus and _lastArchive, and
 * _rebuild() recreates the scroll area's content from it, so a change of state shows only after a
 * rebuild. The steps are coroutines that can outlive the page, so they check that it still exists
 * after a wait before touching its members.
 */
#include "pages/learning_site/course_detail_page.h"

#include "core/detach.h"
#include "core/exceptions.h"
#include "pages/learning_site/activity_glyph_box.h"
#include "pages/learning_site/course_archive_library.h"
#include "pages/learning_site/course_download_dialogs.h"
#include "pages/learning_site/course_module_detail_page.h"
#include "pages/learning_site/folder_detail_page.h"
#include "pages/learning_site/learning_site_activity.h"
#include "pages/learning_site/learning_site_focus_keeper.h"
#include "pages/learning_site/learning_site_logging.h"
#include "pages/learning_site/resource_library_course_archives.h"
#include "pages/learning_site/timeline_detail_page.h"
#include "pages/page_top_bar.h"
#include "pages/web/web_mirror_page.h"
#include "services/course_archive/secure_course_archive_file_fetcher.h"
#include "services/session/native_actions.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "state/session/app_session_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_expandable_card.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_loading_bar.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_pull_to_refresh.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace orvu {

namespace {

namespace A = LearningSiteActivity;
namespace P = CourseDownloadPlanning;

constexpr char32_t kBatchGlyph = 0xF090; // download_for_offline
constexpr char32_t kRefreshGlyph = 0xE5D5;
constexpr char32_t kArchiveGlyph = 0xE149; // archive
constexpr char32_t kOpenGlyph = 0xE89E; // open_in_new
constexpr char32_t kEmptyGlyph = 0xE2C8; // folder_open
constexpr char32_t kAssignGlyph = 0xE862; // assignment_turned_in (description is the resource's)
constexpr char32_t kQuizGlyph = 0xE8AF; // question_answer
constexpr char32_t kPageGlyph = 0xE24D; // insert_drive_file
constexpr char32_t kOtherGlyph = 0xE5C3; // apps
// Colours the due line of a module tile; unlike the token colours used elsewhere, it stays the
// same in each theme.
const QColor kAmber(0xB4, 0x53, 0x09);
// Thrown by downloadCourseFiles() when the session lease has ended or the web session belongs to
// another origin; the handler there turns it into a toast.
const QString kSessionChanged = QStringLiteral("登录状态已变化，请重新打开课程页面。");

// The title card's dark blue gradient.
class TitleCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The gradient runs from the top left to the bottom right corner in fixed colours, which is
    // why the card's texts use fixed light colours too. Only the corner radius comes from the
    // theme, read at each paint.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, QColor(0x1E, 0x3A, 0x8A));
        gradient.setColorAt(1, QColor(0x0F, 0x17, 0x2A));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        const double radius = orvuTheme(this).radiusLg;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

OrvuText* label(const QString& text, OrvuTextRole role, int maxLines, QWidget* parent)
{
    auto* t = new OrvuText(text, role, parent);
    t->setMaxLines(maxLines);
    return t;
}

} // namespace

// The bar actions and the scroll area must exist before the first _rebuild(), which uses them
// without a null check. A request to download at once is only noted here, since the plan needs
// sections that load() has yet to fetch.
CourseDetailPage::CourseDetailPage(AppSessionController* controller, CourseSummary course,
    bool automaticallySelectSafeFiles, AssistantCourseFileScope initialScope, NativeActions* nativeActions,
    std::shared_ptr<CourseArchiveBuilder> archiveBuilder, CourseDetailEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _course(std::move(course))
    , _initialScope(initialScope)
    , _givenNativeActions(nativeActions)
    , _archiveBuilder(std::move(archiveBuilder))
    , _environment(std::move(environment))
    , _pendingInitialBatchDownload(automaticallySelectSafeFiles)
{
    // Without a provider from the caller, the account's resource library is the default, so
    // finished archives are offered to it.
    if (!_environment.resourceLibrary) {
        _environment.resourceLibrary = &ResourceLibraryCourseArchives::of;
    }
    setObjectName(QStringLiteral("course-detail-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new PageTopBar(_course.fullName, this);
    QPointer<CourseDetailPage> self(this);
    // The ring and the batch button share the bar, and _rebuild() shows one or the other depending
    // on _batchRunning.
    _batchRing = new OrvuProgressRing(20, 2.5, bar);
    _batchRing->setObjectName(QStringLiteral("course-batch-download-progress"));
    _batchRing->hide();
    bar->addAction(_batchRing);
    _batchAction = new OrvuIconButton(kBatchGlyph, 24, QStringLiteral("批量下载课程文件"), bar);
    _batchAction->setObjectName(QStringLiteral("course-batch-download"));
    connect(_batchAction, &QAbstractButton::clicked, this, [self] {
        if (self) {
            detach(self->startBatchDownload());
        }
    });
    bar->addAction(_batchAction);
    _refreshAction = new OrvuIconButton(kRefreshGlyph, 24, QStringLiteral("刷新"), bar);
    _refreshAction->setObjectName(QStringLiteral("course-refresh"));
    connect(_refreshAction, &QAbstractButton::clicked, this, [self] {
        if (self) {
            detach(self->load());
        }
    });
    bar->addAction(_refreshAction);
    column->addWidget(bar);

    _scroll = new QScrollArea(this);
    leaveTabStopsToContent(_scroll);
    _scroll->setObjectName(QStringLiteral("course-detail-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);
    // The pull gesture is given load()'s task itself, where the buttons detach theirs.
    _pull = new OrvuPullToRefresh(_scroll, [this] { return load(); });
    _pull->setObjectName(QStringLiteral("course-refresh-indicator"));

    _rebuild();
    // The first load waits for the event loop, so it starts after the constructor has returned;
    // the guard covers a page deleted before then.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            detach(self->load());
        }
    });
}

CourseDetailPage::~CourseDetailPage()
{
    // Disposing the builder below may end a run at once: it must find the page gone.
    _alive.kill();
    // Withdraws the page's context contribution before the remaining members are torn down.
    _registration.reset();
    // The page's own builder goes with it, so a build in flight stops and cleans up.
    if (_archiveBuilder && _ownsArchiveBuilder) {
        // Dropping the pointer would not be enough to stop a build, because a running
        // downloadCourseFiles() holds its own shared reference. A builder passed in by the caller
        // is not flagged as owned and is left running.
        _archiveBuilder->dispose();
    }
}

// Strips every trailing slash, so a base ending in "//" loses both and paths can be joined to it
// uniformly. With no controller the result is empty.
QString CourseDetailPage::_baseUrl() const
{
    QString base = _controller ? _controller->learningSiteBaseUrl() : QString();
    while (base.endsWith(u'/')) {
        base.chop(1);
    }
    return base;
}

// Prefers the instance given to the constructor. Otherwise one is created on first use and kept,
// so the returned reference stays valid as long as the page does.
NativeActions& CourseDetailPage::_nativeActions()
{
    if (_givenNativeActions) {
        return *_givenNativeActions;
    }
    if (!_ownNativeActions) {
        _ownNativeActions = std::make_unique<NativeActions>();
    }
    return *_ownNativeActions;
}

// Creates the default builder on first need and marks it as owned, which is what makes the
// destructor dispose it. Call it before copying _archiveBuilder, which may be null until then.
CourseArchiveBuilder& CourseDetailPage::_builder()
{
    if (!_archiveBuilder) {
        _archiveBuilder = std::make_shared<CourseArchiveService>(
            std::make_shared<SecureCourseArchiveFileFetcher>(), CourseArchiveService::defaultMaxTotalBytes);
        _ownsArchiveBuilder = true;
    }
    return *_archiveBuilder;
}

// The context is looked up here and not in the constructor, as the page may not yet sit under its
// scope at that time. Repeated shows are harmless because an unchanged coordinator is skipped.
void CourseDetailPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _registerPageContext();
}

void CourseDetailPage::_registerPageContext()
{
    // Passes this same method as the callback, so a change in the scope leads to a new lookup.
    // This comes before the early return so that it also happens when no coordinator is found yet.
    AssistantContextScope::dependOn(this, [this] { _registerPageContext(); });
    AssistantContextCoordinator* coordinator = AssistantContextScope::maybeOf(this);
    if (!coordinator || coordinator == _coordinator) {
        return;
    }
    // The old registration is released before the new one is made, so the page does not contribute
    // to two coordinators at once.
    _registration.reset();
    _coordinator = coordinator;
    // The contribution captures a copy of the course and not the page, so calling it never reaches
    // into a page that is being destroyed.
    const CourseSummary course = _course;
    _registration = coordinator->registerContribution(AssistantContextContribution { [course] {
        return AssistantCurrentPageContext { QStringLiteral("course"), course.fullName, QString::number(course.id),
            course.categoryName };
    } });
}

void CourseDetailPage::_showToast(const QString& text, std::chrono::milliseconds duration)
{
    // An earlier toast is hidden first, so the newest message takes its place.
    OrvuToast::hide(this);
    OrvuToast::show(this, text, OrvuToastKind::info, duration);
}

// Results are collected in locals during the wait and written to the page only after the check
// that it still exists. A failed reload shows the error but leaves the earlier _sections stored,
// since they are replaced only when a new list has arrived.
QCoro::Task<> CourseDetailPage::load()
{
    QPointer<CourseDetailPage> self(this);
    QPointer<AppSessionController> controller = _controller;
    _loading = true;
    _error.reset();
    _rebuild();
    std::optional<QList<CourseContentSection>> loaded;
    std::optional<QString> error;
    // A missing controller is treated as being signed out: the error is set without a request, and
    // the code below handles it like any other failure.
    if (!controller) {
        error = QStringLiteral("请先登录后查看课程内容。");
    } else {
        try {
            auto loading = controller->loadCourseContents(_course.id);
            QList<CourseContentSection> sections = co_await std::move(loading);
            loaded = std::move(sections);
        } catch (const MoodleApiException& e) {
            // The message of an API error is shown to the user as it is; other exceptions go to
            // the log and the user sees a general text.
            error = e.message();
        } catch (const std::exception& e) {
            qCInfo(lcLearningSite) << "course contents failed to load:" << e.what();
            error = QStringLiteral("课程内容加载失败，请稍后重试。");
        }
    }
    if (!self) {
        co_return;
    }
    if (loaded) {
        self->_sections = std::move(*loaded);
    }
    self->_error = error;
    self->_loading = false;
    self->_rebuild();
    // The flag survives a failed load, so a later successful retry still starts the requested
    // download. It is cleared before the call is queued, so further refreshes do not start it
    // again.
    if (!error && self->_pendingInitialBatchDownload) {
        self->_pendingInitialBatchDownload = false;
        // Queued so that this load has finished before the batch starts. By then _loading is
        // already false, which startBatchDownload() requires; otherwise it would return without
        // doing anything.
        QTimer::singleShot(0, self, [self] {
            if (self) {
                detach(self->startBatchDownload(true, self->_initialScope));
            }
        });
    }
}

// Gets from the loaded sections to a confirmed list of files. With automatic selection the scope
// picks the files and the selection dialog is skipped, but the confirmation dialog is shown in
// both cases.
QCoro::Task<> CourseDetailPage::startBatchDownload(bool automaticallySelectSafeFiles, AssistantCourseFileScope scope)
{
    QPointer<CourseDetailPage> self(this);
    // Nothing may start while sections are loading, as the plan is built from them, or while
    // another batch runs, as both would write the same status fields.
    if (_loading || _batchRunning) {
        co_return;
    }
    const CourseDownloadPlan plan = P::buildBatchDownloadPlan(_sections, _baseUrl());
    if (plan.files.isEmpty()) {
        _showToast(QStringLiteral("当前课程没有可安全批量下载的文件。"));
        co_return;
    }
    // Held as a QPointer because the navigator can disappear while the selection dialog is open;
    // it is tested again before the confirmation dialog.
    QPointer<OrvuNavigator> navigator = OrvuNavigator::of(this);
    std::optional<QList<CourseDownloadFile>> selection;
    if (automaticallySelectSafeFiles) {
        selection = P::defaultSelectionForScope(plan, scope);
    } else if (navigator) {
        auto asking = CourseFileSelectionDialog::ask(navigator, plan, scope);
        selection = co_await std::move(asking);
    }
    if (!self) {
        co_return;
    }
    // A missing selection and an empty one are treated alike. On the manual path the method then
    // ends silently, while automatic selection explains below that no file matched the scope.
    if (selection && !selection->isEmpty()) {
        if (!navigator) {
            co_return;
        }
        auto confirming = CourseDownloadConfirmDialog::ask(navigator, *selection, automaticallySelectSafeFiles, scope);
        const bool confirmed = co_await std::move(confirming);
        if (self && confirmed) {
            co_await self->downloadCourseFiles(*selection);
        }
        co_return;
    }
    if (automaticallySelectSafeFiles) {
        self->_showToast(QStringLiteral("Mirel没有找到符合“") + P::scopeLabel(scope)
            + QStringLiteral("”的文件，请回到对话补充要打包的类型。"));
    }
}

// Prepares a web session, builds the ZIP in the cache directory and then tries to place it in the
// resource library. Errors are gathered in `failure` and shown once near the end. The early
// returns after _batchRunning is set happen only when the page is gone, so a living page gets its
// buttons back.
QCoro::Task<> CourseDetailPage::downloadCourseFiles(QList<CourseDownloadFile> files)
{
    QPointer<CourseDetailPage> self(this);
    // The token turns false at the start of the page's destructor, whereas a QPointer is still set
    // at that point. As disposing the builder can resume this coroutine from inside the
    // destructor, the QPointer alone would let it touch a half-destroyed page.
    const LivenessToken alive = _alive.token();
    QPointer<AppSessionController> controller = _controller;
    // The lease ties the run to the session that was active at the start. It is asked again after
    // the waits, so a sign-out or change of account in between ends the run.
    const std::optional<AppSessionLease> captured = controller ? controller->captureSessionLease() : std::nullopt;
    if (!captured) {
        _showToast(QStringLiteral("登录状态已失效，请重新登录后下载。"));
        co_return;
    }
    const AppSessionLease lease = *captured;
    _batchRunning = true;
    _batchStatus = QStringLiteral("正在建立 iVelta 下载会话…");
    _rebuild();
    // The base URL and the course are copied now because they are needed after waits, when the
    // page's members may no longer exist.
    const QString baseUrl = _baseUrl();
    const CourseSummary course = _course;
    (void)_builder();
    // Held for the run: a page closed meanwhile disposes it, which ends the build.
    const std::shared_ptr<CourseArchiveBuilder> builder = _archiveBuilder;

    std::optional<QString> failure;
    std::optional<CourseArchiveResult> built;
    try {
        // Nothing has been awaited yet, so the page's members can be used directly, and the
        // controller is known to exist because it supplied the lease.
        auto preparing
            = _environment.prepareWebSession ? _environment.prepareWebSession() : controller->prepareWebSession();
        const WebSessionSnapshot session = co_await std::move(preparing);
        if (!alive) {
            // Clearing the pointer here lets the plain `self` tests further down stand for both
            // conditions.
            self.clear();
        }
        // Checked before cookies are read: the session may have changed during the wait, and
        // cookies prepared for one origin must not be used for a course on another.
        if (!lease.isActive() || !NativeActions::urlsHaveSameOrigin(session.baseUrl(), baseUrl)) {
            throw MoodleApiException(kSessionChanged);
        }
        QStringList pairs;
        for (const WebSessionCookie& cookie : session.cookies()) {
            // Cookies with a blank name are left out; the name is trimmed for this test only. With
            // a=1, a blank name and b=3, the joined value passed to the builder is "a=1; b=3".
            if (!cookie.name.trimmed().isEmpty()) {
                pairs.append(cookie.name + u'=' + cookie.value);
            }
        }
        if (pairs.isEmpty()) {
            throw MoodleApiException(QStringLiteral("未能建立安全下载会话，请稍后重试。"));
        }
        // From here the page itself is needed for the cache directory, so a closed page ends the
        // run before a build is started.
        if (!self) {
            co_return;
        }
        const QString cacheDirectory = self->_nativeActions().getMailAttachmentCacheDirectory();
        QList<CourseArchiveEntry> entries;
        for (const CourseDownloadFile& file : files) {
            entries.append({ file.url, file.sectionName, file.moduleName, file.fileName });
        }
        // The builder gets two callbacks. Progress reports rewrite the status text only while the
        // page lives, and the lease query lets it ask during the build whether the session is
        // still active.
        auto building = builder->build(
            course.fullName, session.baseUrl(), cacheDirectory, pairs.join(QStringLiteral("; ")), entries,
            [self, alive](const CourseArchiveProgress& progress) {
                if (alive && self) {
                    self->_batchStatus = QStringLiteral("正在整理 %1/%2：%3")
                                             .arg(progress.completed)
                                             .arg(progress.total)
                                             .arg(progress.fileName);
                    self->_rebuild();
                }
            },
            [lease] { return lease.isActive(); });
        CourseArchiveResult result = co_await std::move(building);
        if (!alive) {
            self.clear();
        }
        // The session may have ended while the archive was being built; in that case the result is
        // dropped, and `built` stays empty so the library step is skipped.
        if (!lease.isActive()) {
            throw MoodleApiException(kSessionChanged);
        }
        built = std::move(result);
    } catch (const MoodleApiException& e) {
        // The specific handlers stand before std::exception, which would otherwise catch any type
        // derived from it and replace its message with the general one.
        failure = e.message();
    } catch (const CourseArchiveException& e) {
        failure = e.message();
    } catch (const PlatformException& e) {
        failure = e.message().isEmpty() ? QStringLiteral("无法访问本机文件目录。") : e.message();
    } catch (const std::exception& e) {
        qCWarning(lcLearningSite) << "batch download failed:" << e.what();
        failure = QStringLiteral("批量下载准备失败，请稍后重试。");
    }

    if (!alive) {
        self.clear();
    }
    if (built && self) {
        // The resource library keeps its own copy; a refusal leaves the cache copy on the page.
        CourseArchiveResult kept = *built;
        bool saved = false;
        std::shared_ptr<CourseArchiveLibrary> library
            = self->_environment.resourceLibrary ? self->_environment.resourceLibrary(self) : nullptr;
        // The provider may be unset or return null. The import is then skipped, and the archive in
        // the cache directory is the one offered on the page.
        if (library) {
            QStringList names;
            for (const CourseDownloadFile& file : files) {
                names.append(file.fileName);
            }
            std::optional<CourseArchiveLibrary::Stored> stored;
            try {
                auto importing = library->importCourseArchive(
                    course.fullName, built->fileCount, built->fileName, names, built->path, built->totalBytes);
                CourseArchiveLibrary::Stored answer = co_await std::move(importing);
                if (!alive) {
                    self.clear();
                }
                // Set only once the import has returned, so `stored` tells a completed import from
                // a refused or failed one.
                stored = std::move(answer);
            } catch (const CourseArchiveLibraryException& e) {
                if (alive && self) {
                    self->_showToast(QStringLiteral("ZIP 已生成，但加入资源库失败：") + e.message());
                }
            } catch (const std::exception& e) {
                qCWarning(lcLearningSite) << "course archive not imported:" << e.what();
                // Unlike a refusal by the library, an unexpected exception counts as a failure of
                // the whole run: the archive card is not updated and the general error is shown.
                failure = QStringLiteral("批量下载准备失败，请稍后重试。");
            }
            if (stored) {
                // Only the path and the name change to the library's copy; the file count and the
                // size still come from the build.
                kept.path = stored->path;
                kept.fileName = stored->fileName;
                saved = true;
            }
        }
        if (!alive) {
            self.clear();
        }
        if (self && !failure) {
            // This is the one place that sets the archive card's data, so after a failed run the
            // card of an earlier successful run stays. The toast names the file as built, while
            // the card uses the name in `kept`.
            self->_lastArchive = kept;
            self->_showToast(saved
                    ? QStringLiteral("已生成 ") + built->fileName + QStringLiteral("，并保存到Mirel资源库。")
                    : QStringLiteral("已生成 ") + built->fileName + QStringLiteral("，可在课程页打开或存储。"),
                std::chrono::seconds(8));
        }
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        self->_showToast(*failure);
    }
    // Both fields are reset before the rebuild, which then removes the status card and enables the
    // buttons again.
    self->_batchRunning = false;
    self->_batchStatus.reset();
    self->_rebuild();
}

TimelineItem CourseDetailPage::syntheticItem(const CourseSummary& course, const CourseModule& module)
{
    TimelineItem item = A::syntheticItem(course, module);
    if (module.isAssignment()) {
        // Assignments get a fixed event type text on top of the shared item, so the timeline page
        // receives one that marks them as due work.
        item.eventTypeText = QStringLiteral("Assignment is due");
    }
    return item;
}

// Expects a normalised key, as the comparisons are exact. Three kinds have glyphs of this page's
// own, the listed ones use the shared activity glyph, and anything else, such as "lesson", gets
// the general one.
char32_t CourseDetailPage::moduleGlyph(const QString& key)
{
    if (key == QLatin1String("assign")) {
        return kAssignGlyph;
    }
    if (key == QLatin1String("quiz")) {
        return kQuizGlyph;
    }
    if (key == QLatin1String("page")) {
        return kPageGlyph;
    }
    for (const char* known : { "forum", "resource", "folder", "choice", "mediasite", "url" }) {
        if (key == QLatin1String(known)) {
            return A::activityIconSpec(key).glyph;
        }
    }
    return kOtherGlyph;
}

// Picks the page by looking for a word inside the lowercased module name, so "assign" and
// "assignment" lead to the same page. The tests run in order and the first match wins; kinds
// matching none, such as a quiz, open the general module page.
QCoro::Task<> CourseDetailPage::openModule(CourseModule module)
{
    QPointer<OrvuNavigator> navigator = OrvuNavigator::of(this);
    // Tested before a page is created, since a page made without a navigator to push it to would
    // have no owner.
    if (!navigator) {
        co_return;
    }
    const QString type = module.modName.toLower();
    QWidget* page = nullptr;
    if (type.contains(QLatin1String("folder"))) {
        page = new FolderDetailPage(_controller, _course, module);
    } else if (type.contains(QLatin1String("assign")) || type.contains(QLatin1String("forum"))
        || type.contains(QLatin1String("mediasite"))) {
        page = new TimelineDetailPage(_controller, syntheticItem(_course, module));
    } else if (type.contains(QLatin1String("resource"))) {
        page = new WebMirrorPage(
            _controller, module.name, A::moduleViewUrl(module), true, A::resourceActionUrl(module, _baseUrl()));
    } else {
        page = new CourseModuleDetailPage(_course.fullName, module, kDateFormat);
    }
    (void)co_await navigator->push(page);
}

void CourseDetailPage::openArchive(const CourseArchiveResult& result)
{
    try {
        // Opening can fail on the platform side; the error's own text is shown if it has one,
        // otherwise a general message.
        _nativeActions().openFile(QStringLiteral("application/zip"), result.path);
    } catch (const OrvuError& e) {
        _showToast(e.message().isEmpty() ? QStringLiteral("无法打开 ZIP 文件。") : e.message());
    }
}

// Replaces the whole content on each call, including each progress report of a batch. Loading
// takes precedence over an error and an error over the list, so exactly one of the three views is
// shown.
void CourseDetailPage::_rebuild()
{
    const LearningSiteFocusKeeper keeper(this);
    // Refresh and batch download exclude each other: a reload would replace the sections a batch
    // was planned from, and a batch needs them loaded.
    const bool busy = _loading || _batchRunning;
    _refreshAction->setEnabled(!busy);
    _batchAction->setEnabled(!busy);
    _batchAction->setTooltipText(_batchRunning ? QStringLiteral("正在批量下载") : QStringLiteral("批量下载课程文件"));
    _batchAction->setVisible(!_batchRunning);
    _batchRing->setVisible(_batchRunning);

    QWidget* content = nullptr;
    if (_loading) {
        content = new QWidget();
        content->setObjectName(QStringLiteral("course-detail-loading"));
        auto* column = new QVBoxLayout(content);
        column->addStretch(1);
        column->addWidget(new OrvuProgressRing(28, 3, content), 0, Qt::AlignCenter);
        column->addStretch(1);
    } else if (_error) {
        content = new QWidget();
        content->setObjectName(QStringLiteral("course-detail-error"));
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(12);
        column->addStretch(1);
        auto* message = label(*_error, OrvuTextRole::bodyLarge, 0, content);
        message->setObjectName(QStringLiteral("course-detail-error-text"));
        message->setColor(tokenColor(&OrvuThemeExtension::danger));
        message->setAlignment(Qt::AlignHCenter);
        column->addWidget(message);
        auto* retry = new QPushButton(QStringLiteral("重试"), content);
        retry->setObjectName(QStringLiteral("course-detail-retry"));
        QPointer<CourseDetailPage> self(this);
        connect(retry, &QPushButton::clicked, this, [self] {
            if (self) {
                detach(self->load());
            }
        });
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else {
        // At most 1120 wide at the top centre.
        content = new QWidget();
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        QWidget* list = _buildList();
        list->setMaximumWidth(1120);
        // The list takes nearly all the width until it reaches its maximum, and the two stretches
        // share the rest. With 1400 available, the list gets 1120 and each side about 140.
        row->addStretch(1);
        row->addWidget(list, 1000);
        row->addStretch(1);
    }
    // The position is read before the swap, because exchanging the widget changes the scroll bar's
    // range and can move its value.
    const int value = _scroll->verticalScrollBar()->value();
    // setWidget() deletes the widget it replaces, so the old one is taken out first.
    QWidget* old = _scroll->takeWidget();
    _scroll->setWidget(content);
    if (old) {
        old->hide();
        // Deletion is deferred because the call may come from a click on a button inside the old
        // content: retry runs load(), which rebuilds at once while that button is still emitting
        // its signal.
        old->deleteLater();
    }
    // The scroll bar clamps a value to its range, so the content is sized before the position is
    // restored; against a range still at zero it would jump to the top.
    content->adjustSize();
    _scroll->verticalScrollBar()->setValue(value);
}

// Lays out the title, then the status and archive cards if there is something to show, then the
// sections. The result has no parent; the caller puts it into a layout.
QWidget* CourseDetailPage::_buildList()
{
    auto* list = new QWidget();
    list->setObjectName(QStringLiteral("course-detail-list"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(_buildTitleCard());
    if (_batchStatus) {
        column->addWidget(_buildStatusCard());
    }
    if (_lastArchive) {
        column->addWidget(_buildArchiveCard(*_lastArchive));
    }
    // The hint card stands in for the section cards, so the title card and any archive card remain
    // visible for an empty course.
    if (_sections.isEmpty()) {
        auto* inside = new QWidget();
        auto* empty = new QVBoxLayout(inside);
        empty->setSpacing(8);
        auto* glyph = new OrvuIconView(kEmptyGlyph, 42, inside);
        glyph->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        empty->addWidget(glyph, 0, Qt::AlignHCenter);
        auto* title = label(QStringLiteral("课程内容为空"), OrvuTextRole::titleSmall, 1, inside);
        title->setAlignment(Qt::AlignHCenter);
        empty->addWidget(title);
        auto* hint = label(QStringLiteral("下拉刷新或稍后重试"), OrvuTextRole::bodySmall, 1, inside);
        hint->setAlignment(Qt::AlignHCenter);
        hint->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        empty->addWidget(hint);
        auto* card = new OrvuSurfaceCard(inside);
        card->setObjectName(QStringLiteral("course-empty-card"));
        column->addWidget(card);
    }
    for (const CourseContentSection& section : _sections) {
        column->addWidget(_buildSectionCard(section));
    }
    column->addStretch(1);
    return list;
}

QWidget* CourseDetailPage::_buildTitleCard()
{
    auto* card = new TitleCard();
    card->setObjectName(QStringLiteral("course-title-card"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(6);
    auto* name = label(_course.fullName, OrvuTextRole::titleLarge, 2, card);
    name->setWeight(800);
    name->setColor(QColor(Qt::white));
    column->addWidget(name);
    // Activities are summed over all sections: three sections with 3, 0 and 5 modules show 3
    // chapters and 8 activities.
    qsizetype modules = 0;
    for (const CourseContentSection& section : _sections) {
        modules += section.modules.size();
    }
    auto* counts = label(
        QStringLiteral("章节 %1 · 活动 %2").arg(_sections.size()).arg(modules), OrvuTextRole::bodyMedium, 1, card);
    counts->setObjectName(QStringLiteral("course-title-counts"));
    counts->setColor(QColor(0xDB, 0xEA, 0xFE));
    column->addWidget(counts);
    return card;
}

// Dereferences _batchStatus, so call it only while a status is set, as _buildList() does.
QWidget* CourseDetailPage::_buildStatusCard()
{
    auto* inside = new QWidget();
    auto* column = new QVBoxLayout(inside);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* bar = new OrvuLoadingBar(inside);
    bar->setRunning(true);
    column->addWidget(bar);
    auto* text = label(*_batchStatus, OrvuTextRole::bodyMedium, 2, inside);
    text->setObjectName(QStringLiteral("course-batch-status-text"));
    column->addWidget(text);
    auto* card = new OrvuSurfaceCard(inside);
    card->setObjectName(QStringLiteral("course-batch-status"));
    return card;
}

QWidget* CourseDetailPage::_buildArchiveCard(const CourseArchiveResult& result)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* inside = new QWidget();
    auto* row = new QHBoxLayout(inside);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // A radius of 22 on a box of 44 turns the rounded square into a full circle.
    auto* glyph = new ActivityGlyphBox(
        kArchiveGlyph, QColor::fromRgba(t.brand), QColor::fromRgba(t.infoSoft), 44, 22, 22, inside);
    // Replaces the fixed fill passed above with a token, so the circle's fill is looked up in the
    // theme at each paint.
    glyph->setBackground(tokenColor(&OrvuThemeExtension::infoSoft));
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* name = label(result.fileName, OrvuTextRole::titleSmall, 2, inside);
    name->setObjectName(QStringLiteral("course-archive-name"));
    name->setWeight(700);
    texts->addWidget(name);
    auto* meta = label(QStringLiteral("%1 个文件 · %2").arg(result.fileCount).arg(P::formatBytes(result.totalBytes)),
        OrvuTextRole::bodySmall, 1, inside);
    meta->setObjectName(QStringLiteral("course-archive-meta"));
    meta->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    texts->addWidget(meta);
    auto* open = new QPushButton(
        OrvuIcons::icon(kOpenGlyph, QColor::fromRgba(t.brand), 18), QStringLiteral("打开 ZIP"), inside);
    open->setObjectName(QStringLiteral("open-course-archive"));
    open->setProperty("orvuVariant", QStringLiteral("tonal"));
    open->setCursor(Qt::PointingHandCursor);
    QPointer<CourseDetailPage> self(this);
    // The handler keeps its own copy of the result, because the reference passed in points to
    // _lastArchive, which a later batch may overwrite.
    connect(open, &QPushButton::clicked, this, [self, result] {
        if (self) {
            self->openArchive(result);
        }
    });
    texts->addWidget(open, 0, Qt::AlignLeft);
    row->addLayout(texts, 1);
    auto* card = new OrvuSurfaceCard(inside);
    card->setObjectName(QStringLiteral("course-archive-card"));
    return card;
}

QWidget* CourseDetailPage::_buildSectionCard(const CourseContentSection& section)
{
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (section.modules.isEmpty()) {
        auto* none = label(QStringLiteral("该章节暂无活动"), OrvuTextRole::bodySmall, 1, body);
        none->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        column->addWidget(none);
    }
    for (const CourseModule& module : section.modules) {
        column->addWidget(_buildModuleTile(module));
    }
    // Sections numbered 0 and 1 start open and the others closed. The number decides, not the
    // position in the list.
    const bool expanded = section.sectionNumber == 0 || section.sectionNumber == 1;
    auto* card = new OrvuExpandableCard(section.name,
        QStringLiteral("Section %1 · %2 activities").arg(section.sectionNumber).arg(section.modules.size()), body,
        expanded);
    card->setObjectName(QStringLiteral("course-section-") + QString::number(section.sectionNumber));
    return card;
}

QWidget* CourseDetailPage::_buildModuleTile(const CourseModule& module)
{
    // The normalised key drives both the glyph and the colours, while the raw module name is what
    // the tile shows as its type.
    const QString key = A::normalizeActivityTypeKey(module.modName);
    const ActivityIconSpec spec = A::activityIconSpec(key);
    auto* inside = new QWidget();
    auto* row = new QHBoxLayout(inside);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* box = new ActivityGlyphBox(
        moduleGlyph(key), QColor::fromRgba(spec.foreground), QColor::fromRgba(spec.background), 38, 22, 10, inside);
    box->setObjectName(QStringLiteral("course-module-glyph"));
    row->addWidget(box, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    auto* name = label(module.name, OrvuTextRole::bodyMedium, 2, inside);
    name->setWeight(700);
    texts->addWidget(name);
    auto* type = label(module.modName, OrvuTextRole::bodySmall, 1, inside);
    type->setObjectName(QStringLiteral("course-module-type"));
    type->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    texts->addWidget(type);
    for (const CourseModuleDate& date : module.dates) {
        // Only the first date whose id contains "due" counts, whatever its case: of
        // "allowsubmissionsfromdate", "duedate" and "cutoffdate", the second is used. If that
        // entry has no readable time, the loop still ends and the tile has no due line.
        if (!date.dataId.toLower().contains(QLatin1String("due"))) {
            continue;
        }
        if (const std::optional<Instant> when = date.dateTime()) {
            auto* due = label(QStringLiteral("Due: ") + when->toLocalDateTime().toString(kDateFormat),
                OrvuTextRole::bodySmall, 1, inside);
            due->setObjectName(QStringLiteral("course-module-due"));
            due->setColor(kAmber);
            texts->addWidget(due);
        }
        break;
    }
    row->addLayout(texts, 1);
    auto* chevron = new OrvuIconView(OrvuGlyph::chevronRight, 20, inside);
    chevron->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    row->addWidget(chevron, 0, Qt::AlignVCenter);

    QPointer<CourseDetailPage> self(this);
    OrvuSurfaceCardOptions options;
    options.colorToken = tokenColor(&OrvuThemeExtension::surfaceMuted);
    options.borderColor = QColor(Qt::transparent);
    options.padding = QMargins(10, 10, 10, 10);
    // The tap handler copies the module, because the section list it came from can be replaced by
    // a reload while the tile still exists.
    options.onTap = [self, module] {
        if (self) {
            detach(self->openModule(module));
        }
    };
    auto* tile = new OrvuSurfaceCard(inside, options);
    tile->setObjectName(QStringLiteral("course-module-") + QString::number(module.id));
    tile->setAccessibleName(module.name);
    return tile;
}

} // namespace orvu
