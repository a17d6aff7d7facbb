// The news: the feed and its read marks, the reader's state, media addresses and dates, and the
// news view offscreen against a scripted agent service.

#include "agentserviceclient.h"
#include "agenttext.h"
#include "coro.h"
#include "englishtexts.h"
#include "fakehost.h"
#include "fakeserver.h"
#include "json.h"
#include "newsitems.h"
#include "newsmedia.h"
#include "newsprovider.h"
#include "newsreader.h"
#include "newsstandin.h"
#include "pagemodules.h"
#include "picturing.h"
#include "preferences.h"
#include "scriptedservice.h"
#include "translator.h"
#include "viewdriver.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <glib.h>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zorv;
using namespace Qt::StringLiterals;
using boost::json::object;
using boost::json::value;

namespace {

// Threads of the media stack: GLib's pool threads ("pool-" and the program's name) and those that
// ran a GStreamer task (named by the task's element and pad, "queue0:src"). No thread of Qt's own
// has either form.
QStringList mediaThreads()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // Linux lists one folder per thread here, named by the thread's id, and its comm file holds
    // the thread's name with a line break that trimmed() removes. Threads can end while the loop
    // runs, so an entry in the list may have no file left to open.
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly))
            continue; // it has just gone
        const QString name = QString::fromUtf8(comm.readAll().trimmed());
        // The kernel keeps no more than 15 characters of a thread's name, so the test goes by the
        // beginning or by a colon and not by a whole name: "queue0:src" matches through its colon.
        if (name.startsWith(QStringLiteral("pool-")) || name.contains(u':'))
            names << name;
    }
    return names;
}

// Responses of the scripted service are filed under method and path. The content and media entries
// further down build their keys in the same form.
const QByteArray feedKey = "GET /news/";
// A fixed address for checks that compare addresses as text. No test here expects an answer from
// it.
const QUrl serviceBase(u"http://127.0.0.1:37548"_s);

// One feed entry as the service writes it.
QByteArray entry(const QString &id, const QByteArray &version, const QString &title,
                 const QString &createdAt, const QString &summary = {}, const QString &author = {})
{
    // The version goes in as raw JSON: 1 becomes a number, "v7" with its quotes a text, null a
    // null. The texts are not escaped, so a quote or backslash in a title would break the feed.
    // Passing the values in one arg() call matters too, since a "%2" inside a title is then not
    // replaced in turn.
    return QStringLiteral(R"("%1": {"news_id": "%1", "version": %2, "title": "%3", "summary": "%4", "author": "%5", "created_at": "%6"})")
        .arg(id, QString::fromUtf8(version), title, summary, author, createdAt)
        .toUtf8();
}

QByteArray feedOf(const QList<QByteArray> &entries)
{
    // Joins the entries into one JSON object, with a comma before each entry but the first; an
    // empty list gives "{}". The entries keep the order given, which lets a test hand them over
    // unsorted and see the sorting happen.
    QByteArray body = "{";
    for (qsizetype i = 0; i < entries.size(); ++i)
        body += (i ? ", " : "") + entries[i];
    return body + '}';
}

QStringList idsOf(const QList<NewsItem> &items)
{
    QStringList ids;
    for (const NewsItem &item : items)
        ids << item.newsId;
    return ids;
}

// Reads the ids through rowCount() and data(), as a view would, so a test that compares them also
// covers the model and not just the list behind it.
QStringList modelIds(const NewsItemsModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.data(model.index(row), NewsItemsModel::NewsIdRole).toString();
    return ids;
}

// A page's news over a scripted service: its client, its preferences in a host's store shared with
// any other page made on the same host, and its provider.
struct NewsPage {
    NewsPage(ScriptedService &service, FakeHost &host, QUrl base = {})
        : client(base.isEmpty() ? service.url() : base, &network),
          preferences(host.bridge(u"overlay"_s)),
          provider(&client, &preferences)
    {
    }

    // Starts the provider and waits for its first load to end.
    bool start()
    {
        provider.start();
        // True means that the load has ended, well or badly: Error counts too, and the caller
        // checks which of the two it was. False comes after five seconds of Loading.
        return QTest::qWaitFor([this] { return provider.status() != NewsProvider::Status::Loading; }, 5000);
    }

    // Runs the load as a task to its end, so the new rows can be checked as soon as it returns.
    // The provider's own reload() differs: it returns while the status is still Loading.
    bool reload()
    {
        runTask(provider.load());
        return provider.status() != NewsProvider::Status::Loading;
    }

    // The order of these members is needed. They are built from top to bottom and destroyed from
    // bottom to top, and the client uses the network while the provider holds pointers to the
    // client and the preferences, so whatever is pointed to outlives its user.
    QNetworkAccessManager network;
    AgentServiceClient client;
    Preferences preferences;
    NewsProvider provider;
};

// A scripted service that gives one article's content and, optionally, a file beside it.
void serveArticle(ScriptedService &service, const QString &id, const QString &title, const QString &markdown)
{
    // Replaces the feed with one that lists just this article, at version 1. A second call on the
    // same service therefore takes the earlier article out of the feed, though its content stays
    // in place.
    service.set(feedKey, 200, feedOf({entry(id, "1", title, u"2026-12-10T12:00:00Z"_s, {}, u"Equipo Zorv"_s)}));
    // The id is encoded because the request is made with the encoded path: "notas de diciembre" is
    // filed under GET /news/notas%20de%20diciembre/content. Under the plain id the request would
    // find no response.
    const QByteArray encoded = QUrl::toPercentEncoding(id);
    service.responses["GET /news/" + encoded + "/content"] =
        RawHttpServer::response(200, "OK", markdown.toUtf8(), "text/markdown; charset=utf-8");
}

QQuickItem *visibleItem(QQuickView &view, const QString &name)
{
    return viewdriver::findIn(view.contentItem(), name);
}

// The news screen offscreen over a provider, in English.
struct NewsView {
    // The provider is held by reference, so it must live longer than the view. In the tests the
    // page is declared before the view, which gives that order.
    explicit NewsView(NewsProvider &provider) : provider(provider) {}

    bool load()
    {
        // Translator, import path and initial properties come before setSource(), because the
        // screen is created inside that call. Bindings that use the texts or the provider are
        // evaluated there, and initial properties given later would not reach it.
        Translator::provide(window.engine(), &texts);
        window.engine()->addImportPath(u"qrc:/qt/qml"_s);
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        window.setInitialProperties({{"news", QVariant::fromValue(&provider)}});
        window.resize(900, 800);
        window.setSource(QUrl(u"qrc:/qt/qml/Zorv/Support/NewsScreen.qml"_s));
        // A null root means that the QML did not load. The errors are printed because the caller
        // sees no more than false.
        if (!window.rootObject()) {
            qWarning() << window.errors();
            return false;
        }
        window.show();
        reader = window.rootObject()->property("reader").value<NewsReader *>();
        return reader && QTest::qWaitForWindowExposed(&window);
    }

    QQuickItem *item(const QString &name) { return viewdriver::findIn(window.contentItem(), name); }

    // Clicks the row of an article and waits until the article is typed out and shown whole.
    bool openRowOf(const QString &newsId)
    {
        // Rows appear after the provider has loaded, so the first one is waited for. If no row has
        // the wanted id nothing is clicked, and the comparison with openId() below turns that into
        // false.
        if (!QTest::qWaitFor([this] { return item(u"newsRow"_s) != nullptr; }, 5000))
            return false;
        for (QQuickItem *row : viewdriver::findAll(window.contentItem(), u"newsRow"_s)) {
            if (row->property("newsId").toString() == newsId) {
                viewdriver::click(window, row);
                break;
            }
        }
        // Three things have to be over: the content has arrived, the typewriter has finished and
        // the document has rendered. With the last two still running, blocks would go on changing
        // under the caller.
        return reader->openId() == newsId && QTest::qWaitFor([this] {
                   return reader->contentStatus() == NewsReader::ContentStatus::Ready && !reader->revealing() &&
                          !reader->document()->rendering();
               }, 15000);
    }

    // The article's first video, scrolled into view.
    QQuickItem *video()
    {
        // The list creates items for the blocks near the screen, so a video at the end of a long
        // article does not exist until the list is scrolled there. The article must be open
        // already, and the result is null if no video appears in five seconds.
        QMetaObject::invokeMethod(item(u"newsBlocks"_s), "positionViewAtEnd");
        QTest::qWaitFor([this] { return item(u"newsVideo"_s) != nullptr; }, 5000);
        return item(u"newsVideo"_s);
    }

    NewsProvider &provider;
    // Declared before the window so that it is destroyed after it: the window's engine refers to
    // these texts until the scene is gone.
    EnglishTexts texts;
    QQuickView window;
    NewsReader *reader = nullptr;
};

} // namespace

// The tests go from plain functions to the provider's model, then to a reader without a window,
// and last to the whole screen. Tests that need a service or a host make their own, so feeds and
// read marks do not pass between them; the settings made in initTestCase() hold for the whole
// process.
class NewsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Qt wants the graphics API chosen before the first Quick window exists. The software
        // renderer needs no graphics card, which suits an offscreen run.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerPageModules();
        // A movie's streaming threads go back to GLib's pool when its player ends, and an idle one
        // leaves by itself 15 seconds later: at any moment, the process's exit included, where
        // LeakSanitizer, which stops every thread to look for leaks, fails when one ends under it.
        // With no idle thread kept, each leaves as its player ends.
        g_thread_pool_set_max_unused_threads(0);
    }

    // The media stack's threads are gone before the process ends (see above).
    void cleanupTestCase()
    {
        // The pool's threads end on their own time, so the count is polled and not read once. The
        // 0u matches the unsigned type the function returns, as QCOMPARE wants both sides of one
        // type.
        QTRY_COMPARE(g_thread_pool_get_num_unused_threads(), 0u);
        // And the last of them has left, not only been told to.
        QTRY_VERIFY2(mediaThreads().isEmpty(), qPrintable(mediaThreads().join(u", ")));
    }

    // --- The feed -------------------------------------------------------------------------------

    void feedOrder_data()
    {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<QStringList>("ids");

        // The entries are given in the order old, new, mid, so neither keeping the feed's order
        // nor reversing it would produce the expected list.
        QTest::newRow("newest first") << feedOf({entry("old", "1", "Old", "2026-01-02T10:00:00Z"),
                                                 entry("new", "1", "New", "2026-03-01T10:00:00Z"),
                                                 entry("mid", "1", "Mid", "2026-02-01T10:00:00Z")})
                                      << QStringList{"new", "mid", "old"};
        // Code-point order would put "Beta" and "Zeta" before "alpha".
        QTest::newRow("same created_at: by title in locale order")
            << feedOf({entry("z", "1", "Zeta", "2026-12-01T12:00:00Z"), entry("a", "1", "alpha", "2026-12-01T12:00:00Z"),
                       entry("b", "1", "Beta", "2026-12-01T12:00:00Z")})
            << QStringList{"a", "b", "z"};
        // Both titles start with A once the accent is set aside, and "r" comes before "v", so
        // Árbol precedes Avión. By code points Á (U+00C1) would come after the plain A and the
        // order would be the other way round.
        QTest::newRow("same created_at: accents sort with their letter")
            << feedOf({entry("avion", "1", "Avión", "2026-12-01"), entry("arbol", "1", "Árbol", "2026-12-01")})
            << QStringList{"arbol", "avion"};
        // As text "2026-9-01" is after "2026-12-01", whatever the calendar says.
        QTest::newRow("created_at compared as text")
            << feedOf({entry("dec", "1", "December", "2026-12-01"), entry("sep", "1", "September", "2026-9-01")})
            << QStringList{"sep", "dec"};
        // Newest first means the greatest text first, and the letter "c" has a higher code than
        // the digit "2". An entry dated "coming soon" therefore stands above those with a real
        // date.
        QTest::newRow("created_at that is not a date")
            << feedOf({entry("dated", "1", "Dated", "2026-12-01"), entry("soon", "1", "Soon", "coming soon")})
            << QStringList{"soon", "dated"};
        QTest::newRow("values that are not objects are skipped")
            << QByteArray(R"({"a": 1, "b": "text", "c": null, "d": [1, 2], "e": {"news_id": "e", "version": 1, "title": "E", "created_at": "2026-01-01"}, "f": true})")
            << QStringList{"e"};
        QTest::newRow("entries without an id are skipped")
            << QByteArray(R"({"x": {"title": "No id", "created_at": "2026-01-02"}, "y": {"news_id": "y", "title": "Y", "created_at": "2026-01-01"}})")
            << QStringList{"y"};
        QTest::newRow("a feed that is not an object lists nothing") << QByteArray(R"("nothing")") << QStringList{};
    }

    void feedOrder()
    {
        QFETCH(QByteArray, feed);
        QFETCH(QStringList, ids);
        // The feed is first sorted by the plain function and then fetched through the service and
        // read from the model. When just the second half fails, the fault is in loading or in the
        // model and not in the sorting.
        const std::optional<value> parsed = json::parse(feed);
        QVERIFY(parsed);
        QCOMPARE(idsOf(newsItemsFromFeed(*parsed)), ids);

        // The provider lists the same, through the service.
        ScriptedService service;
        service.set(feedKey, 200, feed);
        FakeHost host;
        NewsPage page(service, host);
        // The tester follows the model's signals from its construction on and fails the test when
        // they disagree with the rows. It is made before start() so that the first insertion is
        // checked too.
        QAbstractItemModelTester tester(page.provider.items(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(page.start());
        QCOMPARE(page.provider.status(), NewsProvider::Status::Ready);
        QCOMPARE(modelIds(*page.provider.items()), ids);
    }

    void rowsShowTheFeed()
    {
        ScriptedService service;
        service.set(feedKey, 200,
                    feedOf({entry("a", "1", "Launch", "2026-12-10T12:00:00Z", "All of it", "Equipo Zorv"),
                            entry("b", "1", "Later", "coming soon")}));
        FakeHost host;
        NewsPage page(service, host);
        NewsItemsModel *items = page.provider.items();
        QAbstractItemModelTester tester(items, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(page.start());
        // "Later" comes first because its "coming soon" sorts above a date as text, so the launch
        // article is at row 1.
        QCOMPARE(modelIds(*items), (QStringList{"b", "a"}));
        const QModelIndex launch = items->index(1);
        QCOMPARE(items->data(launch, NewsItemsModel::TitleRole).toString(), u"Launch"_s);
        QCOMPARE(items->data(launch, NewsItemsModel::SummaryRole).toString(), u"All of it"_s);
        QCOMPARE(items->data(launch, NewsItemsModel::AuthorRole).toString(), u"Equipo Zorv"_s);
        // No language has been set yet, and the Spanish form is expected: that is what the
        // provider starts with.
        QCOMPARE(items->data(launch, NewsItemsModel::DateTextRole).toString(), newsDateText(u"2026-12-10T12:00:00Z"_s, u"es"_s));
        // A created_at that is not a date is shown as it stands.
        QCOMPARE(items->data(items->index(0), NewsItemsModel::DateTextRole).toString(), u"coming soon"_s);

        // Another language rewrites the dates of every row.
        QSignalSpy changed(items, &QAbstractItemModel::dataChanged);
        page.provider.setLanguage(u"en"_s);
        // One signal covers the rows together. The index taken before the change is still good,
        // since the rows have neither moved nor been replaced.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(items->data(launch, NewsItemsModel::DateTextRole).toString(), newsDateText(u"2026-12-10T12:00:00Z"_s, u"en"_s));
        // Guards the check above it: if the Spanish and English forms were the same text, that
        // comparison would pass without the change of language having done anything.
        QVERIFY(items->data(launch, NewsItemsModel::DateTextRole) != newsDateText(u"2026-12-10T12:00:00Z"_s, u"es"_s));
    }

    // A new feed changes rows in place: kept articles move, none is removed and inserted again.
    void reloadUpdatesByRows()
    {
        ScriptedService service;
        service.set(feedKey, 200,
                    feedOf({entry("a", "1", "A", "2026-03-01"), entry("b", "1", "B", "2026-02-01"),
                            entry("c", "1", "C", "2026-01-01")}));
        FakeHost host;
        NewsPage page(service, host);
        NewsItemsModel *items = page.provider.items();
        QAbstractItemModelTester tester(items, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(page.start());
        // A persistent index follows its row through moves and becomes invalid when the row is
        // removed. It starts at row 2 and shows below whether "c" was moved or taken out and put
        // back.
        const QPersistentModelIndex c(items->index(2));
        QSignalSpy resets(items, &QAbstractItemModel::modelReset);
        QSignalSpy removed(items, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(items, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(items, &QAbstractItemModel::dataChanged);

        // "b" leaves, "c" is rewritten with a newer date and goes first, "d" arrives.
        service.set(feedKey, 200,
                    feedOf({entry("a", "1", "A", "2026-03-01"), entry("c", "2", "C again", "2026-04-01"),
                            entry("d", "1", "D", "2026-01-15")}));
        QVERIFY(page.reload());
        // By date the new order is c (2026-04-01), a (2026-03-01), d (2026-01-15). One removal is
        // "b" and one insertion is "d"; had "c" been removed and inserted again, both counts would
        // be 2 and the persistent index invalid.
        QCOMPARE(modelIds(*items), (QStringList{"c", "a", "d"}));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(inserted.size(), 1);
        QVERIFY(c.isValid());
        QCOMPARE(c.row(), 0);
        QCOMPARE(c.data(NewsItemsModel::TitleRole).toString(), u"C again"_s);
        // The new title of "c" has to be announced as a data change, because a move by itself does
        // not make a view read a row's texts again.
        QVERIFY(!changed.isEmpty());

        // The same feed again changes nothing.
        changed.clear();
        // An identical feed must not send dataChanged, or a view would redraw its rows at each
        // reload for nothing.
        QVERIFY(page.reload());
        QCOMPARE(changed.size(), 0);
    }

    void feedFailure_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<QString>("error");

        // The message comes from the body's "detail" when the body is JSON that has one. A
        // plain-text body such as "upstream died" is not shown; the HTTP status text takes its
        // place.
        QTest::newRow("detail of a JSON error") << RawHttpServer::response(500, "Internal Server Error", R"({"detail": "Feed down"})")
                                                << u"Feed down"_s;
        QTest::newRow("plain-text body: the status text")
            << RawHttpServer::response(502, "Bad Gateway", "upstream died", "text/plain") << u"Bad Gateway"_s;
    }

    // A failed load shows the failure's text (the service's detail); a retry that succeeds clears it.
    void feedFailure()
    {
        QFETCH(QByteArray, response);
        QFETCH(QString, error);
        ScriptedService service;
        service.responses[feedKey] = response;
        FakeHost host;
        NewsPage page(service, host);
        QVERIFY(page.start());
        QCOMPARE(page.provider.status(), NewsProvider::Status::Error);
        QCOMPARE(page.provider.error(), error);

        service.set(feedKey, 200, feedOf({entry("a", "1", "A", "2026-03-01")}));
        QSignalSpy status(&page.provider, &NewsProvider::statusChanged);
        // reload() returns before the answer has come, so its immediate effects can be seen: the
        // status is Loading and the old error is gone. The user does not keep reading a failure
        // while the retry runs.
        page.provider.reload();
        QCOMPARE(page.provider.status(), NewsProvider::Status::Loading);
        QVERIFY(page.provider.error().isEmpty());
        QTRY_COMPARE(page.provider.status(), NewsProvider::Status::Ready);
        QVERIFY(page.provider.error().isEmpty());
        QCOMPARE(page.provider.items()->count(), 1);
    }

    void unreachableService()
    {
        ScriptedService service;
        FakeHost host;
        // Nothing listens at this address, so the failure comes without an HTTP response, and
        // there is neither a detail nor a status text to show. The message must still say more
        // than the generic "Unknown error".
        NewsPage page(service, host, closedPortUrl());
        QVERIFY(page.start());
        QCOMPARE(page.provider.status(), NewsProvider::Status::Error);
        QVERIFY(!page.provider.error().isEmpty());
        QVERIFY(page.provider.error() != u"Unknown error"_s);
    }

    // --- Read marks ------------------------------------------------------------------------------

    void unreadByVersion_data()
    {
        QTest::addColumn<QByteArray>("stored");  // news.read before the page starts; empty: absent
        QTest::addColumn<QByteArray>("version"); // the feed's version of article "a"
        QTest::addColumn<bool>("unread");

        // The rows follow one rule: an article is unread when the feed's version differs from the
        // stored one, in value or in JSON type, and a missing mark counts like null. So 1 against
        // "1" is unread, null against no mark is not, and null against a stored 1 is.
        QTest::newRow("never read") << QByteArray() << QByteArray("1") << true;
        QTest::newRow("read at this version") << QByteArray(R"({"a": 1})") << QByteArray("1") << false;
        QTest::newRow("read at version 1, the feed lists version 2") << QByteArray(R"({"a": 1})") << QByteArray("2") << true;
        QTest::newRow("text version read") << QByteArray(R"({"a": "v7"})") << QByteArray(R"("v7")") << false;
        QTest::newRow("text and number differ") << QByteArray(R"({"a": "1"})") << QByteArray("1") << true;
        QTest::newRow("another article read") << QByteArray(R"({"b": 1})") << QByteArray("1") << true;
        QTest::newRow("stored value that is no map") << QByteArray(R"([1, 2])") << QByteArray("1") << true;
        QTest::newRow("no version, never read: nothing to read") << QByteArray() << QByteArray("null") << false;
        QTest::newRow("no version, read at version 1") << QByteArray(R"({"a": 1})") << QByteArray("null") << true;
    }

    void unreadByVersion()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, version);
        QFETCH(bool, unread);
        ScriptedService service;
        service.set(feedKey, 200, feedOf({entry("a", version, "A", "2026-03-01")}));
        FakeHost host;
        NewsPage page(service, host);
        // The mark is written before start() because the provider takes the stored map over when
        // it starts. An empty column stands for a preference that was never set, which is not the
        // same as one holding an empty map.
        if (!stored.isEmpty())
            page.preferences.set(u"news.read"_s, *json::parse(stored));
        QSignalSpy hasUnread(&page.provider, &NewsProvider::hasUnreadChanged);
        QVERIFY(page.start());
        QCOMPARE(page.provider.isUnread(u"a"_s), unread);
        QCOMPARE(page.provider.items()->data(page.provider.items()->index(0), NewsItemsModel::UnreadRole).toBool(), unread);
        QCOMPARE(page.provider.hasUnread(), unread);
        // The spy was in place before the load, and the flag begins as false. Unread articles thus
        // cause one change, and a feed without them causes none.
        QCOMPARE(hasUnread.size(), unread ? 1 : 0);
    }

    // Reading an article at version 1 and seeing the feed list version 2 makes it unread again.
    void newVersionIsUnreadAgain()
    {
        ScriptedService service;
        service.set(feedKey, 200, feedOf({entry("a", "1", "A", "2026-03-01"), entry("b", "1", "B", "2026-02-01")}));
        FakeHost host;
        NewsPage page(service, host);
        QVERIFY(page.start());
        // Marks the article at the version now in the feed, 1. When version 2 is listed below, the
        // mark no longer matches, while "b" keeps both its version and its mark.
        page.provider.markRead(u"a"_s);
        QVERIFY(!page.provider.isUnread(u"a"_s));
        QVERIFY(page.provider.hasUnread()); // "b"
        page.provider.markRead(u"b"_s);
        QVERIFY(!page.provider.hasUnread());

        service.set(feedKey, 200, feedOf({entry("a", "2", "A", "2026-03-01"), entry("b", "1", "B", "2026-02-01")}));
        QSignalSpy hasUnread(&page.provider, &NewsProvider::hasUnreadChanged);
        QVERIFY(page.reload());
        QVERIFY(page.provider.isUnread(u"a"_s));
        QVERIFY(!page.provider.isUnread(u"b"_s));
        QVERIFY(page.provider.hasUnread());
        // The flag went from false to true with the reload, and that is signalled once, not once
        // per article.
        QCOMPARE(hasUnread.size(), 1);
    }

    // markRead stores the whole map under news.read; another page reads it back at its start.
    void readMarksPersist()
    {
        ScriptedService service;
        service.set(feedKey, 200, feedOf({entry("a", "3", "A", "2026-03-01"), entry("b", R"("x")", "B", "2026-02-01")}));
        FakeHost host;
        {
            // The first page lives in its own block so that it is gone before the second one
            // starts. What the second page knows about read articles can then come from nowhere
            // but the host's store.
            NewsPage first(service, host);
            QAbstractItemModelTester tester(first.provider.items(), QAbstractItemModelTester::FailureReportingMode::QtTest);
            QVERIFY(first.start());
            QSignalSpy changed(first.provider.items(), &QAbstractItemModel::dataChanged);
            first.provider.markRead(u"a"_s);
            first.provider.markRead(u"b"_s);
            QCOMPARE(changed.size(), 2);
            const std::optional<value> stored = first.preferences.get(u"news.read"_s);
            QVERIFY(stored);
            // The versions keep their JSON types in the store, 3 as a number and "x" as text.
            // Turned into text, the 3 would no longer equal the feed's number and the article
            // would be unread again.
            QCOMPARE(json::serialize(*stored), uR"({"a":3,"b":"x"})"_s);

            // A mark already there writes nothing: the store keeps what was put there meanwhile.
            first.preferences.set(u"news.read"_s, object{});
            first.provider.markRead(u"a"_s);
            QCOMPARE(json::serialize(*first.preferences.get(u"news.read"_s)), u"{}"_s);
            QCOMPARE(changed.size(), 2);
            // Puts the marks back, since the second page below is expected to find both articles
            // read.
            first.preferences.set(u"news.read"_s, *stored);
        }
        NewsPage second(service, host);
        QVERIFY(second.start());
        QVERIFY(!second.provider.isUnread(u"a"_s));
        QVERIFY(!second.provider.isUnread(u"b"_s));
        QVERIFY(!second.provider.hasUnread());
        // An article the feed does not list is neither unread nor marked.
        second.provider.markRead(u"zzz"_s);
        QVERIFY(!second.provider.isUnread(u"zzz"_s));
        QCOMPARE(json::serialize(*second.preferences.get(u"news.read"_s)), uR"({"a":3,"b":"x"})"_s);
    }

    // --- Media, videos, dates --------------------------------------------------------------------

    void mediaAddress_data()
    {
        QTest::addColumn<QString>("newsId");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("address");

        const QString folder = u"http://127.0.0.1:37548/news/zorv-1/"_s;
        const QString spaced = u"http://127.0.0.1:37548/news/notas%20de%20diciembre/"_s;
        QTest::newRow("./ is removed") << u"zorv-1"_s << u"./cover.png"_s << folder + u"cover.png"_s;
        QTest::newRow("/ is removed") << u"zorv-1"_s << u"/winter.png"_s << folder + u"winter.png"_s;
        QTest::newRow("plain name") << u"zorv-1"_s << u"tour.mov"_s << folder + u"tour.mov"_s;
        QTest::newRow("sub-folder") << u"zorv-1"_s << u"img/a.png"_s << folder + u"img/a.png"_s;
        QTest::newRow("id percent-encoded") << u"notas de diciembre"_s << u"./a.png"_s << spaced + u"a.png"_s;
        // The slash of the id is encoded as %2F, which keeps the id one segment of the path. As a
        // plain slash it would name a folder "b" inside an article "a".
        QTest::newRow("id with a slash") << u"a/b"_s << u"x.png"_s << u"http://127.0.0.1:37548/news/a%2Fb/x.png"_s;
        QTest::newRow("query kept") << u"zorv-1"_s << u"clip.MP4?x=1"_s << folder + u"clip.MP4?x=1"_s;
        QTest::newRow("dots in the query are not path") << u"zorv-1"_s << u"a.png?next=../b"_s
                                                        << folder + u"a.png?next=../b"_s;
        QTest::newRow("../ stays in the folder") << u"zorv-1"_s << u"../x.png"_s << folder + u"x.png"_s;
        QTest::newRow("../../ stays in the folder") << u"zorv-1"_s << u"../../cloud/signout"_s
                                                    << folder + u"cloud/signout"_s;
        // Going through the parts: "img" is entered and left again, the next two ".." find nothing
        // more to leave and are dropped, and "other/x.png" remains. The result is the article's
        // folder followed by other/x.png.
        QTest::newRow("climbing out of a sub-folder") << u"zorv-1"_s << u"img/../../../other/x.png"_s
                                                      << folder + u"other/x.png"_s;
        QTest::newRow("inside a sub-folder") << u"zorv-1"_s << u"img/../a.png"_s << folder + u"a.png"_s;
        // URL parsers treat %2e like a dot, in either case, so "%2e%2E" has to be handled as ".."
        // already here. Left as it is, it would climb out of the folder when the address is used.
        QTest::newRow("encoded dots") << u"zorv-1"_s << u"%2e%2E/x.png"_s << folder + u"x.png"_s;
        QTest::newRow("backslashes") << u"zorv-1"_s << u"..\\..\\x.png"_s << folder + u"x.png"_s;
        QTest::newRow("https unchanged") << u"zorv-1"_s << u"https://cdn.example.com/a.png"_s
                                         << u"https://cdn.example.com/a.png"_s;
        QTest::newRow("HTTPS in capitals unchanged") << u"zorv-1"_s << u"HTTPS://cdn.example.com/A.png"_s
                                                     << u"HTTPS://cdn.example.com/A.png"_s;
        // Addresses with a scheme of their own are passed through letter for letter, dots
        // included, because the rule about the folder is for files beside the article.
        QTest::newRow("http unchanged") << u"zorv-1"_s << u"http://e.com/../a.png"_s << u"http://e.com/../a.png"_s;
        QTest::newRow("data unchanged") << u"zorv-1"_s << u"Data:image/png;base64,iVBORw0KGgo="_s
                                        << u"Data:image/png;base64,iVBORw0KGgo="_s;
        QTest::newRow("empty: nothing") << u"zorv-1"_s << QString() << QString();
        QTest::newRow("blank: nothing") << u"zorv-1"_s << u"   "_s << QString();
        // After the ".." is dropped no file name is left, and the bare folder is not a medium, so
        // the answer is empty, as for a blank source.
        QTest::newRow("the folder itself: nothing") << u"zorv-1"_s << u"../"_s << QString();
    }

    void mediaAddress()
    {
        QFETCH(QString, newsId);
        QFETCH(QString, source);
        QFETCH(QString, address);
        const QString resolved = newsMediaAddress(serviceBase, newsId, source);
        QCOMPARE(resolved, address);

        // However a URL parser normalises it, a file beside the article stays in its folder.
        const bool outside = source.trimmed().startsWith(u"http"_s, Qt::CaseInsensitive) ||
                             source.trimmed().startsWith(u"data:"_s, Qt::CaseInsensitive);
        if (!resolved.isEmpty() && !outside) {
            // Comparing text is not enough, since the network code will parse the address again.
            // Resolving it through QUrl applies that normalisation, and the path must still begin
            // with the article's folder. It is read fully encoded so that the %2F of an id like
            // "a/b" can be compared.
            const QUrl normalised = serviceBase.resolved(QUrl(resolved));
            const QString folder = u"/news/"_s + QString::fromLatin1(QUrl::toPercentEncoding(newsId)) + u'/';
            QVERIFY2(normalised.path(QUrl::FullyEncoded).startsWith(folder), qPrintable(normalised.toString()));
            QCOMPARE(normalised.host(), serviceBase.host());
            QCOMPARE(normalised.port(), serviceBase.port());
        }
    }

    void video_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("video");

        QTest::newRow("mp4") << u"http://h/news/a/clip.mp4"_s << true;
        // The extension is judged after query and fragment are cut off and without regard to case:
        // "clip.MP4?x=1" is looked at as "clip.MP4". It has to end the path, so "clip.mp4.png" and
        // "clip.mp4x" are no videos.
        QTest::newRow("MP4 in capitals with a query") << u"http://h/news/a/clip.MP4?x=1"_s << true;
        QTest::newRow("webm with a fragment") << u"https://e.com/v.webm#t=3"_s << true;
        QTest::newRow("mov") << u"http://h/news/a/tour.mov"_s << true;
        QTest::newRow("Mov") << u"http://h/news/a/tour.Mov"_s << true;
        QTest::newRow("m4v") << u"http://h/news/a/tour.m4v"_s << true;
        QTest::newRow("picture") << u"http://h/news/a/cover.png"_s << false;
        QTest::newRow("mp4 inside the name") << u"http://h/news/a/clip.mp4.png"_s << false;
        QTest::newRow("longer extension") << u"http://h/news/a/clip.mp4x"_s << false;
        QTest::newRow("no dot") << u"http://h/news/a/mp4"_s << false;
        // The media type inside a data address is not consulted. Such an address has no file
        // extension, so it is not taken as a video even when it says video/mp4.
        QTest::newRow("video data address") << u"data:video/mp4;base64,AAAA"_s << false;
        QTest::newRow("query that is not after the extension") << u"http://h/a.png?f=b.mp4x"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void video()
    {
        QFETCH(QString, address);
        QFETCH(bool, video);
        QCOMPARE(isNewsVideo(address), video);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");

        // Noon in UTC falls on the same calendar day for offsets from twelve hours behind to just
        // under twelve ahead, so the expected day hardly depends on the machine's time zone.
        QTest::newRow("es") << u"2026-12-10T12:00:00Z"_s << u"es"_s << u"10 dic 2026"_s;
        QTest::newRow("en") << u"2026-12-10T12:00:00Z"_s << u"en"_s << u"Dec 10, 2026"_s;
        QTest::newRow("es September") << u"2026-09-05T12:00:00+00:00"_s << u"es"_s << u"5 sept 2026"_s;
        QTest::newRow("en September") << u"2026-09-05T12:00:00.250Z"_s << u"en"_s << u"Sep 5, 2026"_s;
        QTest::newRow("date only es") << u"2026-01-31"_s << u"es"_s << u"31 ene 2026"_s;
        QTest::newRow("date only en") << u"2026-01-31"_s << u"en"_s << u"Jan 31, 2026"_s;
        QTest::newRow("not a date") << u"pronto"_s << u"es"_s << u"pronto"_s;
        // February has no 31st, so the text does not parse as a date. It is then shown as it came,
        // not moved on to a day in March.
        QTest::newRow("impossible date") << u"2026-02-31T12:00:00Z"_s << u"en"_s << u"2026-02-31T12:00:00Z"_s;
        QTest::newRow("empty") << QString() << u"en"_s << QString();
    }

    void dates()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        QCOMPARE(newsDateText(createdAt, language), shown);
    }

    // --- The reader ------------------------------------------------------------------------------

    void revealText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("typed");

        QTest::newRow("short: all of it") << u"# Title\n\nBody"_s << 100 << u"# Title\n\nBody"_s;
        // The heading with its blank line takes 9 characters and the first paragraph with its own
        // 18, together 27, which fits within 30. The second paragraph would end beyond the limit,
        // so the text stops before it.
        QTest::newRow("long: up to the last block that ends in time")
            << u"# Title\n\nFirst paragraph.\n\nSecond paragraph goes on and on."_s << 30
            << u"# Title\n\nFirst paragraph.\n\n"_s;
        // There is no block end to stop at within the limit, so the text is cut in the middle of
        // the line. Falling back to an empty text would leave nothing to type out.
        QTest::newRow("long without blocks: cut at the limit") << u"abcdefghij"_s << 4 << u"abcd"_s;
        // The emoji takes two UTF-16 units, at positions 3 and 4, so a cut at 4 would keep half of
        // it. The cut moves back by one and leaves "abc".
        QTest::newRow("never inside a surrogate pair") << u"abc\U0001F600def"_s << 4 << u"abc"_s;
    }

    void revealText()
    {
        QFETCH(QString, markdown);
        QFETCH(int, limit);
        QFETCH(QString, typed);
        QCOMPARE(newsRevealText(markdown, limit), typed);
    }

    // Opening requests the content once, with the text Accept header and the id encoded.
    void contentRequest()
    {
        ScriptedService service;
        const QString id = u"notas de diciembre"_s;
        serveArticle(service, id, u"Notes"_s, u"## Working on\n\nThings."_s);
        FakeHost host;
        NewsPage page(service, host);
        QVERIFY(page.start());
        QVERIFY(page.provider.hasUnread());

        NewsReader reader;
        reader.setProvider(&page.provider);
        // The spy is set up before open() because the article changes during that call, while its
        // content arrives later.
        QSignalSpy article(&reader, &NewsReader::articleChanged);
        reader.open(id);
        QCOMPARE(reader.openId(), id);
        QVERIFY(reader.articleOpen());
        QVERIFY(!article.isEmpty());
        QCOMPARE(reader.title(), u"Notes"_s);
        // Title, author and date come from the feed's entry, so they are there at once, while the
        // content is still being loaded.
        QCOMPARE(reader.byline(), u"Equipo Zorv · "_s + newsDateText(u"2026-12-10T12:00:00Z"_s, u"es"_s));
        QVERIFY(!page.provider.hasUnread()); // opening marks it read
        QCOMPARE(reader.contentStatus(), NewsReader::ContentStatus::Loading);
        QTRY_COMPARE(reader.contentStatus(), NewsReader::ContentStatus::Ready);
        QCOMPARE(reader.content(id).text, u"## Working on\n\nThings."_s);

        const QByteArray key = "GET /news/notas%20de%20diciembre/content";
        QCOMPARE(service.count(key), 1);
        // The reference points into the service's list of requests, which a further request may
        // move in memory. It is therefore read here, before the article is opened again.
        const RawHttpServer::Request &request = service.requests.last();
        QCOMPARE(request.target, QByteArray("/news/notas%20de%20diciembre/content"));
        QCOMPARE(request.headers.value("accept"), QByteArray("text/markdown, text/plain, */*"));

        // Back and open again: the content the view has is not asked for again.
        reader.back();
        QVERIFY(!reader.articleOpen());
        // Going back resets the status to None although the reader keeps the text, which is why
        // the second open() is Ready at once without passing through Loading.
        QCOMPARE(reader.contentStatus(), NewsReader::ContentStatus::None);
        reader.open(id);
        QCOMPARE(reader.contentStatus(), NewsReader::ContentStatus::Ready);
        // An unwanted request would reach the service a little later than open() returns. The
        // short wait gives it time to be counted.
        QTest::qWait(50);
        QCOMPARE(service.count(key), 1);

        // A new view starts without contents.
        NewsReader another;
        another.setProvider(&page.provider);
        another.open(id);
        QTRY_COMPARE(another.contentStatus(), NewsReader::ContentStatus::Ready);
        QCOMPARE(service.count(key), 2);
    }

    void contentFailure_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<QString>("error");

        QTest::newRow("detail of a JSON body") << RawHttpServer::response(404, "Not Found", R"({"detail": "No such article"})")
                                               << u"No such article"_s;
        // A detail that is not text is shown as JSON, so the list with "id" in it appears as
        // ["id"]. Validation errors of a service often have such a form, and dropping them would
        // leave the reader without a reason.
        QTest::newRow("detail that is not text") << RawHttpServer::response(422, "Unprocessable", R"({"detail": ["id"]})")
                                                 << uR"(["id"])"_s;
        QTest::newRow("plain body: the status text")
            << RawHttpServer::response(500, "Internal Server Error", "Traceback...", "text/plain")
            << u"Internal Server Error"_s;
        // With no body and no status text there is nothing to quote, and the fixed text "Request
        // failed" is the last resort.
        QTest::newRow("no status text") << RawHttpServer::response(503, "", "") << u"Request failed"_s;
    }

    // A failed content shows its error; retry asks again and shows the article when it comes.
    void contentFailure()
    {
        QFETCH(QByteArray, response);
        QFETCH(QString, error);
        ScriptedService service;
        serveArticle(service, u"a"_s, u"A"_s, u"Body"_s);
        const QByteArray key = "GET /news/a/content";
        // serveArticle() has filed the good answer under this key. It is kept aside while the
        // failing one takes its place, and put back before the retry.
        const QByteArray good = service.responses[key];
        service.responses[key] = response;
        FakeHost host;
        NewsPage page(service, host);
        QVERIFY(page.start());

        NewsReader reader;
        reader.setProvider(&page.provider);
        reader.open(u"a"_s);
        QTRY_COMPARE(reader.contentStatus(), NewsReader::ContentStatus::Error);
        QCOMPARE(reader.contentError(), error);
        QVERIFY(!reader.revealing());

        // Opening again does not ask again: an error is present too.
        reader.back();
        reader.open(u"a"_s);
        QCOMPARE(reader.contentStatus(), NewsReader::ContentStatus::Error);
        QCOMPARE(service.count(key), 1);

        service.responses[key] = good;
        // A stored error blocks a new request on open(), so retry() is the way to ask again. It
        // sets Loading before it returns, and the second request brings the count to 2.
        reader.retry();
        QCOMPARE(reader.contentStatus(), NewsReader::ContentStatus::Loading);
        QTRY_COMPARE(reader.contentStatus(), NewsReader::ContentStatus::Ready);
        QCOMPARE(service.count(key), 2);
        QVERIFY(reader.contentError().isEmpty());
        QVERIFY(reader.revealing()); // never shown before: typed out now
    }

    // The first showing types the text out, handing complete blocks to the document; later
    // showings give the whole formatted article at once.
    void revealOnce()
    {
        ScriptedService service;
        const QString markdown = u"# Zorv 0.2.2\n\n![The new overlay](./cover.png)\n\nThis release brings more.\n\n![A tour](tour.MOV?v=2)"_s;
        serveArticle(service, u"zorv 0.2.2"_s, u"Zorv"_s, markdown);
        FakeHost host;
        NewsPage page(service, host);
        QVERIFY(page.start());
        NewsReader reader;
        reader.setProvider(&page.provider);
        AgentTextDocument *document = reader.document();
        QAbstractItemModelTester tester(document, QAbstractItemModelTester::FailureReportingMode::QtTest);

        reader.open(u"zorv 0.2.2"_s);
        QTRY_COMPARE(reader.contentStatus(), NewsReader::ContentStatus::Ready);
        // No window is involved here, so no typewriter runs. The test plays its part by calling
        // takeClosedPrefix() and revealSettled() itself and can look at the state after each step.
        QVERIFY(reader.revealing());
        // The article is shorter than the reveal limit, so the text to type is the whole of it.
        // The document stays empty until a finished block is handed over.
        QCOMPARE(reader.revealText(), markdown);
        QCOMPARE(document->rowCount(), 0);
        QVERIFY(reader.typedBase().isEmpty());

        // A closed prefix goes to the document and, once shown, leaves the typewriter.
        const QString prefix = u"# Zorv 0.2.2\n\n![The new overlay](./cover.png)\n\n"_s;
        // A prefix must end at a block boundary, as this one does after the picture's blank line.
        // Its two blocks, heading and picture, become two rows, and typedBase() tells the
        // typewriter what it no longer has to draw.
        reader.takeClosedPrefix(prefix);
        QCOMPARE(document->text(), prefix);
        QCOMPARE(reader.typedBase(), prefix);
        QCOMPARE(document->rowCount(), 2);
        const QVariantList cover = document->data(document->index(1), AgentTextDocument::ImagesRole).toList();
        QCOMPARE(cover.size(), 1);
        // The expected address is worked out from the client's own base URL, because the scripted
        // service's address is not fixed in the test. The space in the article's id is encoded on
        // the way.
        QCOMPARE(cover[0].toMap().value("url").toString(),
                 newsMediaAddress(page.client.baseUrl(), u"zorv 0.2.2"_s, u"./cover.png"_s));
        QVERIFY(!cover[0].toMap().value("video").toBool());

        // The end of the typing hands the complete text to the document, not just the part that
        // was typed. The four blocks are heading, picture, paragraph and video, so the tour is at
        // row 3.
        reader.revealSettled();
        QCOMPARE(document->text(), markdown);
        QTRY_VERIFY(!reader.revealing());
        QCOMPARE(document->rowCount(), 4);
        const QVariantList tour = document->data(document->index(3), AgentTextDocument::ImagesRole).toList();
        QCOMPARE(tour[0].toMap().value("url").toString(),
                 newsMediaAddress(page.client.baseUrl(), u"zorv 0.2.2"_s, u"tour.MOV?v=2"_s));
        // "tour.MOV?v=2" counts as a video in spite of its capitals and its query, where the PNG
        // above does not. The flag lets the view choose between a player and a picture.
        QVERIFY(tour[0].toMap().value("video").toBool());

        reader.back();
        QCOMPARE(document->rowCount(), 0);
        reader.open(u"zorv 0.2.2"_s);
        // The article has been shown once, so the reader skips the typing and fills the document
        // inside open(), with no wait needed before the comparison.
        QVERIFY(!reader.revealing());
        QCOMPARE(document->text(), markdown);
    }

    // Links open with the system; a relative one names a file beside the article.
    void links_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("opened");

        QTest::newRow("outside") << u"https://example.com/zorv"_s << u"https://example.com/zorv"_s;
        QTest::newRow("mail") << u"mailto:hola@example.com"_s << u"mailto:hola@example.com"_s;
        QTest::newRow("relative") << u"./notes.pdf"_s << u"http://127.0.0.1:37548/news/a%20b/notes.pdf"_s;
        // Links follow the rule of the media addresses: the ".." parts are dropped, so
        // "../../cloud/" becomes a path inside the article's folder and not one at the service's
        // root.
        QTest::newRow("relative climbing") << u"../../cloud/"_s << u"http://127.0.0.1:37548/news/a%20b/cloud/"_s;
        QTest::newRow("empty: nothing") << QString() << QString();
    }

    void links()
    {
        QFETCH(QString, address);
        QFETCH(QString, opened);
        ScriptedService service;
        FakeHost host;
        // A fixed base lets the data table spell out the expected addresses in full. The provider
        // is not started, so the article is known to the reader by its id alone, which is enough
        // to resolve a link.
        NewsPage page(service, host, serviceBase);
        QList<QUrl> urls;
        // Catches the addresses in a list in place of handing them to the system, which would
        // start a browser or a mail program during the test.
        page.provider.setLinkOpener([&urls](const QUrl &url) { urls << url; });
        NewsReader reader;
        reader.setProvider(&page.provider);
        reader.open(u"a b"_s);
        reader.openLink(address);
        if (opened.isEmpty()) {
            QVERIFY(urls.isEmpty());
        } else {
            QCOMPARE(urls.size(), 1);
            QCOMPARE(urls[0], QUrl(opened));
        }
    }

    // --- The view --------------------------------------------------------------------------------

    // A 1 MB article opens, types its opening out and shows all of it without stalling the window.
    void longArticleDoesNotBlock()
    {
        QString body;
        // Sections are added until the text has 1,048,576 characters, which in this plain ASCII
        // text are as many bytes. One arg(i) fills the three %1 of a section, so headings, links
        // and tables differ from section to section and cannot be mistaken for one another.
        for (int i = 0; body.size() < 1024 * 1024; ++i)
            body += QStringLiteral("## Section %1\n\nSome **bold** text, a [link](https://example.com/%1), "
                                   "and a list:\n\n- one\n- two\n\n| a | b |\n|---|---|\n| %1 | x |\n\n").arg(i);
        // A mark at the very end, looked for in the last row below, to prove that the article was
        // rendered to its end and not just up to the reveal limit.
        body += u"The very end."_s;
        ScriptedService service;
        serveArticle(service, u"big"_s, u"Big"_s, body);
        FakeHost host;
        NewsPage page(service, host);
        QVERIFY(page.start());

        EnglishTexts texts;
        QQuickView window;
        Translator::provide(window.engine(), &texts);
        window.engine()->addImportPath(u"qrc:/qt/qml"_s);
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        window.setInitialProperties({{"news", QVariant::fromValue(&page.provider)}});
        window.resize(900, 700);
        window.setSource(QUrl(u"qrc:/qt/qml/Zorv/Support/NewsScreen.qml"_s));
        QVERIFY2(window.rootObject(), qPrintable(window.errors().isEmpty() ? QString() : window.errors().first().toString()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *reader = window.rootObject()->property("reader").value<NewsReader *>();
        QVERIFY(reader);
        QTRY_VERIFY(visibleItem(window, u"newsRow"_s));

        // The longest wait of the event loop while the article loads, is typed out and renders.
        QElapsedTimer clock;
        qint64 longest = 0;
        qint64 last = 0;
        QTimer tick;
        tick.setInterval(5);
        // The timer is due every 5 ms, so a longer gap between two ticks is time in which the
        // event loop could not run. Ticks at 100 and 340 ms, for example, give a stall of 240 ms,
        // and the longest one is kept.
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        tick.start();

        QQuickItem *row = visibleItem(window, u"newsRow"_s);
        // Opens the article by keyboard, with focus on the row and Return, where openRowOf() uses
        // a click. Both ways have to work.
        row->forceActiveFocus();
        QTest::keyClick(&window, Qt::Key_Return);
        QCOMPARE(reader->openId(), u"big"_s);
        QTRY_COMPARE_WITH_TIMEOUT(reader->contentStatus(), NewsReader::ContentStatus::Ready, 10000);
        QVERIFY(reader->revealing());
        // Typing out a megabyte would take far too long, so the opening up to RevealLimit is typed
        // and the rest follows when the reveal ends.
        QVERIFY(reader->revealText().size() <= NewsReader::RevealLimit);
        QTRY_VERIFY(visibleItem(window, u"newsTypewriter"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!reader->revealing(), 30000 * viewdriver::timeScale());
        // Waited for after the reveal, because the document receives the full text when the typing
        // has settled and renders it from then on. Asked earlier, rendering() could be false for
        // the opening alone.
        QTRY_VERIFY_WITH_TIMEOUT(!reader->document()->rendering(), 30000 * viewdriver::timeScale());
        tick.stop();

        // The reference to the rows is taken once rendering is over, so the list no longer changes
        // while it is looked at.
        const QList<AgentTextRow> &rows = reader->document()->rows();
        QVERIFY(rows.size() > 100);
        QVERIFY(rows.last().html.contains(u"The very end."_s));
        QCOMPARE(reader->document()->rowCount(), rows.size());
        // Only the blocks near the screen exist.
        QVERIFY(viewdriver::findAll(window.contentItem(), u"newsVideo"_s).isEmpty());
        qInfo("longest wait of the event loop: %lld ms", longest);
        // The limit of 400 ms grows with the time scale, as the waits above do, so that a slow
        // machine or an instrumented build is not taken for a stall. The measured value is printed
        // in any case, which shows how close a passing run came.
        QVERIFY2(longest < 400 * viewdriver::timeScale(), qPrintable(u"the window stalled for %1 ms"_s.arg(longest)));

        // Back with the button: the list again.
        viewdriver::click(window, visibleItem(window, u"newsBack"_s));
        QVERIFY(!reader->articleOpen());
        QTRY_VERIFY(visibleItem(window, u"newsRow"_s));
    }

    // The stand-in serves single byte ranges of its media, as players ask for them.
    void standInRanges_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        // A first below -1 counts from the end of the file, as in "bytes=-10", and -1 stands for
        // an answer with the whole file. In the next column -1 means up to the last byte.
        QTest::addColumn<qint64>("first"); // -1: the whole file
        QTest::addColumn<qint64>("last");

        QTest::newRow("no range: all of it") << QByteArray() << 200 << qint64(-1) << qint64(-1);
        QTest::newRow("from an offset") << QByteArray("bytes=28-") << 206 << qint64(28) << qint64(-1);
        QTest::newRow("closed range") << QByteArray("bytes=0-99") << 206 << qint64(0) << qint64(99);
        QTest::newRow("last bytes") << QByteArray("bytes=-10") << 206 << qint64(-10) << qint64(-1);
        // An end beyond the file is cut to the last byte and still answered with 206, while a
        // start beyond it leaves nothing to send and gives 416.
        QTest::newRow("end past the file") << QByteArray("bytes=100-99999999") << 206 << qint64(100) << qint64(-1);
        QTest::newRow("start past the file") << QByteArray("bytes=99999999-") << 416 << qint64(0) << qint64(0);
        QTest::newRow("several ranges: all of it") << QByteArray("bytes=0-1,5-9") << 200 << qint64(-1) << qint64(-1);
    }

    void standInRanges()
    {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        QHttpServer server;
        standin::NewsStandIn news(server);
        // Port 0 lets the system choose a free port, so that test runs side by side do not
        // collide. The return value is the port chosen, or 0 when listening failed.
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port);
        const QByteArray movie = standin::picturing::sampleMovie(QSize(320, 180), 24, 12);
        const qint64 size = movie.size();

        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(u"http://127.0.0.1:%1/news/zorv-0.2.2/tour.mov"_s.arg(port)));
        if (!range.isEmpty())
            request.setRawHeader("Range", range);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        // There is no body to compare when the range cannot be met. The Content-Range header then
        // gives the file's size after an asterisk, which tells a player where the file ends.
        if (status == 416) {
            QCOMPARE(reply->rawHeader("Content-Range"), "bytes */" + QByteArray::number(size));
            return;
        }
        QCOMPARE(reply->rawHeader("Accept-Ranges"), QByteArray("bytes"));
        const QByteArray body = reply->readAll();
        if (first == -1) {
            QCOMPARE(body, movie);
            return;
        }
        // Turns the columns into absolute offsets. For "bytes=-10" and a file of S bytes, from is
        // S - 10 and to is S - 1. Both ends belong to the range, hence the + 1 in the length: 0 to
        // 99 are 100 bytes.
        const qint64 from = first < 0 ? size + first : first;
        const qint64 to = last < 0 ? size - 1 : last;
        QCOMPARE(body, movie.mid(from, to - from + 1));
        QCOMPARE(reply->rawHeader("Content-Range"),
                 "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/' + QByteArray::number(size));
    }

    // The stand-in's movie plays inline: play, the seek bar follows, pause, a step on the seek bar.
    void standInMoviePlays()
    {
        QHttpServer server;
        standin::NewsStandIn news(server);
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port);
        ScriptedService unused;
        FakeHost host;
        NewsPage page(unused, host, QUrl(u"http://127.0.0.1:%1"_s.arg(port)));
        QVERIFY(page.start());

        NewsView view(page.provider);
        QVERIFY(view.load());
        QVERIFY(view.openRowOf(u"zorv-0.2.2"_s));
        // Scrolls to the end of the article and gives the player found there. It is kept for the
        // checks below, while the play button and the seek bar are looked up on their own.
        QQuickItem *video = view.video();
        QVERIFY(video);
        QVERIFY(video->property("source").toString().endsWith(u"/news/zorv-0.2.2/tour.mov"_s));

        viewdriver::click(view.window, view.item(u"newsVideoPlay"_s));
        QTRY_VERIFY_WITH_TIMEOUT(video->property("playing").toBool(), 10000);
        QQuickItem *seek = view.item(u"newsVideoSeek"_s);
        QVERIFY(seek);
        // The seek bar counts milliseconds: 24 frames at 12 a second last two seconds, so its end
        // is 2000. The value is waited for, since the length is known once the player has opened
        // the movie.
        QTRY_COMPARE_WITH_TIMEOUT(seek->property("to").toDouble(), 2000.0, 10000); // 24 frames at 12 a second
        QTRY_VERIFY_WITH_TIMEOUT(seek->property("value").toDouble() > 0, 10000);
        QVERIFY(!video->property("failed").toBool());
        QVERIFY(!view.item(u"videoUnavailable"_s));

        // The same button pauses. The click has to come within the movie's two seconds, and the
        // check on the paused position below makes sure that the movie was stopped before its end.
        viewdriver::click(view.window, view.item(u"newsVideoPlay"_s));
        QTRY_VERIFY(!video->property("playing").toBool());
        const double paused = seek->property("value").toDouble();
        QVERIFY(paused < 2000.0);
        seek->forceActiveFocus();
        // The step is tried while the movie is paused, so a higher value can come from the key
        // alone and not from playback going on.
        QTest::keyClick(&view.window, Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(seek->property("value").toDouble() > paused, 10000);
        QVERIFY(!video->property("failed").toBool());
    }

    // A video the system cannot decode shows a placeholder in its place.
    void undecodableVideo()
    {
        QByteArray garbage;
        // Bytes from 0 to 250 in a fixed pattern that repeats after 251: 0, 37, 74 and so on, 8 at
        // position 7. It is the same in each run, and it is no movie that a decoder could open.
        for (int i = 0; i < 4096; ++i)
            garbage += char((i * 37) % 251);
        ScriptedService service;
        serveArticle(service, u"clip"_s, u"Clip"_s, u"Watch:\n\n![A short tour](./broken.MP4?v=1)\n"_s);
        // Filed without the "?v=1" of the article's address, and the count below uses the same
        // key. The answer claims to be video/mp4 with status 200, so the failure has to come from
        // decoding and not from the download.
        service.responses["GET /news/clip/broken.MP4"] = RawHttpServer::response(200, "OK", garbage, "video/mp4");
        FakeHost host;
        NewsPage page(service, host);
        QVERIFY(page.start());

        NewsView view(page.provider);
        QVERIFY(view.load());
        QVERIFY(view.openRowOf(u"clip"_s));
        QQuickItem *video = view.video();
        QVERIFY(video);
        QTRY_VERIFY(service.count("GET /news/clip/broken.MP4") >= 1); // from the article's folder
        // The player item stays and reports its failure through "failed"; the placeholder appears,
        // and the seek bar and the play button go, since there is nothing they could act on.
        QTRY_VERIFY_WITH_TIMEOUT(view.item(u"videoUnavailable"_s), 10000);
        QVERIFY(video->property("failed").toBool());
        QVERIFY(!view.item(u"newsVideoSeek"_s));
        QVERIFY(!view.item(u"newsVideoPlay"_s));
    }
};

// Runs the private slots in the order of their declaration, with initTestCase() first and
// cleanupTestCase() last, so the wait for the media threads comes after the tests that play a
// movie.
QTEST_MAIN(NewsTest)
#include "tst_news.moc"
