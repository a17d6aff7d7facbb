// The update dialog as the user meets it: what the offer and the failure report show for the
// statuses the service gives, and which clicks and keys close it in each phase.
#include "agentserviceclient.h"
#include "englishtexts.h"
#include "launcherclient.h"
#include "navigation.h"
#include "overlay.h"
#include "pagemodules.h"
#include "rawhttpserver.h"
#include "scriptedservice.h"
#include "translator.h"
#include "updateoffer.h"
#include "updatesprovider.h"
#include "viewdriver.h"

#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using namespace zorv;
using namespace viewdriver;

namespace {

// Builds the agent service's JSON by plain concatenation, so nothing is escaped. `current` is a
// whole fragment with its trailing comma: passing "" leaves the key out and the object is still
// valid JSON. `components` is raw JSON as well, which lets a row pass entries of the wrong type.
QByteArray statusWith(const QByteArray &channel, bool developer, const QByteArray &components,
                      const QByteArray &current = "\"current_version\":\"0.2.2\",")
{
    return "{\"supported\":true,\"update_available\":true,\"latest_version\":\"0.3.0\"," + current + "\"channel\":\"" + channel
         + "\",\"components\":" + components + ",\"developer_mode\":" + (developer ? "true" : "false") + "}";
}

// The update state over a scripted agent service and launcher, and the dialog over it.
struct Rig {
    // The defaults script a launcher with no earlier attempt to report that accepts an update. A
    // test overrides `launcherReport` to start from a failed update, or `updateReply` to have the
    // update refused.
    Rig(const QByteArray &status, const QByteArray &launcherReport = "{}",
        const QByteArray &updateReply = RawHttpServer::response(200, "OK", "{\"accepted\":true}"))
        : agentServer({{"GET /updates/", RawHttpServer::response(200, "OK", status)}}),
          launcherServer({{"GET /update/status", RawHttpServer::response(200, "OK", launcherReport)},
                          {"POST /update", updateReply},
                          {"POST /update/dismiss", RawHttpServer::response(204, "No Content", "")}}),
          agent(agentServer.url(), &network),
          launcher(launcherServer.url(), &network),
          updates(&agent, &launcher)
    {
        // The dialog is given only `updates`, not this object. Checks on `offer` and checks on the
        // view therefore read the same provider by two separate routes.
        offer.setUpdates(&updates);
    }

    // Succeeds once the provider holds a non-empty status and gives false if the wait times out.
    // It says nothing about the launcher's report, which comes from another server, so tests that
    // need that wait for it themselves.
    bool loaded()
    {
        updates.start();
        updates.refresh(true);
        return QTest::qWaitFor([&] { return !updates.status().isEmpty(); });
    }

    // The order matters: setSource() creates the root object from the qrc file, so the texts, the
    // import path and the initial `updates` property have to be in place before it. If the QML
    // fails to load, rootObject() is null and the result is false without waiting for the window.
    bool show()
    {
        Translator::provide(view.engine(), &texts);
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setInitialProperties({{QStringLiteral("updates"), QVariant::fromValue(&updates)}});
        // The root is stretched to the whole 1000 by 700 window, so the fixed point used by
        // clickBackdrop() lands on the dialog's root.
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1000, 700);
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Services/UpdateDialog.qml")));
        view.show();
        return view.rootObject() && QTest::qWaitForWindowExposed(&view);
    }
    QQuickItem *root() const { return view.rootObject(); }
    QQuickItem *item(const char *name) { return find(view, QLatin1String(name)); }
    // Accepts an item that is not found and counts it as not shown. isVisible() also takes the
    // parents into account, so an item inside a hidden dialog is not shown either. text() and
    // click() use the item unchecked, so it has to exist before they are called.
    bool shows(const char *name)
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    QString text(const char *name) { return item(name)->property("text").toString(); }
    void click(const char *name)
    {
        QQuickItem *target = item(name);
        // The click goes to the middle of the item in scene coordinates: an item of 200 by 40
        // placed at (300, 500) is pressed at (400, 520). The item needs its final size and place
        // by then.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
    }
    // Relies on the top left corner of the window lying outside the update box.
    void clickBackdrop() { QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(10, 10)); }

    // Members are built in this order and destroyed in reverse. The servers come first because the
    // clients take their URLs, then the clients the provider points to; the view comes last so
    // that it goes before the provider and texts its QML uses.
    ScriptedService agentServer;
    ScriptedService launcherServer;
    QNetworkAccessManager network;
    AgentServiceClient agent;
    LauncherClient launcher;
    UpdatesProvider updates;
    UpdateOffer offer;
    EnglishTexts texts;
    QQuickView view;
};

} // namespace

// Each test function builds its own Rig, so request counts start at zero and no state passes from
// one data row to the next. A slot named with the suffix _data supplies the rows for the slot of
// the same name.
class UpdateDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerPageModules(); }

    void offerContents_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("components");
        // The second component has an empty current version, which is expected to come out as a
        // dash: "agents — 2".
        const QByteArray two = "[{\"name\":\"core\",\"current\":\"1.0\",\"target\":\"1.1\"},{\"name\":\"agents\",\"current\":\"\",\"target\":\"2\"}]";
        QTest::newRow("public channel") << statusWith("prod", false, two) << "" << "0.2.2"
                                        << QStringList{"core 1.0 1.1", "agents — 2"};
        // This row and the next two vary one condition at a time: the badge needs both a channel
        // other than prod and developer mode.
        QTest::newRow("prod in developer mode: no badge") << statusWith("prod", true, "[]") << "" << "0.2.2" << QStringList{};
        QTest::newRow("beta without developer mode: no badge") << statusWith("beta", false, "[]") << "" << "0.2.2" << QStringList{};
        QTest::newRow("beta in developer mode") << statusWith("beta", true, "[]") << "BETA" << "0.2.2" << QStringList{};
        // The entries 7 and null are not objects and are dropped, while the one with only a name
        // stays, with a dash for each missing version. The empty last argument leaves
        // current_version out of the status.
        QTest::newRow("no current version, odd components")
            << statusWith("prod", false, "[7,{\"name\":\"ui\"},null]", "") << "" << "" << QStringList{"ui — —"};
    }

    void offerContents()
    {
        QFETCH(QByteArray, status);
        Rig rig(status);
        QVERIFY(rig.loaded());
        // An available update alone does not bring up the offer; it stays hidden until
        // openDialog().
        QCOMPARE(rig.offer.mode(), UpdateOffer::Hidden);
        rig.updates.openDialog();
        QCOMPARE(rig.offer.mode(), UpdateOffer::Offer);
        QCOMPARE(rig.offer.latestVersion(), QStringLiteral("0.3.0"));
        QTEST(rig.offer.channelBadge(), "badge");
        QTEST(rig.offer.currentVersion(), "current");
        QStringList components;
        for (const QVariant &row : rig.offer.components()) {
            const QVariantMap map = row.toMap();
            // Each row is flattened to "name current target", so the first component of the first
            // data row compares as "core 1.0 1.1".
            components << QStringList{map[u"name"_qs].toString(), map[u"current"_qs].toString(), map[u"target"_qs].toString()}.join(u' ');
        }
        QTEST(components, "components");

        // The dialog is loaded with the offer already open, so these checks cover its initial
        // bindings rather than a change while it is on screen.
        QVERIFY(rig.show());
        QCOMPARE(rig.shows("channelBadge"), !rig.offer.channelBadge().isEmpty());
        QCOMPARE(rig.shows("updateFrom"), !rig.offer.currentVersion().isEmpty());
        QCOMPARE(rig.text("updateHeading"), QStringLiteral("Zorv 0.3.0"));
    }

    // Accepting hands over to the launcher: the warning changes, the components and the buttons
    // go, and neither the backdrop nor Escape closes the dialog any more.
    // The version the product shows for itself: the installed one as the service reports it (an
    // update changes it), else the one this program was built as.
    void installedVersion_data()
    {
        // Holds the JSON fragment for statusWith(), not a bare version; an empty one means the key
        // is absent.
        QTest::addColumn<QByteArray>("current");
        QTest::addColumn<QString>("shown");
        QTest::newRow("reported") << QByteArray("\"current_version\":\"0.2.3\",") << "0.2.3";
        QTest::newRow("reported with blanks") << QByteArray("\"current_version\":\" 0.2.3 \",") << "0.2.3";
        QTest::newRow("not reported") << QByteArray() << "9.8.7";
        QTest::newRow("reported empty") << QByteArray("\"current_version\":\"\",") << "9.8.7";
        // A number is not turned into the text "7"; it counts as not reported, and the program's
        // own version is used.
        QTest::newRow("not a text") << QByteArray("\"current_version\":7,") << "9.8.7";
    }

    void installedVersion()
    {
        QFETCH(QByteArray, current);
        // The application version belongs to the whole process, so the old value is kept to be put
        // back after the checks. 9.8.7 differs from every reported version, which makes the
        // fallback recognisable.
        const QString before = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
        Rig rig(statusWith("prod", false, "[]", current));
        QCOMPARE(rig.updates.installedVersion(), QStringLiteral("9.8.7")); // nothing read yet
        // The spy has to exist before loaded(), since the signal is emitted while the status
        // arrives.
        QSignalSpy changes(&rig.updates, &UpdatesProvider::statusChanged);
        QVERIFY(rig.loaded());
        QVERIFY(!changes.isEmpty());
        QTEST(rig.updates.installedVersion(), "shown");
        QCoreApplication::setApplicationVersion(before);
    }

    void handoffLocksTheOffer()
    {
        Rig rig(statusWith("prod", false, "[{\"name\":\"core\",\"current\":\"1\",\"target\":\"2\"}]"));
        QVERIFY(rig.loaded());
        QVERIFY(rig.show());
        // The dialog's root is loaded but invisible until it has something to show, hence the
        // waiting check after openDialog().
        QVERIFY(!rig.root()->isVisible());
        rig.updates.openDialog();
        QTRY_VERIFY(rig.shows("updateBox"));
        QVERIFY(rig.shows("updateLater"));
        QVERIFY(rig.shows("updateComponents"));
        QCOMPARE(rig.text("updateMessage"), rig.texts.text(u"update.warning"_qs));

        rig.click("updateConfirm");
        // The phase changes only after the launcher's reply has come over the network, so it is
        // waited for. The default reply, 200 with "accepted", is what leads to Handoff here.
        QTRY_COMPARE(rig.updates.phase(), UpdatesProvider::Handoff);
        QCOMPARE(rig.launcherServer.count("POST /update"), 1);
        QVERIFY(!rig.shows("updateLater"));
        QVERIFY(!rig.shows("updateConfirm"));
        QVERIFY(!rig.shows("updateComponents"));
        QVERIFY(rig.shows("updateClosing"));
        QCOMPARE(rig.text("updateMessage"), rig.texts.text(u"update.warning.running"_qs));

        rig.clickBackdrop();
        rig.updates.closeDialog(); // what Escape does in the overlay
        QVERIFY(rig.updates.dialogOpen());
        QCOMPARE(rig.offer.mode(), UpdateOffer::Offer);
    }

    void backdropAndLaterCloseTheOffer()
    {
        // The launcher refuses the update with 409, which leads to the Error phase instead of
        // Handoff. The "{}" keeps a failure report out of the way.
        Rig rig(statusWith("prod", false, "[]"), "{}",
                RawHttpServer::response(409, "Conflict", "{\"detail\":\"Another update is running\"}"));
        QVERIFY(rig.loaded());
        QVERIFY(rig.show());
        rig.updates.openDialog();
        QTRY_VERIFY(rig.shows("updateBox"));
        rig.click("updateBox"); // a press inside the box stays there
        QVERIFY(rig.updates.dialogOpen());
        rig.clickBackdrop();
        QVERIFY(!rig.updates.dialogOpen());

        rig.updates.openDialog();
        rig.click("updateConfirm");
        QTRY_COMPARE(rig.updates.phase(), UpdatesProvider::Error);
        QTRY_VERIFY(rig.shows("updateError"));
        // The text shown is the "detail" field of the refusal's body, passed on unchanged.
        QCOMPARE(rig.item("updateError")->property("message").toString(), QStringLiteral("Another update is running"));
        // Unlike Handoff, the Error phase leaves the dialog closable, and the button for later is
        // still there to do it.
        rig.click("updateLater");
        QVERIFY(!rig.updates.dialogOpen());
    }

    void failureReport_data()
    {
        // `report` is the launcher's whole answer. Where `shown` is false the test returns early
        // and the last two columns are not read.
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("messageKey");
        QTest::addColumn<QString>("error");
        QTest::newRow("download failed") << QByteArray("{\"last_result\":{\"ok\":false,\"phase\":\"download\",\"version\":\"0.3.0\",\"error\":\"disk full\"}}")
                                         << true << "update.failed.download" << "disk full";
        // A failure in the install phase is told as a reverted installation, with a message of its
        // own. With no error text, the error item is expected to stay hidden.
        QTest::newRow("installation reverted") << QByteArray("{\"last_result\":{\"ok\":false,\"phase\":\"install\",\"version\":\"0.3.0\"}}")
                                               << true << "update.failed.reverted" << "";
        QTest::newRow("last attempt worked") << QByteArray("{\"last_result\":{\"ok\":true,\"version\":\"0.3.0\"}}") << false << "" << "";
        QTest::newRow("no attempt") << QByteArray("{}") << false << "" << "";
    }

    void failureReport()
    {
        QFETCH(QByteArray, report);
        QFETCH(bool, shown);
        Rig rig(statusWith("prod", false, "[]"), report);
        QVERIFY(rig.loaded());
        QVERIFY(rig.show());
        QTRY_COMPARE(rig.launcherServer.count("GET /update/status"), 1);
        if (!shown) {
            // The request is counted when it reaches the server, before its reply has been
            // handled. The pause gives that reply time to take effect, since a state that should
            // not appear cannot be waited for.
            QTest::qWait(100);
            QCOMPARE(rig.offer.mode(), UpdateOffer::Hidden);
            return;
        }
        QTRY_COMPARE(rig.offer.mode(), UpdateOffer::Failure);
        QTRY_VERIFY(rig.shows("updateDismiss"));
        QCOMPARE(rig.text("updateHeading"), QStringLiteral("Zorv 0.3.0"));
        QFETCH(QString, messageKey);
        QCOMPARE(rig.text("updateMessage"), rig.texts.text(messageKey));
        QFETCH(QString, error);
        QCOMPARE(rig.shows("updateError"), !error.isEmpty());
        QVERIFY(!rig.shows("updateLater"));

        // The offer, once asked for, comes before the report; closing it brings the report back.
        rig.updates.openDialog();
        QCOMPARE(rig.offer.mode(), UpdateOffer::Offer);
        rig.clickBackdrop();
        QCOMPARE(rig.offer.mode(), UpdateOffer::Failure);

        // With the offer gone, the same click now dismisses the report. The mode changes at once,
        // while the request to the launcher is sent in the background and has to be waited for.
        rig.clickBackdrop();
        QCOMPARE(rig.offer.mode(), UpdateOffer::Hidden);
        QTRY_COMPARE(rig.launcherServer.count("POST /update/dismiss"), 1);
    }

    // Escape closes the report of a failed update before anything else, as it closes the offer;
    // during the hand-off the offer stays.
    void escapeClosesTheDialogFirst()
    {
        Rig rig(statusWith("prod", false, "[]"),
                "{\"last_result\":{\"ok\":false,\"phase\":\"download\",\"version\":\"0.3.0\"}}");
        QVERIFY(rig.loaded());
        QTRY_COMPARE(rig.offer.mode(), UpdateOffer::Failure);
        Navigation navigation;
        // Starting from settings makes a leaking Escape visible: if the dialog did not take the
        // key, the view would go back to Main.
        navigation.navigate(QStringLiteral("settings"));
        Overlay overlay(&navigation, nullptr, &rig.updates);
        QSignalSpy collapse(&overlay, &Overlay::collapseRequested);

        overlay.handleEscape();
        QCOMPARE(rig.offer.mode(), UpdateOffer::Hidden);
        QCOMPARE(navigation.view(), Navigation::Settings);
        QTRY_COMPARE(rig.launcherServer.count("POST /update/dismiss"), 1);

        // The offer is closed and nothing else happens.
        rig.updates.openDialog();
        QCOMPARE(rig.offer.mode(), UpdateOffer::Offer);
        overlay.handleEscape();
        QCOMPARE(rig.offer.mode(), UpdateOffer::Hidden);
        QCOMPARE(navigation.view(), Navigation::Settings);
        QCOMPARE(collapse.count(), 0);

        rig.updates.openDialog();
        // Starts the update directly, as no view is loaded here to click in.
        rig.updates.startUpdate();
        QTRY_COMPARE(rig.updates.phase(), UpdatesProvider::Handoff);
        overlay.handleEscape();
        QVERIFY(rig.updates.dialogOpen());
        QCOMPARE(navigation.view(), Navigation::Settings);
        QCOMPARE(collapse.count(), 0);
    }

    // An update said to be there but with no version shows no offer: opening the dialog then takes
    // nothing from Escape, which dismisses the failure report or goes back at the first press.
    void escapePassesADialogThatShowsNothing()
    {
        // The null version is the point of this status: available() is still true, yet there is
        // nothing to offer, so openDialog() leaves the failure report in front.
        Rig rig("{\"supported\":true,\"update_available\":true,\"latest_version\":null}",
                "{\"last_result\":{\"ok\":false,\"phase\":\"install\",\"version\":\"0.3.0\"}}");
        QVERIFY(rig.loaded());
        QTRY_COMPARE(rig.offer.mode(), UpdateOffer::Failure);
        QVERIFY(rig.updates.available());
        Navigation navigation;
        navigation.navigate(QStringLiteral("settings"));
        Overlay overlay(&navigation, nullptr, &rig.updates);

        rig.updates.openDialog();
        QCOMPARE(rig.offer.mode(), UpdateOffer::Failure);
        overlay.handleEscape();
        QCOMPARE(rig.offer.mode(), UpdateOffer::Hidden);
        QVERIFY(!rig.updates.dialogOpen());
        QCOMPARE(navigation.view(), Navigation::Settings);

        // The report is now dismissed and there is still no offer, so this single Escape reaches
        // the navigation and leads from settings to Main.
        rig.updates.openDialog();
        overlay.handleEscape();
        QVERIFY(!rig.updates.dialogOpen());
        QCOMPARE(navigation.view(), Navigation::Main);
    }
};

// Creates the application object before the tests run, which the view and the network classes
// need. The .moc include after it is required because the Q_OBJECT class is declared in a source
// file, not a header.
QTEST_MAIN(UpdateDialogTest)
#include "tst_updatedialog.moc"
