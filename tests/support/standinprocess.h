#pragma once

// The stand-in services as a child of the test, on ports the system picks as they listen: tests
// run beside each other and beside a running Zorv, and never wait for a port to be given back.
#include "serviceports.h"
#include "testprocess.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>

class StandInProcess {
public:
    // Starts zorv-standin with `options` and waits until it listens. Its ports are free ones, unless
    // the options name them.
    bool start(const QStringList &options = {}, int timeoutMs = 20000)
    {
        QStringList arguments;
        for (const char *port : {"--agent-port", "--tools-port", "--launcher-port"}) {
            if (!options.contains(QLatin1String(port)))
                arguments << QLatin1String(port) << QStringLiteral("0");
        }
        m_options = options;
        return launch(arguments + options, timeoutMs);
    }

    // Starts it with these arguments alone: on the ports of its own defaults (the service variables,
    // else the fixed ports).
    bool startExactly(const QStringList &arguments, int timeoutMs = 20000)
    {
        m_options = arguments;
        return launch(arguments, timeoutMs);
    }

    // Stops the services and starts them again with the same options on the same ports.
    bool restart(int timeoutMs = 20000)
    {
        stop(10000);
        const QStringList arguments{"--agent-port",    QString::number(m_ports.agent),
                                    "--tools-port",    QString::number(m_ports.tools),
                                    "--launcher-port", QString::number(m_ports.launcher)};
        QStringList options = m_options;
        for (const char *port : {"--agent-port", "--tools-port", "--launcher-port"}) {
            const qsizetype at = options.indexOf(QLatin1String(port));
            if (at >= 0)
                options.remove(at, 2);
        }
        return launch(arguments + options, timeoutMs);
    }

    // Asks it to stop (it saves its state file then), killing it after `graceMs`.
    void stop(int graceMs = 0)
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        if (graceMs > 0) {
            m_process.terminate();
            if (m_process.waitForFinished(graceMs))
                return;
        }
        m_process.kill();
        m_process.waitForFinished();
    }

    bool running() const { return m_process.state() == QProcess::Running; }
    qint64 processId() const { return m_process.processId(); }
    const ServicePorts &ports() const { return m_ports; }
    QString agentService() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_ports.agent); }

private:
    bool launch(const QStringList &arguments, int timeoutMs)
    {
        m_ports = {};
        m_process.start(QStringLiteral(ZORV_BINARY_DIR "/standin/zorv-standin"), arguments);
        // It says where it listens once all three services do.
        static const QRegularExpression listening(QStringLiteral(
            "agent service http://127\\.0\\.0\\.1:(\\d+), tools service http://127\\.0\\.0\\.1:(\\d+), "
            "launcher http://127\\.0\\.0\\.1:(\\d+)"));
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            while (m_process.canReadLine()) {
                const QRegularExpressionMatch match = listening.match(QString::fromUtf8(m_process.readLine()));
                if (match.hasMatch()) {
                    m_ports = {quint16(match.captured(1).toUInt()), quint16(match.captured(2).toUInt()),
                               quint16(match.captured(3).toUInt())};
                    return true;
                }
            }
            if (m_process.state() == QProcess::NotRunning)
                break;
            m_process.waitForReadyRead(int(std::max<qint64>(1, timeoutMs - waited.elapsed())));
        }
        qWarning("zorv-standin did not start listening: %s", m_process.readAllStandardError().constData());
        stop();
        return false;
    }

    TestProcess m_process;
    QStringList m_options;
    ServicePorts m_ports;
};
