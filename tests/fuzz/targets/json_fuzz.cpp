#include "core/exceptions.h"
#include "core/json.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = orvu::fuzz::bytesOf(data, size);
    const std::optional<orvu::Json> value = orvu::tryParseJson(bytes);
    try {
        const orvu::Json parsed = orvu::parseJson(bytes);
        // Both entry points accept the same documents, and what they read dumps and reads back.
        if (!value || *value != parsed || orvu::parseJson(orvu::dumpJson(parsed)) != parsed) {
            __builtin_trap();
        }
    } catch (const orvu::FormatException&) {
        if (value) {
            __builtin_trap();
        }
    }
    return 0;
}
