/*
 * Parses each input twice, into a Json tree and into a document read in place, and traps when the
 * two disagree on whether it is valid or on the records built from it. Invalid input ends early.
 * Valid input first goes through some of the tree builders alone, then through the comparison of
 * both forms, as a page and element by element.
 */
#include "core/json.h"
#include "core/json_view.h"
#include "fuzz_input.h"
#include "models/moodle/course_content_section.h"
#include "models/moodle/course_module.h"
#include "models/moodle/course_summary.h"
#include "models/moodle/forum_discussion.h"
#include "models/moodle/forum_post.h"
#include "models/moodle/recent_course.h"
#include "models/moodle/submission_file.h"
#include "models/moodle/timeline_item.h"
#include "models/moodle/timeline_page.h"

#include <functional>

namespace {

// Both pages are compared by their events and their paging fields.
bool samePage(const orvu::TimelinePage& a, const orvu::TimelinePage& b)
{
    return a.events == b.events && a.lastId == b.lastId && a.lastEventId == b.lastEventId
        && a.canLoadMore == b.canLoadMore;
}

} // namespace

// Every record builder of the learning site over every element of an array (or the value itself).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = orvu::fuzz::bytesOf(data, size);
    const std::optional<orvu::Json> value = orvu::tryParseJson(bytes);
    const std::optional<orvu::JsonDocument> document = orvu::JsonDocument::parse(bytes);
    // Both parsers have to accept the same inputs; the code below relies on it when it uses
    // document after testing only value.
    if (value.has_value() != document.has_value()) {
        __builtin_trap();
    }
    if (!value) {
        return 0;
    }
    // For [1, {}] the builder runs twice, for {} once and for [] not at all. Elements of any JSON
    // type are passed on, and nothing catches exceptions, so a builder that throws on an odd shape
    // ends the run as a crash.
    const auto each = [&](const std::function<void(const orvu::Json&)>& build) {
        if (value->is_array()) {
            for (const orvu::Json& element : *value) {
                build(element);
            }
        } else {
            build(*value);
        }
    };
    // The results are dropped: these passes only look for crashes and escaping exceptions.
    each([](const orvu::Json& j) { (void)orvu::TimelineItem::fromMoodleJson(j); });
    each([](const orvu::Json& j) { (void)orvu::CourseSummary::fromMoodleJson(j); });
    each([](const orvu::Json& j) { (void)orvu::CourseContentSection::fromMoodleJson(j); });
    each([](const orvu::Json& j) { (void)orvu::CourseModule::fromMoodleJson(j); });
    // Read in place, the same records as from the tree: as a page, and each element as an event.
    const orvu::JsonView root = document->root();
    // The root goes in whatever its type, so the page builder also meets arrays and plain values.
    if (!samePage(
            orvu::TimelinePage::fromMoodleJson(root), orvu::TimelinePage::fromMoodleJson(orvu::JsonView(*value)))) {
        __builtin_trap();
    }
    const std::vector<orvu::JsonView> elements = root.elements();
    // The index pairs each view with its tree element, so elements() has to keep the array's
    // order.
    for (size_t i = 0; i < elements.size(); ++i) {
        const orvu::JsonView inPlace = elements[i];
        const orvu::Json& tree = (*value)[i];
        // RecentCourse, ForumPost, ForumDiscussion and SubmissionFile are built only here. A
        // single differing record is enough to trap.
        if (orvu::TimelineItem::fromMoodleJson(inPlace) != orvu::TimelineItem::fromMoodleJson(tree)
            || orvu::CourseSummary::fromMoodleJson(inPlace) != orvu::CourseSummary::fromMoodleJson(tree)
            || orvu::RecentCourse::fromMoodleJson(inPlace) != orvu::RecentCourse::fromMoodleJson(tree)
            || orvu::CourseContentSection::fromMoodleJson(inPlace) != orvu::CourseContentSection::fromMoodleJson(tree)
            || orvu::CourseModule::fromMoodleJson(inPlace) != orvu::CourseModule::fromMoodleJson(tree)
            || orvu::ForumPost::fromMoodleJson(inPlace) != orvu::ForumPost::fromMoodleJson(tree)
            || orvu::ForumDiscussion::fromMoodleJson(inPlace) != orvu::ForumDiscussion::fromMoodleJson(tree)
            || orvu::SubmissionFile::fromMoodleJson(inPlace) != orvu::SubmissionFile::fromMoodleJson(tree)) {
            __builtin_trap();
        }
    }
    return 0;
}
