// The versions at each place of a chat's thread, as read from the chat's tree, and where the
// thread shows their navigator.

#include "branches.h"
#include "chatstate.h"
#include "json.h"
#include "threaditems.h"
#include "threadmodel.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <algorithm>
#include <limits>

using namespace zorv;
using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

// The largest qint64 stands for "no usable number", so a branch whose id gives none sorts behind
// those that have one. The biggest number in the tables, 9223372036854775806, is one below it and
// therefore still counts as a real key.
constexpr qint64 lastKey = std::numeric_limits<qint64>::max();

// A broken table is a mistake in the test itself, so qFatal ends the whole program instead of
// failing one row. The JSON text "null" is valid and comes back as a null value; it does not take
// the fatal path.
value parsed(const QByteArray &text)
{
    const std::optional<value> tree = json::parse(text);
    if (!tree)
        qFatal("bad JSON in a test table: %s", text.constData());
    return *tree;
}

// JSON written with single quotes, so that addresses ("//") stay out of raw strings.
QByteArray singleQuoted(const char *text)
{
    // Each single quote is replaced, so a text passed through here cannot contain an apostrophe.
    return QByteArray(text).replace('\'', '"');
}

// Shown messages by id alone; the versions read only ids.
QList<object> shownIds(const QStringList &ids)
{
    // Order and duplicates are kept as given: the versions at a place depend on the message before
    // it, and one row shows the same ids twice on purpose.
    QList<object> entries;
    for (const QString &id : ids)
        entries.push_back(object{{"message", object{{"id", json::fromQString(id)}, {"role", "human"}}}, {"fingerprint", ""}});
    return entries;
}

// "id index/total v1,v2,…", sorted by id.
QStringList written(const QHash<QString, BranchVersions> &versions)
{
    QStringList lines;
    for (auto it = versions.cbegin(); it != versions.cend(); ++it) {
        // For y2 at index 1 of three branches this gives "y2 1/3 main,edit-1-y,edit-2-x". Spaces
        // separate the three parts and matches() splits on them again, so ids in the tables must
        // not contain any.
        lines << u"%1 %2/%3 %4"_qs.arg(it.key()).arg(it->index).arg(it->total).arg(it->versions.join(u','));
        // The index is where the shown branch sits in the list, and the total is its length.
        if (it->total != it->versions.size() || it->index < 0 || it->index >= it->total)
            lines << u"inconsistent: "_qs + lines.back();
    }
    // A QHash iterates in no fixed order; without the sort the comparison with a written-out list
    // would pass or fail by chance.
    lines.sort();
    return lines;
}

// Compares written versions, where an expected index "?" accepts any.
bool matches(const QStringList &actual, const QStringList &expected)
{
    // Both lists must have the same length before they are walked by one index. This also catches
    // an added "inconsistent" line.
    if (actual.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        // The parts are id, index/total and the joined branch ids. Expected texts need all three,
        // since want[2] is read without a further check.
        const QStringList want = expected[i].split(u' ');
        const QStringList got = actual[i].split(u' ');
        if (want.size() != got.size() || want[0] != got[0] || want[2] != got[2])
            return false;
        const QString wantCount = want[1];
        // With "?/2" expected and "1/2" found, only the parts after the slash are compared, "2"
        // with "2". The total stays strict while either index passes.
        if (wantCount.startsWith(u'?') ? got[1].section(u'/', 1) != wantCount.section(u'/', 1) : got[1] != wantCount)
            return false;
    }
    return true;
}

// A chat tree from branch records written as "id<entrypoint:m1,m2"; "id<" has no entrypoint.
QByteArray treeOf(const QStringList &branches)
{
    // "edit-2-x<x:y3" becomes the member "edit-2-x" with messages ["y3"] and entrypoint "x".
    // Boost.JSON objects keep insertion order, so the branches appear in the tree as they are
    // listed here; the rows on sorting and on equal keys rely on that. An id given twice would
    // replace its earlier record.
    object records;
    for (const QString &branch : branches) {
        const QString id = branch.section(u'<', 0, 0);
        const QString rest = branch.section(u'<', 1);
        const QString entrypoint = rest.section(u':', 0, 0);
        array owned;
        for (const QString &messageId : rest.section(u':', 1).split(u',', Qt::SkipEmptyParts))
            owned.push_back(json::fromQString(messageId));
        object record{{"messages", owned}};
        // With nothing before the colon the member is left out altogether, which differs from an
        // empty text. Rows that need an empty, null or numeric entrypoint write their JSON by
        // hand.
        if (!entrypoint.isEmpty())
            record["entrypoint"] = json::fromQString(entrypoint);
        records[id.toStdString()] = record;
    }
    return json::serialize(object{{"branches", records}}).toUtf8();
}

} // namespace

// Qt Test runs each private slot as a test, and one named with the suffix _data first fills the
// table for its namesake, which then runs once per row. QFETCH finds a column by its name and
// type, so both must be changed together in the two functions.
class BranchingTest : public QObject {
    Q_OBJECT
private slots:
    // A number counts when the id starts with branch, retry or edit in lower case, then has a
    // dash, digits and a closing dash. The rows pair ids that fit with near misses that must fall
    // back to lastKey.
    void orderKeys_data()
    {
        QTest::addColumn<QString>("branchId");
        QTest::addColumn<qint64>("key");
        // Main gets -1 so that it stays ahead of a branch numbered zero.
        QTest::newRow("main first") << u"main"_qs << qint64(-1);
        QTest::newRow("branch, nothing after the dash") << u"branch-3-"_qs << qint64(3);
        QTest::newRow("retry") << u"retry-12-x"_qs << qint64(12);
        QTest::newRow("edit zero") << u"edit-0-a"_qs << qint64(0);
        QTest::newRow("leading zeros") << u"edit-007-a"_qs << qint64(7);
        QTest::newRow("dashes in the rest") << u"retry-4-m-5-x"_qs << qint64(4);
        QTest::newRow("no number") << u"edit-x-"_qs << lastKey;
        QTest::newRow("no dash after the number") << u"edit-3"_qs << lastKey;
        // After "edit-" the next character is another dash, not a digit, so this is no number;
        // read as -3 it would sort ahead of main.
        QTest::newRow("negative") << u"edit--3-a"_qs << lastKey;
        QTest::newRow("other word") << u"feature"_qs << lastKey;
        QTest::newRow("word not at the start") << u"my-edit-3-a"_qs << lastKey;
        QTest::newRow("capitals") << u"Edit-3-a"_qs << lastKey;
        QTest::newRow("main with more") << u"main-2-a"_qs << lastKey;
        QTest::newRow("empty") << QString() << lastKey;
        QTest::newRow("largest number") << u"edit-9223372036854775806-a"_qs << qint64(9223372036854775806);
        // A number that does not fit must give lastKey; a wrapped value could land anywhere in the
        // order.
        QTest::newRow("too large for 64 bits") << u"edit-99999999999999999999-a"_qs << lastKey;
    }
    void orderKeys()
    {
        QFETCH(QString, branchId);
        QFETCH(qint64, key);
        QCOMPARE(branchOrderKey(branchId), key);
    }

    // The place of a message is set by the one shown before it. The versions there are the branch
    // that continues past that previous message in its own list, plus the branches whose
    // entrypoint is that message; for the first message, the branches that start at root-message.
    // An entry is expected when at least two such branches exist and the shown message belongs to
    // one of them.
    void versions_data()
    {
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("expected");

        // Two edits of the message after x, listed in the tree out of order.
        const QByteArray twoEdits = treeOf({u"main<root-message:x,y1,z"_qs, u"edit-2-x<x:y3"_qs, u"edit-1-y<x:y2"_qs});
        // The keys are -1, 1 and 2, so this order holds although the tree lists edit-2-x before
        // edit-1-y. The list is the same whichever version is shown; y1, y2 and y3 differ only in
        // their index, 0, 1 and 2.
        const QStringList threeVersions{u"main"_qs, u"edit-1-y"_qs, u"edit-2-x"_qs};
        QTest::newRow("shown on main") << twoEdits << QStringList{u"x"_qs, u"y1"_qs, u"z"_qs}
                                       << QStringList{u"y1 0/3 "_qs + threeVersions.join(u',')};
        QTest::newRow("shown on the lower number") << twoEdits << QStringList{u"x"_qs, u"y2"_qs}
                                                   << QStringList{u"y2 1/3 "_qs + threeVersions.join(u',')};
        QTest::newRow("shown on the higher number") << twoEdits << QStringList{u"x"_qs, u"y3"_qs}
                                                    << QStringList{u"y3 2/3 "_qs + threeVersions.join(u',')};
        // "feature" has no number and gets lastKey, so it moves from second in the tree to index
        // 3, behind edit-2-x.
        QTest::newRow("a named branch comes last")
            << treeOf({u"main<root-message:x,y1"_qs, u"feature<x:y4"_qs, u"edit-2-x<x:y3"_qs, u"edit-1-y<x:y2"_qs})
            << QStringList{u"x"_qs, u"y4"_qs} << QStringList{u"y4 3/4 main,edit-1-y,edit-2-x,feature"_qs};
        // As text "edit-10-a" would come before "edit-9-b"; by key 9 precedes 10, which puts p at
        // index 2.
        QTest::newRow("numbers sort as numbers")
            << treeOf({u"main<root-message:x,y"_qs, u"edit-10-a<x:p"_qs, u"edit-9-b<x:q"_qs})
            << QStringList{u"x"_qs, u"p"_qs} << QStringList{u"p 2/3 main,edit-9-b,edit-10-a"_qs};
        // The keys in tree order are -1, last, 3, last, 3. A stable sort gives main, edit-3-r,
        // retry-3-q, zeta, alpha, so s3 of alpha sits at index 4. An unstable sort could swap the
        // equal pairs and make the navigator jump between reloads.
        QTest::newRow("equal keys keep the tree's order")
            << treeOf({u"main<root-message:x,y"_qs, u"zeta<x:s1"_qs, u"edit-3-r<x:s2"_qs, u"alpha<x:s3"_qs,
                       u"retry-3-q<x:s4"_qs})
            << QStringList{u"x"_qs, u"s3"_qs} << QStringList{u"s3 4/5 main,edit-3-r,retry-3-q,zeta,alpha"_qs};

        // No message comes before the first one, so its versions are found through root-message,
        // which both branches name as their entrypoint.
        const QByteArray firstEdited = treeOf({u"main<root-message:h1,a1"_qs, u"edit-1-h1<root-message:h2,a2"_qs});
        QTest::newRow("first message, main shown") << firstEdited << QStringList{u"h1"_qs, u"a1"_qs}
                                                   << QStringList{u"h1 0/2 main,edit-1-h1"_qs};
        QTest::newRow("first message, edit shown") << firstEdited << QStringList{u"h2"_qs, u"a2"_qs}
                                                   << QStringList{u"h2 1/2 main,edit-1-h1"_qs};

        // There are two forks: after a, main goes on with b and retry-1-b with b2; after c, main
        // goes on with d and retry-2-d with d3. Each is counted by itself, so the two totals are 2
        // and not one list of three.
        const QByteArray deeper = treeOf({u"main<root-message:a,b,c,d"_qs, u"retry-1-b<a:b2,c2,d2"_qs, u"retry-2-d<c:d3"_qs});
        QTest::newRow("two places on main") << deeper << QStringList{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}
                                            << QStringList{u"b 0/2 main,retry-1-b"_qs, u"d 0/2 main,retry-2-d"_qs};
        // c2 follows b2, and retry-1-b alone continues there, so the place has one version and
        // gets no entry. The same holds for d2. The fork after c does not apply, because c is not
        // in this thread.
        QTest::newRow("a branch's own continuation has none")
            << deeper << QStringList{u"a"_qs, u"b2"_qs, u"c2"_qs, u"d2"_qs} << QStringList{u"b2 1/2 main,retry-1-b"_qs};
        // b still reports main at index 0 although the thread ends on retry-2-d: the index names
        // the owner of the message at that place, not the branch the chat is on.
        QTest::newRow("the later fork shown") << deeper << QStringList{u"a"_qs, u"b"_qs, u"c"_qs, u"d3"_qs}
                                              << QStringList{u"b 0/2 main,retry-1-b"_qs, u"d3 1/2 main,retry-2-d"_qs};

        // After x the candidates are main and edit-1-y, but k belongs to feature-k, which starts
        // after y. No index would be true for it, so the place is left without an entry.
        QTest::newRow("owner not among the candidates")
            << treeOf({u"main<root-message:x,y"_qs, u"edit-1-y<x:y2"_qs, u"feature-k<y:k"_qs})
            << QStringList{u"x"_qs, u"k"_qs} << QStringList{};
        // Three branches meet after x, yet local-1 has no owner among them, so the shown version
        // cannot be told.
        QTest::newRow("a message the tree does not hold")
            << twoEdits << QStringList{u"x"_qs, u"local-1"_qs} << QStringList{};
        // x is the last message of main, which therefore offers nothing after it. That leaves
        // edit-1-y alone, and one version is no choice.
        QTest::newRow("previous message ends its branch")
            << treeOf({u"main<root-message:x"_qs, u"edit-1-y<x:y"_qs}) << QStringList{u"x"_qs, u"y"_qs} << QStringList{};
        // The branch called root starts at root-message like the other two but is not counted, so
        // the total is 2 and the index of a is not shifted.
        QTest::newRow("root is never a version")
            << treeOf({u"main<root-message:a,b"_qs, u"root<root-message:r"_qs, u"edit-1-a<root-message:a2"_qs})
            << QStringList{u"a"_qs, u"b"_qs} << QStringList{u"a 0/2 main,edit-1-a"_qs};
        // Once root is left out, main stands alone and the entry disappears altogether.
        QTest::newRow("root alone beside main")
            << treeOf({u"main<root-message:a"_qs, u"root<root-message:r"_qs}) << QStringList{u"a"_qs} << QStringList{};
        QTest::newRow("root beginning after a message")
            << treeOf({u"main<root-message:x,y"_qs, u"root<x:r"_qs}) << QStringList{u"x"_qs, u"y"_qs} << QStringList{};
        // A branch that names no entrypoint hangs at no place, not even at the start of the
        // thread.
        QTest::newRow("branches without entrypoint")
            << treeOf({u"main<root-message:x,y"_qs, u"edit-1-y<:y2"_qs}) << QStringList{u"x"_qs, u"y"_qs}
            << QStringList{};
        QTest::newRow("empty or odd entrypoints")
            << QByteArray(R"({"branches": {"main": {"messages": ["x", "y"], "entrypoint": "root-message"},
                                           "edit-1-y": {"messages": ["y2"], "entrypoint": ""},
                                           "edit-2-y": {"messages": ["y3"], "entrypoint": null},
                                           "edit-3-y": {"messages": ["y4"], "entrypoint": 7}}})")
            << QStringList{u"x"_qs, u"y"_qs} << QStringList{};
        QTest::newRow("no messages shown") << twoEdits << QStringList{} << QStringList{};
    }
    void versions()
    {
        QFETCH(QByteArray, tree);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, expected);
        QCOMPARE(written(branchVersions(parsed(tree), shownIds(shown))), expected);
    }

    // Trees the service should never send: no crash, and versions only where they make sense.
    void malformedTrees_data()
    {
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("null") << QByteArray("null") << QStringList{u"a"_qs} << QStringList{};
        QTest::newRow("a list") << QByteArray(R"([{"main": {"messages": ["a"]}}])") << QStringList{u"a"_qs} << QStringList{};
        QTest::newRow("a text") << QByteArray(R"("tree")") << QStringList{u"a"_qs} << QStringList{};
        QTest::newRow("no branches") << QByteArray(R"({"artifacts": {}})") << QStringList{u"a"_qs} << QStringList{};
        QTest::newRow("branches a list")
            << QByteArray(R"({"branches": [{"messages": ["a"], "entrypoint": "root-message"}]})") << QStringList{u"a"_qs}
            << QStringList{};
        // With main unreadable, a has no known continuation, and after it edit-1-b is the single
        // candidate.
        QTest::newRow("a branch record that is a number")
            << QByteArray(R"({"branches": {"main": 3, "edit-1-b": {"messages": ["b2"], "entrypoint": "a"}}})")
            << QStringList{u"a"_qs, u"b2"_qs} << QStringList{};
        // A message list of the wrong kind does not remove main, which still starts at
        // root-message. In the other list the number, the null and the object are passed over and
        // b2 is still found, giving index 1 of 2.
        QTest::newRow("odd message lists")
            << QByteArray(R"({"branches": {"main": {"messages": "a", "entrypoint": "root-message"},
                                           "edit-1-b": {"messages": [1, null, {"id": "x"}, "b2"], "entrypoint": "root-message"}}})")
            << QStringList{u"b2"_qs} << QStringList{u"b2 1/2 main,edit-1-b"_qs};
        QTest::newRow("entrypoint nobody holds")
            << treeOf({u"main<root-message:a,b"_qs, u"edit-1-x<gone:c"_qs}) << QStringList{u"a"_qs, u"b"_qs}
            << QStringList{};
        // The tree is not checked against the shown messages: main lists something after a, and
        // that is enough to make it a version beside edit-1-m.
        QTest::newRow("a listed message that is gone")
            << treeOf({u"main<root-message:a,gone"_qs, u"edit-1-m<a:m2"_qs}) << QStringList{u"a"_qs, u"m2"_qs}
            << QStringList{u"m2 1/2 main,edit-1-m"_qs};
        // Following these entrypoints upwards would never reach a start, and edit-3-c even points
        // into itself. Looking only at the previous message, no place here has two candidates.
        QTest::newRow("entrypoints in a cycle")
            << treeOf({u"edit-1-a<b:a"_qs, u"edit-2-b<a:b"_qs, u"edit-3-c<c:c"_qs})
            << QStringList{u"a"_qs, u"b"_qs, u"c"_qs} << QStringList{};
        // main starts at c2, which leads back to it through edit-1-b, so nothing starts at
        // root-message and a gets no entry. The fork after a can still be read: main goes on with
        // b, edit-1-b with b2.
        QTest::newRow("a cycle beside main")
            << treeOf({u"main<c2:a,b"_qs, u"edit-1-b<a:b2"_qs, u"edit-2-c<b2:c2"_qs})
            << QStringList{u"a"_qs, u"b2"_qs} << QStringList{u"b2 1/2 main,edit-1-b"_qs};
        // Both branches list y, so either may be taken as its owner. The index is left open, but
        // the two versions and their order are not.
        QTest::newRow("a message listed by two branches")
            << treeOf({u"main<root-message:x,y"_qs, u"edit-1-y<x:y"_qs}) << QStringList{u"x"_qs, u"y"_qs}
            << QStringList{u"y ?/2 main,edit-1-y"_qs};
        // The result is keyed by message id, so both showings of y share one entry. The second x
        // comes after y, where main ends, and gets none.
        QTest::newRow("a message shown twice")
            << treeOf({u"main<root-message:x,y"_qs, u"edit-1-y<x:y2"_qs}) << QStringList{u"x"_qs, u"y"_qs, u"x"_qs, u"y"_qs}
            << QStringList{u"y 0/2 main,edit-1-y"_qs};
    }
    void malformedTrees()
    {
        QFETCH(QByteArray, tree);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, expected);
        const QStringList actual = written(branchVersions(parsed(tree), shownIds(shown)));
        // matches() gives no more than yes or no, so the written versions are passed on as the
        // failure text.
        QVERIFY2(matches(actual, expected), qPrintable(actual.join(u" | ")));
    }

    // An address counts when it is a text that is not empty, held as url inside the record's
    // content.
    void treeImages_data()
    {
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<QStringList>("expected");
        // The second record has no id of its own, so the key must be the member's name in
        // artifacts. Further members such as kind do not matter.
        QTest::newRow("two images")
            << singleQuoted("{'branches': {}, 'artifacts': {'a1': {'id': 'a1', 'content': {'url': 'http://h/a1.png'}},"
                          "'a2': {'content': {'url': 'http://h/a2.png', 'kind': 'image'}}}}")
            << QStringList{u"a1=http://h/a1.png"_qs, u"a2=http://h/a2.png"_qs};
        // Six records fail in different ways: no url, an empty one, a number, a content that is
        // itself a text, a url outside content, and a null record. Each is skipped by itself, so
        // a7 after them is still read.
        QTest::newRow("records without an address")
            << singleQuoted("{'artifacts': {'a1': {'content': {}}, 'a2': {'content': {'url': ''}}, 'a3': {'content': {'url': 5}},"
                          "'a4': {'content': 'http://h/a4.png'}, 'a5': {'url': 'http://h/a5.png'}, 'a6': null,"
                          "'a7': {'content': {'url': 'http://h/a7.png'}}}}")
            << QStringList{u"a7=http://h/a7.png"_qs};
        QTest::newRow("artifacts a list") << singleQuoted("{'artifacts': [{'content': {'url': 'http://h/a.png'}}]}")
                                          << QStringList{};
        QTest::newRow("no artifacts") << singleQuoted("{'branches': {}}") << QStringList{};
        QTest::newRow("not an object") << QByteArray("[1, 2]") << QStringList{};
    }
    void treeImages()
    {
        QFETCH(QByteArray, tree);
        QFETCH(QStringList, expected);
        const QHash<QString, QString> urls = artifactUrls(parsed(tree));
        QStringList actual;
        for (auto it = urls.cbegin(); it != urls.cend(); ++it)
            actual << it.key() + u'=' + it.value();
        actual.sort();
        QCOMPARE(actual, expected);
    }

    // Where the navigator goes: the first item of the message at the fork.
    void navigatorPlacement_data()
    {
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<QByteArray>("messages"); // [{id, role, text?, images?}]
        QTest::addColumn<QStringList>("items");   // every item id, in order
        QTest::addColumn<QStringList>("navigators");

        const QByteArray retried = treeOf({u"main<root-message:h,a1"_qs, u"retry-1-a1<h:a2"_qs});
        QTest::newRow("after a retry: the new answer")
            << retried << QByteArray(R"([{"id": "h", "role": "human", "text": "hola"}, {"id": "a2", "role": "ai", "text": "otra"}])")
            << QStringList{u"h"_qs, u"a2"_qs} << QStringList{u"a2 1/2 main,retry-1-a1"_qs};
        QTest::newRow("the first answer, shown again")
            << retried << QByteArray(R"([{"id": "h", "role": "human", "text": "hola"}, {"id": "a1", "role": "ai", "text": "una"}])")
            << QStringList{u"h"_qs, u"a1"_qs} << QStringList{u"a1 0/2 main,retry-1-a1"_qs};
        // The fork is at t1, the first message of the retry, so the navigator belongs on the
        // tool's item and not on the answer text after it.
        QTest::newRow("an answer that begins with a tool")
            << treeOf({u"main<root-message:h,a1"_qs, u"retry-1-a1<h:t1,a2"_qs})
            << QByteArray(R"([{"id": "h", "role": "human", "text": "hola"}, {"id": "t1", "role": "tool"},
                             {"id": "a2", "role": "ai", "text": "otra"}])")
            << QStringList{u"h"_qs, u"t1"_qs, u"a2"_qs} << QStringList{u"t1 1/2 main,retry-1-a1"_qs};
        // a2 is the message at the fork, but its empty text makes no item. Its navigator passes to
        // t1, the next item shown; otherwise the user would have no way back to the first answer.
        QTest::newRow("an answer whose first message shows nothing")
            << treeOf({u"main<root-message:h,a1"_qs, u"retry-1-a1<h:a2,t1,a3"_qs})
            << QByteArray(R"([{"id": "h", "role": "human", "text": "hola"}, {"id": "a2", "role": "ai", "text": ""},
                             {"id": "t1", "role": "tool"}, {"id": "a3", "role": "ai", "text": "hecho"}])")
            << QStringList{u"h"_qs, u"t1"_qs, u"a3"_qs} << QStringList{u"t1 1/2 main,retry-1-a1"_qs};
        QTest::newRow("after an edit: the new version")
            << treeOf({u"main<root-message:h1,a1,h2,a2"_qs, u"edit-1-h2<a1:h3,a3"_qs})
            << QByteArray(R"([{"id": "h1", "role": "human", "text": "uno"}, {"id": "a1", "role": "ai", "text": "1"},
                             {"id": "h3", "role": "human", "text": "tres"}, {"id": "a3", "role": "ai", "text": "3"}])")
            << QStringList{u"h1"_qs, u"a1"_qs, u"h3"_qs, u"a3"_qs} << QStringList{u"h3 1/2 main,edit-1-h2"_qs};
        // A message with images and no text makes a single item whose id is the message's with
        // "-imgs" added, and the navigator goes there.
        const QByteArray firstEdited = treeOf({u"main<root-message:h1,a1"_qs, u"edit-1-h1<root-message:h2"_qs});
        QTest::newRow("images only: the image row")
            << firstEdited << QByteArray(R"([{"id": "h2", "role": "human", "images": ["art-1"]}])")
            << QStringList{u"h2-imgs"_qs} << QStringList{u"h2-imgs 1/2 main,edit-1-h1"_qs};
        // Here one message makes two items. The navigator is on the first alone, so it is not
        // drawn twice for one place.
        QTest::newRow("text and images: the text")
            << firstEdited << QByteArray(R"([{"id": "h2", "role": "human", "text": "mira", "images": ["art-1"]}])")
            << QStringList{u"h2"_qs, u"h2-imgs"_qs} << QStringList{u"h2 1/2 main,edit-1-h1"_qs};
    }
    void navigatorPlacement()
    {
        QFETCH(QByteArray, tree);
        QFETCH(QByteArray, messages);
        QFETCH(QStringList, items);
        QFETCH(QStringList, navigators);

        ChatState chat;
        chat.chatId = u"chat-1"_qs;
        chat.tree = parsed(tree);
        chat.artifactUrls.insert(u"art-1"_qs, u"data:image/jpeg;base64,AA=="_qs);
        // The parsed value is kept in a named variable because the loop below walks a reference
        // into it; calling as_array() on the temporary would leave that reference dangling.
        const value shownMessages = parsed(messages);
        for (const value &shown : shownMessages.as_array()) {
            object record{{"id", shown.as_object().at("id")}, {"role", shown.as_object().at("role")}, {"artifacts", array{}}, {"metadata", object{}}};
            object content;
            // An empty text is copied as it is, apart from a missing one: the row with an answer
            // that shows nothing needs it.
            if (const value *text = json::member(shown, "text"))
                content["text"] = *text;
            // A tool message replaces the whole content, so a text given in its row would be
            // dropped.
            if (json::textMember(shown, "role") == u"tool")
                content = object{{"tool_call_id", "c1"}, {"tool_name", "search"}, {"tool_input", object{}}, {"resolved", true}};
            if (const value *images = json::member(shown, "images")) {
                for (const value &image : images->as_array())
                    record["artifacts"].as_array().push_back(object{{"id", image}, {"direction", "input"}});
            }
            record["content"] = content;
            chat.messages.push_back(object{{"message", record}, {"fingerprint", ""}});
        }

        const QList<ThreadItem> built = buildThreadItems(chat, nullptr);
        QStringList ids;
        QStringList placed;
        for (const ThreadItem &item : built) {
            ids << item.id;
            // The format is that of written(), but nothing is sorted here: the order of the items
            // is part of what is tested.
            if (item.versions)
                placed << u"%1 %2/%3 %4"_qs.arg(item.id).arg(item.versions->index).arg(item.versions->total)
                              .arg(item.versions->versions.join(u','));
        }
        QCOMPARE(ids, items);
        QCOMPARE(placed, navigators);

        // The thread's rows carry the same navigator; rows without one count no versions.
        ThreadModel model;
        // The tester checks the model on its change signals, so it has to be attached before
        // apply() puts in the rows.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.apply(built);
        // A failed QCOMPARE leaves the function, which keeps built[row] below within its range if
        // the model has more rows than items.
        QCOMPARE(model.rowCount(), int(built.size()));
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex at = model.index(row);
            const ThreadItem &item = built[row];
            // The total tells whether there is a navigator. An index of 0 cannot, because it is
            // also the index of the first version.
            QCOMPARE(model.data(at, ThreadModel::VersionTotalRole).toInt(), item.versions ? item.versions->total : 0);
            QCOMPARE(model.data(at, ThreadModel::VersionIndexRole).toInt(), item.versions ? item.versions->index : 0);
            QCOMPARE(model.data(at, ThreadModel::VersionsRole).toStringList(),
                     item.versions ? item.versions->versions : QStringList());
        }
        const QHash<int, QByteArray> names = model.roleNames();
        // Delegates bind to these names, which the compiler does not check against them, so a
        // renamed role would otherwise go unnoticed.
        QCOMPARE(names.value(ThreadModel::VersionIndexRole), QByteArray("versionIndex"));
        QCOMPARE(names.value(ThreadModel::VersionTotalRole), QByteArray("versionTotal"));
        QCOMPARE(names.value(ThreadModel::VersionsRole), QByteArray("versions"));
    }

    // A chat without a tree yet shows no navigator at all.
    void noTreeNoNavigator()
    {
        ChatState chat;
        chat.chatId = u"chat-1"_qs;
        // This message has no content, artifacts or metadata and must still make one item; the
        // size check below also protects the access to built[0].
        chat.messages = shownIds({u"h"_qs});
        const QList<ThreadItem> built = buildThreadItems(chat, nullptr);
        QCOMPARE(built.size(), 1);
        QVERIFY(!built[0].versions);
    }
};

// QTEST_MAIN supplies main(). The moc output is included after it because a Q_OBJECT class defined
// in a source file has no header through which moc's code could be built.
QTEST_MAIN(BranchingTest)
#include "tst_branching.moc"
