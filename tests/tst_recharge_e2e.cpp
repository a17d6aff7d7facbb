// Buying tokens for real: the host in this process, its overlay page signed in to the stand-in
// services on their own ports, the recharge view driven with clicks, the stand-in's payment page
// in the payment window clicked like a user would, and the balance read back from the service.
#include "accountsession.h"
#include "desktopsession.h"
#include "hostapplication.h"
#include "hostbridge.h"
#include "i18nprovider.h"
#include "json.h"
#include "navigation.h"
#include "page.h"
#include "paymentgateway.h"
#include "processes.h"
#include "qthostwindow.h"
#include "rechargeprovider.h"
#include "tokensprovider.h"
#include "viewdriver.h"
#include "webenginetestmain.h"
#include "webpaymentwindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace zorv;
using namespace viewdriver;

namespace {

int scaled(int ms)
{
    return DesktopSession::scaled(ms);
}

int engineProcessCount()
{
    return int(engineProcesses(QCoreApplication::applicationPid()).size());
}

QString labelText(QQuickView &view, const char *name)
{
    QQuickItem *item = find(view, QLatin1String(name));
    return item ? item->property("text").toString() : QString();
}

} // namespace

class RechargeEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ZORV_SKIP_WITHOUT_DISPLAY();
        // The bank credits a paid session only after a while, so the view's confirmation can be seen;
        // not scaled: within the view's 12 s of balance reads, the success panel shows the new balance.
        m_paymentDelay = 6000;
        QVERIFY(m_session.start({"--payment-delay", QString::number(m_paymentDelay)}));
        connect(m_session.page()->host(), &HostBridge::event, this,
                [this](const QString &name, const boost::json::value &payload) {
                    // The outcome of the window, without the page's id for it.
                    if (name == QLatin1String("zorv:payment"))
                        m_outcomes << json::serialize(payload.is_object() && payload.get_object().contains("outcome")
                                                          ? payload.get_object().at("outcome")
                                                          : payload);
                });
    }

    void cleanupTestCase() { m_session.stop(); }

    void payThenCloseTheWindow_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("cta");
        QTest::addColumn<QString>("processing");
        QTest::addColumn<QString>("confirming");
        QTest::addColumn<QString>("successTitle");
        QTest::addColumn<QString>("cancelled");
        // English first: the first payment also shows that the web engine starts with it.
        QTest::newRow("English") << "en"
                                 << "Recharge now +20 €"
                                 << "Opening the payment gateway…"
                                 << "Confirming your payment…"
                                 << "Recharge complete!"
                                 << "Payment cancelled. You weren't charged.";
        QTest::newRow("Spanish") << "es"
                                 << "Recargar ahora +20 €"
                                 << "Abriendo la pasarela de pago…"
                                 << "Confirmando tu pago…"
                                 << "¡Recarga completada!"
                                 << "Pago cancelado. No se te ha cobrado nada.";
    }

    // The 20 € package bought through the stand-in's page, then a second payment whose window the
    // user closes.
    void payThenCloseTheWindow()
    {
        QFETCH(QString, locale);
        QFETCH(QString, cta);
        QFETCH(QString, processing);
        QFETCH(QString, confirming);
        QFETCH(QString, successTitle);
        QFETCH(QString, cancelled);

        Page *page = m_session.page();
        page->i18n()->setLocale(locale);
        RechargeProvider *recharge = page->account()->recharge();
        TokensProvider *tokens = page->account()->tokens();
        QQuickView &view = *overlayView();

        openRechargeView();
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("rechargeView")), scaled(10000));
        const std::optional<double> start = serviceBalance();
        QVERIFY(start);
        // Each visit reads the balance again.
        QTRY_COMPARE_WITH_TIMEOUT(tokens->balance(), *start, scaled(10000));

        choosePackage(QStringLiteral("+20 €"));
        QTRY_COMPARE(labelText(view, "payButtonLabel"), cta);
        QCOMPARE(labelText(view, "totalText"), QStringLiteral("20 €"));

        if (!m_engineSeen)
            QCOMPARE(engineProcessCount(), 0);
        m_outcomes.clear();
        click(view, find(view, QStringLiteral("payButton")));

        // The payment window opens on the stand-in's page for 20 €, while the view waits.
        QTRY_VERIFY_WITH_TIMEOUT(paymentWindow(), scaled(10000));
        QPointer<WebPaymentWindow> opened = paymentWindow();
        QVERIFY(waitForPage(opened));
        const QUrl address = opened->webView()->property("url").toUrl();
        QCOMPARE(address.port(), int(m_session.agentPort()));
        QVERIFY2(address.path().startsWith(u"/pay/"), qPrintable(address.toString()));
        QVERIFY(opened->view()->isVisible());
        QCOMPARE(recharge->phase(), RechargeProvider::Busy);
        QCOMPARE(labelText(view, "payButtonLabel"), processing);
        QVERIFY(engineProcessCount() > 0);
        m_engineSeen = true;
        screenshot(QStringLiteral("payment-window-") + locale);

        QVERIFY(clickOnPage(opened, QStringLiteral("pay")));
        // The page confirms the payment with the service after the click, so the credit comes at
        // least the service's delay after this.
        QElapsedTimer sincePaid;
        sincePaid.start();

        // The window closes at once; the view waits for the tokens, which the service credits only
        // after its delay, and then shows them.
        QTRY_VERIFY_WITH_TIMEOUT(opened.isNull(), scaled(20000));
        QCOMPARE(m_outcomes, QStringList{"\"success\""});
        QTRY_COMPARE_WITH_TIMEOUT(labelText(view, "payButtonLabel"), confirming, scaled(5000));
        QTRY_VERIFY_WITH_TIMEOUT(serviceBalance().value_or(*start) > *start, m_paymentDelay + scaled(20000));
        // The stand-in's timer for that delay is a coarse one, which may fire up to 5 % early.
        QVERIFY2(sincePaid.elapsed() >= m_paymentDelay * 0.94, qPrintable(QString::number(sincePaid.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("successPanel")), scaled(10000));
        QCOMPARE(recharge->phase(), RechargeProvider::Success);
        QCOMPARE(serviceBalance().value_or(-1), *start + 20000);
        QCOMPARE(tokens->balance(), *start + 20000);
        QCOMPARE(labelText(view, "successBalance"), tokens->balanceText() + QStringLiteral(" tokens"));
        QVERIFY(DesktopSession::showsText(find(view, QStringLiteral("successPanel")), successTitle));
        QVERIFY(!shown(view, QStringLiteral("payButton")));
        screenshot(QStringLiteral("success-") + locale);

        // Done leads back to where the recharge was opened from, and the next visit starts afresh.
        click(view, find(view, QStringLiteral("doneButton")));
        QTRY_VERIFY(shown(view, QStringLiteral("accountCard")));
        QCOMPARE(recharge->phase(), RechargeProvider::Idle);
        click(view, find(view, QStringLiteral("balanceButton")));
        QTRY_VERIFY(shown(view, QStringLiteral("payButton")));
        QCOMPARE(recharge->selectedIndex(), -1);

        // A second payment, abandoned by closing its window.
        choosePackage(QStringLiteral("+20 €"));
        m_outcomes.clear();
        click(view, find(view, QStringLiteral("payButton")));
        QTRY_VERIFY_WITH_TIMEOUT(paymentWindow(), scaled(10000));
        opened = paymentWindow();
        QVERIFY(waitForPage(opened));
        QCOMPARE(recharge->phase(), RechargeProvider::Busy);

        opened->view()->close(); // what the window system's close button does

        QTRY_VERIFY_WITH_TIMEOUT(opened.isNull(), scaled(10000));
        // Nothing is said to be charged or not until the balance was watched for a while.
        QTRY_COMPARE_WITH_TIMEOUT(recharge->noticeKey(), QStringLiteral("recharge.unconfirmed"), scaled(5000));
        QTRY_COMPARE_WITH_TIMEOUT(labelText(view, "notice"), cancelled, scaled(25000));
        QCOMPARE(m_outcomes, QStringList{"\"cancel\""});
        QCOMPARE(recharge->phase(), RechargeProvider::Idle);
        QVERIFY(!shown(view, QStringLiteral("successPanel")));
        QCOMPARE(labelText(view, "payButtonLabel"), cta); // the choice stays for another try
        QCOMPARE(serviceBalance().value_or(-1), *start + 20000);
        QCOMPARE(tokens->balance(), *start + 20000);
    }

    void outcomesOfAPayment_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << "en";
        QTest::newRow("Spanish") << "es";
    }

    // Leaving during a payment and coming back; a window closed by hand after paying; a payment
    // the page reports whose credit never comes; and what a payment page may not do.
    void outcomesOfAPayment()
    {
        QFETCH(QString, locale);
        Page *page = m_session.page();
        page->i18n()->setLocale(locale);
        RechargeProvider *recharge = page->account()->recharge();
        TokensProvider *tokens = page->account()->tokens();
        QQuickView &view = *overlayView();
        auto t = [&](const char *key) { return page->i18n()->text(QString::fromLatin1(key)); };

        // Leave during a payment and come back: still under way, no second one, and it ends here.
        openRechargeView();
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("rechargeView")), scaled(10000));
        std::optional<double> start = serviceBalance();
        QVERIFY(start);
        QTRY_COMPARE_WITH_TIMEOUT(tokens->balance(), *start, scaled(10000));
        choosePackage(QStringLiteral("+5 €"));
        click(view, find(view, QStringLiteral("payButton")));
        QTRY_VERIFY_WITH_TIMEOUT(paymentWindow(), scaled(10000));
        QPointer<WebPaymentWindow> opened = paymentWindow();
        QVERIFY(waitForPage(opened));
        page->navigation()->back();
        QTRY_VERIFY(!find(view, QStringLiteral("rechargeView")));
        click(view, find(view, QStringLiteral("balanceButton")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("rechargeView")), scaled(10000));
        QCOMPARE(recharge->phase(), RechargeProvider::Busy);
        QCOMPARE(labelText(view, "payButtonLabel"), t("recharge.processing"));
        QVERIFY(!find(view, QStringLiteral("payButton"))->property("active").toBool());
        click(view, find(view, QStringLiteral("payButton")));
        QTest::qWait(300);
        QCOMPARE(paymentWindow(), opened.data()); // no second window replaced the first
        screenshot(QStringLiteral("busy-after-return-") + locale);
        m_outcomes.clear();
        QVERIFY(clickOnPage(opened, QStringLiteral("pay")));
        QTRY_VERIFY_WITH_TIMEOUT(opened.isNull(), scaled(20000));
        QCOMPARE(m_outcomes, QStringList{"\"success\""});
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("successPanel")), m_paymentDelay + scaled(20000));
        QCOMPARE(tokens->balance(), *start + 5000);
        QCOMPARE(labelText(view, "successTitle"), t("recharge.success.title"));
        click(view, find(view, QStringLiteral("doneButton")));
        // Done returns where the recharge was opened from: the account card.
        QTRY_VERIFY(shown(view, QStringLiteral("accountCard")));
        QCOMPARE(page->navigation()->view(), Navigation::Account);

        // The window closed by hand after the payment went through: a success once credited.
        click(view, find(view, QStringLiteral("balanceButton")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("rechargeView")), scaled(10000));
        start = serviceBalance();
        choosePackage(QStringLiteral("+5 €"));
        click(view, find(view, QStringLiteral("payButton")));
        QTRY_VERIFY_WITH_TIMEOUT(paymentWindow(), scaled(10000));
        opened = paymentWindow();
        QVERIFY(waitForPage(opened));
        const QString session = opened->webView()->property("url").toUrl().path().section(u'/', 2, 2);
        QVERIFY(m_session.post(QStringLiteral("/pay/%1/confirm").arg(session))); // paid on the page
        m_outcomes.clear();
        opened->view()->close();
        QTRY_VERIFY_WITH_TIMEOUT(opened.isNull(), scaled(10000));
        QTRY_COMPARE(m_outcomes, QStringList{"\"cancel\""});
        QTRY_COMPARE_WITH_TIMEOUT(labelText(view, "notice"), t("recharge.unconfirmed"), scaled(5000));
        QVERIFY(labelText(view, "notice") != t("recharge.cancelled"));
        screenshot(QStringLiteral("closed-after-paying-") + locale);
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("successPanel")), m_paymentDelay + scaled(20000));
        QCOMPARE(tokens->balance(), *start + 5000);
        QCOMPARE(labelText(view, "successTitle"), t("recharge.success.title"));
        screenshot(QStringLiteral("success-after-closing-") + locale);
        click(view, find(view, QStringLiteral("doneButton")));
        QTRY_VERIFY(shown(view, QStringLiteral("accountCard")));

        // The page says it went through but the credit never comes: no "complete".
        click(view, find(view, QStringLiteral("balanceButton")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("rechargeView")), scaled(10000));
        start = serviceBalance();
        choosePackage(QStringLiteral("+5 €"));
        click(view, find(view, QStringLiteral("payButton")));
        QTRY_VERIFY_WITH_TIMEOUT(paymentWindow(), scaled(10000));
        opened = paymentWindow();
        QVERIFY(waitForPage(opened));
        m_outcomes.clear();

        // What a payment page may not do: end the payment from an inner frame, or hand an address
        // of another scheme to the system.
        QVERIFY(runOnPage(opened, QStringLiteral("const f = document.createElement('iframe');"
                                                 " f.src = 'zorv://payment/success'; document.body.appendChild(f);"
                                                 " location.href = 'ms-settings:privacy';")));
        QTest::qWait(scaled(1500));
        QVERIFY(opened);
        QVERIFY(m_outcomes.isEmpty());
        QCOMPARE(opened->webView()->property("url").toUrl().path().section(u'/', 1, 1), QStringLiteral("pay"));
        QCOMPARE(recharge->phase(), RechargeProvider::Busy);

        QVERIFY(runOnPage(opened, QStringLiteral("location.href = 'zorv://payment/success';")));
        QTRY_VERIFY_WITH_TIMEOUT(opened.isNull(), scaled(10000));
        QTRY_COMPARE(m_outcomes, QStringList{"\"success\""});
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("successPanel")), scaled(30000));
        QVERIFY(!recharge->confirmed());
        QCOMPARE(labelText(view, "successTitle"), t("recharge.pending.title"));
        QCOMPARE(labelText(view, "successSubtitle"), t("recharge.pending.subtitle"));
        QCOMPARE(tokens->balance(), *start);
        screenshot(QStringLiteral("credit-never-came-") + locale);
        click(view, find(view, QStringLiteral("doneButton")));
        QTRY_VERIFY(shown(view, QStringLiteral("accountCard")));
    }

private:
    QQuickView *overlayView() const { return m_session.overlay(); }

    WebPaymentWindow *paymentWindow() const
    {
        return qobject_cast<WebPaymentWindow *>(m_session.host->payments()->window());
    }

    // From wherever the overlay is: a click on the widget brings it up, then the user chip and the
    // balance lead to the recharge view.
    void openRechargeView()
    {
        QVERIFY(m_session.openOverlay());
        QQuickView *overlay = overlayView();
        QTRY_VERIFY(shown(*overlay, QStringLiteral("userChip")));
        click(*overlay, find(*overlay, QStringLiteral("userChip")));
        QTRY_VERIFY(shown(*overlay, QStringLiteral("accountCard")));
        QTRY_VERIFY(shown(*overlay, QStringLiteral("rechargeMark")));
        click(*overlay, find(*overlay, QStringLiteral("balanceButton")));
    }

    void choosePackage(const QString &price)
    {
        QQuickView &view = *overlayView();
        const QList<QQuickItem *> rows = findAll(view.contentItem(), QStringLiteral("packageRow"));
        QCOMPARE(rows.size(), 5);
        const auto row = std::find_if(rows.begin(), rows.end(), [&price](QQuickItem *item) {
            return item->property("priceText").toString() == price;
        });
        QVERIFY(row != rows.end());
        click(view, *row);
        QTRY_VERIFY((*row)->property("selected").toBool());
    }

    // Until the payment page has loaded in the window (or the window went away).
    bool waitForPage(const QPointer<WebPaymentWindow> &window)
    {
        QElapsedTimer clock;
        clock.start();
        while (window && window->webView()->property("loadProgress").toInt() < 100
               && clock.elapsed() < scaled(30000))
            QTest::qWait(50);
        return window && window->webView()->property("loadProgress").toInt() == 100;
    }

    // A real click on the page's element with that id. The page tells where the element lies by
    // putting its centre in the document's title, which the view reports.
    bool clickOnPage(const QPointer<WebPaymentWindow> &window, const QString &id)
    {
        QQuickItem *webView = window->webView();
        const QString script = QStringLiteral(
                                   "(() => { const r = document.getElementById('%1').getBoundingClientRect();"
                                   " document.title = 'at:' + Math.round(r.left + r.width / 2) + ','"
                                   " + Math.round(r.top + r.height / 2); })()")
                                   .arg(id);
        if (!QMetaObject::invokeMethod(webView, "runJavaScript", Q_ARG(QString, script)))
            return false;
        const bool placed = QTest::qWaitFor(
            [&] { return window && webView->property("title").toString().startsWith(u"at:"); }, scaled(10000));
        if (!placed)
            return false;
        const QStringList centre = webView->property("title").toString().mid(3).split(u',');
        const QPointF inView = webView->mapToScene(QPointF(centre.value(0).toDouble(), centre.value(1).toDouble()));
        QTest::mouseMove(window->view(), inView.toPoint());
        QTest::mouseClick(window->view(), Qt::LeftButton, {}, inView.toPoint());
        return true;
    }

    // Runs a script in the payment page, as the page itself (or something it loaded) could.
    bool runOnPage(const QPointer<WebPaymentWindow> &window, const QString &script)
    {
        return window && QMetaObject::invokeMethod(window->webView(), "runJavaScript", Q_ARG(QString, script));
    }

    static void screenshot(const QString &name) { DesktopSession::screenshot(name); }

    std::optional<double> serviceBalance()
    {
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/tokens/").arg(m_session.agentPort()))));
        const bool finished = QTest::qWaitFor([reply] { return reply->isFinished(); }, scaled(10000));
        std::optional<double> tokens;
        if (finished && reply->error() == QNetworkReply::NoError)
            tokens = QJsonDocument::fromJson(reply->readAll()).object().value(u"tokens").toDouble();
        reply->deleteLater();
        return tokens;
    }

    DesktopSession m_session;
    int m_paymentDelay = 0;
    QStringList m_outcomes; // "zorv:payment" payloads the overlay page heard
    bool m_engineSeen = false;
};

ZORV_WEB_ENGINE_TEST_MAIN(RechargeEndToEndTest)

#include "tst_recharge_e2e.moc"
