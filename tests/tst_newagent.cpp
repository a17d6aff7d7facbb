/*
 * Tests the wizard that creates a new agent, from the typed name to the POST sent to the agent
 * service. AgentsService is an in-process HTTP server that remembers what it was asked and what it
 * made, and Wizard wires the client and providers to it. A submission reloads the agent list,
 * fetches the default prompt and posts the agent under a free id; the tests break that chain at
 * different points or reset it midway. Answers and failures are plain fields on the service, and
 * those meant for the first load have to be set before Wizard is built.
 */
#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "catalogue.h"
#include "coro.h"
#include "json.h"
#include "modelchooser.h"
#include "newagentprovider.h"
#include "navigation.h"
#include "overlay.h"
#include "page.h"
#include "pageaddress.h"
#include "preferences.h"
#include "rawhttpserver.h"
#include "texts.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include <boost/json.hpp>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

class TemplateTexts : public Texts {
public:
    QString language() const override { return QStringLiteral("es"); }

protected:
    QString lookup(const QString &key) const override
    {
        // Every other key comes back as itself, so the template is the one text with wording of
        // its own and a test can tell that it was used.
        return key == u"wizard.description.template" ? QStringLiteral("Mi IA personal para tareas generales.") : key;
    }
};

QList<QByteArray> json(const QByteArray &body, int status = 200)
{
    return {RawHttpServer::response(status, status == 200 ? "OK" : "Error", body)};
}

// An agent service that keeps the agents it creates. Ids in `takenByOthers` answer 409 when
// created and appear in the list from then on, as if someone else had made them meanwhile.
struct AgentsService {
    // The handler captures this, so the struct has to stay where it was built for as long as the
    // server runs.
    AgentsService()
        : server([this](const RawHttpServer::Request &request) { return answer(request); }, 300)
    {
    }

    QList<QByteArray> answer(const RawHttpServer::Request &request)
    {
        // Drops the query. Without a '?' indexOf() gives -1 and left(-1) an empty array, which is
        // why the next line then falls back to the whole target: "/agents/models" stays as it is,
        // and "/agents/?x=1" becomes "/agents/".
        const QByteArray path = request.target.left(request.target.indexOf('?'));
        const QByteArray key = request.method + ' ' + (path.isEmpty() ? request.target : path);
        // Logged before an answer is chosen, so refused and failed requests count too.
        calls << key;
        if (key == "GET /agents/") {
            if (failAgents)
                return json(R"({"detail":"agents are down"})", 500);
            boost::json::object list;
            for (const QString &id : std::as_const(agents))
                list[id.toStdString()] = boost::json::object{{"agent_id", id.toStdString()},
                                                             {"state", {{"available", true}}}};
            return json(QByteArray::fromStdString(boost::json::serialize(list)));
        }
        if (key == "GET /agents/models")
            return json(models);
        if (key == "GET /agents/tools" || key == "GET /agents/packages")
            return json("{}");
        if (key == "GET /agents/prompts/default") {
            if (failPrompt)
                return json(R"({"detail":"no prompt"})", 503);
            return json(R"("You are helpful.")");
        }
        if (key == "POST /agents/new") {
            const boost::json::value body = boost::json::parse(request.body.toStdString());
            // Each attempt is kept, including those answered 409 below, so created.size() counts
            // tries and not agents made.
            created << body;
            const QString id = json::textMember(body, "agent_id");
            // removeOne() makes the clash happen once per listed id. The id joins agents at the
            // same time, so a client that reloads the list sees it as taken and can move on to the
            // next suffix.
            if (takenByOthers.removeOne(id)) {
                agents << id;
                return json(R"({"detail":"taken"})", 409);
            }
            if (agents.contains(id))
                return json(R"({"detail":"exists"})", 409);
            agents << id;
            // The agent is already in the list here, but its answer is not complete: cutting the
            // four bytes of "null" off the end leaves the headers as the first piece, and the body
            // follows as the second. A test can act in the time between.
            if (slowCreate)
                return {json("null").front().chopped(4), "null"};
            return json("null");
        }
        return json(R"({"detail":"Not Found"})", 404);
    }

    RawHttpServer server;
    QStringList agents;
    QStringList takenByOthers;
    QByteArray models = "{}";
    bool failAgents = false;
    bool failPrompt = false;
    bool slowCreate = false; // a made agent's answer comes 300 ms late
    QList<QByteArray> calls;
    QList<boost::json::value> created;
};

// Members are built in this order and destroyed in reverse, so the wizard goes before the
// providers, texts and client it was given pointers to, and the client before its network manager.
// Reordering them breaks that.
struct Wizard {
    explicit Wizard(AgentsService &service, std::chrono::milliseconds powerOn = 2000ms)
        : client(service.server.url(), &network), preferences(nullptr), agents(&client, &preferences),
          wizard(&client, &agents, &texts, nullptr, powerOn)
    {
        // Signing in starts the first load of the agent list. The constructor waits until it is
        // Ready, so tests begin with one GET /agents/ behind them; the models may still be on
        // their way.
        agents.setAuthenticated(true);
        QTRY_COMPARE(agents.agents()->status(), Catalogue::Ready);
    }
    QNetworkAccessManager network;
    AgentServiceClient client;
    Preferences preferences;
    TemplateTexts texts;
    AgentsProvider agents;
    NewAgentProvider wizard;
};

} // namespace

class NewAgentTest : public QObject {
    Q_OBJECT
private slots:
    void wizardId_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");
        QTest::newRow("accents") << "José Ruiz" << "jose-ruiz";
        // Unlike é, ß has no base letter to fall back on, so it is treated as a separator.
        QTest::newRow("a letter that does not decompose") << "Straße" << "stra-e";
        QTest::newRow("symbols only") << "!!! ***" << "";
        QTest::newRow("blanks and runs") << "  Mi   agente__nuevo  " << "mi-agente-nuevo";
        QTest::newRow("combining mark typed apart") << QString::fromUtf8("Ame\xcc\x81lie") << "amelie";
        QTest::newRow("emoji") << QString::fromUtf8("Ñandú \xf0\x9f\x9a\x80 bot") << "nandu-bot";
        QTest::newRow("right to left") << QString::fromUtf8("\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 7") << "7";
        QTest::newRow("cut at 48") << QString(60, u'a') << QString(48, u'a');
        QTest::newRow("digits kept") << "Agent 007" << "agent-007";
    }

    void wizardId()
    {
        QFETCH(QString, name);
        QFETCH(QString, id);
        QCOMPARE(NewAgentProvider::wizardId(name), id);
    }

    void tenThousandCharactersMakeAShortId()
    {
        const QString pasted = QString(10000, u'x');
        QCOMPARE(NewAgentProvider::wizardId(pasted).size(), 48);
    }

    // The id the service is asked for, after the free-id rule over the agents already there.
    void createdId_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("free") << QStringList{"zorv"} << "José Ruiz" << "jose-ruiz" << "José Ruiz";
        QTest::newRow("scout and scout-2 taken") << QStringList{"scout", "scout-2"} << "Scout" << "scout-3" << "Scout";
        // Such a name yields an empty id, so a fixed one stands in, and it goes through the same
        // free-id rule, as the next row shows.
        QTest::newRow("symbols") << QStringList{} << "¿¡?!" << "nuevo-agente" << "¿¡?!";
        QTest::newRow("symbols, taken") << QStringList{"nuevo-agente"} << "***" << "nuevo-agente-2" << "***";
        // The test cuts the 70 letters to 60 for the display name, and the id is cut to 48. That
        // id is taken, so "-2" is added after the cut and the id asked for has 50 characters; the
        // limit does not apply to the suffix.
        QTest::newRow("cut before the suffix") << QStringList{QString(48, u'b')} << QString(70, u'b')
                                               << QString(48, u'b') + "-2" << QString(60, u'b');
        QTest::newRow("name trimmed") << QStringList{} << "  Ada  " << "ada" << "Ada";
    }

    void createdId()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QFETCH(QString, id);
        QFETCH(QString, displayName);
        AgentsService service;
        service.agents = existing;
        Wizard w(service);
        // The name field holds at most 60 characters.
        w.wizard.setDisplayName(name.left(60));
        // runTask() runs the submission to its end, so the checks below can look at the result
        // directly.
        runTask(w.wizard.submitAgent());
        QCOMPARE(service.created.size(), 1);
        const auto &body = service.created.first();
        QCOMPARE(json::textMember(body, "agent_id"), id);
        QCOMPARE(json::textMember(body, "display_name"), displayName);
        QCOMPARE(json::textMember(body, "prompt"), QStringLiteral("You are helpful."));
        QCOMPARE(w.wizard.step(), NewAgentProvider::Done);
        QCOMPARE(w.wizard.agentId(), id);
        // Success also makes the new agent the current one and puts it in the loaded list, without
        // the test asking for a reload.
        QCOMPARE(w.agents.currentId(), id);
        QVERIFY(w.agents.agents()->find(id));
        QVERIFY(!w.wizard.creating());
    }

    void noModelsSendsTheDefaultModelAndTheColours()
    {
        AgentsService service;
        Wizard w(service);
        // Having no models on offer is the premise of this test: with nothing picked either, the
        // wizard sends its built-in model id.
        QCOMPARE(w.agents.models()->count(), 0);
        w.wizard.setDisplayName(QStringLiteral("Nova"));
        w.wizard.setDescription(QStringLiteral("  Plans trips.  "));
        w.wizard.setVisuals({{"accent_color", "#FF6B4A"}, {"accent_color_secondary", "#FFB23F"}, {"glow_color", "#FF3B30"}});
        runTask(w.wizard.submitAgent());
        QCOMPARE(service.created.size(), 1);
        const auto &body = service.created.first();
        QCOMPARE(json::textMember(body, "model_id"), QStringLiteral("openai:gpt-5.4-mini"));
        QCOMPARE(json::textMember(body, "description"), QStringLiteral("Plans trips."));
        const auto *visuals = json::member(body, "visuals");
        QVERIFY(visuals);
        QCOMPARE(json::textMember(*visuals, "accent_color"), QStringLiteral("#FF6B4A"));
        QCOMPARE(json::textMember(*visuals, "accent_color_secondary"), QStringLiteral("#FFB23F"));
        QCOMPARE(json::textMember(*visuals, "glow_color"), QStringLiteral("#FF3B30"));
    }

    void aPickedModelIsOnlyKept()
    {
        AgentsService service;
        service.models = R"({"google/gemini-3-pro": {"id": "google/gemini-3-pro"}})";
        Wizard w(service);
        // The constructor does not wait for the models. Without this wait their request could land
        // between the two size checks and look like a call made by pickModel().
        QTRY_COMPARE(w.agents.models()->count(), 1);
        const qsizetype before = service.calls.size();
        runTask(w.wizard.chooser()->pickModel(QStringLiteral("google/gemini-3-pro")));
        QCOMPARE(w.wizard.modelId(), QStringLiteral("google/gemini-3-pro"));
        QCOMPARE(w.wizard.chooser()->modelInUse(), QStringLiteral("google/gemini-3-pro"));
        QCOMPARE(service.calls.size(), before);
    }

    // The ids are checked against the list as it is now, not as it was loaded.
    void theIdIsCheckedAgainstAFreshList()
    {
        AgentsService service;
        Wizard w(service);
        service.agents << QStringLiteral("scout"); // made elsewhere after the page loaded
        w.wizard.setDisplayName(QStringLiteral("Scout"));
        runTask(w.wizard.submitAgent());
        QCOMPARE(service.created.size(), 1);
        QCOMPARE(json::textMember(service.created.first(), "agent_id"), QStringLiteral("scout-2"));
    }

    void aFailedReloadCreatesNothing()
    {
        AgentsService service;
        Wizard w(service);
        // Set after Wizard is built, because its constructor needs one successful load.
        service.failAgents = true;
        w.wizard.setDisplayName(QStringLiteral("Scout"));
        runTask(w.wizard.submitAgent());
        QVERIFY(service.created.isEmpty());
        // The list is reloaded before the prompt is fetched, so a failure there ends the
        // submission with neither a prompt request nor a POST.
        QCOMPARE(service.calls.count("GET /agents/prompts/default"), 0);
        QCOMPARE(w.wizard.createError(), QStringLiteral("agents are down"));
        QVERIFY(w.wizard.step() != NewAgentProvider::Done);
        QVERIFY(!w.wizard.creating());
    }

    void aTakenIdIsTriedOnceMore_data()
    {
        QTest::addColumn<QStringList>("takenByOthers");
        QTest::addColumn<QStringList>("tried");
        QTest::addColumn<bool>("created");
        // scout is answered 409 and now counts as existing, so the second try uses scout-2.
        QTest::newRow("taken once") << QStringList{"scout"} << QStringList{"scout", "scout-2"} << true;
        // Here scout-2 clashes as well. There is no third try with scout-3; the error is kept and
        // the step does not become Done.
        QTest::newRow("taken twice") << QStringList{"scout", "scout-2"} << QStringList{"scout", "scout-2"} << false;
    }

    void aTakenIdIsTriedOnceMore()
    {
        QFETCH(QStringList, takenByOthers);
        QFETCH(QStringList, tried);
        QFETCH(bool, created);
        AgentsService service;
        service.takenByOthers = takenByOthers;
        Wizard w(service);
        w.wizard.setDisplayName(QStringLiteral("Scout"));
        runTask(w.wizard.submitAgent());
        QStringList ids;
        for (const auto &body : std::as_const(service.created))
            ids << json::textMember(body, "agent_id");
        QCOMPARE(ids, tried);
        QCOMPARE(w.wizard.step() == NewAgentProvider::Done, created);
        QCOMPARE(w.wizard.createError().isEmpty(), created);
    }

    void aFailedPromptCreatesNothingAndKeepsTheStep()
    {
        AgentsService service;
        service.failPrompt = true;
        Wizard w(service, 1ms);
        w.wizard.setDisplayName(QStringLiteral("Scout"));
        w.wizard.next();
        w.wizard.next();
        QTRY_COMPARE(w.wizard.step(), NewAgentProvider::Colors);
        w.wizard.next();
        QCOMPARE(w.wizard.step(), NewAgentProvider::Model);
        runTask(w.wizard.submitAgent());
        QVERIFY(service.created.isEmpty());
        QCOMPARE(w.wizard.createError(), QStringLiteral("no prompt"));
        QCOMPARE(w.wizard.step(), NewAgentProvider::Model);
        w.wizard.dismissError();
        QCOMPARE(w.wizard.createError(), QString());
    }

    void stepsForwardAndBack()
    {
        AgentsService service;
        Wizard w(service, 150ms);
        NewAgentProvider &wizard = w.wizard;
        // An empty or blank name does not continue.
        wizard.next();
        QCOMPARE(wizard.step(), NewAgentProvider::Identity);
        wizard.setDisplayName(QStringLiteral("   "));
        QVERIFY(!wizard.canContinue());
        wizard.next();
        QCOMPARE(wizard.step(), NewAgentProvider::Identity);
        // back() returns false when it did not move to another step; the page test further down
        // shows the view itself being left when that happens on Identity.
        QVERIFY(!wizard.back());

        wizard.setDisplayName(QStringLiteral("Nova"));
        wizard.next();
        QCOMPARE(wizard.step(), NewAgentProvider::Description);
        wizard.next();
        QCOMPARE(wizard.step(), NewAgentProvider::Building);
        // The power-on moment cannot be left by going back; it ends by its timer, after 150 ms in
        // this test.
        QVERIFY(!wizard.back());
        QCOMPARE(wizard.step(), NewAgentProvider::Building);
        QTRY_COMPARE(wizard.step(), NewAgentProvider::Colors);
        wizard.next();
        QCOMPARE(wizard.step(), NewAgentProvider::Model);
        QVERIFY(wizard.back());
        QCOMPARE(wizard.step(), NewAgentProvider::Colors);
        // Back from the colours passes over the power-on moment...
        QVERIFY(wizard.back());
        QCOMPARE(wizard.step(), NewAgentProvider::Description);
        QVERIFY(wizard.back());
        QCOMPARE(wizard.step(), NewAgentProvider::Identity);
        // ...and going forward shows it again, for its whole time.
        wizard.next();
        wizard.next();
        QCOMPARE(wizard.step(), NewAgentProvider::Building);
        QTest::qWait(60);
        QCOMPARE(wizard.step(), NewAgentProvider::Building);
        QTRY_COMPARE(wizard.step(), NewAgentProvider::Colors);
    }

    // A reset while powering on forgets the pending step: a fresh wizard never jumps ahead.
    void aResetDuringThePowerOnCancelsIt()
    {
        AgentsService service;
        // The numbers matter: the reset comes 120 ms into the first 200 ms power-on, and the check
        // 130 ms later falls at about 250 ms on the first timer's clock but 130 ms on the
        // second's. A leftover first timer would already have moved the wizard to Colors.
        Wizard w(service, 200ms);
        w.wizard.setDisplayName(QStringLiteral("Nova"));
        w.wizard.next();
        w.wizard.next();
        QCOMPARE(w.wizard.step(), NewAgentProvider::Building);
        QTest::qWait(120);
        w.wizard.reset();
        QCOMPARE(w.wizard.step(), NewAgentProvider::Identity);
        w.wizard.setDisplayName(QStringLiteral("Other"));
        w.wizard.next();
        w.wizard.next();
        QCOMPARE(w.wizard.step(), NewAgentProvider::Building);
        // The first power-on would have ended here.
        QTest::qWait(130);
        QCOMPARE(w.wizard.step(), NewAgentProvider::Building);
        QTRY_COMPARE(w.wizard.step(), NewAgentProvider::Colors);
    }

    void theTemplateFillsAnEmptyDescription()
    {
        AgentsService service;
        Wizard w(service);
        NewAgentProvider &wizard = w.wizard;
        wizard.setDisplayName(QStringLiteral("Nova"));
        wizard.next();
        // The template is filled in on the way into the Description step, if the description is
        // empty.
        QCOMPARE(wizard.description(), QStringLiteral("Mi IA personal para tareas generales."));
        wizard.setDescription(QStringLiteral("Mine"));
        wizard.back();
        wizard.next();
        QCOMPARE(wizard.description(), QStringLiteral("Mine"));
        // Clearing the field does not bring the template back at once, and neither does going
        // back; entering the step again does.
        wizard.setDescription(QString());
        wizard.back();
        QCOMPARE(wizard.description(), QString());
        wizard.next();
        QCOMPARE(wizard.description(), QStringLiteral("Mi IA personal para tareas generales."));
    }

    void resetStartsOver()
    {
        AgentsService service;
        Wizard w(service);
        NewAgentProvider &wizard = w.wizard;
        wizard.setDisplayName(QStringLiteral("Nova"));
        wizard.setVisuals({{"accent_color", "#FF6B4A"}});
        wizard.setModelId(QStringLiteral("x"));
        runTask(wizard.submitAgent());
        QCOMPARE(wizard.step(), NewAgentProvider::Done);
        wizard.reset();
        QCOMPARE(wizard.step(), NewAgentProvider::Identity);
        QCOMPARE(wizard.displayName(), QString());
        QCOMPARE(wizard.agentId(), QString());
        QCOMPARE(wizard.modelId(), QStringLiteral("openai:gpt-5.4-mini"));
        QCOMPARE(wizard.visuals().value("accent_color").toString(), QStringLiteral("#FFFFFF"));
        QCOMPARE(wizard.visuals().value("accent_color_secondary").toString(), QStringLiteral("#8A8A8A"));
    }

    // A creation overtaken by a reset goes no further and leaves the fresh wizard alone.
    void aResetDuringCreationIsNotUndone()
    {
        AgentsService service;
        Wizard w(service);
        w.wizard.setDisplayName(QStringLiteral("Nova"));
        // submit() starts the creation and returns, unlike submitAgent() run to its end, so the
        // reset can fall while the list is being reloaded.
        w.wizard.submit();
        QVERIFY(w.wizard.creating());
        w.wizard.reset();
        QVERIFY(!w.wizard.creating());
        // One request comes from the Wizard constructor and one from the submission, so at 2 the
        // overtaken reload has reached the service. The 100 ms after that give a creation that
        // wrongly went on time to show itself.
        QTRY_COMPARE(service.calls.count("GET /agents/"), 2);
        QTest::qWait(100);
        QVERIFY(service.created.isEmpty());
        QCOMPARE(w.wizard.step(), NewAgentProvider::Identity);
        QCOMPARE(w.agents.currentId(), QStringLiteral(""));
    }

    // A reset while the new agent is being made leaves it made: the list shows it all the same.
    void aResetAfterTheAgentIsMadeStillListsIt()
    {
        AgentsService service;
        service.slowCreate = true;
        Wizard w(service);
        w.wizard.setDisplayName(QStringLiteral("Nova"));
        w.wizard.submit();
        // The service records the request as it arrives, while the body of its answer is still to
        // come. The agent exists by now, but the wizard has not heard so.
        QTRY_COMPARE(service.created.size(), 1);
        const QString id = json::textMember(service.created.front(), "agent_id");
        QVERIFY(!w.agents.agents()->find(id));
        w.wizard.reset();
        // Though the wizard was reset, the late answer still has to bring the agent into the list,
        // while the wizard's own step stays at Identity.
        QTRY_VERIFY(w.agents.agents()->find(id));
        QCOMPARE(w.wizard.step(), NewAgentProvider::Identity);
        QVERIFY(!w.wizard.creating());
    }

    // In the wizard's view, Back and Escape step back through the wizard before leaving it;
    // "Cancel" starts it over on the stage.
    void backEscapeAndCancelInThePage()
    {
        AgentsService service;
        ServiceAddresses services;
        services.agent = service.server.url();
        Page page(PageAddress::parse(QStringLiteral("index.html?window=overlay")), nullptr, services);
        NewAgentProvider *wizard = page.newAgent();
        page.navigation()->navigate(Navigation::Customize);
        page.navigation()->navigate(Navigation::NewAgent);
        wizard->setDisplayName(QStringLiteral("Nova"));
        wizard->next();
        QCOMPARE(wizard->step(), NewAgentProvider::Description);
        page.overlay()->handleEscape();
        QCOMPARE(wizard->step(), NewAgentProvider::Identity);
        QCOMPARE(page.navigation()->view(), Navigation::NewAgent);
        page.overlay()->goBack();
        QCOMPARE(page.navigation()->view(), Navigation::Customize);

        // The name typed earlier is still there: leaving by goBack() keeps the wizard's state,
        // which is why next() can move on without a new name. cancel() below clears it.
        page.navigation()->navigate(Navigation::NewAgent);
        wizard->next();
        QCOMPARE(wizard->step(), NewAgentProvider::Description);
        page.overlay()->cancel();
        QCOMPARE(page.navigation()->view(), Navigation::Customize);
        QCOMPARE(wizard->step(), NewAgentProvider::Identity);
        QCOMPARE(wizard->displayName(), QString());
    }

    void openingLoadsModelsOnlyWhenNoneAreKnown_data()
    {
        QTest::addColumn<QByteArray>("models");
        QTest::addColumn<int>("loads");
        QTest::newRow("none known") << QByteArray("{}") << 1;
        QTest::newRow("listed") << QByteArray(R"({"m": {"id": "m"}})") << 0;
    }

    void openingLoadsModelsOnlyWhenNoneAreKnown()
    {
        QFETCH(QByteArray, models);
        QFETCH(int, loads);
        AgentsService service;
        service.models = models;
        Wizard w(service);
        // The first model load has to be finished before counting, or it could be taken for one
        // started by opened().
        QTRY_COMPARE(w.agents.models()->status(), Catalogue::Ready);
        const qsizetype before = service.calls.count("GET /agents/models");
        w.wizard.opened();
        // The row expecting no load has no event to wait for, so a fixed pause gives an unwanted
        // request time to arrive.
        QTest::qWait(100);
        QCOMPARE(service.calls.count("GET /agents/models"), before + loads);
    }
};

QTEST_GUILESS_MAIN(NewAgentTest)
#include "tst_newagent.moc"
