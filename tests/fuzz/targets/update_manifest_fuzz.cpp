/*
 * Parses the fuzzer's bytes as JSON and reads the value as a release for both desktop platforms.
 */
#include "core/exceptions.h"
#include "core/json.h"
#include "fuzz_input.h"
#include "services/updates/app_version_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<orvu::Json> value = orvu::tryParseJson(orvu::fuzz::bytesOf(data, size));
    if (!value) {
        return 0;
    }
    for (const auto platform : { orvu::AppUpdatePlatform::macos, orvu::AppUpdatePlatform::windows }) {
        // Caught inside the loop, so a format error for macOS still lets Windows be tried.
        try {
            (void)orvu::AppVersionService::readRelease(*value, platform);
        } catch (const orvu::FormatException&) {
        }
    }
    return 0;
}
