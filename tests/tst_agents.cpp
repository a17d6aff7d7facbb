/*
 * Checks how the agent list, the chosen agent and the model are loaded, stored and shown, by
 * running the real client against a scripted HTTP service. A test builds the replies, hands them
 * to the service, wraps client, preferences and provider in one store, then signs in or runs a
 * task and reads the results back. The view objects for stage, agent select and model chip sit on
 * that same provider, so a reload or selection there must show up in them. Replies can be swapped
 * between steps, so a new reply has to be set before the call that fetches it. Request counts show
 * what was sent, repeated or held back.
 */
#include "agentselect.h"
#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "agentstage.h"
#include "apierror.h"
#include "catalogue.h"
#include "coro.h"
#include "json.h"
#include "modelchip.h"
#include "preferences.h"
#include "scriptedservice.h"
#include "texts.h"

#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// Returns the key itself in guillemets, so an assertion such as «agents.empty» tells which text
// was picked without depending on its wording, and cannot be confused with a name from a reply.
class MarkedTexts : public Texts {
public:
    QString language() const override { return QStringLiteral("en"); }

protected:
    QString lookup(const QString &key) const override { return QStringLiteral("«%1»").arg(key); }
};

// An aggregate, so a test gives only the leading fields it cares about: {"zorv"} is available, has
// no packages and uses the default model. Reordering the fields would change what the braced lists
// mean.
struct AgentSpec {
    QString id;
    bool available = true;
    QStringList packages = {};
    QString model = QStringLiteral("openai:gpt-5.4-mini");
};

// An agents reply: agent ids with their availability, packages and model.
QByteArray agentsReply(const QList<AgentSpec> &agents)
{
    // boost::json::object keeps insertion order, so the agents reach the provider in the order of
    // the list. The tests for the first agent and for cycling depend on that. A repeated id would
    // overwrite the earlier entry.
    boost::json::object reply;
    for (const AgentSpec &agent : agents) {
        boost::json::array packages;
        for (const QString &id : agent.packages)
            packages.push_back(json::fromQString(id));
        // Names and descriptions are derived from the id, so "atlas" is expected later as "ATLAS"
        // and "atlas helps". Both arms of the error text are wrapped in a JSON value: a bare
        // nullptr beside "down" would become a null char pointer instead of a JSON null.
        reply[agent.id.toStdString()] = boost::json::object{
            {"agent_id", json::fromQString(agent.id)},
            {"frontend_info", boost::json::object{{"display_name", json::fromQString(agent.id.toUpper())},
                                                  {"description", json::fromQString(agent.id + QStringLiteral(" helps"))}}},
            {"state", boost::json::object{{"available", agent.available},
                                          {"error_description", agent.available ? boost::json::value(nullptr)
                                                                                : boost::json::value("down")}}},
            {"config", boost::json::object{{"model", json::fromQString(agent.model)}, {"packages", packages}}}};
    }
    return json::serialize(reply).toUtf8();
}

// The descriptions come filled, empty and absent, to cover the three shapes. The ids matter to the
// chip test: two contain "gpt", one contains "nano", and just one has a slash.
const QByteArray modelsReply = R"({"openai:gpt-5.4-mini": {"id": "openai:gpt-5.4-mini", "description": "Fast"},
                                   "google/gemini-3-pro": {"id": "google/gemini-3-pro", "description": ""},
                                   "openai:gpt-4.1-nano": {"id": "openai:gpt-4.1-nano"}})";

// Members are built in declaration order and destroyed in reverse. The client takes the address of
// the network manager, and the provider those of the client and the preferences, so the provider
// must stay last.
struct Store {
    explicit Store(ScriptedService &service)
        : client(service.url(), &network), preferences(nullptr), agents(&client, &preferences, nullptr, 60ms)
    {
    }
    QString stored() { return preferences.getString(QStringLiteral("chat.agent")).value_or(QStringLiteral("<none>")); }
    // Signs in and runs the event loop until three catalogues have left Loading; tools are not
    // waited for. An Error or Idle status ends the wait too, so callers check the outcome
    // themselves. If the wait times out, the macro returns from this helper only and the calling
    // test goes on.
    void signIn()
    {
        agents.setAuthenticated(true);
        QTRY_VERIFY(agents.agents()->status() != Catalogue::Loading && agents.models()->status() != Catalogue::Loading
                    && agents.packages()->status() != Catalogue::Loading);
    }
    QNetworkAccessManager network;
    AgentServiceClient client;
    Preferences preferences;
    AgentsProvider agents;
};

// Keys are method and path without a query, even for models, whose requests carry force_reload.
// The packages form a graph with two cycles, p to r to q to p and r to t to r. They also hold an
// empty display name (q) and a reference to an id that is not defined (missing).
ScriptedService::Responses catalogues(const QByteArray &agents)
{
    ScriptedService::Responses responses;
    auto ok = [](const QByteArray &body) { return RawHttpServer::response(200, "OK", body); };
    responses["GET /agents/"] = ok(agents);
    responses["GET /agents/models"] = ok(modelsReply);
    responses["GET /agents/tools"] = ok("{}");
    responses["GET /agents/packages"] = ok(R"({
        "p": {"package_id": "p", "display_name": "Pe", "subpackages": ["r", "s"]},
        "q": {"package_id": "q", "display_name": "", "subpackages": ["p"]},
        "r": {"package_id": "r", "display_name": "Ar", "subpackages": ["q", "t"]},
        "s": {"package_id": "s", "display_name": "Es", "subpackages": ["missing"]},
        "t": {"package_id": "t", "display_name": "Te", "subpackages": ["r"]}})");
    return responses;
}

} // namespace

// Qt Test runs the private slots in declaration order and feeds a test from the slot of the same
// name ending in _data. Tests that need a service create their own service and store, so no
// request count or preference carries over.
class AgentsTest : public QObject {
    Q_OBJECT
private slots:
    void defaultAgent_data()
    {
        QTest::addColumn<QList<AgentSpec>>("agents");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QList<AgentSpec>{} << QString();
        QTest::newRow("zorv available wins over an earlier one")
            << QList<AgentSpec>{{"a", false}, {"zorv", true}} << QStringLiteral("zorv");
        // Here "zorv" is listed but unavailable, so its name gives it no preference, and "a" is
        // passed over although it comes first.
        QTest::newRow("the first available")
            << QList<AgentSpec>{{"a", false}, {"b", true}, {"zorv", false}} << QStringLiteral("b");
        QTest::newRow("none available: the first") << QList<AgentSpec>{{"a", false}, {"b", false}} << QStringLiteral("a");
    }

    void defaultAgent()
    {
        QFETCH(QList<AgentSpec>, agents);
        QFETCH(QString, expected);
        // The reply goes through text and back so that the entries have the shape the service
        // sends. Only the member values are passed on, so the id has to come from "agent_id", not
        // from the key.
        const auto reply = boost::json::parse(agentsReply(agents).toStdString()).as_object();
        std::vector<boost::json::value> list;
        for (const auto &member : reply)
            list.push_back(member.value());
        QCOMPARE(AgentsProvider::defaultAgentId(list), expected);
    }

    // After each agents load: a listed current agent stays (available or not); otherwise the
    // default agent becomes current and is stored; with no agents nothing is written.
    void selectionRule_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<AgentSpec>>("agents");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("storedAfter");
        const QList<AgentSpec> both{{"atlas", false}, {"zorv", true}};
        QTest::newRow("stored and listed, though unavailable") << "atlas" << both << "atlas" << "atlas";
        QTest::newRow("stored but gone") << "gone" << both << "zorv" << "zorv";
        QTest::newRow("nothing stored") << "" << both << "zorv" << "zorv";
        QTest::newRow("no agents") << "" << QList<AgentSpec>{} << "" << "<none>";
        QTest::newRow("no agents, one stored") << "gone" << QList<AgentSpec>{} << "" << "gone";
    }

    void selectionRule()
    {
        QFETCH(QString, stored);
        QFETCH(QList<AgentSpec>, agents);
        QFETCH(QString, current);
        QFETCH(QString, storedAfter);
        ScriptedService service(catalogues(agentsReply(agents)));
        Store store(service);
        if (!stored.isEmpty())
            store.preferences.set(QStringLiteral("chat.agent"), json::fromQString(stored));
        // start comes before signing in, so the stored id is already in place when the agents
        // arrive. In the opposite order the load makes its own choice first, as the next test
        // shows.
        store.agents.start();
        store.signIn();
        QCOMPARE(store.agents.currentId(), current);
        QCOMPARE(store.stored(), storedAfter);
        QCOMPARE(store.agents.hasCurrentAgent(), !current.isEmpty());
    }

    // The stored agent counts only when no load has chosen one before the page read it.
    void anEarlierLoadBeatsTheStoredAgent()
    {
        ScriptedService service(catalogues(agentsReply({{"atlas"}, {"zorv"}})));
        Store store(service);
        store.signIn();
        // The load has already chosen and stored "zorv". Overwriting the preference gives start a
        // different id to find, so the check would fail if start took it.
        store.preferences.set(QStringLiteral("chat.agent"), "atlas");
        store.agents.start();
        QCOMPARE(store.agents.currentId(), QStringLiteral("zorv"));
    }

    void signingOutEmptiesTheCataloguesButKeepsTheAgent()
    {
        ScriptedService service(catalogues(agentsReply({{"zorv"}})));
        Store store(service);
        store.signIn();
        QCOMPARE(store.agents.agents()->count(), 1);
        // A reload still out when the account leaves is not applied afterwards.
        service.responses["GET /agents/"] = RawHttpServer::response(200, "OK", agentsReply({{"zorv"}, {"late"}}));
        // Called without runTask, so the test moves on while the reply is outstanding and signs
        // out in between.
        store.agents.reloadAgents();
        store.agents.setAuthenticated(false);
        for (Catalogue *catalogue : {store.agents.agents(), store.agents.models(), store.agents.tools(), store.agents.packages()}) {
            QCOMPARE(catalogue->count(), 0);
            QCOMPARE(catalogue->status(), Catalogue::Idle);
        }
        // Runs the event loop long enough for a late reply to arrive. Without it the count below
        // would be zero whether or not such a reply is dropped.
        QTest::qWait(150);
        QCOMPARE(store.agents.agents()->count(), 0);
        QCOMPARE(store.agents.currentId(), QStringLiteral("zorv"));
    }

    // Failures keep the items; their text is the service's detail.
    void aFailedReloadKeepsTheList()
    {
        ScriptedService service(catalogues(agentsReply({{"zorv"}})));
        Store store(service);
        store.signIn();
        service.set("GET /agents/", 500, R"({"detail": "agents are resting"})");
        // A failed reload ends its task normally and leaves the error in the catalogue, so no try
        // block is needed. A failed change to an agent throws instead.
        runTask(store.agents.reloadAgents());
        QCOMPARE(store.agents.agents()->status(), Catalogue::Error);
        QCOMPARE(store.agents.agents()->error(), QStringLiteral("agents are resting"));
        QCOMPARE(store.agents.agents()->count(), 1);
        // Status 200, but the body is an array where an object keyed by agent id is expected. It
        // must count as a failure and leave the one agent in place, not empty the list.
        service.set("GET /agents/", 200, "[1, 2]");
        runTask(store.agents.reloadAgents());
        QCOMPARE(store.agents.agents()->status(), Catalogue::Error);
        QCOMPARE(store.agents.agents()->count(), 1);
    }

    // Models are tried again while they fail or come back empty; an unauthorised reply asks the
    // account to check who is signed in. Signing out ends the retries.
    void modelsAreRetried()
    {
        ScriptedService service(catalogues(agentsReply({{"zorv"}})));
        service.set("GET /agents/models", 401, R"({"detail": "who are you"})");
        Store store(service);
        QSignalSpy checks(&store.agents, &AgentsProvider::accountCheckNeeded);
        store.agents.setAuthenticated(true);
        QTRY_VERIFY(service.count("GET /agents/models") >= 2);
        QVERIFY(checks.size() >= 1);
        QTRY_COMPARE(store.agents.models()->error(), QStringLiteral("who are you"));
        service.set("GET /agents/models", 200, "{}");
        const int before = service.count("GET /agents/models");
        // Two more requests are needed to prove the point: the first may be the retry that the 401
        // set off, and only the second follows an empty reply.
        QTRY_VERIFY(service.count("GET /agents/models") >= before + 2); // empty: still retried
        service.set("GET /agents/models", 200, modelsReply);
        QTRY_COMPARE(store.agents.models()->count(), 3);
        // Once a reply has brought models the retries must stop, so the count has to stand still
        // while the event loop runs on.
        const int settled = service.count("GET /agents/models");
        QTest::qWait(200);
        QCOMPARE(service.count("GET /agents/models"), settled);

        service.set("GET /agents/models", 500, "{}");
        // Fails once more so that a retry is due, then signs out before it can be sent. The count
        // must not grow after that.
        runTask(store.agents.reloadModels(true));
        store.agents.setAuthenticated(false);
        const int signedOut = service.count("GET /agents/models");
        QTest::qWait(200);
        QCOMPARE(service.count("GET /agents/models"), signedOut);
    }

    // Reads the full request targets, since the counts leave out the query. The flag has to be
    // written out when it is false too, not just dropped.
    void forceIsAlwaysSent()
    {
        ScriptedService service(catalogues(agentsReply({{"zorv"}})));
        Store store(service);
        runTask(store.agents.reloadModels(false));
        runTask(store.agents.reloadModels(true));
        QStringList targets;
        for (const auto &request : service.requests)
            targets << QString::fromUtf8(request.target);
        QVERIFY(targets.contains(QStringLiteral("/agents/models?force_reload=false")));
        QVERIFY(targets.contains(QStringLiteral("/agents/models?force_reload=true")));
    }

    void editSendsEachChangeInOrderThenReloadsOnce()
    {
        ScriptedService service(catalogues(agentsReply({{"zorv"}})));
        service.set("POST /agents/zorv/edit", 200, "{}");
        Store store(service);
        store.signIn();
        // Signing in has already loaded the agents, so the reload is measured against this count.
        // Three edits must add one load, not three.
        const int loads = service.count("GET /agents/");
        runTask(store.agents.editAgent(QStringLiteral("zorv"),
                                       {{QStringLiteral("metadata.display_name"), "Zed"},
                                        {QStringLiteral("metadata.description"), "Helps"},
                                        {QStringLiteral("config.prompt"), "Be brief."}}));
        // The recorded requests also include the loads from signing in, so they are filtered by
        // path. The bodies are compared as text, which fixes the order of the edits and also that
        // "key" comes before "value".
        QStringList bodies;
        for (const auto &request : service.requests) {
            if (request.target.startsWith("/agents/zorv/edit"))
                bodies << QString::fromUtf8(request.body);
        }
        QCOMPARE(bodies, (QStringList{R"({"key":"metadata.display_name","value":"Zed"})",
                                      R"({"key":"metadata.description","value":"Helps"})",
                                      R"({"key":"config.prompt","value":"Be brief."})"}));
        QCOMPARE(service.count("GET /agents/"), loads + 1);
        // The last edit is the one before the reload.
        QCOMPARE(service.calls.last(), QByteArray("GET /agents/"));
    }

    void aFailedMutationIsThrownAndReloadsNothing()
    {
        ScriptedService service(catalogues(agentsReply({{"zorv"}})));
        service.set("POST /agents/zorv/model", 422, R"({"detail": "no such model"})");
        Store store(service);
        store.signIn();
        const int loads = service.count("GET /agents/");
        // The error must leave the task as an ApiError that carries the service's detail. If
        // nothing is thrown, QFAIL ends the test.
        try {
            runTask(store.agents.setAgentModel(QStringLiteral("zorv"), QStringLiteral("x")));
            QFAIL("the failure was not passed on");
        } catch (const ApiError &error) {
            QCOMPARE(error.detail(), QStringLiteral("no such model"));
        }
        QCOMPARE(service.count("GET /agents/"), loads);
    }

    // Deleting the current agent stores "" at once; the reload then picks and stores the default.
    void deletingTheCurrentAgent()
    {
        ScriptedService service(catalogues(agentsReply({{"atlas"}, {"zorv"}})));
        Store store(service);
        store.preferences.set(QStringLiteral("chat.agent"), "atlas");
        store.agents.start();
        store.signIn();
        QCOMPARE(store.agents.currentId(), QStringLiteral("atlas"));
        service.set("DELETE /agents/atlas", 200, "{}");
        // Holds back the reload that follows the deletion, so the state between the two can be
        // observed. For the same reason the deletion is not run with runTask, which would wait for
        // a reply that does not come.
        service.hang("GET /agents/");
        store.agents.deleteAgent(QStringLiteral("atlas"));
        QTRY_COMPARE(store.stored(), QString());
        QCOMPARE(store.agents.currentId(), QString());
        // Gives a reply without "atlas" and reloads by hand, since the held request stays
        // unanswered. With no current agent, the default rule picks "zorv".
        service.set("GET /agents/", 200, agentsReply({{"zorv"}}));
        runTask(store.agents.reloadAgents());
        QCOMPARE(store.agents.currentId(), QStringLiteral("zorv"));
        QCOMPARE(store.stored(), QStringLiteral("zorv"));
    }

    // Breadth first from each direct package; the first direct package that reaches one owns
    // it; missing ids and cycles end the walk.
    void loadout_data()
    {
        QTest::addColumn<QStringList>("direct");
        QTest::addColumn<QStringList>("expected"); // "id/label/owner"
        // Direct packages come first, without an owner. Walking from p gives r and s, then t
        // through r and missing through s; q is reached through r as well but is already listed as
        // direct. Walking from q leads only to p, so it adds nothing. The label of q falls back to
        // its id because its name is empty.
        QTest::newRow("owners and order") << QStringList{"p", "q"}
                                          << QStringList{"p/Pe/", "q/q/", "r/Ar/p", "s/Es/p", "t/Te/p", "missing/missing/p"};
        // t leads to r, r to q, q to p, p to s and s to missing. The links back to t and r are
        // skipped as already seen, so the walk ends and t owns the rest.
        QTest::newRow("a cycle through the direct package") << QStringList{"t"}
                                                            << QStringList{"t/Te/", "r/Ar/t", "q/q/t", "p/Pe/t", "s/Es/t", "missing/missing/t"};
        QTest::newRow("an unknown direct package") << QStringList{"nope"} << QStringList{"nope/nope/"};
        QTest::newRow("none") << QStringList{} << QStringList{};
    }

    void loadout()
    {
        QFETCH(QStringList, direct);
        QFETCH(QStringList, expected);
        ScriptedService service(catalogues(agentsReply({{"zorv", true, direct}})));
        Store store(service);
        store.signIn();
        QStringList entries;
        for (const auto &entry : store.agents.loadout(QStringLiteral("zorv")))
            entries << entry.id + u'/' + entry.label + u'/' + entry.owner;
        QCOMPARE(entries, expected);
        QVERIFY(store.agents.loadout(QStringLiteral("unknown")).empty());
        // The second argument caps the number of entries. The minimum covers rows with fewer than
        // two, and its type is spelled out because std::min needs both arguments to have the same
        // type.
        QCOMPARE(store.agents.loadoutOf(QStringLiteral("zorv"), 2).size(), std::min<qsizetype>(2, expected.size()));
    }

    void stageHeadingAndCaption()
    {
        MarkedTexts texts;
        ScriptedService service(catalogues(agentsReply({{"atlas", false, {"p"}}, {"zorv"}})));
        // Replaces the prepared reply, so the first load stays pending and the loading heading can
        // be checked.
        service.hang("GET /agents/");
        Store store(service);
        AgentStage stage(&store.agents, &texts);
        store.agents.setAuthenticated(true);
        QCOMPARE(stage.heading(), QStringLiteral("«agents.loading»"));
        QVERIFY(!stage.hasAgent());

        service.set("GET /agents/", 200, agentsReply({{"atlas", false, {"p"}}, {"zorv"}}));
        runTask(store.agents.reloadAgents());
        // Only the agents were reloaded by the task. The packages come from the load that signing
        // in started, and the cubes and their labels need them.
        QTRY_COMPARE(store.agents.packages()->status(), Catalogue::Ready);
        store.agents.selectAgent(QStringLiteral("atlas"));
        QCOMPARE(stage.heading(), QStringLiteral("ATLAS"));
        QCOMPARE(stage.caption(), QStringLiteral("atlas helps"));
        QVERIFY(stage.shownUnavailable());
        QCOMPARE(stage.unavailableReason(), QStringLiteral("down"));
        // Only p is direct here, so q appears as a package reached through r, after r and s. In
        // the loadout rows where q is direct it stands near the front.
        QCOMPARE(stage.pets(), (QVariantList{"p", "r", "s", "q", "t", "missing"}));
        // Hovering a cube replaces the agent's description with the package label. Moving to
        // another agent must clear the hover, or the caption would still name a package of the
        // previous one.
        stage.setHoveredPet(QStringLiteral("r"));
        QCOMPARE(stage.caption(), QStringLiteral("Ar"));

        // Arrows wrap around both ends, whatever the availability.
        stage.next();
        // With two agents, next goes from atlas to zorv and then wraps to atlas, and previous
        // wraps from atlas back to zorv. Landing on the unavailable atlas shows that cycling does
        // not skip it.
        QCOMPARE(store.agents.currentId(), QStringLiteral("zorv"));
        QCOMPARE(stage.hoveredPet(), QString());
        QVERIFY(!stage.shownUnavailable());
        QCOMPARE(stage.unavailableReason(), QString());
        stage.next();
        QCOMPARE(store.agents.currentId(), QStringLiteral("atlas"));
        stage.previous();
        QCOMPARE(store.agents.currentId(), QStringLiteral("zorv"));

        // Not listed: the first agent is shown, not selected.
        store.agents.selectAgent(QStringLiteral("gone"));
        QCOMPARE(stage.shownId(), QStringLiteral("atlas"));
        QCOMPARE(store.agents.currentId(), QStringLiteral("gone"));

        service.set("GET /agents/", 500, "{}");
        runTask(store.agents.reloadAgents());
        // The failed reload keeps the two agents, yet the heading reports the error. The current
        // id, "gone", is not among them at this point.
        QCOMPARE(stage.heading(), QStringLiteral("«agents.loadError»"));

        service.set("GET /agents/", 200, "{}");
        runTask(store.agents.reloadAgents());
        QCOMPARE(stage.heading(), QStringLiteral("«agents.empty»"));
        QVERIFY(!stage.canCycle());

        // At most ten cubes, labelled like the loadout.
        QStringList many;
        // Twelve ids that the packages reply does not define, so each label falls back to the id.
        // The list is cut after ten, which makes pkg9 the last one kept.
        for (int i = 0; i < 12; ++i)
            many << QStringLiteral("pkg%1").arg(i);
        service.set("GET /agents/", 200, agentsReply({{"zorv", true, many}}));
        runTask(store.agents.reloadAgents());
        QCOMPARE(stage.pets().size(), 10);
        QCOMPARE(stage.petLabels().size(), 10);
        QCOMPARE(stage.petLabels().value(QStringLiteral("pkg9")).toString(), QStringLiteral("pkg9"));
    }

    void arrowKeysSkipTextFields()
    {
        MarkedTexts texts;
        ScriptedService service(catalogues(agentsReply({{"atlas"}, {"zorv"}})));
        Store store(service);
        AgentStage stage(&store.agents, &texts);
        store.signIn();
        store.agents.selectAgent(QStringLiteral("zorv"));
        QQuickItem plain;
        // The return value tells whether the key was used. Right wraps from zorv, the last agent,
        // to atlas. A null focus item is treated like one that takes no text, while Up is left
        // alone.
        QVERIFY(stage.handleKey(Qt::Key_Right, &plain));
        QCOMPARE(store.agents.currentId(), QStringLiteral("atlas"));
        QVERIFY(stage.handleKey(Qt::Key_Left, nullptr));
        QCOMPARE(store.agents.currentId(), QStringLiteral("zorv"));
        QVERIFY(!stage.handleKey(Qt::Key_Up, &plain));

        // The text field is created through QML, so an engine is needed. It is declared before the
        // field and therefore outlives it.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nTextInput {}", {});
        std::unique_ptr<QObject> field(component.create());
        QVERIFY(field);
        // Left has to stay with the text field, where it moves the cursor, so the key is refused
        // and the current agent does not change.
        QVERIFY(!stage.handleKey(Qt::Key_Left, qobject_cast<QQuickItem *>(field.get())));
        QCOMPARE(store.agents.currentId(), QStringLiteral("zorv"));
    }

    void agentSelectRows()
    {
        MarkedTexts texts;
        ScriptedService service(catalogues(agentsReply({{"atlas", false}, {"zorv"}})));
        // Keeps the first load pending, so that the trigger and the empty row can both be seen in
        // their loading state.
        service.hang("GET /agents/");
        Store store(service);
        AgentSelect select(&store.agents, &texts);
        store.agents.setAuthenticated(true);
        QCOMPARE(select.triggerText(), QStringLiteral("«agents.loading»"));
        QCOMPARE(select.emptyRow(), QStringLiteral("«agents.loading»"));

        service.set("GET /agents/", 200, "{}");
        runTask(store.agents.reloadAgents());
        QCOMPARE(select.triggerText(), QStringLiteral("«composer.agents»"));
        QCOMPARE(select.emptyRow(), QStringLiteral("«agents.empty»"));
        QCOMPARE(select.errorRow(), QString());

        service.set("GET /agents/", 200, agentsReply({{"atlas", false}, {"zorv"}}));
        runTask(store.agents.reloadAgents());
        QCOMPARE(select.triggerText(), QStringLiteral("ZORV"));
        QCOMPARE(select.emptyRow(), QString());
        // The select refuses an unavailable agent and leaves the current one alone, whereas
        // selectAgent on the provider accepts it, as used further down.
        QVERIFY(!select.choose(QStringLiteral("atlas")));
        QCOMPARE(store.agents.currentId(), QStringLiteral("zorv"));
        QVERIFY(!select.currentUnavailable());

        // Chosen elsewhere (the stage offers every agent): the trigger tells it cannot run.
        store.agents.selectAgent(QStringLiteral("atlas"));
        QCOMPARE(select.triggerText(), QStringLiteral("ATLAS"));
        QVERIFY(select.currentUnavailable());
        QCOMPARE(select.unavailableReason(), QStringLiteral("down"));
        // The same agents again, atlas now able to run: the trigger follows.
        service.set("GET /agents/", 200, agentsReply({{"atlas", true}, {"zorv"}}));
        // The current id stays "atlas" through this reload, so the trigger must react to the
        // changed list and not just to a change of the selected id.
        runTask(store.agents.reloadAgents());
        QVERIFY(!select.currentUnavailable());
        QCOMPARE(select.unavailableReason(), QString());
        store.agents.selectAgent(QStringLiteral("zorv"));

        service.set("GET /agents/", 503, R"({"detail": "later"})");
        runTask(store.agents.reloadAgents());
        // The error gets its own row while the trigger still names the agent, because the failed
        // reload kept the list.
        QCOMPARE(select.errorRow(), QStringLiteral("later"));
        QCOMPARE(select.triggerText(), QStringLiteral("ZORV"));
    }

    void modelChip()
    {
        MarkedTexts texts;
        ScriptedService service(catalogues(agentsReply({{"zorv", true, {}, "google/gemini-3-pro"}})));
        Store store(service);
        ModelChip chip(&store.agents, &texts);
        QVERIFY(!chip.shown());
        store.signIn();
        QVERIFY(chip.shown());
        // The part up to the slash is cut from the label and kept in the tooltip. An id with a
        // colon is shown whole, as "openai:gpt-4.1-nano" is further down.
        QCOMPARE(chip.triggerText(), QStringLiteral("gemini-3-pro"));
        QCOMPARE(chip.triggerTooltip(), QStringLiteral("google/gemini-3-pro"));

        // Surrounding spaces and case are ignored, so this matches the two ids containing "gpt".
        // Opening the menu clears the search again, and all three models return.
        chip.setSearch(QStringLiteral("  GPT "));
        QCOMPARE(chip.results()->rowCount(), 2);
        chip.setSearch(QStringLiteral("nothing"));
        QCOMPARE(chip.results()->rowCount(), 0);
        QCOMPARE(chip.emptyText(), QStringLiteral("«model.noResults»"));
        chip.opened();
        QCOMPARE(chip.search(), QString());
        QCOMPARE(chip.results()->rowCount(), 3);

        QSignalSpy closes(&chip, &ModelChip::closeRequested);
        // The model in use only closes the menu.
        runTask(chip.applyModel(QStringLiteral("google/gemini-3-pro")));
        QCOMPARE(closes.size(), 1);
        QCOMPARE(service.count("POST /agents/zorv/model"), 0);

        // A failure leaves the menu open and clears the mark.
        service.set("POST /agents/zorv/model", 500, "{}");
        runTask(chip.applyModel(QStringLiteral("openai:gpt-4.1-nano")));
        QCOMPARE(closes.size(), 1);
        QCOMPARE(chip.applyingId(), QString());

        service.set("POST /agents/zorv/model", 200, "{}");
        // The new agents reply is set before the model is applied, because the label is read from
        // the agents list and changes only after the reload that follows.
        service.set("GET /agents/", 200, agentsReply({{"zorv", true, {}, "openai:gpt-4.1-nano"}}));
        chip.setSearch(QStringLiteral("nano"));
        // The search "nano" leaves a single result, so that is the one applied. Its id must be
        // marked at once, before the service answers, since the mark is what makes the next call
        // be ignored.
        chip.applyFirst();
        QCOMPARE(chip.applyingId(), QStringLiteral("openai:gpt-4.1-nano"));
        chip.apply(QStringLiteral("openai:gpt-5.4-mini")); // ignored while one is applied
        QTRY_COMPARE(closes.size(), 2);
        QCOMPARE(chip.triggerText(), QStringLiteral("openai:gpt-4.1-nano"));
        // One request for the failed attempt and one for the successful one. Had the call made in
        // between been sent, there would be three.
        QCOMPARE(service.count("POST /agents/zorv/model"), 2);

        // No model: "Loading…" while no models are known, "…" otherwise.
        service.set("GET /agents/", 200, agentsReply({{"zorv", true, {}, ""}}));
        runTask(store.agents.reloadAgents());
        QCOMPARE(chip.triggerText(), QStringLiteral("…"));
        // Empties the models without a request, which moves the label from the plain ellipsis to
        // the loading text although the agent itself is unchanged.
        store.agents.models()->reset();
        QCOMPARE(chip.triggerText(), QStringLiteral("«model.loading»"));
        QCOMPARE(chip.triggerTooltip(), QStringLiteral("«model.loadingHint»"));
    }
};

// Supplies main with an application object and runs the slots. The class uses Q_OBJECT inside a
// .cpp file, so its moc output has to be included below, after the class is defined.
QTEST_MAIN(AgentsTest)
#include "tst_agents.moc"
