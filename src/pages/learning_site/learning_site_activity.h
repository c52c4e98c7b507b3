#pragma once

#include "models/moodle/course_module.h"
#include "models/moodle/course_summary.h"
#include "models/moodle/timeline_item.h"

#include <QCoroTask>
#include <QRgb>
#include <QString>

class QWidget;

namespace orvu {

class AppSessionController;

// The look of one kind of learning-site activity; the same in every theme.
struct ActivityIconSpec {
    char32_t glyph;
    QRgb foreground;
    QRgb background;

    bool operator==(const ActivityIconSpec&) const = default;
};

// Kinds, addresses and hand-offs of learning-site activities, shared by the learning-site tab and
// the course page.
namespace LearningSiteActivity {

// "assign", "quiz", … by contains-tests in a fixed order; else the trimmed lower-cased text.
[[nodiscard]] QString normalizeActivityTypeKey(const QString& type);
// The Chinese kind label of a whole type name; else the trimmed name, or "活动".
[[nodiscard]] QString activityLabel(const QString& type);
[[nodiscard]] ActivityIconSpec activityIconSpec(const QString& key);

// The module's URL, else the site-relative "/mod/<type>/view.php?id=<id>".
[[nodiscard]] QString moduleViewUrl(const CourseModule& module);
// Absolute addresses as they are; others joined to the base URL.
[[nodiscard]] QString resolveAbsoluteUrl(const QString& url, const QString& baseUrl);
// A file address opened with the web session instead of the web-service token: under
// "/pluginfile.php", without "token". Unparsable text stays as it is.
[[nodiscard]] QString withoutServiceToken(const QString& address);
[[nodiscard]] QString resourceActionUrl(const CourseModule& module, const QString& baseUrl);

// The timeline items that open the activity page for things that are no timeline events.
[[nodiscard]] TimelineItem syntheticItem(const CourseSummary& course, const CourseModule& module);
[[nodiscard]] TimelineItem siteAnnouncementsItem(const QString& baseUrl);

// Pushes the activity page for the item onto the context's navigator; ends when it is popped.
QCoro::Task<> openTimelineDetail(QWidget* context, AppSessionController* controller, TimelineItem item);
// Folders to their page, assignments, forums and media-site activities to the activity page,
// everything else to the web view; ends when the opened page is popped.
QCoro::Task<> openCourseModule(
    QWidget* context, AppSessionController* controller, CourseSummary course, CourseModule module);

} // namespace LearningSiteActivity

} // namespace orvu
