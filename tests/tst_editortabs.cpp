/*
 * Checks the packages and prompt tabs of the agent editor by driving them against an HTTP service
 * that answers from canned replies. A Domain joins a client, preferences, sign-in provider and
 * session to that service, waits for the agents and packages to load, selects zorv and opens an
 * editor on it. A tab is then attached with setEditor(), and the test reads its roles and
 * properties, or runs an action and counts the requests that arrived. The word counts and the
 * indentation are checked as plain functions of the text, with no service. The canned package
 * graph is shared, so a change to it moves the expected rows, owners and chips of several tests.
 */
#include "agenteditor.h"
#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "authprovider.h"
#include "catalogue.h"
#include "coro.h"
#include "customizesession.h"
#include "json.h"
#include "packagestab.h"
#include "preferences.h"
#include "prompttab.h"
#include "scriptedservice.h"
#include "texts.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// Texts that show the key and what was filled in, so the tests see both.
class KeyTexts : public Texts {
public:
    QString language() const override { return QStringLiteral("en"); }

protected:
    // Gives templates for three keys and returns the key itself for the rest. An expected
    // "agents.unavailable" is therefore an untranslated key, while "locked Es by p" shows that
    // both placeholders were filled.
    QString lookup(const QString &key) const override
    {
        if (key == u"resource.lockedByPackage")
            return QStringLiteral("locked {name} by {owner}");
        if (key == u"packages.viaOwner")
            return QStringLiteral("via {owner}");
        if (key == u"packages.bundles")
            return QStringLiteral("bundles {n}");
        return key;
    }
};

// Wraps a body in a complete 200 response. The result is plain bytes, so a test can also cut it up
// and send it in pieces.
QByteArray ok(const QByteArray &body)
{
    return RawHttpServer::response(200, "OK", body);
}

// zorv enables p and q; p brings r and s, r brings q and t; q brings s as well (p reached it
// first); u and v cannot run, v says why; w is free to add.
const QByteArray agentsReply = R"({
    "zorv": {"agent_id": "zorv", "frontend_info": {"display_name": "Zorv"},
             "state": {"available": true},
             "config": {"model": "m", "packages": ["p", "q"], "prompt": "Be kind."}},
    "bare": {"agent_id": "bare", "frontend_info": {"display_name": "Bare"},
             "state": {"available": true}, "config": {"model": "m"}}
})";

// The order of the entries is the row order the tiles test expects. The empty name of q, the
// blanks around t's icon and the missing reason of u are deliberate: each is the input of a check
// below.
const QByteArray packagesReply = R"({
    "p": {"package_id": "p", "display_name": "Pea", "source": "mcp", "description": "Brings two.", "subpackages": ["r", "s"], "state": {"available": true}},
    "q": {"package_id": "q", "display_name": "", "subpackages": ["s"], "state": {"available": true}},
    "r": {"package_id": "r", "display_name": "Ar", "subpackages": ["q", "t"], "state": {"available": true}},
    "s": {"package_id": "s", "display_name": "Es", "state": {"available": true}},
    "t": {"package_id": "t", "display_name": "Te", "state": {"available": true}, "icon_url": "  qrc:icons-t.png  "},
    "u": {"package_id": "u", "display_name": "You", "state": {"available": false}},
    "v": {"package_id": "v", "display_name": "Vee", "state": {"available": false, "error_description": "No key"}},
    "w": {"package_id": "w", "display_name": "Double-u", "state": {"available": true}}
})";

// The keys are method, blank and path without the query, although the toggles carry one. Each call
// returns a fresh map, so a test may overwrite entries before it starts its service.
ScriptedService::Responses catalogues()
{
    return {{"GET /agents/", ok(agentsReply)},
            {"GET /agents/models", ok(R"({"m": {"id": "m"}})")},
            {"GET /agents/tools", ok("{}")},
            {"GET /agents/packages", ok(packagesReply)},
            {"GET /agents/prompts/default", ok(R"("You are Zorv.")")},
            {"POST /agents/zorv/packages", ok("null")},
            {"POST /agents/zorv/edit", ok("null")}};
}

// Everything a tab needs, ready once the constructor returns: catalogues loaded, zorv selected,
// editor complete. It takes the base server type, so a hand-written server works as well as a
// scripted one.
struct Domain {
    explicit Domain(RawHttpServer &service)
        : client(service.url(), &network), preferences(nullptr), auth(&client, &preferences),
          session(&client, &preferences, &texts, &auth)
    {
        session.agents()->setAuthenticated(true);
        // Runs the event loop until both catalogues are in, since the replies can only arrive
        // while it runs. Selecting zorv or opening the editor earlier would work on empty lists.
        QTRY_VERIFY(session.agents()->agents()->status() == Catalogue::Ready
                    && session.agents()->packages()->status() == Catalogue::Ready);
        session.agents()->selectAgent(QStringLiteral("zorv"));
        // The order the QML engine uses for an object it creates: classBegin, then the properties,
        // then componentComplete. The editor is made in C++ here, so these calls must be made by
        // hand.
        editor.classBegin();
        editor.setSession(&session);
        editor.componentComplete();
    }
    // Members are built in this order and destroyed in reverse. The client takes the address of
    // network, and the session those of client, preferences, texts and auth, so moving the editor
    // or session up would leave them pointing at members already gone.
    QNetworkAccessManager network;
    AgentServiceClient client;
    Preferences preferences;
    KeyTexts texts;
    AuthProvider auth;
    CustomizeSession session;
    AgentEditor editor;
};

// Finds the row by its id and reads one role from it. An unknown id gives an invalid QVariant,
// which converts to false and to an empty string, so a negative check also holds when the row is
// missing.
QVariant roleOf(const PackagesTab &tab, const QString &id, PackagesTab::Role role)
{
    for (int row = 0; row < tab.rowCount(); ++row) {
        if (tab.data(tab.index(row), PackagesTab::IdRole).toString() == id)
            return tab.data(tab.index(row), role);
    }
    return {};
}

} // namespace

// Qt Test runs the private slots as tests, and one with a _data twin once per row. Tests that need
// a service build their own, so no request count, draft or busy mark carries over.
class EditorTabsTest : public QObject {
    Q_OBJECT
private slots:
    void tilesFollowTheCatalogue()
    {
        ScriptedService service(catalogues());
        Domain domain(service);
        PackagesTab tab;
        // Attached before setEditor(), so the signals the model sends while it fills are checked
        // too, not just its final state.
        QAbstractItemModelTester tester(&tab, QAbstractItemModelTester::FailureReportingMode::QtTest);
        tab.setEditor(&domain.editor);
        QStringList ids;
        for (int row = 0; row < tab.rowCount(); ++row)
            ids << tab.data(tab.index(row), PackagesTab::IdRole).toString();
        // Eight packages in the order of packagesReply, then one more row with an empty id. That
        // last row is the adder, which the next check confirms.
        QCOMPARE(ids, (QStringList{"p", "q", "r", "s", "t", "u", "v", "w", ""}));
        QVERIFY(tab.data(tab.index(tab.rowCount() - 1), PackagesTab::AdderRole).toBool());
        // The display name of q is empty, so the label falls back to the id.
        QCOMPARE(roleOf(tab, "q", PackagesTab::LabelRole).toString(), QStringLiteral("q"));
        // The reply has two blanks on either side of this address; the tab must trim them.
        QCOMPARE(roleOf(tab, "t", PackagesTab::IconRole).toString(), QStringLiteral("qrc:icons-t.png"));
    }

    // The owner is the direct package a chain starts from, not the nearest parent. From p the walk
    // reaches r and s, and from r it reaches t, so all three belong to p, even though q lists s
    // too. q itself is listed by r, but being enabled directly it has no owner.
    void marks_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("direct");
        QTest::addColumn<QString>("owner");
        QTest::newRow("direct") << "p" << true << true << "";
        QTest::newRow("direct, also brought by r") << "q" << true << true << "";
        QTest::newRow("brought by p") << "r" << true << false << "p";
        QTest::newRow("brought by p and q: p first") << "s" << true << false << "p";
        QTest::newRow("brought by r, so by p") << "t" << true << false << "p";
        QTest::newRow("not enabled") << "w" << false << false << "";
    }

    void marks()
    {
        QFETCH(QString, id);
        QFETCH(bool, active);
        QFETCH(bool, direct);
        QFETCH(QString, owner);
        ScriptedService service(catalogues());
        Domain domain(service);
        PackagesTab tab;
        tab.setEditor(&domain.editor);
        QCOMPARE(roleOf(tab, id, PackagesTab::ActiveRole).toBool(), active);
        QCOMPARE(roleOf(tab, id, PackagesTab::DirectRole).toBool(), direct);
        QCOMPARE(roleOf(tab, id, PackagesTab::OwnerRole).toString(), owner);
    }

    // Three reasons to refuse a toggle before any request. In the first, the name filled in is the
    // label of s ("Es") while the owner is the id p, not its label "Pea".
    void refusalsSendNothing_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("error");
        QTest::newRow("brought by another") << "s" << "locked Es by p";
        QTest::newRow("unavailable, no reason") << "u" << "agents.unavailable";
        QTest::newRow("unavailable with a reason") << "v" << "No key";
    }

    void refusalsSendNothing()
    {
        QFETCH(QString, id);
        QFETCH(QString, error);
        ScriptedService service(catalogues());
        Domain domain(service);
        PackagesTab tab;
        tab.setEditor(&domain.editor);
        // Run to its end, so that the count of zero below means nothing was sent, not that a
        // request is still to leave.
        runTask(tab.togglePackage(id));
        QCOMPARE(tab.error(), error);
        QCOMPARE(service.count("POST /agents/zorv/packages"), 0);
        // A change of focus clears it.
        tab.focus(QStringLiteral("w"));
        QCOMPARE(tab.error(), QString());
    }

    void toggles_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("action");
        QTest::newRow("a direct one goes") << "p" << "remove";
        QTest::newRow("another one comes") << "w" << "add";
    }

    void toggles()
    {
        QFETCH(QString, id);
        QFETCH(QString, action);
        ScriptedService service(catalogues());
        Domain domain(service);
        PackagesTab tab;
        tab.setEditor(&domain.editor);
        // The reply is held back, so the toggle stays under way and the busy mark can be checked
        // without a race.
        service.hang("POST /agents/zorv/packages");
        tab.toggle(id);
        QCOMPARE(tab.busyId(), id);
        QVERIFY(roleOf(tab, id, PackagesTab::BusyRole).toBool());
        // One at a time.
        tab.toggle(QStringLiteral("q"));
        QTRY_COMPARE(service.count("POST /agents/zorv/packages"), 1);
        // Gives a second request time to arrive. Without this wait the count would still read 1 if
        // the toggle of q had been sent a moment later.
        QTest::qWait(50);
        QCOMPARE(service.count("POST /agents/zorv/packages"), 1);
        // The result is used without comparing it to cend(); the count of 1 just above guarantees
        // a match.
        const auto &request = *std::find_if(service.requests.cbegin(), service.requests.cend(), [](const auto &request) {
            return request.target.startsWith("/agents/zorv/packages");
        });
        // The action and the package id travel in the query of the target, so the target is parsed
        // as a relative URL to read them.
        const QUrlQuery query(QUrl(QString::fromLatin1(request.target)).query());
        QCOMPARE(query.queryItemValue("action"), action);
        QCOMPARE(query.queryItemValue("pkg_id"), id);
    }

    // The old agent's toggle, ending after the agent changed, leaves the new one's mark alone.
    void anOldTogglesEndKeepsTheNewOnesMark()
    {
        // zorv's toggles answer late; bare's never do.
        RawHttpServer slow(
            [](const RawHttpServer::Request &request) -> QList<QByteArray> {
                // The toggle carries its arguments in the query, so it is cut off before the path
                // is compared or looked up.
                const QByteArray path = request.target.split('?').front();
                // Two pieces: everything up to the body, then the four bytes of null. The reply is
                // not whole until the second one comes, which leaves time to change the agent in
                // between.
                if (path == "/agents/zorv/packages")
                    return {ok("null").chopped(4), "null"};
                // An empty list sends nothing back, so the toggle made on bare is still busy when
                // the test ends.
                if (path == "/agents/bare/packages")
                    return {};
                // Other requests get the usual canned reply, or a 404 if there is none.
                return {catalogues().value(request.method + ' ' + path,
                                           RawHttpServer::response(404, "Not Found", "{}"))};
            },
            300);
        Domain domain(slow);
        PackagesTab tab;
        tab.setEditor(&domain.editor);
        tab.toggle(QStringLiteral("w"));
        QCOMPARE(tab.busyId(), QStringLiteral("w"));
        domain.session.agents()->selectAgent(QStringLiteral("bare"));
        // Changing the agent clears the mark at once, although zorv's request is still open. That
        // is what allows the next toggle to start.
        QCOMPARE(tab.busyId(), QString());
        tab.toggle(QStringLiteral("p"));
        QCOMPARE(tab.busyId(), QStringLiteral("p"));
        // zorv's toggle ends, and the agents reload after it.
        const int reloads = int(std::count_if(slow.requests.cbegin(), slow.requests.cend(),
                                              [](const auto &request) { return request.target == "/agents/"; }));
        // The reload is the sign that zorv's toggle has ended. The earlier requests for /agents/
        // are counted first, because Domain's own load already made at least one.
        QTRY_VERIFY(std::count_if(slow.requests.cbegin(), slow.requests.cend(),
                                  [](const auto &request) { return request.target == "/agents/"; }) > reloads);
        // The reload may be seen before the old toggle has run its last steps, so a mark wrongly
        // cleared by them gets time to show.
        QTest::qWait(100);
        QCOMPARE(tab.busyId(), QStringLiteral("p"));
        QVERIFY(roleOf(tab, "p", PackagesTab::BusyRole).toBool());
        // Still one at a time.
        tab.toggle(QStringLiteral("w"));
        QTest::qWait(50);
        const auto toBare = std::count_if(slow.requests.cbegin(), slow.requests.cend(), [](const auto &request) {
            return request.target.startsWith("/agents/bare/packages");
        });
        // The one request is p's. The toggle of w was turned down, because the mark of p still
        // stood.
        QCOMPARE(toBare, 1);
    }

    // The service's "nope" does not reach error(), unlike the detail of a failed prompt save. The
    // toggle just ends: no busy mark remains, and w stays inactive.
    void aFailedToggleIsSilent()
    {
        ScriptedService service(catalogues());
        service.set("POST /agents/zorv/packages", 500, R"({"detail":"nope"})");
        Domain domain(service);
        PackagesTab tab;
        tab.setEditor(&domain.editor);
        runTask(tab.togglePackage(QStringLiteral("w")));
        QCOMPARE(tab.error(), QString());
        QCOMPARE(tab.busyId(), QString());
        QVERIFY(!roleOf(tab, "w", PackagesTab::ActiveRole).toBool());
    }

    void focusAndDetail()
    {
        ScriptedService service(catalogues());
        Domain domain(service);
        PackagesTab tab;
        tab.setEditor(&domain.editor);
        // Without a focus, the agent's first direct package.
        QCOMPARE(domain.editor.focusedPackage(), QStringLiteral("p"));
        QCOMPARE(tab.focusedRow(), 0);
        // The source "mcp" from the reply, in capitals. For s, which has no source, the eyebrow is
        // empty.
        QCOMPARE(tab.detailEyebrow(), QStringLiteral("MCP"));
        QCOMPARE(tab.detailTitle(), QStringLiteral("Pea"));
        QCOMPARE(tab.detailBody(), QStringLiteral("Brings two."));
        // Asks the tab anew on each call, so the same lambda serves after every change of focus.
        const auto chips = [&] {
            QStringList texts;
            for (const QVariant &chip : tab.detailChips())
                texts << chip.toMap().value("text").toString();
            return texts;
        };
        // The 2 counts what p lists itself, r and s. It leaves out t, which comes through r.
        QCOMPARE(chips(), (QStringList{"packages.active", "bundles 2"}));
        tab.focus(QStringLiteral("s"));
        QCOMPARE(tab.detailEyebrow(), QString());
        QCOMPARE(chips(), (QStringList{"via p"}));
        tab.focus(QStringLiteral("v"));
        // The chip shows the general text even though v gives a reason; "No key" appears only as
        // the error of a refused toggle.
        QCOMPARE(chips(), (QStringList{"agents.unavailable"}));
    }

    // A package handed in as fresh (a just-installed MCP) is highlighted for six seconds, then
    // the tiles are told it is not any more.
    void freshPackagesFadeAfterSixSeconds()
    {
        ScriptedService service(catalogues());
        Domain domain(service);
        // Must come before the editor is opened. domain.editor was completed earlier, so a second
        // editor is made to take up what is prepared here.
        domain.session.prepareEditor(QStringLiteral("w"), {QStringLiteral("w")});
        AgentEditor opened;
        opened.classBegin();
        opened.setSession(&domain.session);
        opened.componentComplete();
        PackagesTab tab;
        tab.setEditor(&opened);
        QAbstractItemModelTester tester(&tab);
        QSignalSpy changes(&tab, &QAbstractItemModel::dataChanged);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(opened.tab(), AgentEditor::Packages);
        QVERIFY(roleOf(tab, "w", PackagesTab::FreshRole).toBool());
        QVERIFY(!roleOf(tab, "p", PackagesTab::FreshRole).toBool());
        // Still fresh after 5.5 seconds. A timer of six seconds that fires 5% early ends at 5.7,
        // so this check keeps 0.2 seconds of room; the next one waits until about 7.5.
        QTest::qWait(5500);
        QVERIFY(roleOf(tab, "w", PackagesTab::FreshRole).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!roleOf(tab, "w", PackagesTab::FreshRole).toBool(), 2000);
        QVERIFY(clock.elapsed() >= AgentEditor::FreshMs * 95 / 100); // a coarse timer may fire 5% early
        QCOMPARE(opened.freshPackages(), QStringList());
        bool told = false;
        // The arguments of dataChanged are the first index, the last index and the roles. The
        // change is expected to start at row 0, although w sits in row 7, so a signal for w's row
        // alone does not count.
        for (const QList<QVariant> &change : changes) {
            const auto roles = change.at(2).value<QList<int>>();
            told = told || (change.at(0).toModelIndex().row() == 0 && roles.contains(PackagesTab::FreshRole));
        }
        QVERIFY(told);
    }

    // The config of bare has no packages member at all. The focus then falls on the first package
    // of the catalogue, and focusing it must not mark it as active.
    void anAgentWithoutPackagesFocusesTheFirstOne()
    {
        ScriptedService service(catalogues());
        Domain domain(service);
        domain.session.agents()->selectAgent(QStringLiteral("bare"));
        PackagesTab tab;
        tab.setEditor(&domain.editor);
        QCOMPARE(domain.editor.focusedPackage(), QStringLiteral("p"));
        QVERIFY(!roleOf(tab, "p", PackagesTab::ActiveRole).toBool());
    }

    // 500 packages, each bringing the next, the last bringing the first: one walk, no loop.
    void aLongCycleOfPackages()
    {
        auto responses = catalogues();
        QByteArray packages = "{";
        for (int i = 0; i < 500; ++i) {
            // The modulo closes the ring: c0 brings c1, and c499 brings (499 + 1) % 500, which is
            // c0 again.
            packages += QStringLiteral(R"("c%1": {"package_id": "c%1", "display_name": "", "subpackages": ["c%2"], "state": {"available": true}})")
                            .arg(i).arg((i + 1) % 500).toUtf8();
            packages += i < 499 ? "," : "}";
        }
        responses["GET /agents/packages"] = ok(packages);
        responses["GET /agents/"] = ok(R"({"zorv": {"agent_id": "zorv", "state": {"available": true},
                                              "config": {"model": "m", "packages": ["c0"]}}})");
        ScriptedService service(responses);
        Domain domain(service);
        PackagesTab tab;
        tab.setEditor(&domain.editor);
        // The 500 packages and the adder.
        QCOMPARE(tab.rowCount(), 501);
        QVERIFY(roleOf(tab, "c0", PackagesTab::DirectRole).toBool());
        // These lie 1, 250 and 499 steps from c0, and the owner is c0 for all three. A walk that
        // stopped early would leave the far ones without an owner.
        for (const char *id : {"c1", "c250", "c499"})
            QCOMPARE(roleOf(tab, QString::fromLatin1(id), PackagesTab::OwnerRole).toString(), QStringLiteral("c0"));
    }

    // Lines are the line feeds plus one, except that empty text has none: a single line feed makes
    // 2. In "words and lines" the first line has 12 characters, "Always " has 7, and the two line
    // feeds make 21.
    void counts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("characters");
        QTest::newRow("empty") << "" << 0 << 0 << 0;
        QTest::newRow("a line feed") << "\n" << 0 << 2 << 1;
        QTest::newRow("blanks") << "   \t " << 0 << 1 << 5;
        QTest::newRow("words and lines") << "  Be   kind.\nAlways \n" << 3 << 3 << 21;
        // The emoji lies outside the 16-bit range and takes two QChars, so the total is 2 + 1 + 2
        // = 5. It also counts as a word.
        QTest::newRow("emoji count twice") << QString::fromUtf8("\xf0\x9f\x99\x82 ok") << 2 << 1 << 5;
    }

    void counts()
    {
        QFETCH(QString, text);
        QFETCH(int, words);
        QFETCH(int, lines);
        QFETCH(int, characters);
        const auto counts = PromptTab::countsOf(text);
        QCOMPARE(counts.words, words);
        QCOMPARE(counts.lines, lines);
        QCOMPARE(counts.characters, characters);
    }

    // One step is two spaces. A caret or a selection within one line is replaced by them, while a
    // selection over several lines shifts each line: three lines grow the end from 5 to 11.
    // Shift+Tab takes at most two spaces per line.
    void indent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("outdent");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("newStart");
        QTest::addColumn<int>("newEnd");
        QTest::newRow("caret, Tab") << "abc" << 1 << 1 << false << "a  bc" << 3 << 3;
        QTest::newRow("selection in a line, Tab") << "hello" << 1 << 3 << false << "h  lo" << 3 << 3;
        QTest::newRow("caret after spaces, Shift+Tab") << "    abc" << 4 << 4 << true << "  abc" << 2 << 2;
        QTest::newRow("three lines, Tab") << "a\nb\nc" << 0 << 5 << false << "  a\n  b\n  c" << 2 << 11;
        // The lines lose 2, 1 and 0 spaces, so the end moves from 8 to 5. The start was at 1,
        // inside the spaces taken away, and stops at 0 instead of going negative.
        QTest::newRow("three lines, Shift+Tab") << "  a\n b\nc" << 1 << 8 << true << "a\nb\nc" << 0 << 5;
        // The caret is on the empty first line, so the line after it must stay as it is.
        QTest::newRow("leading line feed, Shift+Tab") << "\nabc" << 0 << 0 << true << "\nabc" << 0 << 0;
        QTest::newRow("caret inside the spaces") << "  abc" << 1 << 1 << true << "abc" << 0 << 0;
        QTest::newRow("middle line only") << "x\n  y\nz" << 4 << 4 << true << "x\ny\nz" << 2 << 2;
        QTest::newRow("Shift+Tab, nothing to take") << "abc" << 2 << 2 << true << "abc" << 2 << 2;
    }

    void indent()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(bool, outdent);
        QFETCH(QString, after);
        QFETCH(int, newStart);
        QFETCH(int, newEnd);
        // The change is a range to replace and the text to put there, not a whole new text. The
        // selection it gives refers to the text after the edit.
        const auto change = PromptTab::indentOf(text, start, end, outdent);
        QString edited = text;
        edited.replace(change.from, change.to - change.from, change.insert);
        QCOMPARE(edited, after);
        QCOMPARE(change.selectionStart, newStart);
        QCOMPARE(change.selectionEnd, newEnd);
    }

    // The fetched default becomes an unsaved draft, and reset() drops it for the saved prompt.
    // Neither step writes to the service.
    void defaultThenResetSendsNothing()
    {
        ScriptedService service(catalogues());
        Domain domain(service);
        PromptTab tab;
        tab.setEditor(&domain.editor);
        QCOMPARE(tab.shownText(), QStringLiteral("Be kind."));
        QVERIFY(!tab.dirty());
        runTask(tab.fetchDefault());
        QCOMPARE(tab.shownText(), QStringLiteral("You are Zorv."));
        QVERIFY(tab.dirty());
        tab.reset();
        QCOMPARE(tab.shownText(), QStringLiteral("Be kind."));
        QVERIFY(!tab.dirty());
        QCOMPARE(service.count("POST /agents/zorv/edit"), 0);
    }

    void saveSendsTheWholeText()
    {
        ScriptedService service(catalogues());
        Domain domain(service);
        // The short time lets the test wait for the saved notice to go away by itself.
        PromptTab tab(nullptr, 150ms);
        tab.setEditor(&domain.editor);
        // 1,048,576 characters, enough to show a limit or a cut anywhere between the tab and the
        // request body.
        const QString big(1 << 20, u'x');
        tab.edit(big);
        QVERIFY(tab.dirty());
        QCOMPARE(tab.characters(), 1 << 20);
        runTask(tab.savePrompt());
        QCOMPARE(service.count("POST /agents/zorv/edit"), 1);
        const auto edit = std::find_if(service.requests.cbegin(), service.requests.cend(),
                                       [](const auto &request) { return request.target == "/agents/zorv/edit"; });
        QVERIFY(edit != service.requests.cend());
        const auto body = boost::json::parse(edit->body.toStdString());
        QCOMPARE(json::textMember(body, "key"), QStringLiteral("config.prompt"));
        QCOMPARE(json::textMember(body, "value"), big);
        // No draft is an invalid QVariant, so after the save the editor is back on the stored
        // prompt.
        QVERIFY(!domain.editor.promptDraft().isValid());
        QVERIFY(tab.savedNotice());
        QTRY_VERIFY(!tab.savedNotice());
        // Nothing to save: nothing is sent.
        runTask(tab.savePrompt());
        QCOMPARE(service.count("POST /agents/zorv/edit"), 1);
    }

    // The service's detail is shown as the error, and the text stays as an unsaved draft, so the
    // user can try again without typing it anew.
    void aFailedSaveKeepsTheDraft()
    {
        ScriptedService service(catalogues());
        service.set("POST /agents/zorv/edit", 500, R"({"detail":"disk full"})");
        Domain domain(service);
        PromptTab tab;
        tab.setEditor(&domain.editor);
        tab.edit(QStringLiteral("New words"));
        runTask(tab.savePrompt());
        QCOMPARE(tab.error(), QStringLiteral("disk full"));
        QCOMPARE(tab.shownText(), QStringLiteral("New words"));
        QVERIFY(tab.dirty());
        QVERIFY(!tab.saving());
        QVERIFY(!tab.savedNotice());
    }
};

// Supplies main(). The moc include after it is needed because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_MAIN(EditorTabsTest)
#include "tst_editortabs.moc"
