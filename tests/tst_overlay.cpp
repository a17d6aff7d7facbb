#include "authprovider.h"
#include "fakeserver.h"
#include "navigation.h"
#include "overlay.h"
#include "page.h"
#include "updatesprovider.h"
#include "pageloader.h"
#include "pagemodules.h"
#include "startupgate.h"

#include <QHttpServerResponse>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using namespace zorv;

namespace {

// The agent service as the overlay meets it at start: health failing until `up`, a verified
// account, a balance.
struct Service {
    Service()
    {
        server.http().route(QStringLiteral("/health"), [this] {
            return up ? QHttpServerResponse(QByteArray("{\"status\":\"ok\"}"))
                      : QHttpServerResponse(QHttpServerResponse::StatusCode::ServiceUnavailable);
        });
        server.http().route(QStringLiteral("/cloud/"), [] {
            return QHttpServerResponse(QByteArray("{\"email\":\"ana@zorv.es\",\"email_verified\":true}"));
        });
        server.http().route(QStringLiteral("/tokens/"), [] { return QHttpServerResponse(QByteArray("{\"tokens\":1200}")); });
        server.listen();
    }
    ServiceAddresses addresses() const
    {
        ServiceAddresses services;
        services.agent = server.url();
        return services;
    }

    FakeServer server;
    bool up = true;
};

// The overlay page in an offscreen window.
struct OverlayWindow {
    explicit OverlayWindow(const Service &service)
    {
        view.resize(1280, 800);
        page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, service.addresses());
        view.show();
    }
    QQuickItem *find(const char *name) const { return view.rootObject()->findChild<QQuickItem *>(QLatin1String(name)); }
    bool shown(const char *name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible();
    }

    QQuickView view;
    Page *page = nullptr;
};

} // namespace

class OverlayTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerPageModules(); }

    void escapeOrder_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("updateDialogOpen");
        QTest::addColumn<QString>("expected"); // what happened
        QTest::addColumn<QString>("viewAfter");
        QTest::addColumn<bool>("dialogAfter");

        // Without a status there is no version to offer: the open dialog shows nothing, is closed
        // on the way and Escape does what it does without it (the shown offer: tst_updatedialog).
        QTest::newRow("a dialog showing nothing, deeper") << "settings" << true << "back" << "main" << false;
        QTest::newRow("a dialog showing nothing, on main") << "main" << true << "collapse" << "main" << false;
        QTest::newRow("editor at its top goes back") << "imageEditor" << false << "back" << "main" << false;
        QTest::newRow("wizard at its first step goes back") << "newAgent" << false << "back" << "customize" << false;
        QTest::newRow("back when possible") << "news" << false << "back" << "main" << false;
        QTest::newRow("main collapses") << "main" << false << "collapse" << "main" << false;
    }

    void escapeOrder()
    {
        QFETCH(QString, view);
        QFETCH(bool, updateDialogOpen);

        Navigation navigation;
        if (view == u"newAgent")
            navigation.navigate(QStringLiteral("customize"));
        navigation.navigate(view);
        UpdatesProvider updates(nullptr, nullptr);
        if (updateDialogOpen)
            updates.openDialog();
        Overlay overlay(&navigation, nullptr, &updates);
        QString happened = QStringLiteral("nothing");
        connect(&overlay, &Overlay::collapseRequested, this, [&] { happened = QStringLiteral("collapse"); });
        const QString before = navigation.viewName();
        connect(&navigation, &Navigation::changed, this, [&] {
            if (navigation.viewName() != before)
                happened = QStringLiteral("back");
        });

        overlay.handleEscape();
        QTEST(happened, "expected");
        QTEST(navigation.viewName(), "viewAfter");
        QTEST(updates.dialogOpen(), "dialogAfter");
    }

    void escapeWithoutHooksBehavesAsPlainOverlay()
    {
        Navigation navigation;
        Overlay overlay(&navigation, nullptr);
        QSignalSpy collapse(&overlay, &Overlay::collapseRequested);
        navigation.navigate(QStringLiteral("account"));
        overlay.handleEscape();
        QCOMPARE(navigation.viewName(), QStringLiteral("main"));
        QCOMPARE(collapse.count(), 0);
        overlay.handleEscape();
        QCOMPARE(collapse.count(), 1);
    }

    void hintAndClose_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("canGoBack");
        QTest::addColumn<bool>("hintVisible");
        QTest::addColumn<bool>("closeVisible");

        QTest::newRow("main") << true << false << true << true;
        QTest::newRow("deeper") << true << true << true << true;
        QTest::newRow("starting: the notice alone") << false << true << false << false;
    }

    void hintAndClose()
    {
        QFETCH(bool, ready);
        QFETCH(bool, canGoBack);
        Navigation navigation;
        if (canGoBack)
            navigation.navigate(QStringLiteral("settings"));
        StartupGate gate(nullptr); // never started: the service has not answered yet
        Overlay overlay(&navigation, ready ? nullptr : &gate);
        QTEST(overlay.hintVisible(), "hintVisible");
        QTEST(overlay.closeVisible(), "closeVisible");
    }

    // Until the agent service first answers, the start-up notice is all the overlay shows.
    void startupNoticeAlone()
    {
        Service service;
        service.up = false;
        OverlayWindow overlay(service);
        QVERIFY(overlay.view.errors().isEmpty());
        QVERIFY(overlay.find("closeButton") && overlay.find("navigationHint"));
        QTRY_VERIFY_WITH_TIMEOUT(overlay.page->startupGate()->attempts() >= 2, 5000);
        QVERIFY(overlay.shown("startupNotice"));
        QVERIFY(!overlay.shown("closeButton"));
        QVERIFY(!overlay.shown("navigationHint"));

        service.up = true;
        QTRY_VERIFY_WITH_TIMEOUT(overlay.shown("appLayout"), 5000);
        QVERIFY(!overlay.shown("startupNotice"));
        QVERIFY(overlay.shown("closeButton"));
        QVERIFY(overlay.shown("navigationHint"));
    }

    // The balance on the account card is a way to the recharge view only once that view exists.
    // The overlay has its recharge view, so the balance is a button with a "+" that opens it.
    void accountCardOpensRecharge()
    {
        Service service;
        OverlayWindow overlay(service);
        QVERIFY(QTest::qWaitForWindowExposed(&overlay.view));
        QTRY_VERIFY_WITH_TIMEOUT(overlay.shown("appLayout"), 5000);
        Navigation *navigation = overlay.page->navigation();
        navigation->navigate(QStringLiteral("account"));
        QTRY_VERIFY(overlay.shown("balanceButton"));
        QQuickItem *balance = overlay.find("balanceButton");
        const QPoint centre = balance->mapToScene(QPointF(balance->width() / 2, balance->height() / 2)).toPoint();
        QVERIFY(overlay.shown("rechargeMark"));
        QTest::mouseClick(&overlay.view, Qt::LeftButton, {}, centre);
        QTRY_COMPARE(navigation->viewName(), QStringLiteral("recharge"));
        QTRY_VERIFY(overlay.shown("rechargeView"));
    }

    // Every control of the signed-in layout is reached with Tab and works with Enter or Space.
    void signedInLayoutByKeyboard()
    {
        Service service;
        OverlayWindow overlay(service);
        QVERIFY(QTest::qWaitForWindowExposed(&overlay.view));
        QTRY_VERIFY_WITH_TIMEOUT(overlay.shown("appLayout"), 5000);
        overlay.page->navigation()->addScreen(Navigation::Recharge);
        overlay.page->navigation()->navigate(QStringLiteral("account"));
        QTRY_VERIFY(overlay.shown("balanceButton"));
        overlay.view.requestActivate();

        auto reached = [&] {
            QSet<QString> names;
            for (int i = 0; i < 12; ++i) {
                QTest::keyClick(&overlay.view, Qt::Key_Tab);
                if (QQuickItem *focused = overlay.view.activeFocusItem())
                    names.insert(focused->objectName());
            }
            return names;
        };
        const QSet<QString> names = reached();
        for (const char *name : {"userChip", "settingsButton", "balanceButton", "signOutButton", "closeButton",
                                 "navigationBack"})
            QVERIFY2(names.contains(QLatin1String(name)), qPrintable(QStringList(names.values()).join(u',')));

        // Space on the balance opens the recharge view; Enter on the chip goes back to the account.
        overlay.find("balanceButton")->forceActiveFocus();
        QTest::keyClick(&overlay.view, Qt::Key_Space);
        QTRY_COMPARE(overlay.page->navigation()->viewName(), QStringLiteral("recharge"));
        overlay.find("userChip")->forceActiveFocus();
        QTest::keyClick(&overlay.view, Qt::Key_Return);
        QTRY_COMPARE(overlay.page->navigation()->viewName(), QStringLiteral("account"));
        overlay.find("settingsButton")->forceActiveFocus();
        QTest::keyClick(&overlay.view, Qt::Key_Space);
        QTRY_COMPARE(overlay.page->navigation()->viewName(), QStringLiteral("settings"));
    }
};

QTEST_MAIN(OverlayTest)
#include "tst_overlay.moc"
