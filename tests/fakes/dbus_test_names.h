#pragma once

#include <QCoreApplication>
#include <QString>

#include <atomic>

namespace orvu::test {

// A suffix no other fake on the shared test bus uses: the process id and a counter.
inline QString uniqueBusSuffix()
{
    static std::atomic<int> counter { 0 };
    return QStringLiteral("p%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

} // namespace orvu::test
