/*
 * Checks an agent editor from the outside: the tab it opens on, the record it shows, and how
 * drafts, refresh and deletion behave, also when the service fails. A test scripts the HTTP
 * replies first, builds the client, preferences, texts, account and session on top of them, and
 * then opens an editor on that session. Actions that need the service travel as requests and come
 * back as state the test reads. Because replies arrive through the event loop, their results are
 * waited for, while the effect of a plain setter is compared at once.
 */
#include "agenteditor.h"
#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "authprovider.h"
#include "catalogue.h"
#include "coro.h"
#include "customizesession.h"
#include "json.h"
#include "modelchooser.h"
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

// zorv is available and has two packages, three tools and three colours. Atlas is unavailable, has
// an empty display name and leaves out visuals, packages and tools, so reading it exercises the
// fallbacks. Several tests depend on these exact counts.
const QByteArray twoAgents = R"({
    "zorv": {"agent_id": "zorv", "frontend_info": {"display_name": "Zorv",
             "visuals": {"accent_color": "#8B7CFF", "accent_color_secondary": "#4CC9F0", "glow_color": "#6A5CFF"}},
             "state": {"available": true, "error_description": null},
             "config": {"model": "openai:gpt-5.4-mini", "type": "assistant", "packages": ["web", "files"], "tools": ["a", "b", "c"]}},
    "Atlas": {"agent_id": "Atlas", "frontend_info": {"display_name": ""},
              "state": {"available": false, "error_description": "Resting"},
              "config": {"model": "google/gemini-3-pro"}}
})";

// A signed-in page's agents domain against a scripted service.
struct Domain {
    // Marking the account as signed in starts the loads, and the constructor then runs the event
    // loop until agents and packages are ready. A test that wants other replies for these loads
    // has to script them before it builds a Domain.
    explicit Domain(ScriptedService &service)
        : client(service.url(), &network), preferences(nullptr), auth(&client, &preferences),
          session(&client, &preferences, &texts, &auth)
    {
        session.agents()->setAuthenticated(true);
        QTRY_VERIFY(session.agents()->agents()->status() == Catalogue::Ready
                    && session.agents()->packages()->status() == Catalogue::Ready);
    }
    // Declaration order matters: members are built from top to bottom, and later ones receive
    // pointers to earlier ones. They are destroyed in reverse, so the session goes before the
    // client, preferences, texts and account it was given.
    QNetworkAccessManager network;
    AgentServiceClient client;
    Preferences preferences;
    PlainTexts texts;
    AuthProvider auth;
    CustomizeSession session;
};

// The keys are method and path without the query, so "GET /agents/models" also answers a request
// with force_reload. "web" brings in "browser", while "files", which zorv also uses, has no entry
// in the packages reply.
ScriptedService::Responses catalogues()
{
    return {{"GET /agents/", ok(twoAgents)},
            {"GET /agents/models", ok(R"({"openai:gpt-5.4-mini": {"id": "openai:gpt-5.4-mini"}})")},
            {"GET /agents/tools", ok("{}")},
            {"GET /agents/packages", ok(R"({"web": {"package_id": "web", "display_name": "Web", "subpackages": ["browser"]},
                                            "browser": {"package_id": "browser", "display_name": "Browser"}})")}};
}

// An editor as its view makes it: the session set, then the component completed.
std::unique_ptr<AgentEditor> openEditor(CustomizeSession &session)
{
    auto editor = std::make_unique<AgentEditor>();
    editor->classBegin();
    editor->setSession(&session);
    editor->componentComplete();
    return editor;
}

} // namespace

class AgentEditorTest : public QObject {
    Q_OBJECT
private slots:
    // The first tab follows the opening; the opening is taken once.
    void openingTab_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QStringList>("fresh");
        QTest::addColumn<AgentEditor::Tab>("tab");
        QTest::newRow("plain") << QString() << QStringList() << AgentEditor::Model;
        QTest::newRow("a package to focus") << "web" << QStringList() << AgentEditor::Packages;
        QTest::newRow("fresh packages") << QString() << QStringList{"web"} << AgentEditor::Packages;
    }

    void openingTab()
    {
        QFETCH(QString, focus);
        QFETCH(QStringList, fresh);
        QFETCH(AgentEditor::Tab, tab);
        ScriptedService service(catalogues());
        Domain domain(service);
        // The opening is handed to the session before an editor exists, and the editor picks it up
        // while it is being opened.
        domain.session.prepareEditor(focus, fresh);
        auto editor = openEditor(domain.session);
        QCOMPARE(editor->tab(), tab);
        QCOMPARE(editor->focusedPackage(), focus);
        QCOMPARE(editor->freshPackages(), fresh);
        // A second editor on the same session finds nothing left. In the "a package to focus" row
        // the first one opens on Packages with "web", and this one on Model with no focus.
        auto again = openEditor(domain.session);
        QCOMPARE(again->tab(), AgentEditor::Model);
        QCOMPARE(again->focusedPackage(), QString());
    }

    void editedAgentAndItsRecord()
    {
        ScriptedService service(catalogues());
        Domain domain(service);
        auto editor = openEditor(domain.session);
        QCOMPARE(editor->editedId(), QStringLiteral("zorv"));
        const QVariantMap record = editor->record();
        QCOMPARE(record.value("type").toString(), QStringLiteral("assistant"));
        QCOMPARE(record.value("packages").toInt(), 2); // direct packages only
        QCOMPARE(record.value("tools").toInt(), 3);
        // "browser" is reached through "web" and comes after the direct packages, which makes
        // three pets against the two packages counted in the record. "files" is listed although
        // the package catalogue does not know it.
        QCOMPARE(editor->pets(), (QVariantList{"web", "files", "browser"}));
        QCOMPARE(editor->chooser() != nullptr, true);

        domain.session.agents()->selectAgent(QStringLiteral("Atlas"));
        const QVariantMap atlas = editor->record();
        QCOMPARE(atlas.value("title").toString(), QStringLiteral("Atlas")); // no display name: the id
        QCOMPARE(atlas.value("packages").toInt(), 0);
        QCOMPARE(atlas.value("tools").toInt(), 0);
        QCOMPARE(atlas.value("available").toBool(), false);
        QCOMPARE(atlas.value("unavailableReason").toString(), QStringLiteral("Resting"));
        QVERIFY(editor->visuals().isEmpty());
    }

    // Drafts belong to one agent; switching tabs keeps them. The appearance draft's colours show
    // on the stage only on its tab.
    void drafts()
    {
        ScriptedService service(catalogues());
        Domain domain(service);
        auto editor = openEditor(domain.session);
        editor->setPromptDraft(QStringLiteral("Be brief."));
        editor->setAppearanceDraft(QVariantMap{{"accent_color", "#FF0000"}});
        QCOMPARE(editor->visuals().value("accent_color").toString(), QStringLiteral("#8B7CFF"));
        editor->setTab(AgentEditor::Appearance);
        QCOMPARE(editor->visuals().value("accent_color").toString(), QStringLiteral("#FF0000"));
        editor->setTab(AgentEditor::Prompt);
        QCOMPARE(editor->promptDraft().toString(), QStringLiteral("Be brief."));
        QVERIFY(editor->petsForward() == false);
        editor->selectPet(QStringLiteral("browser"));
        QCOMPARE(editor->tab(), AgentEditor::Packages);
        QCOMPARE(editor->focusedPackage(), QStringLiteral("browser"));
        QVERIFY(editor->petsForward());

        domain.session.agents()->selectAgent(QStringLiteral("Atlas"));
        // An invalid QVariant stands for no draft at all, which differs from a draft that is an
        // empty text.
        QVERIFY(!editor->promptDraft().isValid());
        QVERIFY(!editor->appearanceDraft().isValid());
    }

    void refreshRunsTheThreeReloadsOnce()
    {
        ScriptedService service(catalogues());
        Domain domain(service);
        // The hang is set after the Domain is built, because its constructor waits for a packages
        // reply and would otherwise not get one.
        service.hang("GET /agents/packages");
        auto editor = openEditor(domain.session);
        const int agents = service.count("GET /agents/");
        const int models = service.count("GET /agents/models");
        const int packages = service.count("GET /agents/packages");
        editor->refresh();
        QVERIFY(editor->refreshing());
        editor->refresh(); // ignored while one runs
        // Two calls to refresh must add one request, so the count goes up by one; a second run
        // would make it two.
        QTRY_COMPARE(service.count("GET /agents/packages"), packages + 1);
        QTRY_COMPARE(service.count("GET /agents/"), agents + 1);
        QCOMPARE(service.count("GET /agents/models"), models + 1);
        // The count above ignores the query, so the full targets are searched for the forced
        // reload. A total of one also shows that the load at sign-in was not forced.
        const auto forced = std::count_if(service.requests.begin(), service.requests.end(), [](const auto &request) {
            return request.target == "/agents/models?force_reload=true";
        });
        QCOMPARE(forced, 1);
        // The pause gives the agents and models replies time to arrive. The refresh must still
        // count as running, since it ends with the slowest of its three reloads.
        QTest::qWait(50);
        QVERIFY(editor->refreshing()); // the packages are still out
        domain.client.shutDown(); // the hung reload ends (as a failure) ...
        QTRY_VERIFY(!editor->refreshing()); // ... and only then is the refresh over
        // Unchanged counts here show that the ignored call was not kept and run after the first
        // one.
        QCOMPARE(service.count("GET /agents/"), agents + 1);
        QCOMPARE(service.count("GET /agents/models"), models + 1);
    }

    // A failed pick's error goes when the Model tab is left.
    void modelErrorLivesWithItsTab()
    {
        ScriptedService service(catalogues());
        service.set("POST /agents/zorv/model", 500, R"({"detail": "no"})");
        Domain domain(service);
        auto editor = openEditor(domain.session);
        editor->chooser()->pick(QStringLiteral("openai:gpt-4.1-nano"));
        QTRY_COMPARE(editor->chooser()->error(), QStringLiteral("no"));
        // Going away and coming back shows that the error is dropped, not just hidden while
        // another tab is open.
        editor->setTab(AgentEditor::Settings);
        editor->setTab(AgentEditor::Model);
        QCOMPARE(editor->chooser()->error(), QString());
    }

    // Only the exact id, trimmed, arms "Delete forever".
    void deleteConfirmation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("exact") << "Atlas" << true;
        QTest::newRow("spaces around") << "  Atlas " << true;
        QTest::newRow("other case") << "atlas" << false;
        QTest::newRow("prefix") << "Atla" << false;
        QTest::newRow("empty") << "" << false;
    }

    void deleteConfirmation()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        ScriptedService service(catalogues());
        Domain domain(service);
        domain.session.agents()->selectAgent(QStringLiteral("Atlas"));
        auto editor = openEditor(domain.session);
        editor->setTab(AgentEditor::Settings);
        editor->setConfirmText(typed);
        QVERIFY(!editor->canDelete()); // not armed yet
        editor->arm();
        // Typing again after arming keeps the result independent of whether arming clears the
        // field.
        editor->setConfirmText(typed);
        QCOMPARE(editor->canDelete(), enabled);
    }

    void deleting()
    {
        ScriptedService service(catalogues());
        service.set("DELETE /agents/Atlas", 409, R"({"detail": "in use"})");
        Domain domain(service);
        domain.session.agents()->selectAgent(QStringLiteral("Atlas"));
        auto editor = openEditor(domain.session);
        QSignalSpy deleted(editor.get(), &AgentEditor::deleted);
        editor->setTab(AgentEditor::Settings);
        editor->arm();
        editor->setConfirmText(QStringLiteral("Atlas"));
        // runTask waits for the coroutine to finish. The service's 409 does not come out as an
        // exception: deleteEdited turns it into the error text.
        runTask(editor->deleteEdited());
        QCOMPARE(editor->deleteError(), QStringLiteral("in use"));
        QVERIFY(editor->canDelete()); // enabled again
        QCOMPARE(deleted.size(), 0);

        // Cancel clears the field and the error.
        editor->disarm();
        QVERIFY(!editor->armed());
        QCOMPARE(editor->confirmText(), QString());
        QCOMPARE(editor->deleteError(), QString());

        service.set("DELETE /agents/Atlas", 200, "{}");
        // A successful deletion reloads the agents, so the list is scripted again without Atlas;
        // from it zorv becomes the current agent.
        service.set("GET /agents/", 200, R"({"zorv": {"agent_id": "zorv", "state": {"available": true}}})");
        editor->arm();
        editor->setConfirmText(QStringLiteral("Atlas"));
        // confirmDelete starts the deletion and returns, unlike the awaited call above. That
        // leaves a moment to see deleting set and canDelete off, although the right id was typed,
        // which guards against a second request.
        editor->confirmDelete();
        QVERIFY(editor->deleting());
        QVERIFY(!editor->canDelete());
        QTRY_COMPARE(deleted.size(), 1);
        QCOMPARE(domain.session.agents()->currentId(), QStringLiteral("zorv"));
        QVERIFY(!editor->deleting());
    }

    void leavingTheSettingsTabDisarms()
    {
        ScriptedService service(catalogues());
        Domain domain(service);
        auto editor = openEditor(domain.session);
        editor->setTab(AgentEditor::Settings);
        editor->arm();
        editor->setConfirmText(QStringLiteral("zo"));
        editor->setTab(AgentEditor::Model);
        QVERIFY(!editor->armed());
        QCOMPARE(editor->confirmText(), QString());
    }

    void confirmSentenceIsEscaped()
    {
        ScriptedService service(catalogues());
        service.set("GET /agents/", 200, R"({"x<b>&": {"agent_id": "x<b>&", "state": {"available": true}}})");
        Domain domain(service);
        auto editor = openEditor(domain.session);
        // The sentence and the id are escaped separately, and {id} is then replaced by the id in
        // bold and in the given colour. If the id went in unescaped, the angle brackets it
        // contains would be read as a tag.
        QCOMPARE(editor->confirmMarkup(QStringLiteral("Type {id} <now>."), QColor(0xff, 0, 0)),
                 QStringLiteral("Type <b><font color=\"#ff0000\">x&lt;b&gt;&amp;</font></b> &lt;now&gt;."));
    }

    // The widget is told the current agent's colours when they change, and only then.
    void coreThemeFollowsTheCurrentAgent()
    {
        ScriptedService service(catalogues());
        // Built by hand instead of through Domain, whose constructor would load the agents before
        // a listener could be connected.
        QNetworkAccessManager network;
        AgentServiceClient client(service.url(), &network);
        Preferences preferences(nullptr);
        PlainTexts texts;
        AuthProvider auth(&client, &preferences);
        CustomizeSession session(&client, &preferences, &texts, &auth);
        QList<CoreTheme> sent;
        connect(&session, &CustomizeSession::coreThemeChanged, this, [&sent](const CoreTheme &theme) { sent << theme; });
        session.start();
        QVERIFY(sent.isEmpty()); // nothing at start: the widget keeps the stored theme
        session.agents()->setAuthenticated(true);
        QTRY_COMPARE(sent.size(), 1);
        QCOMPARE(sent.last(), CoreTheme::ofVisuals(QStringLiteral("#8B7CFF"), QStringLiteral("#4CC9F0"), QStringLiteral("#6A5CFF")));
        // A reload that leaves the agent's colours as they were must send nothing more.
        runTask(session.agents()->reloadAgents());
        QCOMPARE(sent.size(), 1);
        session.agents()->selectAgent(QStringLiteral("Atlas")); // no visuals: the default theme
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last(), CoreTheme());
    }

    void withoutAgentsTheAreaExplains()
    {
        ScriptedService service(catalogues());
        service.set("GET /agents/", 500, "{}");
        // Domain does not fit here: it waits for the agents to become ready, and with this 500
        // reply they do not.
        QNetworkAccessManager network;
        AgentServiceClient client(service.url(), &network);
        Preferences preferences(nullptr);
        PlainTexts texts;
        AuthProvider auth(&client, &preferences);
        CustomizeSession session(&client, &preferences, &texts, &auth);
        auto editor = openEditor(session);
        QVERIFY(!editor->hasAgent());
        // The editor reports loading even before the account is signed in; once the load has
        // failed, the notice changes to the error.
        QCOMPARE(editor->noticeKey(), QStringLiteral("agents.loading"));
        session.agents()->setAuthenticated(true);
        QTRY_COMPARE(editor->noticeKey(), QStringLiteral("agents.loadError"));
    }
};

QTEST_MAIN(AgentEditorTest)
#include "tst_agenteditor.moc"
