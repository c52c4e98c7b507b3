#include "core/whitespace.h"

namespace orvu {

QString collapseWhitespace(QStringView text)
{
    QString result;
    result.reserve(text.size());
    bool pendingBlank = false;
    for (const QChar c : text) {
        if (isWebWhitespace(c)) {
            pendingBlank = !result.isEmpty();
            continue;
        }
        if (pendingBlank) {
            result.append(QLatin1Char(' '));
            pendingBlank = false;
        }
        result.append(c);
    }
    return result;
}

} // namespace orvu
