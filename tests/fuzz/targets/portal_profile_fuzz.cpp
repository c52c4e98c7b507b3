/*
 * Parses the fuzzer's bytes as JSON and hands a value that parses to both portal profile readers,
 * fromPortalJson first, then mergeResourceCardJson.
 */
#include "core/json.h"
#include "fuzz_input.h"
#include "models/unisys/portal_account_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<orvu::Json> value = orvu::tryParseJson(orvu::fuzz::bytesOf(data, size));
    if (!value) {
        return 0;
    }
    const orvu::PortalAccountProfile profile = orvu::PortalAccountProfile::fromPortalJson(*value);
    (void)profile.mergeResourceCardJson(*value);
    return 0;
}
