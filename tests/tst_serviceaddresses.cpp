// Where Zorv and the stand-in look for the three local services: the fixed addresses, each moved
// to another port of 127.0.0.1 by its variable when that holds a port, and nothing else.
#include "serviceaddresses.h"
#include "standinprocess.h"

#include <QTcpSocket>
#include <QTest>

using namespace zorv;

namespace {

const char *const variables[] = {"ZORV_AGENT_PORT", "ZORV_TOOLS_PORT", "ZORV_LAUNCHER_PORT"};

// Sets (or, for a null value, unsets) the three variables for one check.
void setVariables(const QList<QVariant> &values)
{
    for (int i = 0; i < 3; ++i) {
        if (values[i].isNull())
            qunsetenv(variables[i]);
        else
            qputenv(variables[i], values[i].toString().toUtf8());
    }
}

} // namespace

class ServiceAddressesTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { setVariables({QVariant(), QVariant(), QVariant()}); }

    void fromEnvironment_data()
    {
        QTest::addColumn<QVariant>("agentVariable"); // null: not set
        QTest::addColumn<QVariant>("toolsVariable");
        QTest::addColumn<QVariant>("launcherVariable");
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("tools");
        QTest::addColumn<QString>("launcher");
        const QString agent = u"http://127.0.0.1:37548"_qs;
        const QString tools = u"http://127.0.0.1:53765"_qs;
        const QString launcher = u"http://127.0.0.1:12181"_qs;
        const QVariant unset;
        QTest::newRow("none set") << unset << unset << unset << agent << tools << launcher;
        QTest::newRow("all three") << QVariant("41001") << QVariant("41002") << QVariant("41003")
                                   << u"http://127.0.0.1:41001"_qs << u"http://127.0.0.1:41002"_qs
                                   << u"http://127.0.0.1:41003"_qs;
        QTest::newRow("agent alone") << QVariant("41001") << unset << unset << u"http://127.0.0.1:41001"_qs << tools
                                     << launcher;
        QTest::newRow("tools alone") << unset << QVariant("41002") << unset << agent << u"http://127.0.0.1:41002"_qs
                                     << launcher;
        QTest::newRow("launcher alone") << unset << unset << QVariant("41003") << agent << tools
                                        << u"http://127.0.0.1:41003"_qs;
        QTest::newRow("empty") << QVariant("") << QVariant("") << QVariant("") << agent << tools << launcher;
        QTest::newRow("zero") << QVariant("0") << QVariant("0") << QVariant("0") << agent << tools << launcher;
        QTest::newRow("above 65535") << QVariant("70000") << QVariant("65536") << QVariant("99999999999999999999")
                                     << agent << tools << launcher;
        QTest::newRow("text") << QVariant("agent") << QVariant("41002x") << QVariant("0x2f7d") << agent << tools
                              << launcher;
        QTest::newRow("signs") << QVariant("-1") << QVariant("+41002") << QVariant("-41003") << agent << tools
                               << launcher;
        QTest::newRow("blanks around") << QVariant(" 41001") << QVariant("41002 ") << QVariant("\t41003\n")
                                       << u"http://127.0.0.1:41001"_qs << u"http://127.0.0.1:41002"_qs
                                       << u"http://127.0.0.1:41003"_qs;
        QTest::newRow("only blanks") << QVariant(" ") << QVariant("  ") << QVariant("\t") << agent << tools
                                     << launcher;
        QTest::newRow("blank inside") << QVariant("410 01") << QVariant("4 1002") << QVariant("41 003") << agent
                                      << tools << launcher;
        QTest::newRow("smallest and largest") << QVariant("1") << QVariant("65535") << QVariant("0000080")
                                              << u"http://127.0.0.1:1"_qs << u"http://127.0.0.1:65535"_qs
                                              << u"http://127.0.0.1:80"_qs;
        QTest::newRow("one bad among good") << QVariant("41001") << QVariant("many") << QVariant("41003")
                                            << u"http://127.0.0.1:41001"_qs << tools << u"http://127.0.0.1:41003"_qs;
    }

    void fromEnvironment()
    {
        QFETCH(QVariant, agentVariable);
        QFETCH(QVariant, toolsVariable);
        QFETCH(QVariant, launcherVariable);
        setVariables({agentVariable, toolsVariable, launcherVariable});
        const ServiceAddresses addresses = ServiceAddresses::fromEnvironment();
        QTEST(addresses.agent.toString(), "agent");
        QTEST(addresses.tools.toString(), "tools");
        QTEST(addresses.launcher.toString(), "launcher");
    }

    // The stand-in listens where a Zorv started with the same variables looks for its services.
    void theStandInListensWhereTheVariablesSay()
    {
        const ServicePorts ports = ServicePorts::unused();
        setVariables({ports.agent, ports.tools, ports.launcher});
        StandInProcess standin;
        QVERIFY(standin.startExactly({}));
        QCOMPARE(standin.ports().agent, ports.agent);
        QCOMPARE(standin.ports().tools, ports.tools);
        QCOMPARE(standin.ports().launcher, ports.launcher);
        QTcpSocket agent;
        agent.connectToHost(QHostAddress::LocalHost, ports.agent);
        QVERIFY(agent.waitForConnected(5000));
    }
};

QTEST_GUILESS_MAIN(ServiceAddressesTest)
#include "tst_serviceaddresses.moc"
