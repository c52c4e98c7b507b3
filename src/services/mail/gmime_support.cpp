/*
 * Initialises gmime on first use, once per process, and builds one shared set of parser options,
 * which makes sure gmime is ready before it is created.
 */
#define QT_NO_KEYWORDS
#include "services/mail/gmime_support.h"

#include <mutex>

namespace orvu::mime {

void ensureGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

GMimeParserOptions* parserOptions()
{
    static GMimeParserOptions* options = [] {
        ensureGMime();
        GMimeParserOptions* created = g_mime_parser_options_new();
        // gmime expects the list to end with a null.
        static const char* fallback[] = { "UTF-8", "GB18030", "ISO-8859-1", nullptr };
        g_mime_parser_options_set_fallback_charsets(created, fallback);
        return created;
    }();
    return options;
}

} // namespace orvu::mime
