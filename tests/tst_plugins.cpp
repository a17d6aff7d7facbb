/*
 * Drives the plugin market from end to end without a display: a PluginMarket asks through a
 * ToolsSession and its service clients, and a local HTTP server in the same process answers. Each
 * test builds a Services, then a Domain wired to its address, then a market, and waits for the
 * market's status before acting on it. Results are checked from both sides, in what the market
 * reports and in the calls the server recorded. Canned answers must be changed before the Domain
 * and market exist, since these fetch the agents and the plugin list as they start.
 */
#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "authprovider.h"
#include "catalogue.h"
#include "customizesession.h"
#include "json.h"
#include "pluginmarket.h"
#include "preferences.h"
#include "rawhttpserver.h"
#include "texts.h"
#include "toolsserviceclient.h"
#include "toolssession.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTest>

using namespace zorv;

namespace {

// Gives back the key as the text, so no translation has to be loaded and nothing here depends on a
// language's wording.
class KeyTexts : public Texts {
public:
    QString language() const override { return QStringLiteral("en"); }

protected:
    QString lookup(const QString &key) const override { return key; }
};

QByteArray ok(const QByteArray &body)
{
    return RawHttpServer::response(200, "OK", body);
}

// Tests address these by position: 0 weather, 1 calendar, 2 translator. Only calendar starts
// installed. The translator entry is malformed on purpose: a number for its description and
// version, a string for its categories and installed flag. The space at the end of its display
// name is deliberate too, as a search row relies on it.
const QByteArray threePlugins = R"({"plugins": [
    {"plugin_id": "weather", "display_name": "Weather", "name": "weather-kit", "description": "Forecasts for any city.",
     "categories": ["data", "travel"], "version": "1.2.0", "installed": false, "icon_url": null},
    {"plugin_id": "calendar", "display_name": "Calendar", "name": "cal", "description": "Reads and creates events.",
     "categories": ["productivity"], "version": "0.9.1", "installed": true, "icon_url": "qrc:/icons/plugin.png"},
    {"plugin_id": "translator", "display_name": "Translator ", "name": "tr", "description": 7,
     "categories": "language", "version": 2, "installed": "yes", "icon_url": "data:image/png;base64,AA"}
]})";

// The service side of a test, standing in for both the tools and the agent service. The server's
// callback captures this object and uses its lists, so the server is declared last: it is built
// once they exist and destroyed before them.
struct Services {
    explicit Services(QByteArray agents = R"({"zorv": {"agent_id": "zorv", "config": {"packages": ["calendar"]}}})")
        : agentsBody(std::move(agents)),
          server([this](const RawHttpServer::Request &request) { return answer(request); })
    {
    }
    QList<QByteArray> answer(const RawHttpServer::Request &request)
    {
        // The query is cut off, so a request for /plugins/list?x=1 is recorded and matched as "GET
        // /plugins/list".
        const QByteArray key = request.method + ' ' + request.target.split('?').first();
        // Recorded before the failure check, so a call answered with a 500 still counts as made.
        // Bodies are appended in step with calls: the same index in both lists is the same
        // request.
        calls << key;
        bodies << request.body;
        if (failing.contains(key))
            return {RawHttpServer::response(500, "Internal Server Error", R"({"detail": "the service broke"})")};
        if (key == "GET /plugins/list")
            return {ok(plugins)};
        if (key == "GET /agents/")
            return {ok(agentsBody)};
        if (key == "GET /agents/models" || key == "GET /agents/tools" || key == "GET /agents/packages")
            return {ok("{}")};
        // Whatever is not listed above succeeds with a JSON null, including the POSTs for
        // download, uninstall, reload and enabling on an agent.
        return {ok("null")};
    }
    int count(const QByteArray &key) const { return int(calls.count(key)); }

    QByteArray plugins = threePlugins;
    QList<QByteArray> failing; // calls answered with a server error
    QByteArray agentsBody;
    QList<QByteArray> calls;
    QList<QByteArray> bodies;
    RawHttpServer server;
};

// The client side, wired to one Services, which must outlive it. Members are built in the order
// they are declared and destroyed in reverse, and later ones take pointers to earlier ones. The
// network manager therefore comes first and the session last; moving them would hand out pointers
// to members not yet built.
struct Domain {
    explicit Domain(Services &services)
        : tools(services.server.url(), &network), agentService(services.server.url(), &network),
          preferences(nullptr), auth(&agentService, &preferences),
          customize(&agentService, &preferences, &texts, &auth),
          session(&tools, &agentService, &network, &customize, &texts)
    {
        // The agents have to be loaded before a test selects one or installs onto one, so
        // construction runs the event loop until the list is ready.
        customize.agents()->setAuthenticated(true);
        QTRY_VERIFY(customize.agents()->agents()->status() == Catalogue::Ready);
    }
    // Replies let go during the test are deleted before their manager goes.
    ~Domain() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    QNetworkAccessManager network;
    ToolsServiceClient tools;
    AgentServiceClient agentService;
    Preferences preferences;
    KeyTexts texts;
    AuthProvider auth;
    CustomizeSession customize;
    ToolsSession session;
};

// Goes through the steps the QML engine takes for an element: classBegin, then properties, then
// componentComplete, so the session is set by the time the market completes. The market keeps
// using the session, so callers declare it after the Domain and it is destroyed first.
std::unique_ptr<PluginMarket> openMarket(ToolsSession &session)
{
    auto market = std::make_unique<PluginMarket>();
    market->classBegin();
    market->setSession(&session);
    market->componentComplete();
    return market;
}

// Reads the ids through the model's rows, so it gives what a view would list under the current
// search, in order, while plugins() is indexed by position in the full list.
QStringList shownIds(const PluginMarket &market)
{
    QStringList ids;
    for (int row = 0; row < market.rowCount(); ++row)
        ids << market.data(market.index(row), PluginMarket::IdRole).toString();
    return ids;
}

} // namespace

class PluginsTest : public QObject {
    Q_OBJECT
private slots:
    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("empty matches all") << "" << QStringList{"weather", "calendar", "translator"};
        QTest::newRow("display name, any case") << "CAL" << QStringList{"calendar"};
        QTest::newRow("technical name") << "kit" << QStringList{"weather"};
        QTest::newRow("description") << "events" << QStringList{"calendar"};
        QTest::newRow("category only") << "travel" << QStringList{"weather"};
        // Matches only because the display name "Translator " itself ends in a space. The next row
        // is the counterpart: "Weather" and "weather-kit" have no space after the word, so
        // "weather " finds nothing.
        QTest::newRow("not trimmed: trailing space") << "translator " << QStringList{"translator"};
        QTest::newRow("a space nowhere") << "weather " << QStringList{};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }

    void search()
    {
        QFETCH(QString, search);
        Services services;
        Domain domain(services);
        auto market = openMarket(domain.session);
        // Checks the model's signals and indexes while the rows change, and reports a breach as a
        // failure of this test.
        QAbstractItemModelTester tester(market.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE(market->status(), PluginMarket::Ready);
        market->setSearch(search);
        QTEST(shownIds(*market), "ids");
        QCOMPARE(market->matchCount(), market->rowCount());
    }

    void successiveSearchesKeepListOrder()
    {
        Services services;
        Domain domain(services);
        auto market = openMarket(domain.session);
        QAbstractItemModelTester tester(market.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE(market->status(), PluginMarket::Ready);
        // Steps narrow, widen and jump between disjoint results on one market, so rows must be put
        // back in their listed place and not at the end. For instance "tr" finds weather through
        // its category "travel", skips calendar, and "cal" then swaps both for calendar alone.
        const QList<QPair<QString, QStringList>> steps{
            {u"r"_qs, {u"weather"_qs, u"calendar"_qs, u"translator"_qs}},
            {u"re"_qs, {u"weather"_qs, u"calendar"_qs}}, // "Forecasts", "Reads and creates"
            {u"tr"_qs, {u"weather"_qs, u"translator"_qs}},
            {u"cal"_qs, {u"calendar"_qs}},
            {u""_qs, {u"weather"_qs, u"calendar"_qs, u"translator"_qs}},
            {u"travel"_qs, {u"weather"_qs}},
            {u"a"_qs, {u"weather"_qs, u"calendar"_qs, u"translator"_qs}},
        };
        for (const auto &[search, ids] : steps) {
            market->setSearch(search);
            QCOMPARE(shownIds(*market), ids);
        }
    }

    void wrongTypesReadAsAbsent()
    {
        Services services;
        Domain domain(services);
        auto market = openMarket(domain.session);
        QTRY_COMPARE(market->status(), PluginMarket::Ready);
        // The malformed entry is kept in the list, with each unusable field left at its empty
        // value; the string "yes" does not count as installed.
        const Plugin &translator = market->plugins().at(2);
        QCOMPARE(translator.description, QString());
        QVERIFY(translator.categories.isEmpty());
        QCOMPARE(translator.version, QString());
        QVERIFY(!translator.installed);
        QCOMPARE(translator.icon, u"data:image/png;base64,AA"_qs);
        QCOMPARE(market->plugins().at(1).icon, QString()); // a qrc: icon shows the cube
    }

    void focusFollowsTheMatches()
    {
        Services services;
        Domain domain(services);
        auto market = openMarket(domain.session);
        QTRY_COMPARE(market->status(), PluginMarket::Ready);
        QCOMPARE(market->focusedId(), u"weather"_qs);
        market->focus(u"translator"_qs);
        QCOMPARE(market->focusedId(), u"translator"_qs);
        // Opens the question on translator, which the next search hides: "events" occurs only in
        // calendar's description, so focus has to move there.
        market->askUninstall(u"translator"_qs);
        market->setSearch(u"events"_qs);
        QCOMPARE(market->focusedId(), u"calendar"_qs);
        QCOMPARE(market->confirmingId(), QString()); // a change of focus closes the question
        market->setSearch(u"zzz"_qs);
        QCOMPARE(market->focusedId(), u"calendar"_qs); // nothing matches: focus stays
    }

    void installEnablesOnTheCurrentAgent()
    {
        Services services;
        Domain domain(services);
        domain.customize.agents()->selectAgent(u"zorv"_qs);
        auto market = openMarket(domain.session);
        QTRY_COMPARE(market->status(), PluginMarket::Ready);
        market->install(u"weather"_qs);
        // Checked with no event loop in between: the market is busy as soon as install returns,
        // which is what blocks the calls that follow.
        QCOMPARE(market->busyId(), u"weather"_qs);
        // While one plugin is worked on, the others cannot be focused or started.
        market->focus(u"translator"_qs);
        QCOMPARE(market->focusedId(), u"weather"_qs);
        // Ignored and not queued: the download count below stays at 1 after the market is idle
        // again.
        market->install(u"translator"_qs);
        QTRY_COMPARE(market->busyId(), QString());
        QCOMPARE(market->actionError(), QString());
        QCOMPARE(services.count("POST /plugins/download"), 1);
        QCOMPARE(services.count("POST /agents/packages/reload"), 1);
        QCOMPARE(services.count("POST /agents/zorv/packages"), 1);
        QVERIFY(market->plugins().at(0).installed);
        QCOMPARE(market->freshId(), u"weather"_qs);
        // The installed flag was changed in place; the list was fetched once, at opening, and not
        // again after the install.
        QCOMPARE(services.count("GET /plugins/list"), 1);
    }

    void noSecondAdd()
    {
        Services services;
        Domain domain(services);
        domain.customize.agents()->selectAgent(u"zorv"_qs);
        auto market = openMarket(domain.session);
        QTRY_COMPARE(market->status(), PluginMarket::Ready);
        // Being installed does not stop the download, which is still sent once; only adding it to
        // the agent is left out.
        market->install(u"calendar"_qs); // the agent lists it already
        QTRY_COMPARE(market->busyId(), QString());
        QCOMPARE(services.count("POST /plugins/download"), 1);
        QCOMPARE(services.count("POST /agents/zorv/packages"), 0);
    }

    void noAgentEnablesNowhere()
    {
        Services services("{}");
        Domain domain(services);
        auto market = openMarket(domain.session);
        QTRY_COMPARE(market->status(), PluginMarket::Ready);
        market->install(u"weather"_qs);
        QTRY_COMPARE(market->busyId(), QString());
        QVERIFY(market->plugins().at(0).installed);
        QCOMPARE(services.count("POST /agents/packages/reload"), 1);
        // Looks for an add to any agent, whatever its id. The reload call also starts with "POST
        // /agents/" but ends in "/reload", so it does not trip this.
        for (const QByteArray &call : services.calls)
            QVERIFY2(!(call.startsWith("POST /agents/") && call.endsWith("/packages")), call.constData());
    }

    void uninstallMarksItRemoved()
    {
        Services services;
        Domain domain(services);
        auto market = openMarket(domain.session);
        QTRY_COMPARE(market->status(), PluginMarket::Ready);
        market->focus(u"calendar"_qs);
        market->askUninstall(u"calendar"_qs);
        QCOMPARE(market->confirmingId(), u"calendar"_qs);
        market->uninstall(u"calendar"_qs);
        QTRY_COMPARE(market->busyId(), QString());
        QVERIFY(!market->plugins().at(1).installed);
        QCOMPARE(market->confirmingId(), QString());
        // The position of the uninstall call in calls gives its body. The comparison is on exact
        // bytes, so the JSON must be compact and hold nothing but the id.
        QCOMPARE(services.bodies.at(services.calls.indexOf("POST /plugins/uninstall")), QByteArray("{\"plugin_id\":\"calendar\"}"));
    }

    void aFailedInstallSaysWhyAndStops_data()
    {
        QTest::addColumn<QByteArray>("failing");
        QTest::addColumn<int>("reloads");
        QTest::addColumn<int>("adds");
        QTest::addColumn<bool>("installed");
        // Columns count calls attempted, not calls that succeeded. A failed download stops
        // everything, giving 0 and 0; a failed reload was still sent, giving 1 and 0.
        QTest::newRow("the download") << QByteArray("POST /plugins/download") << 0 << 0 << false;
        QTest::newRow("the packages' reload") << QByteArray("POST /agents/packages/reload") << 1 << 0 << false;
        // The plugin is on the machine by then: only enabling it on the agent failed.
        QTest::newRow("enabling on the agent") << QByteArray("POST /agents/zorv/packages") << 1 << 1 << true;
    }

    void aFailedInstallSaysWhyAndStops()
    {
        QFETCH(QByteArray, failing);
        Services services;
        services.failing << failing;
        Domain domain(services);
        domain.customize.agents()->selectAgent(u"zorv"_qs);
        auto market = openMarket(domain.session);
        QTRY_COMPARE(market->status(), PluginMarket::Ready);
        market->install(u"weather"_qs);
        QTRY_COMPARE(market->busyId(), QString());
        QCOMPARE(market->actionError(), u"the service broke"_qs);
        QCOMPARE(services.count("POST /plugins/download"), 1);
        QTEST(services.count("POST /agents/packages/reload"), "reloads");
        QTEST(services.count("POST /agents/zorv/packages"), "adds");
        QTEST(market->plugins().at(0).installed, "installed");
        // Stays empty even in the row where the plugin ends up installed: only an install that
        // went through to the end marks it as fresh.
        QCOMPARE(market->freshId(), QString());
    }

    void aFailedUninstallKeepsThePlugin()
    {
        Services services;
        services.failing << "POST /plugins/uninstall";
        Domain domain(services);
        auto market = openMarket(domain.session);
        QTRY_COMPARE(market->status(), PluginMarket::Ready);
        market->askUninstall(u"calendar"_qs);
        market->uninstall(u"calendar"_qs);
        QTRY_COMPARE(market->busyId(), QString());
        QCOMPARE(market->actionError(), u"the service broke"_qs);
        // A refused uninstall ends there, so the agents' packages are not reloaded.
        QCOMPARE(services.count("POST /agents/packages/reload"), 0);
        QVERIFY(market->plugins().at(1).installed);
        QCOMPARE(market->confirmingId(), u"calendar"_qs); // the question stays, to try again or cancel
    }

    void aFailedListSaysWhy()
    {
        Services services;
        // Still answered with status 200: valid JSON without a "plugins" list must count as a load
        // error, not as an empty market.
        services.plugins = "{\"nope\": 1}";
        Domain domain(services);
        auto market = openMarket(domain.session);
        QTRY_COMPARE(market->status(), PluginMarket::Error);
        QVERIFY(!market->loadError().isEmpty());
        QCOMPARE(market->rowCount(), 0);
    }

    void aThousandPluginsSearchQuickly()
    {
        QByteArray list = "{\"plugins\": [";
        for (int i = 0; i < 1000; ++i) {
            if (i)
                list += ',';
            list += "{\"plugin_id\": \"p" + QByteArray::number(i) + "\", \"display_name\": \"Plugin " + QByteArray::number(i)
                    + "\", \"name\": \"n\", \"description\": \"Does thing number " + QByteArray::number(i)
                    + " well.\", \"categories\": [\"c" + QByteArray::number(i % 17) + "\"], \"version\": \"1\", \"installed\": false}";
        }
        list += "]}";
        Services services;
        services.plugins = list;
        Domain domain(services);
        auto market = openMarket(domain.session);
        QTRY_COMPARE(market->status(), PluginMarket::Ready);
        QElapsedTimer timer;
        timer.start();
        // Typed the way a user would, each text extending the last. The first five match all 1000
        // descriptions, so those searches go through the full list without dropping a row.
        for (const QString &typed : {u"n"_qs, u"nu"_qs, u"num"_qs, u"numb"_qs, u"number"_qs, u"number 99"_qs})
            market->setSearch(typed);
        QCOMPARE(market->rowCount(), 11); // 99 and 990 to 999
        // The six searches together get 96 ms of wall-clock time, an average of 16 ms each.
        QVERIFY2(timer.elapsed() < 6 * 16, qPrintable(QString::number(timer.elapsed())));
    }
};

// Runs on a QCoreApplication, so the tests need no display or platform plugin.
QTEST_GUILESS_MAIN(PluginsTest)
#include "tst_plugins.moc"
