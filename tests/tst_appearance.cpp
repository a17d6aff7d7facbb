/*
 * Checks the Appearance tab and its colour picker by what reaches a local HTTP service. A test
 * builds a service and then a Domain, which loads the agent catalogue, selects an agent and opens
 * the tab; it then edits a colour or a text field and reads the recorded requests through
 * editsTo(). Colours are saved after a wait, while the name and description go out through
 * saveField(), so the colour tests poll for an expected edit and then wait a fixed time to show
 * that no other follows. The service is declared first and so outlives the client.
 */
#include "agenteditor.h"
#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "appearancetab.h"
#include "authprovider.h"
#include "catalogue.h"
#include "colorpicker.h"
#include "coro.h"
#include "customizesession.h"
#include "json.h"
#include "preferences.h"
#include "scriptedservice.h"
#include "texts.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

class PlainTexts : public Texts {
public:
    QString language() const override { return QStringLiteral("en"); }

protected:
    QString lookup(const QString &key) const override { return key; }
};

QByteArray ok(const QByteArray &body)
{
    return RawHttpServer::response(200, "OK", body);
}

// "odd" keeps colours as some records do: a name and hex digits that are not hex.
const QByteArray agentsReply = R"({
    "zorv": {"agent_id": "zorv", "frontend_info": {"display_name": "Zorv", "description": "Helps.",
             "visuals": {"accent_color": "#111111", "accent_color_secondary": "#222222", "glow_color": "#333333"}},
             "state": {"available": true}, "config": {"model": "m"}},
    "bare": {"agent_id": "bare", "frontend_info": {"display_name": "Bare"},
             "state": {"available": true}, "config": {"model": "m"}},
    "odd": {"agent_id": "odd", "frontend_info": {"display_name": "Odd",
            "visuals": {"accent_color": "red", "accent_color_secondary": "#GGGGGG", "glow_color": "#abcdef"}},
            "state": {"available": true}, "config": {"model": "m"}}
})";

// Keys are the method and the path without a query. An edit is answered but changes nothing here:
// a reload brings the old record back, so a new name read after a save does not come from the
// service.
ScriptedService::Responses catalogues()
{
    return {{"GET /agents/", ok(agentsReply)},
            {"GET /agents/models", ok("{}")},
            {"GET /agents/tools", ok("{}")},
            {"GET /agents/packages", ok("{}")},
            {"POST /agents/zorv/edit", ok("null")},
            {"POST /agents/bare/edit", ok("null")},
            {"POST /agents/odd/edit", ok("null")}};
}

// Answers as catalogues() says, but an edit's body only comes `pauseMs` later: a save that
// runs a while.
class SlowEdits : public RawHttpServer {
public:
    explicit SlowEdits(int pauseMs = 400)
        : RawHttpServer(
              [](const Request &request) -> QList<QByteArray> {
                  const QByteArray response = catalogues().value(
                      request.method + ' ' + request.target.split('?').front(),
                      RawHttpServer::response(404, "Not Found", R"({"detail":"Not Found"})"));
                  if (!request.target.endsWith("/edit"))
                      return {response};
                  // The cut falls just behind the blank line: the complete headers go out first,
                  // and the four bytes of "null" follow after the pause.
                  const qsizetype body = response.indexOf("\r\n\r\n") + 4;
                  return {response.left(body), response.mid(body)};
              },
              pauseMs)
    {
    }
};

struct Domain {
    // Members are built in their declared order, each after those it is given, and destroyed in
    // reverse, so the editor goes before the session it points to.
    explicit Domain(RawHttpServer &service, const QString &agent = QStringLiteral("zorv"))
        : client(service.url(), &network), preferences(nullptr), auth(&client, &preferences),
          session(&client, &preferences, &texts, &auth), editor(std::make_unique<AgentEditor>())
    {
        session.agents()->setAuthenticated(true);
        QTRY_VERIFY(session.agents()->agents()->status() == Catalogue::Ready);
        session.agents()->selectAgent(agent);
        // These are the calls a QML engine makes around setting an object's properties; without an
        // engine they are made by hand, with the session set in between.
        editor->classBegin();
        editor->setSession(&session);
        editor->componentComplete();
        editor->setTab(AgentEditor::Appearance);
    }
    // Both pointers come from the editor, so neither function may be called once a test has reset
    // it.
    AppearanceTab *tab() const { return editor->appearance(); }
    ColorPicker *picker() const { return editor->appearance()->picker(); }

    QNetworkAccessManager network;
    AgentServiceClient client;
    Preferences preferences;
    PlainTexts texts;
    AuthProvider auth;
    CustomizeSession session;
    std::unique_ptr<AgentEditor> editor;
};

// The edits sent to an agent, as "key=value".
QStringList editsTo(const RawHttpServer &service, const QByteArray &agent)
{
    QStringList edits;
    for (const auto &request : service.requests) {
        // The target is compared whole, so edits to other agents are left out, and the list keeps
        // the order of arrival.
        if (request.method == "POST" && request.target == "/agents/" + agent + "/edit") {
            const auto body = boost::json::parse(request.body.toStdString());
            // A key metadata.display_name with the value Zed gives "metadata.display_name=Zed";
            // at() throws if the body has no value.
            edits << json::textMember(body, "key") + u'=' + json::stringOr(body.at("value"));
        }
    }
    return edits;
}

} // namespace

class AppearanceTest : public QObject {
    Q_OBJECT
private slots:
    void anIncompleteColourIsKeptButNotSaved()
    {
        ScriptedService service(catalogues());
        Domain domain(service);
        QVERIFY(domain.picker()->hexEdited(QStringLiteral("#abc")));
        QCOMPARE(domain.tab()->visuals().value("accent_color").toString(), QStringLiteral("#ABC"));
        // The stage previews the draft.
        QCOMPARE(domain.editor->visuals().value("accent_color").toString(), QStringLiteral("#ABC"));
        // Three digits are accepted and upper-cased in the draft, yet no edit goes out, even after
        // twice the 300 ms that a full colour is seen to wait below.
        QTest::qWait(600);
        QCOMPARE(editsTo(service, "zorv"), QStringList());

        QVERIFY(domain.picker()->hexEdited(QStringLiteral("#abcdef")));
        // A full colour is not sent at once either: 300 ms later there is still nothing, and the
        // edit shows up only in the polling that follows.
        QTest::qWait(300);
        QCOMPARE(editsTo(service, "zorv"), QStringList());
        QTRY_COMPARE(editsTo(service, "zorv"), QStringList{"metadata.visuals.accent_color=#ABCDEF"});
        QTRY_VERIFY(domain.tab()->savedTick());
        QTRY_VERIFY(!domain.tab()->colourSaving());
        QTest::qWait(600);
        QCOMPARE(editsTo(service, "zorv").size(), 1);
    }

    void aPresetIsOneCallOfThreeRequests()
    {
        ScriptedService service(catalogues());
        Domain domain(service);
        const int reloadsBefore = service.count("GET /agents/");
        domain.picker()->applyPreset(1);
        QTRY_COMPARE(editsTo(service, "zorv").size(), 3);
        QCOMPARE(editsTo(service, "zorv"), (QStringList{"metadata.visuals.accent_color=#FF6B4A",
                                                        "metadata.visuals.accent_color_secondary=#FFB23F",
                                                        "metadata.visuals.glow_color=#FF3B30"}));
        QTRY_COMPARE(service.count("GET /agents/"), reloadsBefore + 1);
        // Polling stops at the first match; the extra wait would catch a reload made per edit,
        // which would give +3 instead of +1.
        QTest::qWait(100);
        QCOMPARE(service.count("GET /agents/"), reloadsBefore + 1);
    }

    // A colour waiting to be saved, in the picker or in the wait, goes to its own agent at once.
    void aWaitingColourGoesToItsAgent_data()
    {
        QTest::addColumn<bool>("fromTheArea");
        QTest::addColumn<bool>("closeTheEditor");
        QTest::newRow("hex field, agent changes") << false << false;
        QTest::newRow("colour area, agent changes") << true << false;
        QTest::newRow("hex field, editor closes") << false << true;
        QTest::newRow("colour area, editor closes") << true << true;
    }

    void aWaitingColourGoesToItsAgent()
    {
        QFETCH(bool, fromTheArea);
        QFETCH(bool, closeTheEditor);
        ScriptedService service(catalogues());
        Domain domain(service);
        if (fromTheArea)
            domain.picker()->inputChanged(QStringLiteral("#00ff00"));
        else
            domain.picker()->hexEdited(QStringLiteral("#00ff00"));
        // Resetting the editor ends its life while the colour still waits, but the session stays
        // alive to carry the request. The 300 ms limit below is shorter than the ordinary wait
        // seen in the first test, so an early save is needed to meet it.
        if (closeTheEditor)
            domain.editor.reset();
        else
            domain.session.agents()->selectAgent(QStringLiteral("bare"));
        // At once, not after the wait.
        QTRY_COMPARE_WITH_TIMEOUT(editsTo(service, "zorv"), QStringList{"metadata.visuals.accent_color=#00FF00"}, 300);
        // Long enough for a wait left running to end: it would show as a second edit to zorv or as
        // zorv's colour sent to bare.
        QTest::qWait(700);
        QCOMPARE(editsTo(service, "bare"), QStringList());
        QCOMPARE(editsTo(service, "zorv").size(), 1);
        // The bare agent has no visuals, so an empty colour shows that the draft did not move over
        // with the change of agent.
        if (!closeTheEditor)
            QCOMPARE(domain.tab()->visuals().value("accent_color").toString(), QString());
    }

    // A colour changed while a save runs is saved after it, whatever happens to the tab meanwhile.
    void aChangeDuringASaveIsSavedAfterIt_data()
    {
        QTest::addColumn<bool>("forTheOtherAgent");
        QTest::addColumn<bool>("thenAgentChanges");
        QTest::addColumn<bool>("thenEditorCloses");
        QTest::newRow("same agent") << false << false << false;
        QTest::newRow("same agent, then agent changes") << false << true << false;
        QTest::newRow("same agent, then editor closes") << false << false << true;
        QTest::newRow("other agent") << true << false << false;
        QTest::newRow("other agent, then editor closes") << true << false << true;
    }

    void aChangeDuringASaveIsSavedAfterIt()
    {
        QFETCH(bool, forTheOtherAgent);
        QFETCH(bool, thenAgentChanges);
        QFETCH(bool, thenEditorCloses);
        SlowEdits service;
        Domain domain(service);
        domain.picker()->hexEdited(QStringLiteral("#00ff00"));
        // The edit is recorded as soon as it arrives, while its answer is held back, so the steps
        // below happen during the running save.
        QTRY_COMPARE(editsTo(service, "zorv").size(), 1);
        QVERIFY(domain.tab()->colourSaving());
        // The order of these steps decides who owns the second colour: an agent change before
        // hexEdited() makes it bare's, one after it leaves it zorv's.
        if (forTheOtherAgent)
            domain.session.agents()->selectAgent(QStringLiteral("bare"));
        domain.picker()->hexEdited(QStringLiteral("#0000ff"));
        if (thenAgentChanges)
            domain.session.agents()->selectAgent(QStringLiteral("bare"));
        if (thenEditorCloses)
            domain.editor.reset();

        const QString first = QStringLiteral("metadata.visuals.accent_color=#00FF00");
        const QString second = QStringLiteral("metadata.visuals.accent_color=#0000FF");
        // When the agent changes first, #00FF00 goes to zorv and #0000FF to bare; otherwise both
        // go to zorv, in the order they were chosen.
        const QStringList toZorv = forTheOtherAgent ? QStringList{first} : QStringList{first, second};
        const QStringList toBare = forTheOtherAgent ? QStringList{second} : QStringList();
        QTRY_COMPARE(editsTo(service, "zorv"), toZorv);
        QTRY_COMPARE(editsTo(service, "bare"), toBare);
        // And nothing more.
        QTest::qWait(1200);
        // The last answer takes 400 ms, which leaves some 800 ms in which a repeated save would
        // have shown.
        QCOMPARE(editsTo(service, "zorv"), toZorv);
        QCOMPARE(editsTo(service, "bare"), toBare);
    }

    void storedOddColoursAreLeftAlone()
    {
        ScriptedService service(catalogues());
        Domain domain(service, QStringLiteral("odd"));
        QCOMPARE(domain.tab()->visuals().value("accent_color").toString(), QStringLiteral("red"));
        // The tab keeps the stored text as it is, while the picker falls back to white for what is
        // not hex; that white must not count as a change.
        QCOMPARE(domain.picker()->inputColor(), QStringLiteral("#ffffff"));
        QVERIFY(domain.tab()->changedColours().isEmpty());
        // A name change alone does not save the odd colours.
        domain.tab()->setName(QStringLiteral("Odder"));
        QTest::qWait(600);
        QCOMPARE(editsTo(service, "odd"), QStringList());
        // Choosing the glow slot's own colour in another case is no change either.
        domain.picker()->setActiveSlot(ColorPicker::Glow);
        domain.picker()->hexEdited(QStringLiteral("#ABCDEF"));
        QVERIFY(domain.tab()->changedColours().isEmpty());
    }

    void nameAndDescription_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("canSave");
        QTest::addColumn<QString>("sent");
        QTest::newRow("blank name") << "name" << "   " << false << "";
        QTest::newRow("same name, spaced") << "name" << " Zorv " << false << "";
        QTest::newRow("new name") << "name" << "  Zed  " << true << "metadata.display_name=Zed";
        QTest::newRow("emoji and marks") << "name" << QString::fromUtf8("Jos\xc3\xa9 \xf0\x9f\x9a\x80") << true
                                         << QString::fromUtf8("metadata.display_name=Jos\xc3\xa9 \xf0\x9f\x9a\x80");
        // A description may be emptied and is sent as an empty value, while a blank name is
        // refused.
        QTest::newRow("emptied description") << "description" << "" << true << "metadata.description=";
        QTest::newRow("same description") << "description" << "Helps.  " << false << "";
    }

    void nameAndDescription()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, canSave);
        QFETCH(QString, sent);
        ScriptedService service(catalogues());
        Domain domain(service);
        AppearanceTab *tab = domain.tab();
        const bool name = field == u"name";
        if (name)
            tab->setName(typed);
        else
            tab->setDescription(typed);
        QCOMPARE(name ? tab->canSaveName() : tab->canSaveDescription(), canSave);
        runTask(tab->saveField(name ? AppearanceTab::NameField : AppearanceTab::DescriptionField));
        QCOMPARE(editsTo(service, "zorv"), sent.isEmpty() ? QStringList() : QStringList{sent});
        if (canSave)
            QCOMPARE(name ? tab->name() : tab->description(), typed.trimmed());
    }

    void aRefusingServiceKeepsEverything()
    {
        ScriptedService service(catalogues());
        // Replaces the answer for zorv's edits before anything is sent; the detail text is what
        // the tab must show as its error.
        service.set("POST /agents/zorv/edit", 500, R"({"detail":"read only"})");
        Domain domain(service);
        AppearanceTab *tab = domain.tab();
        tab->setName(QStringLiteral("Zed"));
        runTask(tab->saveField(AppearanceTab::NameField));
        QCOMPARE(tab->error(), QStringLiteral("read only"));
        QCOMPARE(tab->name(), QStringLiteral("Zed"));
        QVERIFY(tab->canSaveName());
        // Cleared so that the next check sees the error of the colour's save and not the one left
        // by the name.
        tab->dismissError();
        domain.picker()->hexEdited(QStringLiteral("#123456"));
        QTRY_COMPARE(tab->error(), QStringLiteral("read only"));
        QVERIFY(!tab->savedTick());
        QCOMPARE(tab->visuals().value("accent_color").toString(), QStringLiteral("#123456"));
        // Tried again after the next change.
        domain.picker()->hexEdited(QStringLiteral("#123457"));
        QTRY_COMPARE(editsTo(service, "zorv").size(), 3);
    }
};

QTEST_MAIN(AppearanceTest)
#include "tst_appearance.moc"
