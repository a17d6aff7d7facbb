#pragma once

// The processes a test's own process started, as the system lists them under /proc.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

// A process as the system lists it under /proc.
struct ProcessEntry {
    qint64 pid = 0;
    qint64 parent = 0;
    QByteArray command; // the whole command line, arguments joined by spaces
};

inline QByteArray readProc(qint64 pid, const char *file)
{
    QFile entry(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    return entry.open(QIODevice::ReadOnly) ? entry.readAll() : QByteArray();
}

// Every process below `pid`, children of children included.
inline QList<ProcessEntry> descendants(qint64 pid)
{
    QList<ProcessEntry> found;
    QList<qint64> queue{pid};
    while (!queue.isEmpty()) {
        const qint64 parent = queue.takeFirst();
        const QStringList tasks =
            QDir(QStringLiteral("/proc/%1/task").arg(parent)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            const QByteArray children =
                readProc(parent, qPrintable(QStringLiteral("task/%1/children").arg(task)));
            for (const QByteArray &child : children.split(' ')) {
                if (child.trimmed().isEmpty())
                    continue;
                const qint64 childPid = child.trimmed().toLongLong();
                found << ProcessEntry{childPid, parent,
                                      readProc(childPid, "cmdline").replace('\0', ' ').trimmed()};
                queue << childPid;
            }
        }
    }
    return found;
}

// The web engine's processes below `pid`.
inline QList<ProcessEntry> engineProcesses(qint64 pid)
{
    QList<ProcessEntry> engine;
    for (const ProcessEntry &process : descendants(pid)) {
        if (process.command.contains("QtWebEngineProcess"))
            engine << process;
    }
    return engine;
}
