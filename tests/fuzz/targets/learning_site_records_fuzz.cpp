#include "core/json.h"
#include "fuzz_input.h"
#include "models/moodle/course_content_section.h"
#include "models/moodle/course_module.h"
#include "models/moodle/course_summary.h"
#include "models/moodle/timeline_item.h"

#include <functional>

// Every record builder of the learning site over every element of an array (or the value itself).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<orvu::Json> value = orvu::tryParseJson(orvu::fuzz::bytesOf(data, size));
    if (!value) {
        return 0;
    }
    const auto each = [&](const std::function<void(const orvu::Json&)>& build) {
        if (value->is_array()) {
            for (const orvu::Json& element : *value) {
                build(element);
            }
        } else {
            build(*value);
        }
    };
    each([](const orvu::Json& j) { (void)orvu::TimelineItem::fromMoodleJson(j); });
    each([](const orvu::Json& j) { (void)orvu::CourseSummary::fromMoodleJson(j); });
    each([](const orvu::Json& j) { (void)orvu::CourseContentSection::fromMoodleJson(j); });
    each([](const orvu::Json& j) { (void)orvu::CourseModule::fromMoodleJson(j); });
    return 0;
}
