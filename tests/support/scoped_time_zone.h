#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace orvu::test {

// Switches the process's local time zone for one test and restores it afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
        : _had(qEnvironmentVariableIsSet("TZ"))
        , _previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (_had) {
            qputenv("TZ", _previous);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool _had;
    QByteArray _previous;
};

} // namespace orvu::test
