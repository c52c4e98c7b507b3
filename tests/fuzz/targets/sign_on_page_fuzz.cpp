#include "fuzz_input.h"
#include "services/unisys/orvu_mis_client.h"

// The single sign-on's HTML redirect pages and the MIS sign-in test.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString html = orvu::fuzz::textOf(data, size);
    (void)orvu::OrvuMisClient::_extractHtmlRedirectPath(html);
    (void)orvu::OrvuMisClient::_timetableBodyLooksLikeSignIn(html);
    (void)orvu::OrvuMisClient::_uriCandidates(html);
    return 0;
}
