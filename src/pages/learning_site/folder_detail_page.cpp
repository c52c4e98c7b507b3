/*
 * Shows a course folder with its file count, description and file list, and lets the user preview
 * one file or download the whole as an archive. Static helpers turn module data into sorted files,
 * icons, captions and addresses; the page holds the state, and _rebuild draws the whole body anew
 * from it. refresh loads the course contents and replaces files and description, while
 * downloadFolder asks a native channel first and can fall back to a web page. Both are coroutines
 * that set a flag, rebuild, suspend, and check a liveness token before they touch the page again.
 */
#include "pages/learning_site/folder_detail_page.h"

#include "core/detach.h"
#include "core/exceptions.h"
#include "core/failure_text.h"
#include "pages/learning_site/learning_site_activity.h"
#include "pages/learning_site/learning_site_document.h"
#include "pages/learning_site/learning_site_logging.h"
#include "pages/learning_site/learning_site_text_label.h"
#include "pages/page_top_bar.h"
#include "pages/web/web_mirror_page.h"
#include "platform/method_channel_registry.h"
#include "services/session/native_actions.h"
#include "state/session/app_session_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_constrained_content.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_notice_messenger.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>

namespace orvu {

namespace {

// Keeps a ring where the button draws its icon: the style centres icon and text together, 4 px
// apart.
class IconSlotRing : public QObject {
public:
    // The button is the parent, so the filter dies with it and _button cannot dangle while events
    // arrive. The caller still has to install the filter on the button.
    IconSlotRing(QWidget* ring, QPushButton* button)
        : QObject(button)
        , _ring(ring)
        , _button(button)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // These are the events that can move the icon: a new size, the first layout, or a font or
        // style that changes the text width.
        if (watched == _button
            && (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::FontChange
                || event->type() == QEvent::StyleChange)) {
            const QSize icon = _button->iconSize();
            // Repeats the style's centring. With a button of 160 x 32, a 16 px icon and 100 px of
            // text, the label is 16 + 4 + 100 = 120 wide, so the ring sits at x = 20, y = 8.
            const int label = icon.width() + 4 + _button->fontMetrics().horizontalAdvance(_button->text());
            _ring->setGeometry(
                (_button->width() - label) / 2, (_button->height() - icon.height()) / 2, icon.width(), icon.height());
        }
        // False lets the button handle the event as usual; the filter merely watches.
        return false;
    }

private:
    QWidget* _ring;
    QPushButton* _button;
};

constexpr char32_t kRefreshGlyph = 0xE5D5;
constexpr char32_t kImageGlyph = 0xE3F4;
constexpr char32_t kDocumentGlyph = 0xE873;
constexpr char32_t kSlidesGlyph = 0xE41B;
constexpr char32_t kSheetGlyph = 0xE265;
constexpr char32_t kArchiveGlyph = 0xE149;
constexpr char32_t kFileGlyph = 0xE24D;
const QString kNativeActionsChannel = QStringLiteral("ivelta/native_actions");

QColor mutedColor() { return QColor(0x64, 0x74, 0x8B); }

// One line, cut with an ellipsis at the width it gets.
class ElidedLabel : public LearningSiteTextLabel {
public:
    // The base class is built first and gets a copy of the text; moving it into _full has to come
    // second.
    ElidedLabel(QString text, int pixelSize, bool bold, OrvuTokenColor color = {})
        : LearningSiteTextLabel(text, pixelSize, bold, std::move(color))
        , _full(std::move(text))
    {
        setWordWrap(false);
        // With an ignored width the text length does not drive the layout. Otherwise a long name
        // would widen the row, and each shortened text would change the size hint that decided the
        // cut.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    [[nodiscard]] const QString& fullText() const { return _full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Cuts from _full and not from the shown text, so a label that becomes wider gets its lost
        // characters back.
        setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
    }

private:
    QString _full;
};

// A missing controller becomes an exception that the awaiting caller receives, just like a failed
// preparation. The QPointer is taken by value, so it lives in the coroutine's frame.
QCoro::Task<WebSessionSnapshot> prepareSessionOf(QPointer<AppSessionController> controller)
{
    if (!controller) {
        throw MoodleApiException(QStringLiteral("请先登录后查看详情。"));
    }
    auto preparing = controller->prepareWebSession();
    WebSessionSnapshot session = co_await std::move(preparing);
    co_return session;
}

// Finishes when the navigator's push does, which lets a caller hold its state until then. Without
// a navigator it finishes at once.
QCoro::Task<> pushAndWait(QPointer<OrvuNavigator> navigator, QWidget* page)
{
    if (navigator) {
        (void)co_await navigator->push(page);
    }
}

OrvuSurfaceCard* roundedCard(QWidget* child, int radius, int padding, const QString& name)
{
    OrvuSurfaceCardOptions options;
    options.padding = QMargins(padding, padding, padding, padding);
    options.borderRadius = radius;
    auto* card = new OrvuSurfaceCard(child, options);
    card->setObjectName(name);
    return card;
}

} // namespace

// ---- pure helpers ----

QList<CourseModuleContent> FolderDetailPage::normalizeFiles(QList<CourseModuleContent> files)
{
    // A file whose name is blank would give a row without a title, so it is dropped here and is
    // not counted in the summary either.
    files.removeIf([](const CourseModuleContent& file) { return file.fileName.trimmed().isEmpty(); });
    // Sorts by sortOrder, then by name without regard to case; a full tie keeps the incoming
    // order. (2, "a"), (1, "b"), (1, "A") becomes "A", "b", "a".
    std::stable_sort(files.begin(), files.end(), [](const CourseModuleContent& a, const CourseModuleContent& b) {
        if (a.sortOrder != b.sortOrder) {
            return a.sortOrder < b.sortOrder;
        }
        return a.fileName.toLower() < b.fileName.toLower();
    });
    return files;
}

// Finds the given folder again in freshly loaded contents. One matching key is enough: id,
// instance id or trimmed address. The first match in section order wins, and nullopt means that no
// folder module matched.
std::optional<CourseModule> FolderDetailPage::resolveFolderModule(
    const QList<CourseContentSection>& sections, const CourseModule& given)
{
    const QString givenUrl = given.url.trimmed();
    for (const CourseContentSection& section : sections) {
        for (const CourseModule& module : section.modules) {
            if (!module.modName.toLower().contains(QLatin1String("folder"))) {
                continue;
            }
            const QString url = module.url.trimmed();
            // Ids of 0 or less and empty addresses count as unknown. Without these guards two
            // modules that both lack an id would match each other.
            if ((given.id > 0 && given.id == module.id)
                || (given.instanceId > 0 && given.instanceId == module.instanceId)
                || (!givenUrl.isEmpty() && !url.isEmpty() && givenUrl == url)) {
                return module;
            }
        }
    }
    return std::nullopt;
}

QString FolderDetailPage::formatBytes(qint64 bytes)
{
    static const char* const units[] = { "B", "KB", "MB", "GB" };
    double value = double(bytes);
    int divisions = 0;
    // Stops after three divisions, so the index stays inside units and larger sizes remain in GB:
    // 2048 GB is not turned into another unit.
    while (value >= 1024 && divisions < 3) {
        value /= 1024;
        ++divisions;
    }
    // One decimal is kept for scaled values below 10 and none otherwise: 1536 gives "1.5 KB",
    // 20480 gives "20 KB" and 1023 gives "1023 B".
    const QString number
        = value < 10 && divisions > 0 ? QString::number(value, 'f', 1) : QString::number(value, 'f', 0);
    return number + QLatin1Char(' ') + QLatin1String(units[divisions]);
}

// Joins whichever of size, time and type are known. A size of 0 counts as unknown and is left out;
// if nothing is known the caption invites a tap instead.
QString FolderDetailPage::fileMeta(const CourseModuleContent& file)
{
    QStringList parts;
    if (file.fileSize > 0) {
        parts << formatBytes(file.fileSize);
    }
    if (const std::optional<Instant> time = file.timeModifiedAt()) {
        parts << time->toLocalDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    if (!file.mimeType.trimmed().isEmpty()) {
        parts << file.mimeType.trimmed();
    }
    return parts.isEmpty() ? QStringLiteral("点击预览") : parts.join(QStringLiteral(" · "));
}

// Tests run from top to bottom and the first hit decides, so a type starting with "image/" wins
// over a name ending in ".pdf". The name and the type are both lower-cased first, and either one
// can be enough for most kinds.
char32_t FolderDetailPage::fileIcon(const CourseModuleContent& file)
{
    const QString mime = file.mimeType.toLower();
    const QString name = file.fileName.toLower();
    const auto endsWithAny = [&](std::initializer_list<const char*> suffixes) {
        return std::any_of(
            suffixes.begin(), suffixes.end(), [&](const char* suffix) { return name.endsWith(QLatin1String(suffix)); });
    };
    if (mime.startsWith(QLatin1String("image/")) || endsWithAny({ ".jpg", ".jpeg", ".png", ".gif", ".webp" })) {
        return kImageGlyph;
    }
    if (endsWithAny({ ".pdf" }) || mime.contains(QLatin1String("pdf"))) {
        return kDocumentGlyph;
    }
    if (endsWithAny({ ".ppt", ".pptx" })) {
        return kSlidesGlyph;
    }
    if (endsWithAny({ ".doc", ".docx" }) || mime.contains(QLatin1String("word"))) {
        return kDocumentGlyph;
    }
    if (endsWithAny({ ".xls", ".xlsx" }) || mime.contains(QLatin1String("excel"))
        || mime.contains(QLatin1String("spreadsheet"))) {
        return kSheetGlyph;
    }
    if (endsWithAny({ ".zip", ".rar" }) || mime.contains(QLatin1String("zip"))) {
        return kArchiveGlyph;
    }
    return kFileGlyph;
}

// Resolves the file's address against the site and drops the service token from it. An empty
// result means there is nothing to open, and _openFilePreview relies on that.
QString FolderDetailPage::toPreviewUrl(const QString& fileUrl, const QString& baseUrl)
{
    const QString address = LearningSiteActivity::resolveAbsoluteUrl(fileUrl, baseUrl);
    return address.isEmpty() ? QString() : LearningSiteActivity::withoutServiceToken(address);
}

// Prefers the "id" in the module's address over module.id: with module.id 5 and an address ending
// in "?id=42" the result asks for 42. Text that is not a number leaves 5 in place.
QString FolderDetailPage::downloadFolderUrlOf(const CourseModule& module, const QString& baseUrl)
{
    qint64 id = module.id;
    const QUrl url(module.url.trimmed());
    if (url.isValid() && QUrlQuery(url).hasQueryItem(QStringLiteral("id"))) {
        bool ok = false;
        const qint64 parsed = QUrlQuery(url).queryItemValue(QStringLiteral("id")).trimmed().toLongLong(&ok);
        if (ok) {
            id = parsed;
        }
    }
    // An empty address is the signal for "no folder download": the page then creates no top bar
    // action and disables the button in the card.
    if (id < 1) {
        return {};
    }
    return baseUrl + QStringLiteral("/mod/folder/download_folder.php?id=") + QString::number(id);
}

QString FolderDetailPage::safeFileName(const QString& name)
{
    QString safe = name.trimmed();
    if (safe.isEmpty()) {
        return QStringLiteral("folder");
    }
    for (QChar& c : safe) {
        // Replaces each character that Windows forbids in file names, slashes included, so the
        // name cannot form a path: "A/B: notes" becomes "A_B_ notes".
        if (QStringView(u"\\/:*?\"<>|").contains(c)) {
            c = QLatin1Char('_');
        }
    }
    return safe;
}

// ---- the page ----

FolderDetailPage::FolderDetailPage(AppSessionController* controller, CourseSummary course, CourseModule module,
    FolderDetailEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _course(std::move(course))
    , _module(std::move(module))
    , _environment(std::move(environment))
    , _refreshAction(new OrvuIconButton(kRefreshGlyph, 24, QStringLiteral("刷新")))
{
    setObjectName(QStringLiteral("folder-detail-page"));
    // downloadFolder uses the registry without a null check, so an environment that brings none
    // gets an empty one here.
    if (!_environment.channels) {
        _environment.channels = std::make_shared<MethodChannelRegistry>();
    }
    _files = normalizeFiles(_module.contents);
    _description = _module.description.trimmed();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* topBar = new PageTopBar(_module.name, this);
    topBar->titleText()->setMaxLines(1);
    layout->addWidget(topBar);
    // The action and its ring are created together or not at all, which is why _rebuild tests
    // _downloadAction alone before it uses both.
    if (!downloadFolderUrl().isEmpty()) {
        _downloadAction = new OrvuIconButton(kArchiveGlyph, 24, QStringLiteral("下载文件夹"));
        _downloadAction->setObjectName(QStringLiteral("folder-download-action"));
        connect(_downloadAction, &QAbstractButton::clicked, this, [this] { detach(downloadFolder()); });
        topBar->addAction(_downloadAction);
        _downloadRing = new OrvuProgressRing(18, 2);
        _downloadRing->setObjectName(QStringLiteral("folder-download-action-progress"));
        _downloadRing->hide();
        topBar->addAction(_downloadRing);
    }
    _refreshAction->setObjectName(QStringLiteral("folder-refresh"));
    connect(_refreshAction, &QAbstractButton::clicked, this, [this] { detach(refresh()); });
    topBar->addAction(_refreshAction);
    auto* holder = new QWidget(this);
    _bodyLayout = new QVBoxLayout(holder);
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(holder, 1);

    // Has to come after _bodyLayout and the top bar actions exist, as it uses them. It shows what
    // the given module already holds before anything is loaded.
    _rebuild();
    // A module that arrives with both files and a description is shown as it is; if either is
    // missing, the contents are loaded straight away.
    if (_files.isEmpty() || _description.isEmpty()) {
        detach(refresh());
    }
}

FolderDetailPage::~FolderDetailPage() = default;

QString FolderDetailPage::_baseUrl() const
{
    QString base = _controller ? _controller->learningSiteBaseUrl() : QString();
    // The callers' paths start with "/", so all trailing slashes go, however many there are. A
    // missing controller yields an empty base.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base;
}

QString FolderDetailPage::downloadFolderUrl() const { return downloadFolderUrlOf(_module, _baseUrl()); }

QString FolderDetailPage::archiveName() const { return safeFileName(_module.name) + QStringLiteral(".zip"); }

void FolderDetailPage::_showMessage(const QString& text, std::chrono::milliseconds duration)
{
    OrvuMessenger::of(this).showSnackBar(OrvuSnackBar { OrvuSnackContent::plain(text), duration });
}

// Reloads the whole course, as the folder is looked up among its sections. _module itself is not
// replaced, so the title, the archive name and the id used for downloading stay those given at
// construction.
QCoro::Task<> FolderDetailPage::refresh()
{
    const LivenessToken alive = _alive.token();
    // Set before the first suspension, so the rebuild disables the refresh action while the
    // contents load.
    _refreshing = true;
    _error = false;
    _rebuild();
    const QPointer<AppSessionController> controller = _controller;
    std::optional<CourseModule> found;
    bool failed = false;
    try {
        // Thrown inside the try so that a missing controller takes the same way out as a failed
        // load.
        if (!controller) {
            throw MoodleApiException(QStringLiteral("请先登录后查看课程内容。"));
        }
        auto loading = controller->loadCourseContents(_course.id);
        const QList<CourseContentSection> sections = co_await std::move(loading);
        // The page may have gone while the contents loaded; its module went with it.
        if (!alive) {
            co_return;
        }
        found = resolveFolderModule(sections, _module);
    } catch (const std::exception& error) {
        qCInfo(lcLearningSite) << "folder contents failed to load:" << failureText(error);
        failed = true;
    }
    // The check within the try covers a successful load only; a load that throws arrives here, and
    // the page may be gone by then too.
    if (!alive) {
        co_return;
    }
    // A failed load and a folder that is no longer listed both leave found empty. The earlier
    // files and description then stay on screen, with the error box above them.
    if (found) {
        _description = found->description.trimmed();
        _files = normalizeFiles(found->contents);
    } else {
        _error = true;
    }
    Q_UNUSED(failed);
    _refreshing = false;
    _rebuild();
}

// Runs from the top bar action and from the button in the card. It tries the native download with
// the session's cookies and opens the web page when the channel cannot serve the call.
QCoro::Task<> FolderDetailPage::downloadFolder()
{
    const QString url = downloadFolderUrl();
    // _downloading is set before the first suspension, so a second click during a running download
    // ends here.
    if (url.isEmpty() || _downloading) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    const QString archive = archiveName();
    _downloading = true;
    _rebuild();
    OrvuMessenger::of(this).hideCurrentSnackBar();
    // The long duration keeps the notice up while the archive is prepared; the branches below hide
    // it as soon as there is an outcome to report.
    _showMessage(QStringLiteral("正在准备文件夹压缩包，请稍候…"), std::chrono::seconds(60));

    MirrorCookieHeader cookies;
    try {
        auto preparing = prepareSessionOf(_controller);
        const WebSessionSnapshot session = co_await std::move(preparing);
        cookies = WebMirrorPage::cookieHeaderOf(session, url);
    } catch (const std::exception& error) {
        // The download goes on without cookies.
        qCInfo(lcLearningSite) << "no web session for the folder download:" << failureText(error);
    }
    if (!alive) {
        co_return;
    }

    Json arguments { { "url", url.toStdString() }, { "filename", archive.toStdString() },
        { "title", _module.name.toStdString() } };
    // Cookie fields are sent only when they hold something, and the origin never goes without a
    // header. After a failed session preparation both are absent.
    if (!cookies.header.isEmpty()) {
        arguments["cookieHeader"] = cookies.header.toStdString();
    }
    if (!cookies.header.isEmpty() && !cookies.origin.isEmpty()) {
        arguments["cookieOrigin"] = cookies.origin.toStdString();
    }
    // A copy of its own keeps the registry alive during the call, even if the page and its
    // environment are destroyed meanwhile.
    const std::shared_ptr<MethodChannelRegistry> channels = _environment.channels;
    // Set for a missing plugin or a platform error, the two cases that lead to the web page.
    // Handlers are tried in order, so the general one has to stay last.
    bool fallBack = false;
    std::optional<Json> answer;
    try {
        auto invoking = channels->invoke(kNativeActionsChannel, QStringLiteral("downloadFile"), std::move(arguments));
        answer = co_await std::move(invoking);
    } catch (const MissingPluginException&) {
        fallBack = true;
    } catch (const PlatformException& error) {
        qCInfo(lcLearningSite) << "the native folder download failed:" << failureText(error);
        fallBack = true;
    } catch (const std::exception& error) {
        qCInfo(lcLearningSite) << "the folder download failed:" << failureText(error);
    }
    if (!alive) {
        co_return;
    }
    if (fallBack) {
        OrvuMessenger::of(this).hideCurrentSnackBar();
        _showMessage(QStringLiteral("系统下载不可用，已切换到网页下载。"));
        auto pushing = pushAndWait(
            OrvuNavigator::of(this), new WebMirrorPage(_controller, QStringLiteral("下载文件夹"), url, true));
        // Waits for the pushed page to finish, so _downloading stays true and the download
        // controls remain disabled until then.
        co_await std::move(pushing);
        if (!alive) {
            co_return;
        }
    } else if (answer) {
        OrvuMessenger::of(this).hideCurrentSnackBar();
        // A non-blank string is taken as the saved file and reported as complete. Null, another
        // type or a blank string means that the download has merely started, and the archive name
        // is shown instead.
        const QString saved = answer->is_string() ? QString::fromStdString(answer->get<std::string>()) : QString();
        if (!saved.trimmed().isEmpty()) {
            const QString shown = NativeActions::downloadedFileDisplayName(saved, archive);
            _showMessage(shown.isEmpty() ? QStringLiteral("文件夹下载完成。") : QStringLiteral("下载完成：") + shown);
        } else {
            _showMessage(QStringLiteral("已开始下载：") + archive);
        }
    }
    _downloading = false;
    _rebuild();
}

void FolderDetailPage::_openFilePreview(const CourseModuleContent& file)
{
    const QString url = toPreviewUrl(file.fileUrl, _baseUrl());
    if (url.isEmpty()) {
        return;
    }
    detach(pushAndWait(OrvuNavigator::of(this), new WebMirrorPage(_controller, file.fileName, url, true)));
}

// Replaces the whole scroll area from the current fields instead of updating widgets in place.
// Whoever changes _files, _description, _error, _refreshing or _downloading has to call it for the
// change to show; the new scroll area starts at the top.
void FolderDetailPage::_rebuild()
{
    _refreshAction->setEnabled(!_refreshing);
    if (_downloadAction) {
        _downloadAction->setEnabled(!_downloading);
        _downloadAction->setTooltipText(_downloading ? QStringLiteral("正在下载文件夹") : QStringLiteral("下载文件夹"));
        // The ring takes the action's place in the top bar, so exactly one of the two is meant to
        // be visible.
        _downloadAction->setVisible(!_downloading);
        _downloadRing->setVisible(_downloading);
    }
    if (_body) {
        _body->hide();
        // Deletion is deferred because a click on the old body's own download button can lead
        // here; deleting at once would destroy the button while it is still emitting the signal.
        _body->deleteLater();
    }
    const OrvuColorScheme& colors = OrvuTheme::of(this).colorScheme;
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(0);

    // Summary card.
    auto* summary = new QWidget;
    auto* summaryLayout = new QVBoxLayout(summary);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    summaryLayout->setSpacing(0);
    summaryLayout->addWidget(
        learningSiteTextLabel(_course.fullName, 13, false, tokenColor(&OrvuThemeExtension::textMuted)));
    summaryLayout->addSpacing(6);
    QLabel* count = learningSiteTextLabel(
        QStringLiteral("共 ") + QString::number(_files.size()) + QStringLiteral(" 个文件"), 18, true);
    count->setObjectName(QStringLiteral("folder-file-count"));
    summaryLayout->addWidget(count);
    summaryLayout->addSpacing(8);
    auto* download = new QPushButton(_downloading ? QStringLiteral("正在准备下载…") : QStringLiteral("下载整个文件夹"));
    download->setObjectName(QStringLiteral("folder-download-button"));
    if (_downloading) {
        // A button draws no animation of its own: a ring lies over an empty icon of its size.
        QPixmap slot(download->iconSize() * download->devicePixelRatioF());
        // The pixmap is sized in device pixels and marked with the ratio: at ratio 2 a 16 px icon
        // needs 32 x 32 pixels, which still count as 16 x 16 in the layout.
        slot.setDevicePixelRatio(download->devicePixelRatioF());
        slot.fill(Qt::transparent);
        // The transparent icon reserves the room, so the text stays clear of the ring drawn over
        // it.
        download->setIcon(QIcon(slot));
        auto* ring = new OrvuProgressRing(download->iconSize().width(), 2, download);
        ring->setObjectName(QStringLiteral("folder-download-progress"));
        ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The ring is in no layout and gets its place from this filter alone, first when the
        // button is sized or shown.
        download->installEventFilter(new IconSlotRing(ring, download));
    } else {
        // On the filled button: in its foreground colour (in the primary colour it vanished).
        download->setIcon(OrvuIcons::icon(kArchiveGlyph, colors.onPrimary, 18));
    }
    download->setEnabled(!downloadFolderUrl().isEmpty() && !_downloading);
    connect(download, &QPushButton::clicked, this, [this] { detach(downloadFolder()); });
    summaryLayout->addWidget(download, 0, Qt::AlignLeft);
    layout->addWidget(roundedCard(summary, 14, 14, QStringLiteral("folder-summary-card")));

    if (_refreshing) {
        layout->addSpacing(10);
        auto* bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("folder-refresh-bar"));
        // Equal limits make Qt draw a busy indicator, as the load reports no progress.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(2);
        layout->addWidget(bar);
    }
    if (_error) {
        layout->addSpacing(10);
        QLabel* text = learningSiteTextLabel(QStringLiteral("Folder 内容加载失败，请稍后重试。"), 14, false,
            tokenColor(&OrvuThemeExtension::textPrimary));
        text->setObjectName(QStringLiteral("folder-error-text"));
        OrvuSurfaceCardOptions options;
        options.padding = QMargins(12, 12, 12, 12);
        options.borderRadius = 12;
        options.colorToken = tokenColor(&OrvuThemeExtension::dangerSoft);
        options.borderColor = QColor(Qt::transparent);
        auto* errorBox = new OrvuSurfaceCard(text, options);
        errorBox->setObjectName(QStringLiteral("folder-error-box"));
        layout->addWidget(errorBox);
    }
    if (!_description.isEmpty()) {
        layout->addSpacing(12);
        const QPointer<AppSessionController> controller = _controller;
        // The panel gets a function and not a session, and the captured QPointer is checked when
        // that function runs. A controller destroyed earlier therefore ends in an exception, not
        // in a dangling pointer.
        auto* panel = new MirrorWebViewPanel([controller] { return prepareSessionOf(controller); },
            LearningSiteDocument::dataUrl(LearningSiteDocument::build(_description, _baseUrl())));
        panel->setObjectName(QStringLiteral("folder-description-panel"));
        // The height is fixed, so the description's length does not push the file list down.
        panel->setFixedHeight(260);
        OrvuSurfaceCardOptions options;
        options.padding = QMargins(0, 0, 0, 0);
        options.borderRadius = 12;
        auto* frame = new OrvuSurfaceCard(panel, options);
        frame->setObjectName(QStringLiteral("folder-description"));
        layout->addWidget(frame);
    }
    layout->addSpacing(12);

    // Files card.
    auto* files = new QWidget;
    auto* filesLayout = new QVBoxLayout(files);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    filesLayout->setSpacing(0);
    if (_files.isEmpty()) {
        QLabel* none = learningSiteTextLabel(QStringLiteral("当前 Folder 暂无可展示文件。"));
        none->setObjectName(QStringLiteral("folder-no-files"));
        none->setContentsMargins(18, 18, 18, 18);
        filesLayout->addWidget(none);
    }
    for (qsizetype i = 0; i < _files.size(); ++i) {
        // A copy, because the tap handler below keeps the file beyond this loop, while refresh may
        // replace _files.
        const CourseModuleContent file = _files[i];
        // Dividers stand between rows only: three files get two.
        if (i > 0) {
            auto* dividerRow = new QHBoxLayout;
            dividerRow->setContentsMargins(14, 0, 14, 0);
            dividerRow->addWidget(orvuDivider(files));
            filesLayout->addLayout(dividerRow);
        }
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);
        auto* iconBox = new OrvuColorFill(
            [](const OrvuThemeExtension& t) { return OrvuThemeExtension::withOpacity(t.brand, 0.09); }, 9, row);
        iconBox->setFixedSize(34, 34);
        auto* iconLayout = new QVBoxLayout(iconBox);
        iconLayout->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(iconBox);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(OrvuIcons::icon(fileIcon(file), colors.primary, 18).pixmap(18, 18));
        iconLayout->addWidget(icon);
        rowLayout->addWidget(iconBox);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new ElidedLabel(file.fileName, 14, true);
        name->setObjectName(QStringLiteral("folder-file-name"));
        texts->addWidget(name);
        auto* meta = new ElidedLabel(fileMeta(file), 12, false, tokenColor(&OrvuThemeExtension::textMuted));
        meta->setObjectName(QStringLiteral("folder-file-meta"));
        texts->addWidget(meta);
        rowLayout->addLayout(texts, 1);
        auto* chevron = new QLabel;
        chevron->setPixmap(OrvuIcons::icon(OrvuGlyph::chevronRight, mutedColor(), 18).pixmap(18, 18));
        rowLayout->addWidget(chevron);
        OrvuSurfaceCardOptions options;
        // The files card draws the surface; a tile only lays out and takes the taps.
        options.padding = QMargins(14, 10, 14, 10);
        options.color = QColor(Qt::transparent);
        options.borderColor = QColor(Qt::transparent);
        options.borderRadius = 14;
        // A file without an address still gets its row, but no tap handler.
        if (!file.fileUrl.trimmed().isEmpty()) {
            options.onTap = [this, file] { _openFilePreview(file); };
        }
        auto* tile = new OrvuSurfaceCard(row, options);
        tile->setObjectName(QStringLiteral("folder-file-tile"));
        filesLayout->addWidget(tile);
    }
    // No padding here: the tiles and divider rows bring their own 14 px side margins.
    layout->addWidget(roundedCard(files, 14, 0, QStringLiteral("folder-files-card")));
    layout->addStretch();

    auto* scroll = new QScrollArea;
    leaveTabStopsToContent(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new OrvuConstrainedContent(column, 1080));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setObjectName(QStringLiteral("folder-content"));
    _body = scroll;
    _bodyLayout->addWidget(scroll);
    // Qt shows a widget added to a visible parent's layout only on a later turn of the event loop;
    // this makes the body visible before the signal goes out.
    scroll->show();
    // Comes last, so receivers find the new body in place. The call from the constructor reaches
    // nobody, as no one can have connected yet.
    Q_EMIT stateChanged();
}

} // namespace orvu
