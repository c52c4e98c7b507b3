#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

namespace orvu::test {

// The engine's renderer processes started by this process: its two zygotes are children, what
// they fork (renderers, under the zygote's own command line) are grandchildren.
inline int rendererProcesses()
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    QHash<QString, QString> parents;
    QStringList running;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        pid.toInt(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!number || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold blanks.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2) {
            continue;
        }
        parents.insert(pid, QString::fromLatin1(fields[1]));
        if (fields[0] != "Z") {
            running.append(pid);
        }
    }
    int count = 0;
    for (const QString& pid : running) {
        const QString parent = parents.value(pid);
        if (parent != self && parents.value(parent) == self) {
            ++count;
        }
    }
    return count;
}

} // namespace orvu::test
