#pragma once

// The ports a Zorv started by a test finds its three local services on, handed to it through
// ZORV_AGENT_PORT, ZORV_TOOLS_PORT and ZORV_LAUNCHER_PORT: never the fixed ones, which belong to
// a Zorv the developer runs (and to other tests running meanwhile).
#include <QProcessEnvironment>
#include <QTcpServer>

struct ServicePorts {
    quint16 agent = 0;
    quint16 tools = 0;
    quint16 launcher = 0;

    // Ports nothing listens on, for a Zorv that is to find no services at all.
    static ServicePorts unused()
    {
        // Held together, so the three differ.
        QTcpServer agent, tools, launcher;
        for (QTcpServer *probe : {&agent, &tools, &launcher})
            probe->listen(QHostAddress::LocalHost, 0);
        return {agent.serverPort(), tools.serverPort(), launcher.serverPort()};
    }

    // For a Zorv started as a process.
    void addTo(QProcessEnvironment &environment) const
    {
        environment.insert(QStringLiteral("ZORV_AGENT_PORT"), QString::number(agent));
        environment.insert(QStringLiteral("ZORV_TOOLS_PORT"), QString::number(tools));
        environment.insert(QStringLiteral("ZORV_LAUNCHER_PORT"), QString::number(launcher));
    }

    // For a host in the test's own process: it reads them when it builds its pages.
    void exportHere() const
    {
        qputenv("ZORV_AGENT_PORT", QByteArray::number(agent));
        qputenv("ZORV_TOOLS_PORT", QByteArray::number(tools));
        qputenv("ZORV_LAUNCHER_PORT", QByteArray::number(launcher));
    }
};
