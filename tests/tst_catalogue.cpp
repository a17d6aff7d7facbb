/*
 * Hands replies to a Catalogue and checks what a view would notice: the rows and their order, the
 * values of the roles, the change signals and the load status. Most tests build a reply from a
 * list of ids, pass it to setReply() and read the keys back row by row, so expected and actual are
 * plain lists. Where a reload is measured, a first reply goes in before the spies are attached, so
 * that they count the second one alone.
 */
#include "catalogue.h"

#include <boost/json.hpp>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace zorv;

namespace {

// A models reply whose records are named by the ids given, each with a description.
boost::json::value models(const QStringList &ids, const QString &description = QStringLiteral("d"))
{
    // The object keeps the order of insertion, and that order is what the catalogue's rows are
    // compared with. An id given twice would end up as one record.
    boost::json::object reply;
    for (const QString &id : ids) {
        const std::string key = id.toStdString();
        reply[key] = boost::json::object{{"id", key}, {"description", description.toStdString()}};
    }
    return reply;
}

QStringList keys(const Catalogue &catalogue)
{
    QStringList list;
    for (int row = 0; row < catalogue.rowCount(); ++row)
        list << catalogue.index(row).data(Catalogue::KeyRole).toString();
    return list;
}

} // namespace

class CatalogueTest : public QObject {
    Q_OBJECT
private slots:
    // Reloads reach the rows by small changes: rows of records that stay are kept (reordered in
    // one layout change when needed), so a view's delegates survive; the result is the reply's order.
    void reloadsChangeRowsInPlace_data()
    {
        // The last three columns count signals, not rows: neighbouring rows that come or go
        // together make one signal, so the first load of three records counts as 1.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("reordered");
        QTest::newRow("first load") << QStringList() << QStringList{"a", "b", "c"} << 1 << 0 << 0;
        QTest::newRow("same list") << QStringList{"a", "b"} << QStringList{"a", "b"} << 0 << 0 << 0;
        QTest::newRow("one added in the middle") << QStringList{"a", "c"} << QStringList{"a", "b", "c"} << 1 << 0 << 0;
        QTest::newRow("one removed") << QStringList{"a", "b", "c"} << QStringList{"a", "c"} << 0 << 1 << 0;
        QTest::newRow("reordered") << QStringList{"a", "b", "c"} << QStringList{"c", "a", "b"} << 0 << 0 << 1;
        QTest::newRow("emptied") << QStringList{"a", "b"} << QStringList() << 0 << 1 << 0;
        // a and c are not neighbours and go in two removals, leaving b, d. One layout change turns
        // them into d, b. Then x goes between them and y, z together at the end, which makes two
        // insertions.
        QTest::newRow("mixed") << QStringList{"a", "b", "c", "d"} << QStringList{"d", "x", "b", "y", "z"} << 2 << 2 << 1;
        // The kept b and d separate a, c and e, so the three new rows cannot share an insertion.
        QTest::newRow("new ones around kept ones") << QStringList{"b", "d"} << QStringList{"a", "b", "c", "d", "e"} << 3 << 0 << 0;
    }

    void reloadsChangeRowsInPlace()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, reordered);
        Catalogue catalogue(Catalogue::Kind::Models);
        QAbstractItemModelTester tester(&catalogue, QAbstractItemModelTester::FailureReportingMode::QtTest);
        catalogue.setReply(models(before));
        QSignalSpy resets(&catalogue, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&catalogue, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(&catalogue, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moves(&catalogue, &QAbstractItemModel::layoutChanged);
        QSignalSpy edits(&catalogue, &QAbstractItemModel::dataChanged);
        catalogue.setReply(models(after));
        QCOMPARE(keys(catalogue), after);
        // A reset would also give the right rows, but a view would then drop its delegates, so it
        // must not be used as a shortcut.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserts.size(), inserted);
        QCOMPARE(removes.size(), removed);
        QCOMPARE(moves.size(), reordered);
        // Both replies use the same default description, so a kept record has nothing to report
        // even when its row moves.
        QCOMPARE(edits.size(), 0);
        for (const QString &key : after)
            QCOMPARE(catalogue.indexOf(key), int(after.indexOf(key)));
    }

    void anEditedRecordChangesOnlyItsRow()
    {
        Catalogue catalogue(Catalogue::Kind::Models);
        catalogue.setReply(models({"a", "b", "c"}));
        auto reply = models({"a", "b", "c"});
        // Assigning to a member that exists keeps its place in the object, so b stays at row 1 and
        // the reload differs in this one value.
        reply.as_object()["b"].as_object()["description"] = "new";
        QSignalSpy edits(&catalogue, &QAbstractItemModel::dataChanged);
        catalogue.setReply(reply);
        QCOMPARE(edits.size(), 1);
        // The first argument of dataChanged is the top left index of the changed range.
        QCOMPARE(edits.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(catalogue.index(1).data(Catalogue::DescriptionRole).toString(), QStringLiteral("new"));
    }

    // Records are read whatever shape they come in; those without a key, hidden packages and
    // repeated keys are left out.
    void recordsOfAnyShape()
    {
        Catalogue agents(Catalogue::Kind::Agents);
        // The key comes from agent_id, not from the member's name: x has none, y is no object, and
        // d repeats the key of a, so three rows remain. In b the other members have the wrong
        // types, which costs it those values but not its row.
        agents.setReply(boost::json::parse("{"
            "\"a\": {\"agent_id\": \"a\"},"
            "\"b\": {\"agent_id\": \"b\", \"frontend_info\": 7, \"state\": \"up\", \"config\": []},"
            "\"c\": {\"agent_id\": \"c\", \"frontend_info\": {\"display_name\": \"Cee\", \"visuals\": {\"accent_color\": \"#12ab34\"}},"
            "\"state\": {\"available\": true, \"error_description\": null}},"
            "\"x\": {\"name\": \"no key\"},"
            "\"y\": 3,"
            "\"d\": {\"agent_id\": \"a\"}"
            "}"));
        QCOMPARE(keys(agents), (QStringList{"a", "b", "c"}));
        QCOMPARE(agents.index(0).data(Catalogue::NameRole).toString(), QString());
        QCOMPARE(agents.index(1).data(Catalogue::AvailableRole).toBool(), false);
        QCOMPARE(agents.index(1).data(Catalogue::ModelRole).toString(), QString());
        QCOMPARE(agents.index(2).data(Catalogue::NameRole).toString(), QStringLiteral("Cee"));
        QCOMPARE(agents.index(2).data(Catalogue::AvailableRole).toBool(), true);
        // The accent colour gets "CE" appended; without one, white takes its place, as row 0
        // shows. The blue role does not follow the accent.
        QCOMPARE(agents.index(2).data(Catalogue::CyanRole).toString(), QStringLiteral("#12ab34CE"));
        QCOMPARE(agents.index(2).data(Catalogue::BlueRole).toString(), QStringLiteral("#30303033"));
        QCOMPARE(agents.index(0).data(Catalogue::CyanRole).toString(), QStringLiteral("#FFFFFFCE"));

        Catalogue packages(Catalogue::Kind::Packages);
        // A package is left out when its list of hints contains "hidden". In odd the hint is a
        // text instead of a list, so it stays. An empty display name gives way to the key for
        // packages, whereas the agent above keeps an empty name.
        packages.setReply(boost::json::parse(R"({
            "web": {"package_id": "web", "display_name": "", "frontend_hints": []},
            "internal": {"package_id": "internal", "frontend_hints": ["x", "hidden"]},
            "odd": {"package_id": "odd", "frontend_hints": "hidden"}
        })"));
        QCOMPARE(keys(packages), (QStringList{"web", "odd"}));
        QCOMPARE(packages.index(0).data(Catalogue::NameRole).toString(), QStringLiteral("web"));

        Catalogue notAnObject(Catalogue::Kind::Tools);
        notAnObject.setReply(boost::json::parse("[1, 2]"));
        QCOMPARE(notAnObject.count(), 0);
        // A reply of the wrong shape counts as an empty list that did load, not as a failure.
        QCOMPARE(notAnObject.status(), Catalogue::Ready);
    }

    void statusThroughAReload()
    {
        Catalogue catalogue(Catalogue::Kind::Models);
        QCOMPARE(catalogue.status(), Catalogue::Idle);
        catalogue.setReply(models({"a"}));
        catalogue.setLoading();
        QCOMPARE(catalogue.status(), Catalogue::Loading);
        QCOMPARE(catalogue.count(), 1); // the items stay while loading...
        catalogue.setFailed(QStringLiteral("boom"));
        QCOMPARE(catalogue.status(), Catalogue::Error);
        QCOMPARE(catalogue.error(), QStringLiteral("boom"));
        QCOMPARE(catalogue.count(), 1); // ...and after a failure
        // A new attempt clears the old error text at once, before its result is known.
        catalogue.setLoading();
        QCOMPARE(catalogue.error(), QString());
        // Unlike loading or failing, reset() drops the items too.
        catalogue.reset();
        QCOMPARE(catalogue.status(), Catalogue::Idle);
        QCOMPARE(catalogue.count(), 0);
    }

    // Ten thousand models load, and reload unchanged, without work per row.
    void manyModels()
    {
        QStringList ids;
        for (int i = 0; i < 10000; ++i)
            ids << QStringLiteral("provider:model-%1").arg(i);
        Catalogue catalogue(Catalogue::Kind::Models);
        QSignalSpy inserts(&catalogue, &QAbstractItemModel::rowsInserted);
        catalogue.setReply(models(ids));
        // One insertion for the whole load; a signal per row would make a view do its work ten
        // thousand times.
        QCOMPARE(inserts.size(), 1);
        QSignalSpy edits(&catalogue, &QAbstractItemModel::dataChanged);
        catalogue.setReply(models(ids));
        QCOMPARE(edits.size(), 0);
        QCOMPARE(catalogue.indexOf(QStringLiteral("provider:model-9999")), 9999);
        // Reversed, and a persistent index (a view's current row) follows its record.
        const QPersistentModelIndex watched = catalogue.index(42);
        std::reverse(ids.begin(), ids.end());
        QSignalSpy layouts(&catalogue, &QAbstractItemModel::layoutChanged);
        catalogue.setReply(models(ids));
        QCOMPARE(layouts.size(), 1);
        QCOMPARE(keys(catalogue), ids);
        QCOMPARE(watched.data(Catalogue::KeyRole).toString(), QStringLiteral("provider:model-42"));
    }
};

QTEST_MAIN(CatalogueTest)
#include "tst_catalogue.moc"
