// The payment window's rules and bookkeeping, without a web engine: which navigations end a
// payment, which addresses may be opened, and that every window reports exactly one outcome.
#include "commandregistry.h"
#include "coro.h"
#include "eventhub.h"
#include "hostbridge.h"
#include "json.h"
#include "paymentgateway.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>

using namespace zorv;

namespace {

// A payment window as the gateway sees it: it records what it was asked and goes away from the
// event loop when closed, as the real one does.
class FakePaymentWindow final : public PaymentWindow {
public:
    void setNavigationHandler(NavigationHandler handler) override
    {
        calls << QStringLiteral("handler");
        m_handler = std::move(handler);
    }
    void load(const QUrl &url) override { calls << QStringLiteral("load ") + url.toString(); }
    void requestClose() override
    {
        ++closeRequests;
        deleteLater();
    }

    // The page navigates; true when the navigation may go ahead.
    bool navigate(const QString &address, bool mainFrame = true) { return m_handler(QUrl(address), mainFrame); }

    QStringList calls;
    int closeRequests = 0;

private:
    NavigationHandler m_handler;
};

// A gateway over fake windows, with every "zorv:payment" it sent.
struct Payments {
    Payments()
        : gateway(&events, [this](QString *error) -> PaymentWindow * {
              ++windowsMade;
              if (!refusal.isEmpty()) {
                  *error = refusal;
                  return nullptr;
              }
              auto *window = new FakePaymentWindow;
              windows << window;
              return window;
          })
    {
        QObject::connect(&events, &EventHub::event, &events,
                         [this](const QString &name, const boost::json::value &payload) {
                             received << name + u' ' + json::serialize(payload);
                         });
    }

    FakePaymentWindow *last() const { return windows.isEmpty() ? nullptr : windows.last().data(); }
    // Events are sent from the event loop: let it run, then read what came.
    QStringList settle()
    {
        QTest::qWait(20);
        return received;
    }

    EventHub events;
    PaymentGateway gateway;
    QList<QPointer<FakePaymentWindow>> windows;
    QString refusal; // when set, windows cannot be made and this is the error
    int windowsMade = 0;
    QStringList received;
};

const QString success = QStringLiteral("zorv:payment \"success\"");
const QString cancel = QStringLiteral("zorv:payment \"cancel\"");

} // namespace

class PaymentTest : public QObject {
    Q_OBJECT
private slots:
    // Every address goes through the URL parser first, as the web view's navigations do.
    void resultNavigations_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("outcome"); // empty: not a result
        QTest::addColumn<bool>("loads");

        QTest::newRow("success") << "zorv://payment/success"
                                 << "success" << false;
        QTest::newRow("success with a query") << "zorv://payment/success?session=s_1&amount=500"
                                              << "success" << false;
        QTest::newRow("longer word") << "zorv://payment/successful"
                                     << "success" << false;
        QTest::newRow("success sub-path") << "zorv://payment/success/receipt"
                                          << "success" << false;
        QTest::newRow("prefix alone") << "zorv://payment/"
                                      << "cancel" << false;
        QTest::newRow("cancel") << "zorv://payment/cancel"
                                << "cancel" << false;
        QTest::newRow("other word") << "zorv://payment/failed?reason=card"
                                    << "cancel" << false;
        QTest::newRow("success cut short") << "zorv://payment/succes"
                                           << "cancel" << false;
        QTest::newRow("path case differs") << "zorv://payment/Success"
                                           << "cancel" << false;
        // Scheme and host are lower-cased by the parser; the path keeps its case.
        QTest::newRow("upper case") << "ZORV://PAYMENT/SUCCESS"
                                    << "cancel" << false;
        QTest::newRow("upper-case scheme and host") << "ZORV://Payment/success"
                                                    << "success" << false;
        // Other in-app addresses are no web page: refused, and they end nothing.
        QTest::newRow("other in-app address") << "zorv://other/x"
                                              << "" << false;
        QTest::newRow("recharge address") << "zorv://recharge"
                                          << "" << false;
        QTest::newRow("no slash after host") << "zorv://payment"
                                             << "" << false;
        QTest::newRow("shorter than the prefix") << "zorv://pay"
                                                 << "" << false;
        QTest::newRow("inside a web address") << "https://pay.example/zorv://payment/success"
                                              << "" << true;
        QTest::newRow("in a query") << "https://pay.example/return?to=zorv://payment/success"
                                    << "" << true;
        QTest::newRow("web page") << "https://pay.example/checkout"
                                  << "" << true;
        QTest::newRow("about blank") << "about:blank"
                                     << "" << true;
    }

    void resultNavigations()
    {
        QFETCH(QString, address);
        QFETCH(QString, outcome);
        QFETCH(bool, loads);
        QStringList reports;
        int closeRequests = 0;
        PaymentSession session([&](PaymentOutcome result) { reports << paymentOutcomeText(result); },
                               [&] { ++closeRequests; });

        const bool allowed = session.allowNavigation(QUrl(address));

        QCOMPARE(allowed, loads);
        QCOMPARE(reports, outcome.isEmpty() ? QStringList() : QStringList{outcome});
        QCOMPARE(closeRequests, outcome.isEmpty() ? 0 : 1);
        QCOMPARE(session.reported(), !outcome.isEmpty());
    }

    // Only web pages load, and only the page's main frame ends a payment: an inner frame or an
    // address of another scheme reports nothing, closes nothing and is never handed on.
    void framesAndSchemes_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("success from an inner frame") << "zorv://payment/success" << false << false << "";
        QTest::newRow("cancel from an inner frame") << "zorv://payment/cancel" << false << false << "";
        QTest::newRow("success from the main frame") << "zorv://payment/success" << true << false << "success";
        QTest::newRow("web page in an inner frame") << "https://pay.example/3ds" << false << true << "";
        QTest::newRow("plain http") << "http://pay.example/" << true << true << "";
        QTest::newRow("empty inner frame") << "about:blank" << false << true << "";
        QTest::newRow("inline inner frame") << "about:srcdoc" << false << true << "";
        QTest::newRow("other about page") << "about:settings" << true << false << "";
        QTest::newRow("system settings") << "ms-settings:privacy" << true << false << "";
        QTest::newRow("system search") << "search-ms:query=x" << true << false << "";
        QTest::newRow("app scheme") << "slack://open" << true << false << "";
        QTest::newRow("app scheme in a frame") << "steam://run/1" << false << false << "";
        QTest::newRow("mail") << "mailto:a@b.es" << true << false << "";
        QTest::newRow("file") << "file:///etc/passwd" << true << false << "";
        QTest::newRow("script") << "javascript:alert(1)" << true << false << "";
        QTest::newRow("data") << "data:text/html,<b>x</b>" << true << false << "";
    }

    void framesAndSchemes()
    {
        QFETCH(QString, address);
        QFETCH(bool, mainFrame);
        QFETCH(bool, loads);
        QFETCH(QString, outcome);
        QStringList reports;
        int closeRequests = 0;
        PaymentSession session([&](PaymentOutcome result) { reports << paymentOutcomeText(result); },
                               [&] { ++closeRequests; });
        QCOMPARE(session.allowNavigation(QUrl(address), mainFrame), loads);
        QCOMPARE(reports, outcome.isEmpty() ? QStringList() : QStringList{outcome});
        QCOMPARE(closeRequests, outcome.isEmpty() ? 0 : 1);
    }

    // With the page's id for the payment, the outcome names the window it came from: a window
    // replaced by the next payment reports under its own id.
    void outcomesCarryTheirPaymentId()
    {
        Payments payments;
        CommandRegistry commands;
        registerHostCommands(commands, nullptr, &payments.gateway);
        runTask(commands.invoke(QStringLiteral("open_payment_gateway"),
                                boost::json::parse("{\"url\":\"https://pay.example/1\",\"payment\":\"p-1\"}")));
        QPointer<FakePaymentWindow> first = payments.last();
        runTask(commands.invoke(QStringLiteral("open_payment_gateway"),
                                boost::json::parse("{\"url\":\"https://pay.example/2\",\"payment\":\"p-2\"}")));
        QCOMPARE(payments.settle(), QStringList{"zorv:payment {\"payment\":\"p-1\",\"outcome\":\"cancel\"}"});
        QVERIFY(first.isNull());
        QVERIFY(!payments.last()->navigate(QStringLiteral("zorv://payment/success")));
        QCOMPARE(payments.settle(), (QStringList{"zorv:payment {\"payment\":\"p-1\",\"outcome\":\"cancel\"}",
                                                 "zorv:payment {\"payment\":\"p-2\",\"outcome\":\"success\"}"}));
        try {
            runTask(commands.invoke(QStringLiteral("open_payment_gateway"),
                                    boost::json::parse("{\"url\":\"https://pay.example/3\",\"payment\":7}")));
            QFAIL("a payment id that is no text was taken");
        } catch (const HostCommandError &error) {
            QVERIFY(error.text().contains(QStringLiteral("payment id")));
        }
    }

    // The rule on the text itself: a plain, case-sensitive prefix.
    void resultRuleOnText_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("14 characters") << "zorv://payment"
                                       << "";
        QTest::newRow("15 characters") << "zorv://payment/"
                                       << "cancel";
        QTest::newRow("21 characters") << "zorv://payment/succes"
                                       << "cancel";
        QTest::newRow("22 characters") << "zorv://payment/success"
                                       << "success";
        QTest::newRow("upper case text") << "ZORV://PAYMENT/SUCCESS"
                                         << "";
        QTest::newRow("leading space") << " zorv://payment/success"
                                       << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void resultRuleOnText()
    {
        QFETCH(QString, address);
        QFETCH(QString, outcome);
        const std::optional<PaymentOutcome> result = paymentResult(address);
        QCOMPARE(result ? paymentOutcomeText(*result) : QString(), outcome);
    }

    // Steps on one window, in order: "go ADDRESS" (a navigation) or "destroyed".
    void oneOutcomePerWindow_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<int>("closeRequests");

        QTest::newRow("two results in a row")
            << QStringList{"go zorv://payment/success", "go zorv://payment/cancel"} << QStringList{"success"}
            << 2;
        QTest::newRow("result, then destroyed")
            << QStringList{"go zorv://payment/cancel", "destroyed"} << QStringList{"cancel"} << 1;
        QTest::newRow("destroyed, then a late result")
            << QStringList{"destroyed", "go zorv://payment/success"} << QStringList{"cancel"} << 1;
        QTest::newRow("destroyed alone") << QStringList{"destroyed"} << QStringList{"cancel"} << 0;
        QTest::newRow("destroyed twice")
            << QStringList{"destroyed", "destroyed"} << QStringList{"cancel"} << 0;
        QTest::newRow("pages first, then success")
            << QStringList{"go https://pay.example/checkout", "go https://3ds.example/challenge",
                           "go zorv://payment/success", "destroyed"}
            << QStringList{"success"} << 1;
    }

    void oneOutcomePerWindow()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, reports);
        QFETCH(int, closeRequests);
        QStringList reported;
        int closes = 0;
        PaymentSession session([&](PaymentOutcome outcome) { reported << paymentOutcomeText(outcome); },
                               [&] { ++closes; });
        for (const QString &step : steps) {
            if (step == QLatin1String("destroyed")) {
                session.windowDestroyed();
            } else {
                const QUrl address(step.mid(3));
                // A result address never loads, whether or not it is the one that reported.
                QCOMPARE(session.allowNavigation(address),
                         !paymentResult(normalisedAddress(address)).has_value());
            }
        }
        QCOMPARE(reported, reports);
        QCOMPARE(closes, closeRequests);
    }

    // A result navigation and the window's destruction on two threads at once: one report each time.
    void racingReportersReportOnce()
    {
        for (int round = 0; round < 500; ++round) {
            std::atomic<int> reports{0};
            std::atomic<int> successes{0};
            PaymentSession session(
                [&](PaymentOutcome outcome) {
                    ++reports;
                    if (outcome == PaymentOutcome::Success)
                        ++successes;
                },
                [] {});
            std::atomic<bool> go{false};
            std::thread navigation([&] {
                while (!go) {
                }
                session.allowNavigation(QUrl(QStringLiteral("zorv://payment/success")));
            });
            std::thread destruction([&] {
                while (!go) {
                }
                session.windowDestroyed();
            });
            go = true;
            navigation.join();
            destruction.join();
            QCOMPARE(reports.load(), 1);
            QVERIFY(session.reported());
        }
    }

    void refusedAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("reason"); // the text after "invalid payment url: ", or a part of it

        QTest::newRow("empty") << ""
                               << "relative URL without a base";
        QTest::newRow("bare path") << "/pay/1"
                                   << "relative URL without a base";
        QTest::newRow("no scheme") << "pay.example/pay/1?session=secret"
                                   << "relative URL without a base";
        QTest::newRow("script") << "javascript:alert(1)"
                                << "only http and https addresses are opened";
        QTest::newRow("local file") << "file:///etc/passwd"
                                    << "only http and https addresses are opened";
        QTest::newRow("data") << "data:text/html;base64,c2VjcmV0"
                              << "only http and https addresses are opened";
        QTest::newRow("in-app address") << "zorv://payment/success"
                                        << "only http and https addresses are opened";
        QTest::newRow("no host") << "https://"
                                 << "empty host";
        QTest::newRow("space in host") << "https://pay example/pay?session=secret"
                                       << "Invalid hostname";
        QTest::newRow("100 KB") << "https://pay.example/pay?session=secret&pad=" + QString(100 * 1024, u'a')
                                << "longer than 8192 characters";
        QTest::newRow("8193 characters")
            << "https://pay.example/?" + QString(8193 - 21, u'a') << "longer than 8192 characters";
    }

    void refusedAddresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, reason);
        Payments payments;
        CommandRegistry commands;
        registerHostCommands(commands, nullptr, &payments.gateway);

        QString error;
        try {
            runTask(commands.invoke(QStringLiteral("open_payment_gateway"),
                                    boost::json::object{{"url", json::fromQString(url)}}));
        } catch (const HostCommandError &refusal) {
            error = refusal.text();
        }
        QVERIFY2(error.startsWith(QLatin1String("invalid payment url: ")), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        // The address may carry a session token; the error text goes to the page's log.
        QVERIFY2(!error.contains(QLatin1String("secret")), qPrintable(error));
        QVERIFY(error.size() < 200);
        QCOMPARE(payments.windowsMade, 0);
        QCOMPARE(payments.settle(), QStringList());
    }

    void acceptedAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("https with a query") << "https://pay.example/pay/s_1?session=tok"
                                            << "https://pay.example/pay/s_1?session=tok";
        QTest::newRow("local http with port") << "http://127.0.0.1:37548/pay/s_2"
                                              << "http://127.0.0.1:37548/pay/s_2";
        QTest::newRow("upper-case scheme") << "HTTPS://Pay.Example/x"
                                           << "https://pay.example/x";
        QTest::newRow("8192 characters") << "https://pay.example/?" + QString(8192 - 21, u'a')
                                         << "https://pay.example/?" + QString(8192 - 21, u'a');
    }

    void acceptedAddresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, loaded);
        Payments payments;
        CommandRegistry commands;
        registerHostCommands(commands, nullptr, &payments.gateway);

        const boost::json::value result = runTask(commands.invoke(
            QStringLiteral("open_payment_gateway"), boost::json::object{{"url", json::fromQString(url)}}));

        QVERIFY(result.is_null());
        QCOMPARE(payments.windowsMade, 1);
        QVERIFY(payments.last());
        // The navigation handler is in place before anything loads.
        QCOMPARE(payments.last()->calls, (QStringList{"handler", "load " + loaded}));
        QCOMPARE(payments.gateway.window(), payments.last());
        QCOMPARE(payments.settle(), QStringList());
    }

    void commandNeedsUrlText_data()
    {
        QTest::addColumn<QString>("args");
        QTest::newRow("no url") << R"({})";
        QTest::newRow("url not text") << R"({"url":42})";
        QTest::newRow("not an object") << R"(["https://pay.example/"])";
    }

    void commandNeedsUrlText()
    {
        QFETCH(QString, args);
        Payments payments;
        CommandRegistry commands;
        registerHostCommands(commands, nullptr, &payments.gateway);
        try {
            runTask(commands.invoke(QStringLiteral("open_payment_gateway"),
                                    boost::json::parse(args.toStdString())));
            QFAIL("the command ran without a url");
        } catch (const HostCommandError &error) {
            QCOMPARE(error.text(), QStringLiteral("open_payment_gateway needs a url text"));
        }
        QCOMPARE(payments.windowsMade, 0);
    }

    void resultNavigationReportsAndCloses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("event");
        QTest::newRow("success") << "zorv://payment/success?session=s_1" << success;
        QTest::newRow("cancel") << "zorv://payment/cancel" << cancel;
    }

    void resultNavigationReportsAndCloses()
    {
        QFETCH(QString, address);
        QFETCH(QString, event);
        Payments payments;
        QCOMPARE(payments.gateway.open(QStringLiteral("https://pay.example/pay/s_1")), QString());
        FakePaymentWindow *window = payments.last();

        QVERIFY(window->navigate(QStringLiteral("https://pay.example/pay/s_1/card")));
        QVERIFY(!window->navigate(address));
        // Nothing is closed or sent inside the navigation callback itself.
        QCOMPARE(window->closeRequests, 0);
        QCOMPARE(payments.received, QStringList());

        QCOMPARE(payments.settle(), QStringList{event});
        QVERIFY(payments.windows.last().isNull());
        QVERIFY(!payments.gateway.window());
        // Its destruction said nothing more.
        QCOMPARE(payments.settle(), QStringList{event});
    }

    void twoResultNavigationsReportOnce()
    {
        Payments payments;
        payments.gateway.open(QStringLiteral("https://pay.example/pay/s_1"));
        FakePaymentWindow *window = payments.last();
        QVERIFY(!window->navigate(QStringLiteral("zorv://payment/success")));
        QVERIFY(!window->navigate(QStringLiteral("zorv://payment/cancel")));
        QCoreApplication::processEvents();
        QCOMPARE(payments.received, QStringList{success});
        QCOMPARE(payments.settle(), QStringList{success});
    }

    void closingByHandCancelsOnce()
    {
        Payments payments;
        payments.gateway.open(QStringLiteral("https://pay.example/pay/s_1"));
        payments.last()->requestClose();
        payments.last()->requestClose();
        QCOMPARE(payments.settle(), QStringList{cancel});
        QVERIFY(payments.windows.last().isNull());
    }

    // The window is destroyed before the close its result navigation queued gets to run.
    void resultAndDestructionRacing()
    {
        Payments payments;
        payments.gateway.open(QStringLiteral("https://pay.example/pay/s_1"));
        FakePaymentWindow *window = payments.last();
        QVERIFY(!window->navigate(QStringLiteral("zorv://payment/success")));
        delete window;
        QCOMPARE(payments.settle(), QStringList{success});
    }

    void newPaymentClosesTheOldWindow()
    {
        Payments payments;
        payments.gateway.open(QStringLiteral("https://pay.example/pay/s_1"));
        QPointer<FakePaymentWindow> first = payments.last();
        QCOMPARE(payments.gateway.open(QStringLiteral("https://pay.example/pay/s_2")), QString());
        FakePaymentWindow *second = payments.last();

        QCOMPARE(first->closeRequests, 1);
        QCOMPARE(payments.settle(), QStringList{cancel});
        QVERIFY(first.isNull());
        QCOMPARE(payments.gateway.window(), second);

        // The new window reports on its own.
        QVERIFY(!second->navigate(QStringLiteral("zorv://payment/success")));
        QCOMPARE(payments.settle(), (QStringList{cancel, success}));
    }

    // The old window had reported and was on its way out: replacing it adds no cancellation.
    void newPaymentAfterTheOldReported()
    {
        Payments payments;
        payments.gateway.open(QStringLiteral("https://pay.example/pay/s_1"));
        QVERIFY(!payments.last()->navigate(QStringLiteral("zorv://payment/success")));
        payments.gateway.open(QStringLiteral("https://pay.example/pay/s_2"));
        QCOMPARE(payments.settle(), QStringList{success});
        QVERIFY(payments.windows.first().isNull());
        QVERIFY(payments.windows.last());
        QCOMPARE(payments.gateway.window(), payments.windows.last().data());
    }

    // A refused address leaves the open window alone.
    void refusedAddressKeepsTheOpenWindow()
    {
        Payments payments;
        payments.gateway.open(QStringLiteral("https://pay.example/pay/s_1"));
        QCOMPARE(payments.gateway.open(QStringLiteral("/pay/2")),
                 QStringLiteral("invalid payment url: relative URL without a base"));
        QCOMPARE(payments.settle(), QStringList());
        QVERIFY(payments.windows.first());
        QCOMPARE(payments.last()->closeRequests, 0);
    }

    void windowThatCannotBeMade()
    {
        Payments payments;
        payments.refusal = QStringLiteral("no display to show the payment window on");
        QCOMPARE(payments.gateway.open(QStringLiteral("https://pay.example/pay/s_1")), payments.refusal);
        QCOMPARE(payments.windowsMade, 1);
        QVERIFY(!payments.gateway.window());
        QCOMPARE(payments.settle(), QStringList());
    }
};

QTEST_MAIN(PaymentTest)
#include "tst_payment.moc"
