/*
 * Checks how MCP package documents are built, from imported JSON files as well as from input
 * written by hand, together with the rules for ids, titles, icon addresses and launch summaries.
 * Most tests come in pairs: a _data slot fills a table, and the slot of the same name runs once
 * per row and fetches the columns by name, so the names must match in both. Imported bytes pass
 * through mcp::importFile, which returns a document and an error key; written input passes through
 * the setters of McpCreateInput and then document(). Each test builds its own objects, so the
 * order of the tests does not matter.
 */
#include "json.h"
#include "mcpcreateinput.h"
#include "mcpdocument.h"

#include <QTest>

using namespace zorv;
using boost::json::object;
using boost::json::value;

namespace {

object metadataOf(const object &document)
{
    return mcp::metadataOf(document);
}

QString text(const object &holder, const char *key)
{
    return json::textMember(holder, key);
}

// A local server with arguments and secrets, and a remote one.
const QByteArray twoServers = R"({"mcpServers": {
    "local": {"command": "npx", "args": ["-y", "@scope/pkg", "--flag=a b", 3], "env": {"API_KEY": "sk-secret", "MODE": "x"}},
    "remote": {"url": "https://mcp.example/sse"}}})";

} // namespace

// Qt Test finds the tests through the meta-object, so a new one has to be a private slot. Slots
// ending in _data are not run as tests themselves.
class McpDocumentTest : public QObject {
    Q_OBJECT
private slots:
    void packageId_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("id");
        // The accents go, leaving n and u, the space turns into an underscore, and the final !
        // leaves no underscore behind because the ends are trimmed.
        QTest::newRow("accents and symbols") << "Mi Paquete Ñandú!" << "mi_paquete_nandu";
        QTest::newRow("dots and dashes") << "my-tools.mcp" << "my_tools_mcp";
        // Spaces, dashes and underscores count alike as separators, so " -- " and "__" each shrink
        // to one underscore.
        QTest::newRow("runs collapse") << "a -- b__c" << "a_b_c";
        QTest::newRow("ends trimmed") << "__Web Tools__" << "web_tools";
        // The ligature must become the two letters f and i, and the circled digit a plain 1.
        // Merely dropping what is not ASCII would leave "le".
        QTest::newRow("compatibility forms") << "ﬁle ①" << "file_1";
        // An empty id is a valid answer of packageId; it is up to the caller to refuse it or
        // choose another id, as the import rows below show.
        QTest::newRow("only symbols") << "!!! ***" << "";
        QTest::newRow("only non-ASCII") << "日本語" << "";
        // A letter outside ASCII vanishes without acting as a separator, unlike a symbol, so the
        // result is ab and not a_b.
        QTest::newRow("non-ASCII inside a word") << "a日b" << "ab";
    }

    void packageId()
    {
        QFETCH(QString, text);
        QTEST(mcp::packageId(text), "id");
    }

    void title_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::newRow("underscores") << "mi_paquete_nandu" << "Mi Paquete Nandu";
        QTest::newRow("runs and spaces") << "__web  tools_" << "Web Tools";
        // Only the first letter of a word is raised. The others keep their case, so myAPI gives
        // MyAPI and not Myapi.
        QTest::newRow("rest unchanged") << "myAPI_x" << "MyAPI X";
        QTest::newRow("empty") << "" << "";
    }

    void title()
    {
        QFETCH(QString, id);
        QTEST(mcp::titleOf(id), "title");
    }

    void importFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("displayName");

        // The fragment has no outer braces, so a row can append metadata before closing the
        // object. It holds two servers, a number importFiles() relies on, and the second shows
        // that an empty object is accepted as a server.
        const QByteArray servers = R"("mcpServers": {"first-server": {"command": "npx"}, "second": {}})";
        // Only the last extension is removed: my-tools.mcp remains and its dot becomes an
        // underscore.
        QTest::newRow("no metadata: from the file name")
            << "{" + servers + "}" << "my-tools.mcp.json" << "" << "my_tools_mcp" << "My Tools Mcp";
        QTest::newRow("nothing before the extension: first server")
            << "{" + servers + "}" << ".json" << "" << "first_server" << "First Server";
        QTest::newRow("UTF-8 byte-order mark")
            << "\xEF\xBB\xBF{" + servers + "}" << "my-tools.json" << "" << "my_tools" << "My Tools";
        // One leading mark is skipped, as the row above shows. A second one is left in the text,
        // which then no longer parses.
        QTest::newRow("two byte-order marks") << "\xEF\xBB\xBF\xEF\xBB\xBF{" + servers + "}" << "a.json" << "notJson" << "" << "";
        QTest::newRow("no file name: first server") << "{" + servers + "}" << "" << "" << "first_server" << "First Server";
        // A base name that exists but yields an empty id leads to a fixed id, not to the first
        // server's name as in the rows without a base name.
        QTest::newRow("symbol-only base name") << "{" + servers + "}" << "!!!.json" << "" << "mcp_package" << "Mcp Package";
        // The id from the metadata is normalised like one from a file name, while the display name
        // keeps its accent.
        QTest::newRow("pkg_ui_metadata") << "{" + servers + R"(, "metadata": {"pkg_ui_metadata": {"id": "Búsqueda Web", "display_name": "Búsqueda"}}})"
                                         << "x.json" << "" << "busqueda_web" << "Búsqueda";
        // Id and display name are settled separately: here the name comes from the metadata and
        // the id still from files.json.
        QTest::newRow("ui_metadata when pkg_ui_metadata is missing")
            << "{" + servers + R"(, "metadata": {"ui_metadata": {"display_name": "Shown"}}})" << "files.json" << ""
            << "files" << "Shown";
        QTest::newRow("metadata itself with an id")
            << "{" + servers + R"(, "metadata": {"id": "own_id"}})" << "x.json" << "" << "own_id" << "Own Id";
        QTest::newRow("metadata without the keys is ignored")
            << "{" + servers + R"(, "metadata": {"author": "me"}})" << "plain.json" << "" << "plain" << "Plain";
        // An id that is given but comes out empty is an error. It is not replaced by good_name, as
        // a missing id would be.
        QTest::newRow("symbol-only metadata id")
            << "{" + servers + R"(, "metadata": {"pkg_ui_metadata": {"id": "***"}}})" << "good-name.json" << "badMetadata"
            << "" << "";
        QTest::newRow("not JSON") << QByteArray("{nope") << "a.json" << "notJson" << "" << "";
        // The explicit length of 10 keeps the two zero bytes at the end; without it the array
        // would stop before the first of them.
        QTest::newRow("binary renamed") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) << "a.json" << "notJson" << "" << "";
        QTest::newRow("a list") << QByteArray("[1, 2]") << "a.json" << "notObject" << "" << "";
        QTest::newRow("no servers") << QByteArray("{\"servers\": {}}") << "a.json" << "noServers" << "" << "";
        QTest::newRow("empty servers") << QByteArray("{\"mcpServers\": {}}") << "a.json" << "emptyServers" << "" << "";
        QTest::newRow("server not an object") << QByteArray("{\"mcpServers\": {\"a\": 1}}") << "a.json" << "badServers" << "" << "";
        // The list holds a valid server object, yet it fails because mcpServers itself has to be
        // an object with names as keys.
        QTest::newRow("servers a list") << QByteArray("{\"mcpServers\": [{}]}") << "a.json" << "badServers" << "" << "";
        QTest::newRow("server null") << QByteArray("{\"mcpServers\": {\"a\": null}}") << "a.json" << "badServers" << "" << "";
    }

    void importFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, fileName);
        QFETCH(QString, error);
        const mcp::Parsed parsed = mcp::importFile(file, fileName);
        QCOMPARE(parsed.error, error);
        // After an expected failure the document is not examined, which is why the error rows
        // leave id and displayName empty.
        if (!error.isEmpty())
            return;
        const object metadata = metadataOf(parsed.document);
        QTEST(text(metadata, "id"), "id");
        QTEST(text(metadata, "display_name"), "displayName");
        QCOMPARE(text(metadata, "source"), u"mcp"_qs);
        QCOMPARE(parsed.document.at("mcpServers").as_object().size(), std::size_t(2));
    }

    void importKeepsServersAndDropsOtherKeys()
    {
        const QByteArray file = R"({"mcpServers": {"s": {"command": "uvx", "args": ["a", 1], "custom": {"x": true}}},
                                    "extra": 1, "metadata": {"pkg_ui_metadata": {"id": "p", "type": "tool",
                                    "categories": ["web"], "description": 5, "author": "me"}}})";
        const mcp::Parsed parsed = mcp::importFile(file, "p.json");
        QVERIFY(parsed.error.isEmpty());
        // Just mcpServers and metadata remain at the top level.
        QCOMPARE(parsed.document.size(), std::size_t(2));
        QVERIFY(!parsed.document.contains("extra"));
        // The servers are compared as whole values: the unfamiliar member custom and the number
        // among the arguments must come through unchanged.
        QCOMPARE(parsed.document.at("mcpServers"), json::parse(R"({"s": {"command": "uvx", "args": ["a", 1], "custom": {"x": true}}})").value());
        const object metadata = metadataOf(parsed.document);
        QCOMPARE(text(metadata, "type"), u"tool"_qs);
        // Wrapped in a value because at() returns one and QCOMPARE needs the same type on both
        // sides.
        QCOMPARE(metadata.at("categories"), value(boost::json::array{"web"}));
        QVERIFY(metadata.at("description").is_null()); // not a text
        QCOMPARE(text(metadata, "author"), u"me"_qs);   // the metadata's own fields travel on
    }

    // Import keeps embedded images only. The https row is dropped here although
    // showableIcons_data() accepts such an address, so the two rules must not be merged.
    void importedIcons_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("kept");
        QTest::newRow("data image") << "data:image/png;base64,iVBORw0KGgo=" << true;
        QTest::newRow("https") << "https://example.com/i.png" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // The data scheme alone is not enough; the content has to be declared as an image.
        QTest::newRow("data text") << "data:text/html,<b>" << false;
    }

    void importedIcons()
    {
        QFETCH(QString, icon);
        QFETCH(bool, kept);
        // uses_icon starts as true in every row, so a false afterwards shows that import reset it
        // along with the icon it dropped. Serializing the object also takes care of escaping the
        // icon text.
        object file{{"mcpServers", object{{"s", object()}}},
                    {"metadata", object{{"pkg_ui_metadata", object{{"id", "p"}, {"icon_url", json::fromQString(icon)}, {"uses_icon", true}}}}}};
        const mcp::Parsed parsed = mcp::importFile(json::serialize(file).toUtf8(), "p.json");
        const object metadata = metadataOf(parsed.document);
        QCOMPARE(metadata.at("uses_icon").as_bool(), kept);
        // A dropped icon stays as a null member rather than disappearing; at() would throw if the
        // key were missing.
        QCOMPARE(metadata.at("icon_url").is_null(), !kept);
    }

    void showableIcons_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("shown");
        QTest::newRow("data") << "data:image/webp;base64,AA" << true;
        QTest::newRow("http") << "http://127.0.0.1/x.png" << true;
        // The scheme is matched without regard to case.
        QTest::newRow("https upper") << "HTTPS://x/y.png" << true;
        QTest::newRow("file") << "file:///x.png" << false;
        QTest::newRow("qrc") << "qrc:/x.png" << false;
        QTest::newRow("javascript") << "javascript:void(0)" << false;
        QTest::newRow("empty") << "" << false;
    }

    void showableIcons()
    {
        QFETCH(QString, url);
        QTEST(mcp::isShowableIcon(url), "shown");
    }

    void serversText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // Blank text is reported as having no servers, not as broken JSON.
        QTest::newRow("blank") << "  \n " << "emptyServers";
        QTest::newRow("not JSON") << "{\"a\":" << "notJson";
        QTest::newRow("a string") << "\"x\"" << "notObject";
        QTest::newRow("empty map") << "{}" << "emptyServers";
        QTest::newRow("empty mcpServers") << "{\"mcpServers\": {}}" << "emptyServers";
        // An object without mcpServers is taken as the map of servers itself, so "a" is a server
        // here and a list is no valid entry.
        QTest::newRow("bad entry") << "{\"a\": []}" << "badServers";
        QTest::newRow("a map") << " {\"a\": {\"command\": \"npx\"}} " << "";
        QTest::newRow("a whole file") << "{\"mcpServers\": {\"a\": {\"command\": \"npx\"}}}" << "";
    }

    void serversText()
    {
        QFETCH(QString, text);
        QTEST(mcp::checkServersText(text).error, "error");
    }

    void wholeFileAndBareMapGiveOneDocument()
    {
        McpCreateInput whole;
        whole.setName(u"Búsqueda Web"_qs);
        whole.setDescription(u"  Busca.  "_qs);
        whole.setServers(u"{\"mcpServers\": {\"web\": {\"command\": \"npx\", \"args\": [\"-y\"]}}}"_qs);
        McpCreateInput bare;
        bare.setName(whole.name());
        bare.setDescription(whole.description());
        bare.setServers(u"{\"web\": {\"command\": \"npx\", \"args\": [\"-y\"]}}"_qs);
        QVERIFY(whole.valid());
        QVERIFY(bare.valid());
        // The only difference in the input is the mcpServers wrapper, so equal documents prove
        // that it is unwrapped before the document is built.
        QCOMPARE(value(whole.document()), value(bare.document()));
        const object metadata = metadataOf(whole.document());
        QCOMPARE(text(metadata, "id"), u"busqueda_web"_qs);
        QCOMPARE(text(metadata, "display_name"), u"Búsqueda Web"_qs);
        QCOMPARE(text(metadata, "description"), u"Busca."_qs);
        // Without an icon the document still carries both members, false and null, the same shape
        // that import gives a dropped icon.
        QCOMPARE(metadata.at("uses_icon").as_bool(), false);
        QVERIFY(metadata.at("icon_url").is_null());
    }

    void writtenInput_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("customId");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<bool>("valid");
        QTest::newRow("from the name") << "Búsqueda Web" << "" << "d" << "busqueda_web" << "Búsqueda Web" << true;
        QTest::newRow("custom id, no name") << "" << "web_tools" << "d" << "web_tools" << "Web Tools" << true;
        // Spaces count as a custom id that was given. It normalises to nothing and makes the input
        // invalid instead of falling back to "named".
        QTest::newRow("custom id of spaces") << "Named" << "   " << "d" << "" << "" << false;
        QTest::newRow("no description") << "Named" << "" << "  " << "named" << "Named" << false;
    }

    void writtenInput()
    {
        QFETCH(QString, name);
        QFETCH(QString, customId);
        QFETCH(QString, description);
        QFETCH(bool, valid);
        McpCreateInput input;
        input.setName(name);
        input.setCustomId(customId);
        input.setDescription(description);
        // One empty server is enough to be valid, so the outcome of a row depends on its other
        // fields.
        input.setServers(u"{\"s\": {}}"_qs);
        QTEST(input.packageId(), "id");
        QCOMPARE(input.valid(), valid);
        if (valid)
            QTEST(text(metadataOf(input.document()), "display_name"), "displayName");
    }

    void categories()
    {
        McpCreateInput input;
        QVERIFY(input.addCategory(u" Web "_qs));
        // Categories are trimmed and lowercased before the comparison, so "web" is a duplicate of
        // " Web ".
        QVERIFY(!input.addCategory(u"web"_qs));
        QVERIFY(!input.addCategory(u"   "_qs));
        QVERIFY(input.addCategory(u"Data"_qs));
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(input.categories(), (QStringList{u"web"_qs, u"data"_qs}));
        input.removeLastCategory();
        QCOMPARE(input.categories(), QStringList{u"web"_qs});
    }

    void launchSummariesShowWhatRuns()
    {
        const auto document = json::parse(twoServers).value().as_object();
        const auto summaries = mcp::launchSummaries(document);
        QCOMPARE(summaries.size(), 2);
        QCOMPARE(summaries[0].name, u"local"_qs);
        QCOMPARE(summaries[0].command, u"npx"_qs);
        // Each argument stays one entry, even with a space inside, and the number 3 is shown as
        // text.
        QCOMPARE(summaries[0].args, (QStringList{u"-y"_qs, u"@scope/pkg"_qs, u"--flag=a b"_qs, u"3"_qs}));
        // The list carries the names of the variables without their values, so sk-secret does not
        // appear in it.
        QCOMPARE(summaries[0].envNames, (QStringList{u"API_KEY"_qs, u"MODE"_qs}));
        QCOMPARE(summaries[1].url, u"https://mcp.example/sse"_qs);
        QVERIFY(summaries[1].command.isEmpty());
    }
};

// Nothing here needs a window system, so a plain core application is enough. The moc output is
// included below because the class is declared in a source file.
QTEST_GUILESS_MAIN(McpDocumentTest)
#include "tst_mcpdocument.moc"
