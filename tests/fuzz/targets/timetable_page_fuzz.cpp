#include "core/exceptions.h"
#include "fuzz_input.h"
#include "models/timetable/exam_timetable.h"
#include "models/timetable/timetable_data.h"

// The MIS timetable and exam pages; a page nested too deep is a format error, nothing else.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString html = orvu::fuzz::textOf(data, size);
    try {
        (void)orvu::TimetableData::fromHtml(html);
    } catch (const orvu::FormatException&) {
    }
    try {
        (void)orvu::ExamTimetableData::fromHtml(html);
    } catch (const orvu::FormatException&) {
    }
    return 0;
}
