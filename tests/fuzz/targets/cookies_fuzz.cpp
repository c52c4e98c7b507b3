#include "core/instant.h"
#include "fuzz_input.h"
#include "services/net/set_cookie.h"
#include "services/net/stored_web_cookie.h"
#include "services/unisys/orvu_mis_cookie_jar.h"

#include <QUrl>

// Set-Cookie headers into the university systems' jar and the learning site's stored cookies;
// nothing with a control character may come back out in a Cookie header.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = orvu::fuzz::bytesOf(data, size);
    const QList<orvu::SetCookie> cookies = orvu::SetCookie::parseHeaderValues({ bytes });
    const orvu::Instant now = orvu::Instant::fromUnixSeconds(1'767'225'600);
    const QUrl uri(QStringLiteral("https://mis.campus.test/mis/usr/index.do"));
    orvu::OrvuMisCookieJar jar(QStringLiteral("campus.test"));
    jar.store(cookies, uri, now);
    for (const orvu::StoredWebCookie& stored : jar.cookies()) {
        if (orvu::holdsControlCharacter(stored.toCookie())) {
            __builtin_trap();
        }
    }
    for (const orvu::SetCookie& cookie : cookies) {
        if (const auto stored = orvu::StoredWebCookie::fromCookie(cookie, uri, now, QStringLiteral("campus.test"))) {
            (void)stored->matches(uri);
        }
        (void)orvu::parseCookieDate(cookie.value.toLatin1());
    }
    return 0;
}
