/*
 * Maps activity type names to keys, labels and icons, works out module addresses, and opens the
 * page that suits an activity. openCourseModule chooses the page by module type, feeding it from
 * syntheticItem or the address helpers. Both open functions end in pushAndWait, which hands the
 * page to the navigator or deletes it. The address helpers join strings plainly and expect a base
 * URL without a trailing slash, which baseOf provides.
 */
#include "pages/learning_site/learning_site_activity.h"

#include "pages/learning_site/folder_detail_page.h"
#include "pages/learning_site/timeline_detail_page.h"
#include "pages/web/web_mirror_page.h"
#include "state/session/app_session_controller.h"
#include "widgets/orvu_navigator.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

namespace orvu::LearningSiteActivity {

namespace {

// Keys are lower case because activityLabel compares them with lower-cased text. Labels are UTF-8
// bytes and must be read with fromUtf8.
struct KindRow {
    const char* key;
    const char* label;
    ActivityIconSpec spec;
};

// The key column is also the order of the contains-tests, except that "page" comes before "url".
// Glyphs are code points of the shipped icon font, by the icon's name (resource and page share one).
const KindRow kKinds[] = {
    { "assign", "作业", { 0xE85D, 0xFFDB2777, 0xFFFCE7F3 } }, // assignment
    { "quiz", "测验", { 0xF04C, 0xFFDB2777, 0xFFFCE7F3 } }, // quiz
    { "forum", "论坛", { 0xE0BF, 0xFFEA580C, 0xFFFFF3E8 } }, // forum
    { "resource", "资源", { 0xE873, 0xFF2563EB, 0xFFEFF6FF } }, // description
    { "folder", "文件夹", { 0xE2C7, 0xFFB45309, 0xFFFFF7ED } }, // folder
    { "choice", "投票", { 0xE801, 0xFF166534, 0xFFF0FDF4 } }, // poll
    { "mediasite", "视频", { 0xE63A, 0xFF6D28D9, 0xFFF3E8FF } }, // ondemand_video
    { "url", "链接", { 0xE157, 0xFF0F766E, 0xFFF0FDFA } }, // link
    { "page", "页面", { 0xE873, 0xFF334155, 0xFFF1F5F9 } }, // description
};
constexpr ActivityIconSpec kOtherKind { 0xE87B, 0xFF166534, 0xFFF0FDF4 }; // extension

// The QPointer turns null if the navigator is destroyed. Without a navigator nobody else would
// take the page, so it is deleted here and the task ends at once; callers must not use the page
// afterwards.
QCoro::Task<> pushAndWait(QPointer<OrvuNavigator> navigator, QWidget* page)
{
    if (!navigator) {
        delete page;
        co_return;
    }
    (void)co_await navigator->push(page);
}

// Strips every trailing slash, since resolveAbsoluteUrl adds its own. A null controller gives an
// empty base, which leaves joined addresses relative to the site.
QString baseOf(AppSessionController* controller)
{
    QString base = controller ? controller->learningSiteBaseUrl() : QString();
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base;
}

} // namespace

// The first key contained in the text wins, so the order decides when several fit: "mod_assign"
// gives "assign", and a name with both "page" and "url" gives "page".
QString normalizeActivityTypeKey(const QString& type)
{
    const QString t = type.trimmed().toLower();
    for (const char* key : { "assign", "quiz", "forum", "resource", "folder", "choice", "mediasite", "page", "url" }) {
        if (t.contains(QLatin1String(key))) {
            return QString::fromLatin1(key);
        }
    }
    return t;
}

// Matches the whole name, not a part: " Quiz " gets its label, but "mod_quiz" comes back as it is.
// An unknown name keeps its capitals.
QString activityLabel(const QString& type)
{
    const QString trimmed = type.trimmed();
    const QString t = trimmed.toLower();
    for (const KindRow& row : kKinds) {
        if (t == QLatin1String(row.key)) {
            return QString::fromUtf8(row.label);
        }
    }
    return trimmed.isEmpty() ? QStringLiteral("活动") : trimmed;
}

// Neither trims nor lower-cases, so pass a key from normalizeActivityTypeKey; "Quiz" would get
// kOtherKind.
ActivityIconSpec activityIconSpec(const QString& key)
{
    for (const KindRow& row : kKinds) {
        if (key == QLatin1String(row.key)) {
            return row.spec;
        }
    }
    return kOtherKind;
}

QString moduleViewUrl(const CourseModule& module)
{
    const QString url = module.url.trimmed();
    if (!url.isEmpty()) {
        return url;
    }
    return QStringLiteral("/mod/") + module.modName + QStringLiteral("/view.php?id=") + QString::number(module.id);
}

// Empty text stays empty instead of becoming the base URL; resourceActionUrl relies on this to
// skip contents without a file address.
QString resolveAbsoluteUrl(const QString& url, const QString& baseUrl)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("http://"))
        || trimmed.startsWith(QLatin1String("https://"))) {
        return trimmed;
    }
    return trimmed.startsWith(QLatin1Char('/')) ? baseUrl + trimmed : baseUrl + QLatin1Char('/') + trimmed;
}

QString withoutServiceToken(const QString& address)
{
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) {
        return address;
    }
    const QString servicePath = QStringLiteral("/webservice/pluginfile.php");
    // The path is read and written back in encoded form, so existing percent escapes are neither
    // decoded nor encoded twice.
    QString path = url.path(QUrl::FullyEncoded);
    const qsizetype at = path.indexOf(servicePath);
    if (at >= 0) {
        path.replace(at, servicePath.size(), QStringLiteral("/pluginfile.php"));
        url.setPath(path, QUrl::StrictMode);
    }
    // Each parameter once, "token" never; the rest as they were written.
    QStringList kept;
    QStringList seen;
    // The first of several equal keys is kept: "token=a&x=1&x=2" becomes "x=1". A key without a
    // value gains an "=".
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyEncoded)) {
        if (key == QLatin1String("token") || seen.contains(key)) {
            continue;
        }
        seen << key;
        kept << key + QLatin1Char('=') + value;
    }
    // A null string removes the query altogether, so no bare "?" is left behind.
    url.setQuery(kept.isEmpty() ? QString() : kept.join(QLatin1Char('&')));
    return url.toString(QUrl::FullyEncoded);
}

// Takes the first content that has a file address, else the module's view page. That fallback is
// not joined to the base URL and can stay relative to the site.
QString resourceActionUrl(const CourseModule& module, const QString& baseUrl)
{
    QString candidate;
    for (const CourseModuleContent& content : module.contents) {
        candidate = resolveAbsoluteUrl(content.fileUrl, baseUrl);
        if (!candidate.isEmpty()) {
            break;
        }
    }
    if (candidate.isEmpty()) {
        candidate = moduleViewUrl(module);
    }
    return withoutServiceToken(candidate);
}

// The negated module id keeps the item apart from items with positive ids. With id 42 and no
// instance id of at least 1, the item gets id -42 and instanceId 42. Only the first date is used;
// without dates the item has no time.
TimelineItem syntheticItem(const CourseSummary& course, const CourseModule& module)
{
    TimelineItem item;
    item.id = -module.id;
    item.name = module.name;
    item.eventTypeText = module.isAssignment() ? QStringLiteral("作业截止") : module.modName.toLower();
    item.activityType = module.modName;
    item.moduleName = module.modName;
    item.courseName = course.fullName;
    item.courseId = course.id;
    item.instanceId = module.instanceId >= 1 ? module.instanceId : module.id;
    item.url = moduleViewUrl(module);
    if (!module.dates.isEmpty()) {
        item.time = module.dates.first().dateTime();
    }
    return item;
}

// The number 78 stands in id, instanceId and the address, and the three must change together.
TimelineItem siteAnnouncementsItem(const QString& baseUrl)
{
    TimelineItem item;
    item.id = -78;
    item.name = QStringLiteral("站点公告");
    item.eventTypeText = QStringLiteral("论坛");
    item.activityType = QStringLiteral("forum");
    item.moduleName = QStringLiteral("forum");
    item.description = QStringLiteral("站点新闻与公告");
    item.courseName = QStringLiteral("ORVU Velta Space");
    item.courseId = 1;
    item.instanceId = 78;
    item.url = baseUrl + QStringLiteral("/mod/forum/view.php?id=78");
    return item;
}

// The item is taken by value because the coroutine can outlive the caller's own copy.
QCoro::Task<> openTimelineDetail(QWidget* context, AppSessionController* controller, TimelineItem item)
{
    auto pushing = pushAndWait(OrvuNavigator::of(context), new TimelineDetailPage(controller, std::move(item)));
    co_await std::move(pushing);
}

QCoro::Task<> openCourseModule(
    QWidget* context, AppSessionController* controller, CourseSummary course, CourseModule module)
{
    // Held as a QPointer, so pushAndWait can still tell whether the navigator exists once the page
    // is built.
    const QPointer<OrvuNavigator> navigator = OrvuNavigator::of(context);
    const QString type = module.modName.toLower();
    QWidget* page = nullptr;
    if (type.contains(QLatin1String("folder"))) {
        page = new FolderDetailPage(controller, course, module);
    } else if (type.contains(QLatin1String("assign")) || type.contains(QLatin1String("forum"))
        || type.contains(QLatin1String("mediasite"))) {
        page = new TimelineDetailPage(controller, syntheticItem(course, module));
    } else {
        // Only resources get an action address; for other kinds reaching the web view it is empty.
        const bool resource = type.contains(QLatin1String("resource"));
        page = new WebMirrorPage(controller, module.name, moduleViewUrl(module), resource,
            resource ? resourceActionUrl(module, baseOf(controller)) : QString());
    }
    auto pushing = pushAndWait(navigator, page);
    co_await std::move(pushing);
}

} // namespace orvu::LearningSiteActivity
