/*
 * Checks how tool calls, sources, progress and queued messages become display text, and how the
 * conversation's QML views show them and react to input. In the table tests for tool values, JSON
 * text goes through value() and pointer() into the toolvalues functions, and the results are
 * compared as plain strings and flags. The view tests each load one QML component into a
 * QQuickView, find items by object name, click or type, and then read properties and signals.
 * initTestCase has to run before them, because it chooses the renderer and registers the page
 * modules.
 */
#include "englishtexts.h"
#include "pagemodules.h"
#include "texts.h"
#include "toolvalues.h"
#include "translator.h"
#include "viewdriver.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

#include <boost/json/parse.hpp>

#include <cmath>
#include <limits>
#include <optional>

using namespace zorv;

namespace {


// Test tables name a JSON value by its text; "absent" is no value at all.
std::optional<boost::json::value> value(const QString &text)
{
    // The word is not valid JSON, so it cannot clash with a real value. The text "null" is
    // different: it parses to a JSON null, which is present.
    if (text == QLatin1String("absent"))
        return std::nullopt;
    // Invalid text throws, so a typing error in a table fails the test instead of passing as a
    // missing value.
    return boost::json::parse(text.toStdString());
}

// The result points into the optional, or is null when that is empty. The optional must outlive
// the pointer, which is why the tests keep it in a named local.
const boost::json::value *pointer(const std::optional<boost::json::value> &value)
{
    return value ? &*value : nullptr;
}

// Rows written as "name|text|block" or "name|text|inline", so a table can list them.
QStringList written(const QList<toolvalues::Row> &rows)
{
    QStringList lines;
    for (const auto &row : rows)
        lines.append(row.name + u'|' + row.text + u'|' + (row.block ? "block" : "inline"));
    return lines;
}

// Searches breadth first, root included, and returns the match nearest the root, or null. It
// follows visual children, because items made by QML are not always QObject children of the item
// they appear in.
QQuickItem *findIn(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> queue{root};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (item->objectName() == name)
            return item;
        // Children join behind the waiting siblings, so a whole level is checked before the next
        // one.
        queue += item->childItems();
    }
    return nullptr;
}

// What assistive technology hears: the item's Accessible attached object.
QString accessibleName(QObject *item)
{
    for (QObject *child : item->children()) {
        // The attached object is a child of its item and its class is private to Qt Quick, so it
        // is recognised by class name. An item without one gives an empty name.
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child->property("name").toString();
    }
    return {};
}

} // namespace

class Test : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The renderer has to be chosen before the first window exists. Software rendering lets
        // the view tests run without a GPU.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerPageModules();
    }

    // block tells whether a value gets a box of its own or sits on the name's line. By these rows,
    // text goes in a box when it is longer than 42 characters or has a line break, objects and
    // arrays always do, and other values stay inline.
    void show_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("block");

        // The two lengths straddle the limit: 42 characters stay inline, 43 become a block.
        const QString fortyTwo(42, u'a');
        const QString fortyThree(43, u'a');
        QTest::newRow("text of 42 characters") << ('"' + fortyTwo + '"') << fortyTwo << false;
        QTest::newRow("text of 43 characters") << ('"' + fortyThree + '"') << fortyThree << true;
        // Characters, not UTF-8 bytes: 42 accented letters take 84 bytes and still fit.
        QTest::newRow("42 accented characters") << ('"' + QString(42, QChar(0xe9)) + '"') << QString(42, QChar(0xe9)) << false;
        // In the raw string \n is the JSON escape, and the parser makes it a real line break.
        // Seven characters are far below the limit, so the break alone makes this a block.
        QTest::newRow("short text with a line break") << R"("one\ntwo")" << "one\ntwo" << true;
        QTest::newRow("empty text") << R"("")" << "" << false;
        // A string is not parsed a second time. Otherwise this one would come out indented, as a
        // block.
        QTest::newRow("text that looks like JSON stays as it is") << "\"{\\\"a\\\": 1}\"" << "{\"a\": 1}" << false;
        QTest::newRow("null") << "null" << "null" << false;
        QTest::newRow("true") << "true" << "true" << false;
        QTest::newRow("false") << "false" << "false" << false;
        QTest::newRow("whole number") << "3" << "3" << false;
        // The parser yields a double here, yet the text must not show the fraction.
        QTest::newRow("whole number written as a decimal") << "3.0" << "3" << false;
        QTest::newRow("fraction") << "2.5" << "2.5" << false;
        QTest::newRow("negative fraction") << "-0.125" << "-0.125" << false;
        QTest::newRow("shortest digits") << "0.1" << "0.1" << false;
        // Numbers read as in JavaScript: plain digits down to 0.000001 and below 1e21, an exponent
        // beyond that. So 1e-7 keeps its exponent, 1e20 is written out, and 1.5e21 becomes
        // 1.5e+21.
        QTest::newRow("small fraction in plain notation") << "0.000001" << "0.000001" << false;
        QTest::newRow("smaller fraction with an exponent") << "1e-7" << "1e-7" << false;
        QTest::newRow("large double in plain notation") << "1e20" << "100000000000000000000" << false;
        QTest::newRow("larger double with an exponent") << "1.5e21" << "1.5e+21" << false;
        // This is the top of the unsigned 64-bit range. A detour through a double would round it,
        // so integers must be printed as integers.
        QTest::newRow("largest unsigned integer") << "18446744073709551615" << "18446744073709551615" << false;
        QTest::newRow("negative integer") << "-42" << "-42" << false;
        // Empty containers stay on one line but are still blocks; the type decides, not the
        // length.
        QTest::newRow("empty object") << "{}" << "{}" << true;
        QTest::newRow("empty array") << "[]" << "[]" << true;
        QTest::newRow("flat array") << "[1, \"a\", null]" << "[\n  1,\n  \"a\",\n  null\n]" << true;
        // The order z, a, m must survive, so members are not sorted. Each level indents by two
        // spaces, while the empty array and object inside stay closed up on one line.
        QTest::newRow("nested object and array, members in their order")
            << R"({"z": 1.5, "a": [true, {"c": "x"}, []], "m": {}})"
            << "{\n  \"z\": 1.5,\n  \"a\": [\n    true,\n    {\n      \"c\": \"x\"\n    },\n    []\n  ],\n  \"m\": {}\n}"
            << true;
        // Text shown alone loses its quotes and escapes, but inside an object it must remain valid
        // JSON. Control characters are escaped again, and the accented letter is left readable.
        QTest::newRow("texts inside JSON are escaped")
            << "{\"say\": \"a \\\"quote\\\"\\\\\\n\\t\\u0001é\"}"
            << "{\n  \"say\": \"a \\\"quote\\\"\\\\\\n\\t\\u0001é\"\n}" << true;
    }

    void show()
    {
        QFETCH(QString, json);
        QFETCH(QString, text);
        QFETCH(bool, block);
        const toolvalues::Shown shown = toolvalues::show(*value(json));
        QCOMPARE(shown.text, text);
        QCOMPARE(shown.block, block);
    }

    // Values that no parser gives but a producer may build: JSON has no word for them.
    void showNonFiniteNumbers()
    {
        const double infinity = std::numeric_limits<double>::infinity();
        // Negative zero loses its sign.
        QCOMPARE(toolvalues::show(boost::json::value(-0.0)).text, QStringLiteral("0"));
        QCOMPARE(toolvalues::show(boost::json::value(infinity)).text, QStringLiteral("Infinity"));
        // Alone, infinity is spelled out for the reader. Inside an array the output has to stay
        // JSON, so infinity and NaN both become null.
        QCOMPARE(toolvalues::show(boost::json::array{std::nan(""), infinity}).text, QStringLiteral("[\n  null,\n  null\n]"));
    }

    // group selects the function under test, and rows holds its result in the form that written()
    // produces.
    void rows_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("arguments, one row per member in order")
            << "args" << R"({"query": "weather in Madrid", "limit": 5, "filters": {"lang": "es"}})"
            << QStringList{"query|weather in Madrid|inline", "limit|5|inline", "filters|{\n  \"lang\": \"es\"\n}|block"};
        QTest::newRow("no arguments") << "args" << "absent" << QStringList{};
        QTest::newRow("object result, one row per member")
            << "result" << R"({"status": 200, "body": null})" << QStringList{"status|200|inline", "body|null|inline"};
        // No rows come from an empty object, although expandable() still counts it as a result.
        QTest::newRow("empty object result has no rows") << "result" << "{}" << QStringList{};
        // An unnamed row starts with the separator, since its name is empty.
        QTest::newRow("array result, one row without a name")
            << "result" << R"([1, 2])" << QStringList{"|[\n  1,\n  2\n]|block"};
        QTest::newRow("text result, one row without a name") << "result" << R"("done")" << QStringList{"|done|inline"};
        QTest::newRow("number result") << "result" << "0.5" << QStringList{"|0.5|inline"};
        // false is an answer and gets a row, while a bare null counts as no result. A null member
        // inside an object is still shown, as the "body" row above has it.
        QTest::newRow("false result is shown") << "result" << "false" << QStringList{"|false|inline"};
        QTest::newRow("null result shows nothing") << "result" << "null" << QStringList{};
        QTest::newRow("no result") << "result" << "absent" << QStringList{};
        // The type comes first whatever the order in the JSON, so the rows do not depend on how
        // the error was built.
        QTest::newRow("error with a type")
            << "error" << R"({"message": "Timed out", "type": "TimeoutError"})"
            << QStringList{"type|TimeoutError|inline", "message|Timed out|inline"};
        QTest::newRow("error without a type") << "error" << R"({"message": "Timed out"})" << QStringList{"message|Timed out|inline"};
        // A null type is treated as a missing one, so no row reading "null" appears.
        QTest::newRow("error with a null type") << "error" << R"({"type": null, "message": "x"})" << QStringList{"message|x|inline"};
        // The message has 50 characters, over the limit of 42, so the length rule of show()
        // applies to errors too.
        QTest::newRow("long error message is a block")
            << "error" << R"({"message": "The server closed the connection before answering."})"
            << QStringList{"message|The server closed the connection before answering.|block"};
        QTest::newRow("no error") << "error" << "absent" << QStringList{};
    }

    void rows()
    {
        QFETCH(QString, group);
        QFETCH(QString, json);
        QFETCH(QStringList, rows);
        // Kept in a local because the pointers below lead into it.
        const auto given = value(json);
        // Any group other than "args" and "result" is taken as an error.
        const QList<toolvalues::Row> made = group == "args"     ? toolvalues::argumentRows(pointer(given))
                                            : group == "result" ? toolvalues::resultRows(pointer(given))
                                                                : toolvalues::errorRows(pointer(given));
        QCOMPARE(written(made), rows);
    }

    void rowsForQml()
    {
        // The keys name, text and block are what the variant list offers to QML, so renaming one
        // means changing its readers as well. The null name of the second row must compare equal
        // to an empty string.
        const QVariantList rows = toolvalues::toVariantList(
            {{QStringLiteral("a"), QStringLiteral("1"), false}, {QString(), QStringLiteral("x\ny"), true}});
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].toMap(), (QVariantMap{{"name", "a"}, {"text", "1"}, {"block", false}}));
        QCOMPARE(rows[1].toMap(), (QVariantMap{{"name", ""}, {"text", "x\ny"}, {"block", true}}));
    }

    // A card can open when it has at least one argument, a result that is not null, or an error.
    // Empty arguments do not count, but an empty result object does.
    void expandable_data()
    {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("expandable");

        QTest::newRow("running, no arguments") << "absent" << "absent" << "absent" << false;
        QTest::newRow("running, empty arguments") << "{}" << "absent" << "absent" << false;
        QTest::newRow("running with arguments") << R"({"q": "x"})" << "absent" << "absent" << true;
        QTest::newRow("resolved with a result") << "absent" << R"("ok")" << "absent" << true;
        QTest::newRow("resolved with an empty result object") << "absent" << "{}" << "absent" << true;
        QTest::newRow("resolved with a false result") << "absent" << "false" << "absent" << true;
        QTest::newRow("resolved with a null result") << "absent" << "null" << "absent" << false;
        QTest::newRow("failed with an error") << "absent" << "absent" << R"({"message": "x"})" << true;
    }

    void expandable()
    {
        QFETCH(QString, args);
        QFETCH(QString, result);
        QFETCH(QString, error);
        const auto a = value(args);
        const auto r = value(result);
        const auto e = value(error);
        QTEST(toolvalues::expandable(pointer(a), pointer(r), pointer(e)), "expandable");
    }

    void hostName_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");

        QTest::newRow("www. stripped") << "https://www.example.com/a?b=c" << "example.com";
        QTest::newRow("other subdomain kept") << "https://docs.qt.io/qt-6/qml.html" << "docs.qt.io";
        QTest::newRow("host is lower case") << "http://WWW.Example.ORG" << "example.org";
        QTest::newRow("only a leading www. goes") << "https://www.www.example.net" << "www.example.net";
        QTest::newRow("www without the dot stays") << "https://wwwexample.com" << "wwwexample.com";
        // User name, password and port must not show up in the label.
        QTest::newRow("port and credentials dropped") << "https://user:pw@api.example.com:8443/v1" << "api.example.com";
        QTest::newRow("no scheme: shown whole") << "example.com/page" << "example.com/page";
        QTest::newRow("not an address: shown whole") << "see the manual" << "see the manual";
        QTest::newRow("no host: shown whole") << "http://" << "http://";
    }

    void hostName()
    {
        QFETCH(QString, address);
        QTEST(toolvalues::hostName(address), "host");
    }

    void sourcesSummary_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("summary");

        QTest::newRow("one source") << "" << 1 << "1 source used";
        QTest::newRow("several sources") << "" << 3 << "3 sources used";
        // Zero takes the plural form; the singular is for exactly one.
        QTest::newRow("no sources") << "" << 0 << "0 sources used";
        QTest::newRow("the item's own message wins") << "Checked the docs" << 3 << "Checked the docs";
    }

    void sourcesSummary()
    {
        QFETCH(QString, message);
        QFETCH(int, count);
        // The wording comes from the dictionary passed in, so the expected summaries are those of
        // the English texts.
        EnglishTexts texts;
        QTEST(toolvalues::sourcesSummary(message, count, texts), "summary");
    }

    void warmupLabelKey_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("key");
        QTest::newRow("running") << "running" << "warmup.starting";
        QTest::newRow("completed") << "completed" << "warmup.ready";
        QTest::newRow("failed") << "failed" << "warmup.failed";
        // A status outside the known three is shown as a failure, not as something still starting.
        QTest::newRow("unknown status") << "stopped" << "warmup.failed";
    }

    void warmupLabelKey()
    {
        QFETCH(QString, status);
        QTEST(toolvalues::warmupLabelKey(status), "key");
    }

    // Progress is a fraction that becomes a whole percentage, rounded to nearest with halves going
    // up: 0.424 gives 42, while 0.425 is 42.5 and gives 43. The result is kept within 0 to 100,
    // and a missing value gives 0.
    void progressPercent_data()
    {
        QTest::addColumn<QVariant>("progress");
        QTest::addColumn<int>("percent");
        QTest::newRow("absent") << QVariant() << 0;
        QTest::newRow("zero") << QVariant(0.0) << 0;
        QTest::newRow("rounds down below the half") << QVariant(0.424) << 42;
        QTest::newRow("rounds the half up") << QVariant(0.425) << 43;
        QTest::newRow("tiny progress rounds up to one") << QVariant(0.005) << 1;
        QTest::newRow("almost full stays below") << QVariant(0.994) << 99;
        QTest::newRow("full") << QVariant(1) << 100;
        QTest::newRow("past full is full") << QVariant(1.3) << 100;
        QTest::newRow("negative is empty") << QVariant(-0.2) << 0;
        // NaN fails every ordering test, so limiting the range does not settle it by itself; the
        // expected answer is 0.
        QTest::newRow("not a number") << QVariant(std::nan("")) << 0;
    }

    void progressPercent()
    {
        QFETCH(QVariant, progress);
        ThreadValues values;
        QTEST(values.progressPercent(progress), "percent");
    }

    void queuedRowTexts()
    {
        // No images means no key, so there is no label to look up.
        QCOMPARE(toolvalues::imageCountKey(0), QString());
        QCOMPARE(toolvalues::imageCountKey(1), QStringLiteral("queue.imageOne"));
        QCOMPARE(toolvalues::imageCountKey(2), QStringLiteral("queue.imageMany"));
        // A CR LF pair becomes one space, not two, and a lone CR counts as a line break as well.
        QCOMPARE(toolvalues::oneLine(QStringLiteral("first\nsecond\r\nthird\rfourth")),
                 QStringLiteral("first second third fourth"));
    }

    void editKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<ThreadValues::EditKey>("action");
        QTest::newRow("Enter saves") << int(Qt::Key_Return) << int(Qt::NoModifier) << ThreadValues::SaveEdit;
        // The keypad key arrives with its own modifier set, so a test for "no modifiers" would
        // miss it.
        QTest::newRow("keypad Enter saves") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << ThreadValues::SaveEdit;
        // PassKey leaves the key to the text field, which then inserts the line break or the
        // letter itself.
        QTest::newRow("Shift+Enter breaks the line") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << ThreadValues::PassKey;
        QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << int(Qt::NoModifier) << ThreadValues::CancelEdit;
        QTest::newRow("letters type") << int(Qt::Key_A) << int(Qt::ShiftModifier) << ThreadValues::PassKey;
    }

    void editKey()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        ThreadValues values;
        QTEST(values.editKey(key, modifiers), "action");
    }

    // A running call without arguments cannot open; a resolved call with a result opens and closes
    // its details on the header.
    void toolCardHeader()
    {
        // Declared before the window so that it is destroyed after it; the QML engine may use the
        // texts until the window is gone.
        EnglishTexts texts;
        QQuickView window;
        // Texts, import path and initial properties must all be in place before setSource, which
        // creates the component and evaluates its bindings.
        Translator::provide(window.engine(), &texts);
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.setInitialProperties({{"name", "web_search"}, {"status", "running"}, {"expandable", false}});
        window.setColor(QColor(QStringLiteral("#050505")));
        // The pattern matches any warning with text in it. QML reports binding errors as warnings,
        // and without this line they would go by unnoticed.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Conversation/ToolCard.qml")));
        // A null root means that the component failed to load; the first engine error then
        // explains why.
        QVERIFY2(window.rootObject(), qPrintable(window.errors().isEmpty() ? QString() : window.errors().first().toString()));
        QQuickItem *card = window.rootObject();
        // The other view tests let the window size the root item. Here that would fix the card's
        // height, and the height comparisons below would prove nothing.
        card->setWidth(480);
        window.resize(520, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QQuickItem *header = findIn(card, QStringLiteral("toolHeader"));
        QQuickItem *details = findIn(card, QStringLiteral("toolDetails"));
        QVERIFY(header && details);
        QVERIFY(!header->isEnabled());
        // The click lands on a disabled header and must change nothing.
        viewdriver::click(window, header);
        QVERIFY(!card->property("expanded").toBool());
        QVERIFY(!details->isVisible());

        const auto args = value(R"({"query": "qt shapes"})");
        // The address has 52 characters, over the inline limit, so this result gives one inline
        // row and one block.
        const auto result = value("{\"hits\": 3, \"top\": \"https://doc.qt.io/qt-6/qml-qtquick-shapes-shape.html\"}");
        card->setProperty("argRows", toolvalues::toVariantList(toolvalues::argumentRows(pointer(args))));
        card->setProperty("resultRows", toolvalues::toVariantList(toolvalues::resultRows(pointer(result))));
        card->setProperty("status", QStringLiteral("completed"));
        card->setProperty("expandable", toolvalues::expandable(pointer(args), pointer(result), nullptr));
        QVERIFY(header->isEnabled());
        QCOMPARE(accessibleName(header), QStringLiteral("Show details"));
        // Measured with the rows already set but the card still closed, so it serves as the
        // reference for both opening and closing.
        const qreal closedHeight = card->height();

        viewdriver::click(window, header);
        // Visibility may change some time after the click, so this waits for it while events are
        // processed.
        QTRY_VERIFY(details->isVisible());
        QVERIFY(card->height() > closedHeight);
        QCOMPARE(accessibleName(header), QStringLiteral("Hide details"));
        QList<QQuickItem *> values;
        // findIn stops at the first match, so this walk collects them all. Hidden values are not
        // counted.
        QList<QQuickItem *> queue{details};
        while (!queue.isEmpty()) {
            QQuickItem *item = queue.takeFirst();
            if (item->objectName() == QLatin1String("toolValue") && item->isVisible())
                values.append(item);
            queue += item->childItems();
        }
        QCOMPARE(values.size(), 3); // one argument, two result members (the long address in a box)

        // Taken while the details are open. With the variable unset or empty, nothing is written.
        if (const QByteArray folder = qgetenv("ZORV_SCREENSHOT_DIR"); !folder.isEmpty())
            window.grabWindow().save(QString::fromLocal8Bit(folder) + "/toolcard.png");

        viewdriver::click(window, header);
        QTRY_VERIFY(!details->isVisible());
        // Closing must give back all the height, leaving no gap under the header.
        QCOMPARE(card->height(), closedHeight);
    }

    // The summary follows the dictionary through the view's own Tr; a click hands the address out.
    void sourcesView()
    {
        EnglishTexts texts;
        QQuickView window;
        Translator::provide(window.engine(), &texts);
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The second source has no title, so its button must fall back to the host name,
        // docs.qt.io.
        const QVariantList sources{QVariantMap{{"url", "https://www.example.com/a"}, {"title", "Example"}},
                                   QVariantMap{{"url", "https://docs.qt.io/qt-6/"}}};
        window.setInitialProperties({{"sources", sources}});
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Conversation/SourcesView.qml")));
        QVERIFY2(window.rootObject(), qPrintable(window.errors().isEmpty() ? QString() : window.errors().first().toString()));
        QQuickItem *view = window.rootObject();
        window.resize(480, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QQuickItem *summary = findIn(view, QStringLiteral("sourcesSummary"));
        QVERIFY(summary);
        QCOMPARE(summary->property("text").toString(), QStringLiteral("2 sources used"));
        // The item's own message replaces the count. The binding updates as soon as the property
        // is set, so no waiting is needed before the next check.
        view->setProperty("message", QStringLiteral("Read two pages"));
        QCOMPARE(summary->property("text").toString(), QStringLiteral("Read two pages"));

        QList<QQuickItem *> buttons;
        // The walk keeps siblings in order, which the index checks below rely on to tell the two
        // sources apart.
        QList<QQuickItem *> queue{view};
        while (!queue.isEmpty()) {
            QQuickItem *item = queue.takeFirst();
            if (item->objectName() == QLatin1String("sourceButton"))
                buttons.append(item);
            queue += item->childItems();
        }
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(accessibleName(buttons[0]), QStringLiteral("Example"));
        QCOMPARE(accessibleName(buttons[1]), QStringLiteral("docs.qt.io"));
        // The signal is declared in QML and has no C++ member to point to, hence the string form.
        QSignalSpy opened(view, SIGNAL(openExternally(QString)));
        viewdriver::click(window, buttons[1]);
        QCOMPARE(opened.size(), 1);
        // The full address is handed out, not the short host name on the label.
        QCOMPARE(opened.first().first().toString(), QStringLiteral("https://docs.qt.io/qt-6/"));
    }

    // In the saved column, "(none)" means that the save signal was not sent. The test types "!"
    // before the last key, so "draft!" proves that the edited text is saved, not the original.
    void queuedItemEditorKeys_data()
    {
        QTest::addColumn<int>("lastModifiers");
        QTest::addColumn<int>("lastKey");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("Enter saves the edited text") << int(Qt::NoModifier) << int(Qt::Key_Return) << "draft!" << false;
        QTest::newRow("Escape cancels") << int(Qt::NoModifier) << int(Qt::Key_Escape) << "(none)" << true;
        QTest::newRow("Shift+Enter breaks the line") << int(Qt::ShiftModifier) << int(Qt::Key_Return) << "(none)" << false;
    }

    // The editor opens focused on the item's text; Enter, Escape and Shift+Enter do their own thing.
    void queuedItemEditorKeys()
    {
        QFETCH(int, lastModifiers);
        QFETCH(int, lastKey);
        QFETCH(QString, saved);
        QFETCH(bool, cancelled);
        EnglishTexts texts;
        QQuickView window;
        Translator::provide(window.engine(), &texts);
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.setInitialProperties({{"itemId", "p-1"}, {"text", "draft"}, {"editing", true}});
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Conversation/QueuedItemRow.qml")));
        QVERIFY2(window.rootObject(), qPrintable(window.errors().isEmpty() ? QString() : window.errors().first().toString()));
        QQuickItem *row = window.rootObject();
        window.resize(480, 200);
        window.show();
        // Only an active window can give its items active focus, so the test asks for activation
        // and waits for it.
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QQuickItem *field = findIn(row, QStringLiteral("queueEditor"));
        QVERIFY(field);
        // Typing has to wait for this focus, or the keys would miss the editor.
        QTRY_VERIFY(field->hasActiveFocus());

        // Both spies are connected before the first key, so no signal can slip past them.
        QSignalSpy saves(row, SIGNAL(save(QString)));
        QSignalSpy cancels(row, SIGNAL(cancel()));
        // Nothing is clicked or selected first, so the result "draft!" also shows that the cursor
        // starts at the end of the text.
        QTest::keyClick(&window, Qt::Key_Exclam, Qt::ShiftModifier);
        QTest::keyClick(&window, Qt::Key(lastKey), Qt::KeyboardModifiers(lastModifiers));
        // The placeholder tells a missing signal apart from one that carries an empty text.
        QCOMPARE(saves.isEmpty() ? QStringLiteral("(none)") : saves.first().first().toString(), saved);
        QCOMPARE(!cancels.isEmpty(), cancelled);
        // Only the Shift+Enter row gets here: nothing was saved or cancelled, so the editor must
        // still hold the text, now with a line break at its end.
        if (saved == QLatin1String("(none)") && !cancelled)
            QCOMPARE(field->property("text").toString(), QStringLiteral("draft!\n"));
    }
};

// The view tests open windows, so they need the full GUI application object.
QTEST_MAIN(Test)
#include "tst_toolvalues.moc"
