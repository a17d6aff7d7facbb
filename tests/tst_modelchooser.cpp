/*
 * Tests ModelChooser against a Catalogue that is fed with hand-made replies, from its plain
 * properties up to the QML view drawn over it. Most tests build a catalogue, put a chooser on it,
 * change one of the two and compare what the chooser reports. Picking goes through an action that
 * the test installs: it shares a Probe with the test, which sets the outcome beforehand and reads
 * afterwards what the action saw. The catalogue is declared before the chooser that points at it,
 * so it also outlives it. Tests of picking let the event loop run until the pick has ended,
 * because the action waits on a timer.
 */
#include "englishtexts.h"
#include "apierror.h"
#include "catalogue.h"
#include "coro.h"
#include "modelchooser.h"
#include "pagemodules.h"
#include "texts.h"
#include "translator.h"

#include <QCoroTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

#include <boost/json/parse.hpp>

#include <chrono>
#include <memory>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// A models reply holding the given ids, each with a description and a pricing text of its own.
boost::json::value modelsReply(const QStringList &ids, const QString &descriptionSuffix = {})
{
    // The object keeps its keys in the order of insertion, so the order of the ids is the order of
    // the models. Tests that expect the first model to get the focus depend on this. An id given
    // twice would leave one entry.
    boost::json::object reply;
    for (const QString &id : ids) {
        const std::string key = id.toStdString();
        // The pricing is a 1 followed by the length of the id, so "a" gives "11". The detail test
        // rebuilds both texts by the same rule, so a change here must be made there too.
        reply[key] = boost::json::object{{"id", key},
                                         {"description", ("About " + id + descriptionSuffix).toStdString()},
                                         {"pricing", ("1" + QString::number(id.size())).toStdString()}};
    }
    return reply;
}

// What the pick action saw and how it ends.
struct Probe {
    // pick_data carries these values as int in its column and pick casts them back.
    enum Outcome { Succeed, ApiFailure, PlainFailure, NonException };
    Outcome outcome = Succeed;
    // A wait above zero makes the action suspend, so the chooser is observed in the middle of a
    // pick and the outcome comes in a later turn of the event loop.
    std::chrono::milliseconds wait = 5ms;
    // Becomes null by itself when the chooser is destroyed. It may also stay unset, and then the
    // action records just the id it was given.
    QPointer<ModelChooser> chooser;
    // One entry for each run in the order of the runs, so the list also shows that an action ran
    // once or not at all.
    QStringList picked;
    QString applyingSeen;
    bool busySeen = false;
    // Starts with a text that is not empty, so that a comparison with the empty string cannot pass
    // when no snapshot was taken.
    QString errorSeen = QStringLiteral("(not run)");
};

// Stands in for the real work behind a pick. Both parameters are taken by value, so the coroutine
// holds its own copies across the wait; references could dangle once the caller has returned.
QCoro::Task<> fakeApply(std::shared_ptr<Probe> probe, QString modelId)
{
    probe->picked.append(modelId);
    // The snapshot is taken before the wait, and the chooser is not touched after it, since
    // chooserGoneWhileApplying deletes the chooser in between.
    if (probe->chooser) {
        probe->applyingSeen = probe->chooser->applyingId();
        probe->busySeen = probe->chooser->busy();
        probe->errorSeen = probe->chooser->error();
    }
    co_await QCoro::sleepFor(probe->wait);
    // Failures are thrown after the suspension, so they reach the pick through the awaited task.
    switch (probe->outcome) {
    case Probe::Succeed:
        break;
    case Probe::ApiFailure:
        throw ApiError(422, QStringLiteral("Model not allowed for this agent"));
    case Probe::PlainFailure:
        throw std::runtime_error("connection refused");
    case Probe::NonException:
        // An int does not derive from std::exception, so only a catch-all handler can take it. The
        // chooser must then report "Unknown error".
        throw 42;
    }
}


// Tiles in the visual tree (a view's delegates have no QObject parent, so findChildren misses them).
void collectTiles(QQuickItem *item, QList<QQuickItem *> &tiles)
{
    // Visibility is inherited in Qt Quick, so nothing below a hidden item can be visible and the
    // whole branch is skipped.
    if (!item->isVisible())
        return;
    // An item without a tileId property yields an invalid variant, which reads as an empty string.
    // Such an item is not collected, but its children are still searched.
    if (!item->property("tileId").toString().isEmpty())
        tiles.append(item);
    for (QQuickItem *child : item->childItems())
        collectTiles(child, tiles);
}

// Returns the tiles in tree order. Visible means the item's visibility and not its position, so a
// tile that the grid keeps outside the viewport can be counted too.
QList<QQuickItem *> visibleTiles(QQuickItem *root)
{
    QList<QQuickItem *> tiles;
    collectTiles(root, tiles);
    return tiles;
}

// The lambda keeps the probe alive as long as the action exists. It is not a coroutine itself: it
// hands copies to fakeApply, so a run in progress does not depend on the lambda, which may go away
// with the chooser.
ModelChooser::PickAction actionFor(std::shared_ptr<Probe> probe)
{
    return [probe](QString modelId) { return fakeApply(probe, std::move(modelId)); };
}

} // namespace

// Qt Test calls the private slots one by one. A slot whose name ends in _data fills the table for
// the slot of the same name, which then runs once for each row.
class Test : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The graphics API has to be chosen before the first window is created. The software
        // renderer lets the view test run without a GPU.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerPageModules();
    }

    // The focus takes the model in use even when the catalogue does not list it, but the detail
    // needs a listed model. With "zz" in use and a and b listed, the focus is "zz" and the detail
    // is empty.
    void focusStarts_data()
    {
        QTest::addColumn<QString>("inUse");
        QTest::addColumn<QStringList>("models");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("detail");
        QTest::newRow("model in use") << "b" << QStringList{"a", "b", "c"} << "b" << "b";
        QTest::newRow("none in use: first model") << "" << QStringList{"a", "b"} << "a" << "a";
        QTest::newRow("unlisted model in use") << "zz" << QStringList{"a", "b"} << "zz" << "";
        QTest::newRow("nothing at all") << "" << QStringList{} << "" << "";
    }
    void focusStarts()
    {
        QFETCH(QString, inUse);
        QFETCH(QStringList, models);
        QFETCH(QString, focus);
        QFETCH(QString, detail);
        // Both orders an opener may use: the list first, or the model in use first.
        for (bool listFirst : {true, false}) {
            // Each order gets a new catalogue and chooser, because a focus once set would
            // otherwise carry over into the second pass.
            Catalogue catalogue(Catalogue::Kind::Models);
            if (listFirst)
                catalogue.setReply(modelsReply(models));
            ModelChooser chooser(&catalogue);
            chooser.setModelInUse(inUse);
            if (!listFirst)
                catalogue.setReply(modelsReply(models));
            // Lets queued work run first, so a focus set on the next turn of the event loop counts
            // as well as one set at once.
            QCoreApplication::processEvents();
            QCOMPARE(chooser.focusId(), focus);
            QCOMPARE(chooser.detailId(), detail);
        }
    }

    void focusIsSetOnlyWhileEmpty()
    {
        Catalogue catalogue(Catalogue::Kind::Models);
        ModelChooser chooser(&catalogue);
        QCoreApplication::processEvents();
        // With neither models nor a model in use there is nothing to focus, and the first reply
        // with models then gives the focus to its first entry.
        QCOMPARE(chooser.focusId(), QString());
        catalogue.setReply(modelsReply({"a", "b", "c"}));
        QCOMPARE(chooser.focusId(), QStringLiteral("a"));
        // A later model in use or a reordered reload does not take the focus back.
        chooser.setModelInUse(QStringLiteral("b"));
        // The reversed reply makes "c" the first model, so a chooser that focused the first entry
        // again would fail here.
        catalogue.setReply(modelsReply({"c", "b", "a"}));
        QCOMPARE(chooser.focusId(), QStringLiteral("a"));
        chooser.focusModel(QStringLiteral("c"));
        QCOMPARE(chooser.focusId(), QStringLiteral("c"));
        // A focus set through focusModel is kept against a new model in use, just like one the
        // chooser found itself.
        chooser.setModelInUse(QStringLiteral("a"));
        QCOMPARE(chooser.focusId(), QStringLiteral("c"));
    }

    // The detail is the focused model if it is listed, else the model in use if that is listed,
    // else empty. With "gone" focused and "b" in use it is "b".
    void detail_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("inUse");
        QTest::addColumn<QString>("detail");
        QTest::newRow("focused and listed") << "a" << "b" << "a";
        QTest::newRow("focus unlisted: model in use") << "gone" << "b" << "b";
        QTest::newRow("neither listed") << "gone" << "also-gone" << "";
        QTest::newRow("focus unlisted, none in use") << "gone" << "" << "";
    }
    void detail()
    {
        QFETCH(QString, focus);
        QFETCH(QString, inUse);
        QFETCH(QString, detail);
        Catalogue catalogue(Catalogue::Kind::Models);
        catalogue.setReply(modelsReply({"a", "b", "c"}));
        ModelChooser chooser(&catalogue);
        chooser.setModelInUse(inUse);
        chooser.focusModel(focus);
        QCOMPARE(chooser.detailId(), detail);
        // The check for an empty detail matters in the last row: detail and model in use are both
        // empty there and so equal, yet nothing may count as in use.
        QCOMPARE(chooser.detailInUse(), !detail.isEmpty() && detail == inUse);
        QCOMPARE(chooser.detailDescription(), detail.isEmpty() ? QString() : "About " + detail);
        QCOMPARE(chooser.detailPricing(), detail.isEmpty() ? QString() : "1" + QString::number(detail.size()));
        // Unlike the detail, the radar falls back to the model in use without asking whether it is
        // listed. In the row where neither is listed it gets "also-gone".
        QCOMPARE(chooser.radarId(), detail.isEmpty() ? inUse : detail);
    }

    void detailFollowsTheCatalogue()
    {
        Catalogue catalogue(Catalogue::Kind::Models);
        catalogue.setReply(modelsReply({"a", "b", "c"}));
        ModelChooser chooser(&catalogue);
        chooser.setModelInUse(QStringLiteral("a"));
        chooser.focusModel(QStringLiteral("c"));
        // The spies are created after the setup, so they count only the changes made by the
        // replies below.
        QSignalSpy detailIds(&chooser, &ModelChooser::detailIdChanged);
        QSignalSpy details(&chooser, &ModelChooser::detailChanged);

        // The same ids with new descriptions: the texts of the detail must be announced as changed
        // while its id stays silent. The number of detailChanged signals is left open on purpose
        // by the check for at least one.
        catalogue.setReply(modelsReply({"a", "b", "c"}, QStringLiteral(" (updated)")));
        QCOMPARE(chooser.detailId(), QStringLiteral("c"));
        QCOMPARE(chooser.detailDescription(), QStringLiteral("About c (updated)"));
        QCOMPARE(detailIds.size(), 0);
        QVERIFY(details.size() >= 1);

        // Without "c" the detail falls back to "a", the model in use. The focus itself stays on
        // "c", which is why the next reply brings the detail back.
        catalogue.setReply(modelsReply({"a", "b"}));
        QCOMPARE(chooser.detailId(), QStringLiteral("a"));
        QCOMPARE(detailIds.size(), 1);
        catalogue.setReply(modelsReply({"a", "b", "c"}));
        QCOMPARE(chooser.detailId(), QStringLiteral("c"));
        QCOMPARE(detailIds.size(), 2);
    }

    void pick_data()
    {
        QTest::addColumn<QString>("inUse");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QString>("error");
        QTest::newRow("success") << "a" << "b" << int(Probe::Succeed) << true << "";
        QTest::newRow("service refuses: its detail") << "a" << "b" << int(Probe::ApiFailure) << true
                                                     << "Model not allowed for this agent";
        QTest::newRow("other failure: its message") << "a" << "b" << int(Probe::PlainFailure) << true
                                                    << "connection refused";
        QTest::newRow("not an exception") << "a" << "b" << int(Probe::NonException) << true << "Unknown error";
        QTest::newRow("none in use yet") << "" << "c" << int(Probe::Succeed) << true << "";
        // The two rows that must not run carry a failing outcome, so an action started by mistake
        // would also leave an error behind.
        QTest::newRow("the model in use") << "a" << "a" << int(Probe::ApiFailure) << false << "";
        QTest::newRow("no model") << "a" << "" << int(Probe::ApiFailure) << false << "";
    }
    // Runs one pick to its end and checks both what the action saw during it and what the chooser
    // shows afterwards.
    void pick()
    {
        QFETCH(QString, inUse);
        QFETCH(QString, picked);
        QFETCH(int, outcome);
        QFETCH(bool, runs);
        QFETCH(QString, error);
        Catalogue catalogue(Catalogue::Kind::Models);
        catalogue.setReply(modelsReply({"a", "b", "c"}));
        ModelChooser chooser(&catalogue);
        chooser.setModelInUse(inUse);
        auto probe = std::make_shared<Probe>();
        probe->outcome = Probe::Outcome(outcome);
        probe->chooser = &chooser;
        chooser.setPickAction(actionFor(probe));
        QSignalSpy applying(&chooser, &ModelChooser::applyingIdChanged);

        runTask(chooser.pickModel(picked));

        QCOMPARE(probe->picked, runs ? QStringList{picked} : QStringList{});
        if (runs) {
            // While the action ran, the tile was marked and the grid busy, with no error shown.
            QCOMPARE(probe->applyingSeen, picked);
            QVERIFY(probe->busySeen);
            QCOMPARE(probe->errorSeen, QString());
        }
        // Two changes make up a run: from empty to the picked id, and back to empty. A refused
        // pick must not announce either.
        QCOMPARE(applying.size(), runs ? 2 : 0);
        QCOMPARE(chooser.applyingId(), QString());
        QVERIFY(!chooser.busy());
        QCOMPARE(chooser.error(), error);
        // Even a successful pick leaves the model in use alone; it changes through setModelInUse,
        // which is up to the owner of the chooser.
        QCOMPARE(chooser.modelInUse(), inUse);
    }

    void pickClearsThePreviousError()
    {
        Catalogue catalogue(Catalogue::Kind::Models);
        catalogue.setReply(modelsReply({"a", "b", "c"}));
        ModelChooser chooser(&catalogue);
        chooser.setModelInUse(QStringLiteral("a"));
        auto probe = std::make_shared<Probe>();
        probe->chooser = &chooser;
        probe->outcome = Probe::PlainFailure;
        chooser.setPickAction(actionFor(probe));
        runTask(chooser.pickModel(QStringLiteral("b")));
        QCOMPARE(chooser.error(), QStringLiteral("connection refused"));

        // The installed action holds the same probe, so the new outcome applies to the next run
        // without setting the action again.
        probe->outcome = Probe::Succeed;
        runTask(chooser.pickModel(QStringLiteral("b")));
        // The snapshot dates from the start of the second action, so the old error has to go
        // before the action runs and not just after it succeeds.
        QCOMPARE(probe->errorSeen, QString());
        QCOMPARE(chooser.error(), QString());
    }

    void noSecondPickWhileApplying()
    {
        Catalogue catalogue(Catalogue::Kind::Models);
        catalogue.setReply(modelsReply({"a", "b", "c"}));
        ModelChooser chooser(&catalogue);
        chooser.setModelInUse(QStringLiteral("a"));
        auto probe = std::make_shared<Probe>();
        probe->chooser = &chooser;
        // Long enough for the first action to be still waiting while the next two picks are made.
        probe->wait = 100ms;
        chooser.setPickAction(actionFor(probe));

        chooser.pick(QStringLiteral("b"));
        QCOMPARE(chooser.applyingId(), QStringLiteral("b"));
        chooser.pick(QStringLiteral("c"));
        // Both another model and the same one are ignored while a pick runs. The list checked
        // below also shows that neither was queued for later.
        chooser.pick(QStringLiteral("b"));
        QCOMPARE(chooser.applyingId(), QStringLiteral("b"));
        // Keeps the event loop turning until the condition holds, which the timer in the action
        // needs in order to fire.
        QTRY_VERIFY(!chooser.busy());
        QCOMPARE(probe->picked, QStringList{QStringLiteral("b")});

        // Free again afterwards.
        chooser.pick(QStringLiteral("c"));
        QTRY_VERIFY(!chooser.busy());
        QCOMPARE(probe->picked, QStringList({QStringLiteral("b"), QStringLiteral("c")}));
    }

    // Without an action the pick ends before it marks a tile, so applyingId must not change even
    // for a moment.
    void pickWithoutActionDoesNothing()
    {
        Catalogue catalogue(Catalogue::Kind::Models);
        catalogue.setReply(modelsReply({"a", "b"}));
        ModelChooser chooser(&catalogue);
        QSignalSpy applying(&chooser, &ModelChooser::applyingIdChanged);
        runTask(chooser.pickModel(QStringLiteral("b")));
        QCOMPARE(applying.size(), 0);
    }

    void chooserGoneWhileApplying()
    {
        Catalogue catalogue(Catalogue::Kind::Models);
        catalogue.setReply(modelsReply({"a", "b"}));
        // Created on the heap so that it can be deleted while its own pick is suspended.
        auto *chooser = new ModelChooser(&catalogue);
        auto probe = std::make_shared<Probe>();
        // A failure is the harder case, since the pick would normally store its message in the
        // chooser, which no longer exists by then.
        probe->outcome = Probe::ApiFailure;
        probe->wait = 20ms;
        chooser->setPickAction(actionFor(probe));
        auto task = chooser->pickModel(QStringLiteral("b"));
        delete chooser;
        // The pick ends quietly: nothing of the chooser is touched after it went.
        runTask(std::move(task));
        QCOMPARE(probe->picked, QStringList{QStringLiteral("b")});
    }

    // A change is written as a verb followed by ids. An error belongs to the model in the detail:
    // it stays while the detail keeps its id and goes when that id changes.
    void errorFollowsTheDetail_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("pointer on another tile") << "focus c" << true;
        QTest::newRow("pointer on the same tile") << "focus b" << false;
        QTest::newRow("reload keeps the detail") << "reload a b c" << false;
        // Without "b" the detail moves to "a", the model in use, and the error of "b" goes with
        // it.
        QTest::newRow("reload drops the detail") << "reload a c" << true;
        QTest::newRow("another model in use, detail stays") << "use c" << false;
        QTest::newRow("dismissed") << "dismiss" << true;
    }
    void errorFollowsTheDetail()
    {
        QFETCH(QString, change);
        QFETCH(bool, cleared);
        Catalogue catalogue(Catalogue::Kind::Models);
        catalogue.setReply(modelsReply({"a", "b", "c"}));
        ModelChooser chooser(&catalogue);
        chooser.setModelInUse(QStringLiteral("a"));
        chooser.focusModel(QStringLiteral("b"));
        auto probe = std::make_shared<Probe>();
        probe->outcome = Probe::ApiFailure;
        chooser.setPickAction(actionFor(probe));
        runTask(chooser.pickModel(QStringLiteral("b")));
        QVERIFY(!chooser.error().isEmpty());

        // "reload a c" splits into the verb "reload" and the ids "a" and "c". "dismiss" has no
        // second word, so its branch must not read one.
        const QStringList words = change.split(u' ');
        if (words[0] == u"focus")
            chooser.focusModel(words[1]);
        else if (words[0] == u"reload")
            catalogue.setReply(modelsReply(words.mid(1)));
        else if (words[0] == u"use")
            chooser.setModelInUse(words[1]);
        else
            chooser.dismissError();
        QCOMPARE(chooser.error().isEmpty(), cleared);
    }

    // The notice is either a translation key or a text to show as it stands, and isKey tells
    // which. A failure has its own text and is shown even over listed models, while loading gives
    // a notice only when the list is empty.
    void gridNotice_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("models");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("isKey");
        QTest::newRow("idle, empty") << "idle" << QStringList{} << "model.noResults" << true;
        QTest::newRow("loading, empty") << "loading" << QStringList{} << "agents.loading" << true;
        QTest::newRow("loading, listed") << "loading" << QStringList{"a"} << "" << false;
        QTest::newRow("ready, empty") << "ready" << QStringList{} << "model.noResults" << true;
        QTest::newRow("ready, listed") << "ready" << QStringList{"a", "b"} << "" << false;
        QTest::newRow("error, empty") << "error" << QStringList{} << "Service unavailable" << false;
        QTest::newRow("error, listed") << "error" << QStringList{"a"} << "Service unavailable" << false;
    }
    void gridNotice()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, models);
        QFETCH(QString, notice);
        QFETCH(bool, isKey);
        Catalogue catalogue(Catalogue::Kind::Models);
        ModelChooser chooser(&catalogue);
        QSignalSpy changes(&chooser, &ModelChooser::gridNoticeChanged);
        // The models have to arrive before the state is set, because a reply makes the catalogue
        // ready and would undo a loading or failed state.
        if (!models.isEmpty() || state == u"ready")
            catalogue.setReply(modelsReply(models));
        if (state == u"loading")
            catalogue.setLoading();
        else if (state == u"error")
            catalogue.setFailed(QStringLiteral("Service unavailable"));
        QCOMPARE(chooser.gridNotice(), notice);
        QCOMPARE(chooser.gridNoticeIsKey(), isKey);
        // The row that is ready and empty ends with the notice it began with and still expects a
        // signal, so the signal does not promise a different text.
        if (state != u"idle")
            QVERIFY(!changes.isEmpty());
    }

    // The badge needs the switch and an id that contains "gpt-5.4-mini" with this exact case.
    // "openai:gpt-5.4" lacks the ending and gets none.
    void recommended_data()
    {
        QTest::addColumn<bool>("show");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("recommended");
        QTest::newRow("badge on") << true << "openai:gpt-5.4-mini" << true;
        QTest::newRow("anywhere in the id") << true << "router/gpt-5.4-mini-high" << true;
        QTest::newRow("badge off") << false << "openai:gpt-5.4-mini" << false;
        QTest::newRow("another model") << true << "openai:gpt-5.4" << false;
        QTest::newRow("case matters") << true << "openai:GPT-5.4-mini" << false;
    }
    void recommended()
    {
        QFETCH(bool, show);
        QFETCH(QString, id);
        QFETCH(bool, recommended);
        // The catalogue stays empty, since the answer depends on the id and the switch and not on
        // the listed models.
        Catalogue catalogue(Catalogue::Kind::Models);
        ModelChooser chooser(&catalogue);
        chooser.setShowRecommended(show);
        QCOMPARE(chooser.isRecommended(id), recommended);
    }

    // The view over a large catalogue: only the tiles in sight exist, pointing at one shows it in
    // the detail, clicking it picks it, and the grid gives way to its notice.
    void viewOverManyModels()
    {
        QStringList ids;
        for (int n = 0; n < 10000; ++n)
            ids.append(QStringLiteral("%1:model-%2").arg(n % 3 == 0 ? "openai" : n % 3 == 1 ? "google" : "acme").arg(n));
        // Replaces "google:model-1". The second place puts its tile in sight without scrolling.
        ids[1] = QStringLiteral("openai:gpt-5.4-mini");
        Catalogue catalogue(Catalogue::Kind::Models);
        catalogue.setReply(modelsReply(ids));
        ModelChooser chooser(&catalogue);
        // This is "openai:model-3", so the detail starts on another model than the one pointed at
        // later, and the move of the mouse makes a real change.
        chooser.setModelInUse(ids[3]);
        chooser.setShowRecommended(true);
        chooser.setHeading(QStringLiteral("Choose a model"));
        auto probe = std::make_shared<Probe>();
        probe->chooser = &chooser;
        probe->outcome = Probe::ApiFailure;
        chooser.setPickAction(actionFor(probe));

        // The texts, like the chooser, are declared before the window, so they are still there
        // while the view is torn down.
        EnglishTexts texts;
        QQuickView window;
        Translator::provide(window.engine(), &texts);
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Initial properties take effect when the root object is created, so they must be set
        // before the source.
        window.setInitialProperties({{"chooser", QVariant::fromValue(&chooser)}});
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        window.resize(960, 600);
        window.setColor(QColor(QStringLiteral("#050505")));
        // The pattern matches any message that is not empty, so from here on a single QML warning
        // fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        QElapsedTimer loading;
        loading.start();
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Customize/Editor/ModelChooserView.qml")));
        QVERIFY2(window.rootObject(), qPrintable(window.errors().isEmpty() ? QString() : window.errors().first().toString()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(loading.elapsed() < 3000, qPrintable(QString::number(loading.elapsed())));

        const QList<QQuickItem *> tiles = visibleTiles(window.rootObject());
        QVERIFY(!tiles.isEmpty());
        // Far below the 10000 models, so the bound holds only if the grid creates tiles as needed.
        QVERIFY2(tiles.size() < 200, qPrintable(QString::number(tiles.size())));

        QQuickItem *recommended = nullptr;
        for (QQuickItem *tile : tiles) {
            if (tile->property("tileId").toString() == ids[1])
                recommended = tile;
        }
        QVERIFY(recommended);
        QCOMPARE(recommended->property("badge").toString(), QStringLiteral("Recommended"));
        // The caption leaves out the provider before the colon: "openai:gpt-5.4-mini" becomes
        // "gpt-5.4-mini".
        QCOMPARE(recommended->property("caption").toString(), QStringLiteral("gpt-5.4-mini"));

        // The middle of the tile's width, 30 below its top edge, turned from tile into window
        // coordinates, which the mouse functions expect.
        const QPoint centre = recommended->mapToScene(QPointF(recommended->width() / 2, 30)).toPoint();
        QTest::mouseMove(&window, centre);
        QTRY_COMPARE(chooser.detailId(), ids[1]);
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre);
        // The probe is set to fail, so the error shows that the click went through the action to
        // its end.
        QTRY_COMPARE(chooser.error(), QStringLiteral("Model not allowed for this agent"));
        QCOMPARE(probe->picked, QStringList{ids[1]});

        // The picture is taken only when the variable names a folder; a normal run skips the extra
        // wait.
        if (const QByteArray folder = qgetenv("ZORV_SCREENSHOT_DIR"); !folder.isEmpty()) {
            QTest::qWait(600); // the fade and the meter's move
            window.grabWindow().save(QString::fromLocal8Bit(folder) + "/modelchooser.png");
        }

        // These two are found by object name through the QObject tree, which does not work for the
        // tiles.
        auto *notice = window.rootObject()->findChild<QQuickItem *>(QStringLiteral("gridNotice"));
        auto *grid = window.rootObject()->findChild<QQuickItem *>(QStringLiteral("modelGrid"));
        QVERIFY(notice && grid);
        QVERIFY(!notice->isVisible() && grid->isVisible());
        // The grid must give way at once, since the next check follows without a turn of the event
        // loop.
        catalogue.setFailed(QStringLiteral("Service unavailable"));
        QVERIFY(notice->isVisible() && !grid->isVisible());
        QCOMPARE(notice->property("text").toString(), QStringLiteral("Service unavailable"));
        // An empty reply replaces the failure, so the notice changes from a literal text to a key,
        // which the view shows translated.
        catalogue.setReply(modelsReply({}));
        QCOMPARE(notice->property("text").toString(), QStringLiteral("No model matches"));
    }
};

// Generates the main function with an application object. The moc output is included below because
// a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(Test)
#include "tst_modelchooser.moc"
