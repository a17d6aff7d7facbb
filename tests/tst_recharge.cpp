/*
 * Tests the purchase of tokens from the payment window up to the screen. A recording host bridge
 * logs what the page asks for and lets the test report the window's outcome, while a small HTTP
 * service gives out balances and payment addresses and can be told which balance read fails or
 * first shows the credit. PaymentFlow is driven alone first, then the package model, then
 * RechargeProvider with both fakes, and last the QML view and the link that leads to it. A payment
 * runs in a fixed order: read the balance, ask for the address, listen to the host, open the
 * window, take the outcome, and read the balance again until it grows.
 */
#include "englishtexts.h"
#include "agentserviceclient.h"
#include "accountsession.h"
#include "conversationsession.h"
#include "chatviewmodel.h"
#include "coro.h"
#include "fakeserver.h"
#include "hostbridge.h"
#include "i18nprovider.h"
#include "markdown.h"
#include "names.h"
#include "navigation.h"
#include "page.h"
#include "pagemodules.h"
#include "paymentflow.h"
#include "rawhttpserver.h"
#include "rechargepackages.h"
#include "rechargeprovider.h"
#include "tokensprovider.h"
#include "preferences.h"
#include "translator.h"
#include "viewdriver.h"

#include <QAbstractItemModelTester>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace zorv;
using namespace std::chrono_literals;

// Lets PaymentResult be used as a column of test data.
Q_DECLARE_METATYPE(PaymentResult)

namespace {

// Nothing ever loads this address: the bridge logs it or the opener records it, and the tests
// compare it.
const QUrl paymentPage(QStringLiteral("http://127.0.0.1:9/pay/session-1"));

// A host that writes down, in order, when the page starts and stops listening to its events and
// which commands it runs; a command can fail, and a verdict can arrive while it runs.
class RecordingBridge : public HostBridge {
public:
    // The payment tests use events and commands only, so the rest of the bridge answers with nulls
    // and empty values.
    HostWindow *currentWindow() override { return nullptr; }
    HostWindow *window(const QString &) override { return nullptr; }
    void emitEvent(const QString &, const boost::json::value &) override {}
    // A coroutine: it suspends before answering, so its arguments are taken by value to stay alive
    // meanwhile. The command is logged before that, which lets a test see it while the caller
    // still waits.
    QCoro::Task<boost::json::value> invoke(QString command, boost::json::value args) override
    {
        // The page's id for the payment is new each time: the log shows that one was sent.
        if (auto *payment = args.is_object() ? args.get_object().if_contains("payment") : nullptr) {
            // The real id is kept before the log's copy is overwritten, since report needs it to
            // address the outcome to this very payment.
            lastPayment = *payment;
            *payment = "ID";
        }
        log << command + u' ' + QString::fromStdString(boost::json::serialize(args));
        // Reported from inside the command, so the outcome comes before the page has learnt that
        // its window opened.
        if (verdictWhileOpening)
            report(*verdictWhileOpening);
        // A real host answers later, from its own loop.
        co_await QCoro::sleepFor(5ms);
        // Counted before the failure is thrown: a command that fails has been answered too.
        ++answered;
        if (!failure.isEmpty())
            throw HostCommandError(failure);
        co_return boost::json::value();
    }
    std::shared_ptr<JsonFileStore> openStore(const QString &) override { return {}; }
    QString openUrl(const QUrl &) override { return {}; }
    QString revealPath(const QString &) override { return {}; }
    void reloadPage() override {}

    // Emits a payload just as given, which lets a test send malformed ones. The emission is
    // direct, so listeners have run by the time it returns.
    void deliver(const boost::json::value &payload) { emit event(QString(events::payment), payload); }
    // The outcome of the window the page opened last, as the host reports it.
    void report(const boost::json::value &outcome)
    {
        deliver(boost::json::object{{"payment", lastPayment}, {"outcome", outcome}});
    }
    // isSignalConnected is protected in QObject, so the tests ask through this.
    bool listening() const { return isSignalConnected(QMetaMethod::fromSignal(&HostBridge::event)); }

    // Starts and stops of listening share one list with the commands, which is what makes their
    // relative order testable.
    QStringList log;
    QString failure;
    // When set, every command reports this outcome before it answers.
    std::optional<boost::json::value> verdictWhileOpening;
    boost::json::value lastPayment;
    int answered = 0; // commands the host has answered

protected:
    // Qt calls this for every connection made to a signal of the bridge; the filter keeps
    // connections to other signals out of the log.
    void connectNotify(const QMetaMethod &signal) override
    {
        if (signal == QMetaMethod::fromSignal(&HostBridge::event))
            log << QStringLiteral("listen");
    }
    void disconnectNotify(const QMetaMethod &signal) override
    {
        if (signal == QMetaMethod::fromSignal(&HostBridge::event))
            log << QStringLiteral("stop listening");
    }
};

// The line that invoke logs for this address, with the id already replaced. Both key order and
// spacing have to match the serialized JSON.
QString gatewayCommand(const QUrl &url)
{
    return QStringLiteral("open_payment_gateway {\"url\":\"%1\",\"payment\":\"ID\"}").arg(url.toString());
}

// Keeps what a task gave back once it finishes, so a test can look while it still runs.
template<typename T>
QCoro::Task<> keep(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> into)
{
    *into = co_await std::move(task);
}

// The agent service as the recharge view sees it: a balance that may rise from a given read
// after the payment address was asked for, and the payment address itself.
struct TokenService {
    // The handler captures this object, so a TokenService must stay where it was built.
    TokenService()
        : server([this](const RawHttpServer::Request &request) { return answer(request); })
    {
    }

    // Answers one request and advances the counters the tests check. An empty list leaves the
    // request without an answer.
    QList<QByteArray> answer(const RawHttpServer::Request &request)
    {
        const QUrl target(QString::fromLatin1(request.target));
        if (target.path() == u"/tokens/") {
            ++reads;
            // Numbers this read from the payment address on. If 2 reads had been made when the
            // address was given, the next one is 3 − 2 = 1. Both riseAt and failingReads use this
            // numbering.
            const int afterPayment = reads - readsAtPayment;
            // Once reached, the credit stays: with riseAt 3, reads 1 and 2 give 1000 and each
            // later one gives 6000. A read that fails still counts as one.
            const bool credited = paid && riseAt > 0 && afterPayment >= riseAt;
            if (failingReads.contains(afterPayment) && paid)
                return {RawHttpServer::response(500, "Internal Server Error", "{\"detail\":\"busy\"}")};
            // The credit is 5000 tokens whatever amount was paid, so a test with another package
            // sees the same growth.
            const double tokens = credited ? balance + 5000 : balance;
            return {RawHttpServer::response(200, "OK", QByteArray("{\"tokens\":") + QByteArray::number(tokens) + '}')};
        }
        if (target.path() == u"/tokens/payment_url") {
            // Noted before the request may be held or refused, so the list shows each address
            // asked for, answered or not.
            cents << QUrlQuery(target).queryItemValue(QStringLiteral("cents")).toLongLong();
            if (holdPayment)
                return {}; // taken, never answered
            // Set before the status is looked at, so a refused address also starts the count and
            // the tests can show that no read follows it.
            paid = true;
            readsAtPayment = reads;
            if (paymentStatus != 200)
                return {RawHttpServer::response(paymentStatus, "Bad Gateway", "{\"detail\":\"No gateway today\"}")};
            if (!paymentReply.isEmpty())
                return {RawHttpServer::response(200, "OK", paymentReply)};
            return {RawHttpServer::response(200, "OK", "{\"url\":\"" + paymentPage.toEncoded() + "\"}")};
        }
        return {RawHttpServer::response(404, "Not Found", "{\"detail\":\"Not Found\"}")};
    }

    // The reads of GET /tokens/ since the payment address was given.
    int readsSincePayment() const { return reads - readsAtPayment; }

    double balance = 1000;
    QByteArray paymentReply; // instead of the payment page's address, when set
    int riseAt = 0; // 0: the payment never shows
    // Counted from the payment address, the first read being 1.
    QList<int> failingReads;
    int paymentStatus = 200;
    bool holdPayment = false;
    bool paid = false;
    int reads = 0;
    int readsAtPayment = 0;
    QList<qint64> cents;
    // Declared last, so the counters are ready before the first request and outlive the server
    // that uses them.
    RawHttpServer server;
};

// One recharge view's state over a TokenService, inside a recording host or (without one) in a
// browser, whose opener is recorded.
struct Recharge {
    // Without a host the bridge is null, and the provider has only the opener to show the payment
    // page with.
    explicit Recharge(bool insideHost = true, const QString &language = QStringLiteral("en"))
        : client(service.server.url(), &network),
          preferences(nullptr),
          tokens(&client, &preferences),
          texts(language),
          bridge(insideHost ? new RecordingBridge : nullptr),
          provider(&client, &tokens, &texts, bridge.get(), [this](const QUrl &url) { opened << url; })
    {
        // Short enough to let a whole round of polling finish quickly: eight pauses of 20 ms take
        // 160 ms.
        provider.setPollInterval(20ms);
    }

    // Changes the service and then has the page read it, so both agree when this returns. A failed
    // comparison returns from this helper only, with the test marked as failed.
    void setBalance(double balance)
    {
        service.balance = balance;
        runTask(tokens.refresh());
        QCOMPARE(tokens.balance(), balance);
    }

    // Chooses the 5 € package and pays; returns once the host has opened the window, so the page
    // waits for its outcome.
    void payForFive()
    {
        provider.select(0);
        provider.pay();
        QCOMPARE(provider.phase(), RechargeProvider::Busy);
        // Two entries: the start of listening and the command that opens the window.
        QTRY_COMPARE(bridge->log.size(), 2);
        // Waiting for the answer as well means that an outcome reported next arrives with the
        // window already open.
        QTRY_COMPARE(bridge->answered, 1);
    }

    TokenService service;
    QNetworkAccessManager network;
    AgentServiceClient client;
    Preferences preferences;
    TokensProvider tokens;
    DictionaryTexts texts;
    std::unique_ptr<RecordingBridge> bridge;
    // Declared before the provider, whose opener writes to it.
    QList<QUrl> opened;
    // Last, so it is destroyed first, while the client, the tokens, the texts and the bridge it
    // points to still exist.
    RechargeProvider provider;
};

} // namespace

class RechargeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerPageModules(); }

    // --- The payment flow ------------------------------------------------------------------

    void outsideTheHostThePageOpensElsewhere()
    {
        QList<QUrl> opened;
        PaymentFlow flow(nullptr, [&](const QUrl &url) { opened << url; });
        // A browser cannot tell how the payment ended, so the flow finishes at once with an answer
        // of its own instead of waiting.
        QCOMPARE(runTask(flow.pay(paymentPage)), PaymentResult::Elsewhere);
        QCOMPARE(opened, QList<QUrl>{paymentPage});
    }

    void theHostsFirstVerdictDecides_data()
    {
        QTest::addColumn<QList<QByteArray>>("verdicts"); // outcomes as JSON, in order of arrival
        QTest::addColumn<PaymentResult>("expected");
        QTest::newRow("success") << QList<QByteArray>{"\"success\""} << PaymentResult::Success;
        QTest::newRow("cancel") << QList<QByteArray>{"\"cancel\""} << PaymentResult::Cancel;
        // Only the exact text "success" is a success. Any other text, another case, an object or
        // null is a cancellation, so nothing unexpected passes for a payment.
        QTest::newRow("any other text") << QList<QByteArray>{"\"failed\""} << PaymentResult::Cancel;
        QTest::newRow("success in another case") << QList<QByteArray>{"\"SUCCESS\""} << PaymentResult::Cancel;
        QTest::newRow("no text") << QList<QByteArray>{"{\"result\":\"success\"}"} << PaymentResult::Cancel;
        QTest::newRow("null") << QList<QByteArray>{"null"} << PaymentResult::Cancel;
        // The second outcome arrives after the matter is settled and must not change it, in either
        // direction.
        QTest::newRow("cancel then success") << QList<QByteArray>{"\"cancel\"", "\"success\""} << PaymentResult::Cancel;
        QTest::newRow("success then cancel") << QList<QByteArray>{"\"success\"", "\"cancel\""} << PaymentResult::Success;
    }

    void theHostsFirstVerdictDecides()
    {
        QFETCH(QList<QByteArray>, verdicts);
        RecordingBridge bridge;
        // The opener belongs to the case without a host; being called here fails the test.
        PaymentFlow flow(&bridge, [](const QUrl &) { QFAIL("the host opens the page"); });
        auto result = std::make_shared<std::optional<PaymentResult>>();
        keep(flow.pay(paymentPage), result);
        QTRY_COMPARE(bridge.log.size(), 2);
        // Listening starts before the window is asked for.
        QCOMPARE(bridge.log, (QStringList{QStringLiteral("listen"), gatewayCommand(paymentPage)}));
        // Well past the 5 ms the host takes to answer, so the command is over and the flow can
        // only be waiting for the outcome.
        QTest::qWait(30);
        QVERIFY(!result->has_value()); // no time limit: it waits for the host

        // Other events go by unnoticed.
        emit bridge.event(QStringLiteral("zorv:toggle"), boost::json::value(nullptr));
        QVERIFY(!result->has_value());
        // All outcomes go out in one go, without returning to the event loop in between, so a
        // second one can come before the waiting task resumes.
        for (const QByteArray &verdict : verdicts)
            bridge.report(boost::json::parse(verdict.toStdString()));
        QTRY_VERIFY(result->has_value());
        QTEST(**result, "expected");
        // A listener left behind would react to the next payment's outcome as well.
        QVERIFY(!bridge.listening());
        QCOMPARE(bridge.log.last(), QStringLiteral("stop listening"));
    }

    // A verdict the host sends while the window is still opening is not lost.
    void aVerdictBeforeTheWindowReportsOpenCounts()
    {
        RecordingBridge bridge;
        // The flow gets the outcome while its own command is still running, so it has to be
        // listening already and to remember what it heard until the command ends.
        bridge.verdictWhileOpening = boost::json::value("success");
        PaymentFlow flow(&bridge, {});
        QCOMPARE(runTask(flow.pay(paymentPage)), PaymentResult::Success);
        QVERIFY(!bridge.listening());
    }

    void aWindowThatCannotOpenIsAFailure()
    {
        RecordingBridge bridge;
        bridge.failure = QStringLiteral("payment window unavailable");
        PaymentFlow flow(&bridge, {});
        QTest::ignoreMessage(QtWarningMsg, "[zorv] could not open payment gateway: payment window unavailable");
        QCOMPARE(runTask(flow.pay(paymentPage)), PaymentResult::Failed);
        QVERIFY(!bridge.listening());
        // Even a window that fails to open was preceded by listening, and the check above shows
        // that the failure also ends it.
        QCOMPARE(bridge.log.first(), QStringLiteral("listen"));
    }

    // Only the outcome of the window this payment opened decides it: one without an id, or with
    // another payment's (the window it replaced, one a reloaded page opened), settles nothing.
    void otherWindowsOutcomesSettleNothing()
    {
        RecordingBridge bridge;
        PaymentFlow flow(&bridge, {});
        auto result = std::make_shared<std::optional<PaymentResult>>();
        keep(flow.pay(paymentPage), result);
        QTRY_COMPARE(bridge.log.size(), 2);
        // The id has to be a text and not empty, or an outcome could not be told from one without
        // an id.
        QVERIFY(bridge.lastPayment.is_string());
        QVERIFY(!bridge.lastPayment.get_string().empty());
        // Four ways not to match: a bare text, another payment's id, no id at all, and an id that
        // is a number. Each says cancel, so taking any of them would end the wait wrongly.
        bridge.deliver(boost::json::value("cancel"));
        bridge.deliver(boost::json::parse(R"({"payment":"another","outcome":"cancel"})"));
        bridge.deliver(boost::json::parse(R"({"outcome":"cancel"})"));
        bridge.deliver(boost::json::parse(R"({"payment":7,"outcome":"cancel"})"));
        QTest::qWait(30);
        QVERIFY(!result->has_value());
        QVERIFY(bridge.listening());
        bridge.report("success");
        QTRY_VERIFY(result->has_value());
        QCOMPARE(**result, PaymentResult::Success);

        // Each payment has an id of its own.
        const boost::json::value first = bridge.lastPayment;
        result = std::make_shared<std::optional<PaymentResult>>();
        keep(flow.pay(paymentPage), result);
        // Three entries from the first payment (listen, command, stop listening) and two from the
        // second.
        QTRY_COMPARE(bridge.log.size(), 5);
        QVERIFY(bridge.lastPayment != first);
        // A late outcome of the first payment must not end the second, although the same flow made
        // both.
        bridge.deliver(boost::json::object{{"payment", first}, {"outcome", "cancel"}});
        QTest::qWait(30);
        QVERIFY(!result->has_value());
        bridge.report("cancel");
        QTRY_VERIFY(result->has_value());
        QCOMPARE(**result, PaymentResult::Cancel);
    }

    // Nothing waits for good: a flow or host that goes away ends the wait as a cancellation.
    void goingAwayEndsTheWait_data()
    {
        QTest::addColumn<bool>("hostGoes"); // else the flow goes
        QTest::newRow("the flow goes") << false;
        QTest::newRow("the host goes") << true;
    }

    void goingAwayEndsTheWait()
    {
        QFETCH(bool, hostGoes);
        auto bridge = std::make_unique<RecordingBridge>();
        auto flow = std::make_unique<PaymentFlow>(bridge.get(), std::function<void(const QUrl &)>());
        auto result = std::make_shared<std::optional<PaymentResult>>();
        keep(flow->pay(paymentPage), result);
        QTRY_COMPARE(bridge->log.size(), 2);
        // Longer than the host's 5 ms, so the flow is waiting for the outcome and no longer for
        // the command when one side goes away.
        QTest::qWait(20); // the window is open
        if (hostGoes)
            bridge.reset();
        else
            flow.reset();
        // The result lives in a shared pointer held by the waiting task, so it can be read after
        // the flow itself is gone.
        QTRY_VERIFY(result->has_value());
        QCOMPARE(**result, PaymentResult::Cancel);
    }

    void aHostAlreadyGoneCannotListen()
    {
        // The flow was made for a host that has since been destroyed. That is a failure and not
        // the browser case, so it must neither call the opener nor crash on the old pointer.
        auto bridge = std::make_unique<RecordingBridge>();
        PaymentFlow flow(bridge.get(), [](const QUrl &) { QFAIL("inside the host nothing opens in a browser"); });
        bridge.reset();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[zorv\\] payment flow unavailable:")));
        QCOMPARE(runTask(flow.pay(paymentPage)), PaymentResult::Failed);
    }

    // --- Packages -----------------------------------------------------------------------------

    void packagesAreListedWithTheirMarks()
    {
        RechargePackages packages;
        // Watches the model for the whole test and reports a failure if its indexes, roles or
        // signals contradict each other.
        QAbstractItemModelTester tester(&packages, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QList<int> euros{5, 10, 20, 50, 100};
        const QStringList tags{QStringLiteral("recharge.pkg.reserve"), QStringLiteral("recharge.pkg.fast"),
                               QStringLiteral("recharge.pkg.full"), QStringLiteral("recharge.pkg.performance"),
                               QStringLiteral("recharge.pkg.core")};
        QCOMPARE(packages.rowCount(), euros.size());
        for (int row = 0; row < euros.size(); ++row) {
            const QModelIndex index = packages.index(row);
            QCOMPARE(index.data(RechargePackages::PackageIdRole).toString(), QStringLiteral("pkg-%1").arg(euros[row]));
            QCOMPARE(index.data(RechargePackages::EurosRole).toInt(), euros[row]);
            // One euro buys 1000 tokens, in every package.
            QCOMPARE(index.data(RechargePackages::TokensRole).toDouble(), euros[row] * 1000.0);
            QCOMPARE(index.data(RechargePackages::TagKeyRole).toString(), tags[row]);
            QCOMPARE(index.data(RechargePackages::MarksRole).toInt(), row + 1);
            QCOMPARE(index.data(RechargePackages::PriceTextRole).toString(), QStringLiteral("+%1 €").arg(euros[row]));
        }
        QCOMPARE(packages.index(3).data(RechargePackages::TokensTextRole).toString(), QStringLiteral("50.000"));
        QCOMPARE(packages.index(4).data(RechargePackages::TokensTextRole).toString(), QStringLiteral("100.000"));

        // Marking tells the rows that changed, and only them.
        QSignalSpy changes(&packages, &QAbstractItemModel::dataChanged);
        packages.setMarked(1, 3);
        // From no marks at all, row 1 gains the hover and row 3 the selection: two rows, two
        // signals.
        QCOMPARE(changes.size(), 2);
        packages.setMarked(2, 3);
        QCOMPARE(changes.size(), 4); // row 1 loses the hover, row 2 gains it
        // Naming the one role that changed spares the view from reading the others again.
        QCOMPARE(changes.last().at(2).value<QList<int>>(), QList<int>{RechargePackages::HoveredRole});
        QVERIFY(packages.index(2).data(RechargePackages::HoveredRole).toBool());
        QVERIFY(!packages.index(1).data(RechargePackages::HoveredRole).toBool());
        QVERIFY(packages.index(3).data(RechargePackages::SelectedRole).toBool());
        // Marks that are already in place say nothing, so the count stays at 4.
        packages.setMarked(2, 3);
        QCOMPARE(changes.size(), 4);
    }

    // --- Amounts, the gauge and the preview ---------------------------------------------------

    void amounts_data()
    {
        QTest::addColumn<int>("package"); // chosen package, -1 for none
        QTest::addColumn<QString>("custom");
        QTest::addColumn<double>("euros");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<bool>("payable");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("hint");
        // A chosen package leaves the free amount empty, so its hint stays the general one instead
        // of a number of tokens.
        QTest::newRow("package") << 2 << "" << 20.0 << qint64(2000) << true << "20 €" << "Recharge now +20 €" << ""
                                 << "Free amount";
        QTest::newRow("custom 20") << -1 << "20" << 20.0 << qint64(2000) << true << "20 €" << "Recharge now +20 €"
                                   << "" << "20.000 tokens";
        QTest::newRow("exactly the minimum") << -1 << "5" << 5.0 << qint64(500) << true << "5 €"
                                             << "Recharge now +5 €" << "" << "5.000 tokens";
        // 499 cents against a minimum of 500: the amount and its tokens are still shown, but
        // paying is off and the notice says why.
        QTest::newRow("just below the minimum") << -1 << "4.99" << 4.99 << qint64(499) << false << "4.99 €"
                                                << "Recharge now +4.99 €" << "Minimum €5" << "4.990 tokens";
        QTest::newRow("decimal comma") << -1 << "7,5" << 7.5 << qint64(750) << true << "7.5 €"
                                       << "Recharge now +7.5 €" << "" << "7.500 tokens";
        // The amount is held at 9999 €, so 12345 becomes 999900 cents and stays payable.
        QTest::newRow("above the top") << -1 << "12345" << 9999.0 << qint64(999900) << true << "9999 €"
                                       << "Recharge now +9999 €" << "" << "9.999.000 tokens";
        // Empty, unreadable, negative and zero amounts all count as no amount: a dash for the
        // total, and no notice about the minimum, since nothing was really entered.
        QTest::newRow("empty") << -1 << "" << 0.0 << qint64(0) << false << "—" << "Recharge now" << ""
                               << "Free amount";
        QTest::newRow("not a number") << -1 << "abc" << 0.0 << qint64(0) << false << "—" << "Recharge now" << ""
                                      << "Free amount";
        QTest::newRow("negative") << -1 << "-3" << 0.0 << qint64(0) << false << "—" << "Recharge now" << ""
                                  << "Free amount";
        QTest::newRow("zero") << -1 << "0" << 0.0 << qint64(0) << false << "—" << "Recharge now" << ""
                              << "Free amount";
    }

    void amounts()
    {
        QFETCH(int, package);
        QFETCH(QString, custom);
        Recharge recharge;
        RechargeProvider &provider = recharge.provider;
        // The text goes first, because typing drops the chosen package; the other way round, the
        // package row could lose its choice.
        provider.setCustomText(custom);
        if (package >= 0)
            provider.select(package);
        QTEST(provider.amountEuros(), "euros");
        QTEST(provider.cents(), "cents");
        QTEST(provider.canPay(), "payable");
        QTEST(provider.totalText(), "total");
        QTEST(provider.buttonLabel(), "button");
        QTEST(provider.noticeText(), "notice");
        QTEST(provider.customHint(), "hint");
    }

    // Choosing a package and typing an amount replace each other, and both clear the last notice.
    void choosingAndTypingReplaceEachOther()
    {
        Recharge recharge;
        RechargeProvider &provider = recharge.provider;
        provider.setCustomText(QStringLiteral("30"));
        provider.select(1);
        QCOMPARE(provider.customText(), QString());
        QCOMPARE(provider.amountEuros(), 10.0);
        provider.setCustomText(QStringLiteral("3"));
        QCOMPARE(provider.selectedIndex(), -1);
        QCOMPARE(provider.amountEuros(), 3.0);
        // Three euros are below the minimum. This notice follows from the amount itself, unlike
        // the payment's notice checked below.
        QCOMPARE(provider.noticeKey(), QStringLiteral("recharge.min"));

        // A payment's notice (in a browser, that it is not confirmed yet) stays until the next choice.
        Recharge browser(false);
        browser.provider.select(0);
        browser.provider.pay();
        QTRY_COMPARE(browser.provider.noticeKey(), QStringLiteral("recharge.unconfirmed"));
        browser.provider.select(1);
        QCOMPARE(browser.provider.noticeKey(), QString());
        browser.provider.pay();
        QTRY_COMPARE(browser.provider.noticeKey(), QStringLiteral("recharge.unconfirmed"));
        browser.provider.setCustomText(QStringLiteral("8"));
        // Eight euros are above the minimum, so no notice takes the place of the one just cleared.
        QCOMPARE(browser.provider.noticeKey(), QString());
    }

    void gauge_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<int>("hovered");
        QTest::addColumn<double>("tokens");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("overcharge");
        QTest::addColumn<QString>("label");
        const QString plain = QStringLiteral("Charge level");
        const QString over = QStringLiteral("Charge level · Overcharge");
        QTest::newRow("empty") << 0.0 << -1 << 0.0 << "0%" << 0.0 << 0.0 << plain;
        // The tokens are shown as they are, while the level and the percentage stop at zero.
        QTest::newRow("below zero") << -800.0 << -1 << -800.0 << "0%" << 0.0 << 0.0 << plain;
        QTest::newRow("half") << 25000.0 << -1 << 25000.0 << "50%" << 0.5 << 0.0 << plain;
        // The gauge is full at 50000 tokens: 49749 is 99.498 %, shown as 99 %, and 49750 is
        // exactly 99.5 %, rounded up to 100 %. The level itself is not rounded.
        QTest::newRow("rounds down") << 49749.0 << -1 << 49749.0 << "99%" << 0.99498 << 0.0 << plain;
        QTest::newRow("rounds up") << 49750.0 << -1 << 49750.0 << "100%" << 0.995 << 0.0 << plain;
        QTest::newRow("full") << 50000.0 << -1 << 50000.0 << "100%" << 1.0 << 0.0 << plain;
        // 1000 tokens above 50000 are an overcharge of 0.02 and the label stays plain; the next
        // row has 1500, or 0.03, and the label changes.
        QTest::newRow("a little over is not yet overcharge") << 51000.0 << -1 << 51000.0 << "100%" << 1.0 << 0.02
                                                             << plain;
        QTest::newRow("overcharge") << 51500.0 << -1 << 51500.0 << "100%" << 1.0 << 0.03 << over;
        // 20000 and the previewed 100000 make 120000. The excess is 70000 / 50000 = 1.4, held at
        // 1.
        QTest::newRow("hovering 100 € over 20000") << 20000.0 << 4 << 120000.0 << "100%" << 1.0 << 1.0 << over;
        QTest::newRow("hovering 5 € over 20000") << 20000.0 << 0 << 25000.0 << "50%" << 0.5 << 0.0 << plain;
    }

    void gauge()
    {
        QFETCH(double, balance);
        QFETCH(int, hovered);
        QFETCH(double, level);
        QFETCH(double, overcharge);
        Recharge recharge;
        recharge.setBalance(balance);
        if (hovered >= 0)
            recharge.provider.hover(hovered);
        QTEST(recharge.provider.gaugeTokens(), "tokens");
        QTEST(recharge.provider.percentText(), "percent");
        // The fractions are doubles, so they are compared within a tiny margin.
        QVERIFY2(qAbs(recharge.provider.level() - level) < 1e-9, qPrintable(QString::number(recharge.provider.level())));
        QVERIFY2(qAbs(recharge.provider.overcharge() - overcharge) < 1e-9,
                 qPrintable(QString::number(recharge.provider.overcharge())));
        QTEST(recharge.provider.gaugeLabel(), "label");
    }

    void previewRule_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("hovered");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<int>("selected"); // chosen after typing, so it clears the custom text
        QTest::addColumn<double>("preview");
        const int idle = RechargeProvider::Idle;
        const int busy = RechargeProvider::Busy;
        const int success = RechargeProvider::Success;
        QTest::newRow("nothing") << idle << -1 << "" << false << -1 << 0.0;
        // While idle the first that applies wins: the hovered package, then the typed amount if
        // its field has the focus, then the chosen package. While busy or after a success nothing
        // is previewed.
        QTest::newRow("hovered") << idle << 1 << "" << false << -1 << 10000.0;
        QTest::newRow("hover wins over the choice") << idle << 1 << "" << false << 3 << 10000.0;
        QTest::newRow("hover wins over typing") << idle << 0 << "7" << true << -1 << 5000.0;
        QTest::newRow("typing") << idle << -1 << "7" << true << -1 << 7000.0;
        // A typed amount is previewed only while its field has the focus, although it can still be
        // paid afterwards.
        QTest::newRow("typed, field left") << idle << -1 << "7" << false << -1 << 0.0;
        // The preview keeps to the same limit as the payment: 9999 × 1000 tokens.
        QTest::newRow("typed far too much") << idle << -1 << "12345" << true << -1 << 9999000.0;
        QTest::newRow("focused, no amount: the choice") << idle << -1 << "" << true << 2 << 20000.0;
        QTest::newRow("chosen") << idle << -1 << "" << false << 2 << 20000.0;
        QTest::newRow("busy") << busy << 1 << "" << false << -1 << 0.0;
        QTest::newRow("busy, typing") << busy << -1 << "" << true << -1 << 0.0;
        QTest::newRow("success") << success << 1 << "" << false << -1 << 0.0;
    }

    void previewRule()
    {
        QFETCH(int, phase);
        QFETCH(int, hovered);
        QFETCH(QString, custom);
        QFETCH(bool, focused);
        QFETCH(int, selected);
        Recharge recharge;
        RechargeProvider &provider = recharge.provider;
        recharge.setBalance(2000);
        if (phase == RechargeProvider::Busy) {
            // The address never comes, so the provider stays busy for as long as the test needs.
            // The 100 € package is chosen, and the row still expects a preview of zero.
            recharge.service.holdPayment = true;
            provider.select(4);
            provider.pay();
            QTRY_COMPARE(recharge.service.cents.size(), 1);
            QTest::qWait(20); // still waiting for the address
            if (!custom.isEmpty() || selected >= 0)
                QFAIL("the table gives the busy rows no choice: the view is locked then");
        } else if (phase == RechargeProvider::Success) {
            // Success is reached through a real payment, with the credit at the first read to make
            // it short.
            recharge.service.riseAt = 1;
            recharge.payForFive();
            recharge.bridge->report("success");
            QTRY_COMPARE(provider.phase(), RechargeProvider::Success);
        }
        QCOMPARE(int(provider.phase()), phase);
        // The steps follow their effects: the text first, as choosing a package clears it, and the
        // hover last, on top of everything else.
        provider.setCustomText(custom);
        provider.setCustomFocused(focused);
        if (selected >= 0)
            provider.select(selected);
        if (hovered >= 0)
            provider.hover(hovered);
        QTEST(provider.previewTokens(), "preview");
        QCOMPARE(provider.gaugeTokens(), recharge.tokens.balance() + provider.previewTokens());
        if (hovered >= 0) {
            // Moving between packages can bring the new one's enter before the old one's leave.
            // Unhover therefore names its package, and a leave that does not match the hovered one
            // is ignored.
            provider.unhover(hovered == 0 ? 1 : 0); // another package's leave changes nothing
            QTEST(provider.previewTokens(), "preview");
            provider.unhover(hovered);
            QCOMPARE(provider.hoveredIndex(), -1);
        }
    }

    // --- Paying -------------------------------------------------------------------------------

    // After the host confirms, the balance is read until it grows: at most 8 reads with a pause
    // after each, then one more; the success panel shows either way.
    void confirmationPolling_data()
    {
        QTest::addColumn<int>("riseAt"); // the read that first shows the payment; 0 never
        QTest::addColumn<QList<int>>("failing"); // reads that fail
        QTest::addColumn<int>("reads");
        QTest::addColumn<int>("pauses");
        // No pause follows the read that shows the growth: with riseAt 3 the order is read, pause,
        // read, pause, read, which makes three reads and two pauses.
        QTest::newRow("shows at once") << 1 << QList<int>{} << 1 << 0;
        QTest::newRow("shows at the third read") << 3 << QList<int>{} << 3 << 2;
        // A failed read uses up a turn like one that shows no growth: it neither ends the polling
        // nor adds reads.
        QTest::newRow("failed reads count as unchanged") << 3 << QList<int>{1, 2} << 3 << 2;
        QTest::newRow("shows at the eighth read") << 8 << QList<int>{} << 8 << 7;
        QTest::newRow("shows only at the last read") << 9 << QList<int>{} << 9 << 8;
        // Eight reads with a pause after each, then the last one: nine reads and eight pauses, the
        // same as when the credit shows only at the end.
        QTest::newRow("never shows") << 0 << QList<int>{} << 9 << 8;
    }

    void confirmationPolling()
    {
        QFETCH(int, riseAt);
        QFETCH(QList<int>, failing);
        QFETCH(int, reads);
        QFETCH(int, pauses);
        Recharge recharge;
        RechargeProvider &provider = recharge.provider;
        const auto interval = 40ms;
        // Longer than the usual 20 ms, so that the pauses stand out when the time is measured.
        provider.setPollInterval(interval);
        recharge.service.riseAt = riseAt;
        recharge.service.failingReads = failing;
        recharge.setBalance(1000);
        recharge.payForFive();
        QCOMPARE(recharge.service.cents, QList<qint64>{500});
        QCOMPARE(recharge.bridge->log.last(), gatewayCommand(paymentPage));
        QCOMPARE(provider.busyLabelKey(), QStringLiteral("recharge.processing"));
        QCOMPARE(provider.buttonLabel(), QStringLiteral("Opening the payment gateway…"));
        QVERIFY(!provider.canPay());
        // The polling belongs to the time after the outcome: nothing reads the balance while the
        // window is open.
        QCOMPARE(recharge.service.readsSincePayment(), 0);

        // Every state the provider passes through: when the first read already shows the payment,
        // the confirming one may last less than a poll of the test's, so it is caught as it comes.
        QStringList states;
        // Writes down a state only when it differs from the last one, so repeated signals do not
        // fill the list.
        const auto recordState = [&] {
            const QString state = QStringLiteral("%1 %2 %3").arg(int(provider.phase())).arg(provider.busyLabelKey(),
                                                                                            provider.buttonLabel());
            if (states.isEmpty() || states.last() != state)
                states << state;
        };
        // The lambda refers to local variables, so the connection has to be cut before they go;
        // passing this as context is what makes the disconnect below possible.
        connect(&provider, &RechargeProvider::changed, this, recordState);
        const QString confirming = QStringLiteral("%1 recharge.confirming Confirming your payment…")
                                       .arg(int(RechargeProvider::Busy));
        QElapsedTimer clock;
        clock.start();
        recharge.bridge->report("success");
        QTRY_COMPARE_WITH_TIMEOUT(provider.phase(), RechargeProvider::Success, 5000);
        disconnect(&provider, &RechargeProvider::changed, this, nullptr);
        // Confirming came, and came before the end.
        QVERIFY2(states.contains(confirming), qPrintable(states.join(u" | ")));
        // The confirming state must be followed by another one, or the provider would have been
        // left in it.
        QVERIFY2(states.indexOf(confirming) < states.size() - 1, qPrintable(states.join(u" | ")));
        // Only a lower limit: a slow machine may take longer, but skipped pauses would come in
        // under it. Eight pauses of 40 ms need at least 320 ms.
        QVERIFY2(clock.elapsed() >= pauses * interval.count(), qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(recharge.service.readsSincePayment(), reads);
        // Three more intervals would be enough for a poll that had not stopped to show itself.
        QTest::qWait(3 * interval.count());
        QCOMPARE(recharge.service.readsSincePayment(), reads); // and then no more

        // 1000 at the start and the 5000 credited; without a credit the balance stays as it was,
        // though the phase is Success in both cases.
        QCOMPARE(recharge.tokens.balance(), riseAt > 0 ? 6000.0 : 1000.0);
        QCOMPARE(provider.balanceText(), riseAt > 0 ? QStringLiteral("6.000 tokens") : QStringLiteral("1.000 tokens"));
        QCOMPARE(provider.selectedIndex(), -1);
        QCOMPARE(provider.hoveredIndex(), -1);
        QCOMPARE(provider.customText(), QString());
        QCOMPARE(provider.noticeKey(), QString());
        // "Complete" only when the balance grew; else the payment is still being confirmed.
        QCOMPARE(provider.confirmed(), riseAt > 0);
        QCOMPARE(provider.successTitle(), riseAt > 0 ? QStringLiteral("Recharge complete!")
                                                     : QStringLiteral("Payment being confirmed"));
    }

    void doneStartsAgain()
    {
        Recharge recharge;
        RechargeProvider &provider = recharge.provider;
        recharge.service.riseAt = 1;
        // Done only leaves the success panel; while idle it has no effect.
        provider.done(); // nothing to leave yet
        QCOMPARE(provider.phase(), RechargeProvider::Idle);
        recharge.payForFive();
        recharge.bridge->report("success");
        QTRY_COMPARE(provider.phase(), RechargeProvider::Success);
        provider.hover(2);
        provider.done();
        QCOMPARE(provider.phase(), RechargeProvider::Idle);
        QCOMPARE(provider.hoveredIndex(), -1);
        // The last payment left the label at confirming, so it has to return to its first value or
        // the next payment would begin with the wrong text.
        QCOMPARE(provider.busyLabelKey(), QStringLiteral("recharge.processing"));
        QCOMPARE(provider.buttonLabel(), QStringLiteral("Recharge now"));
        QVERIFY(!provider.canPay());
    }

    // Every end of a payment that credits nothing; a closed window is called a cancellation only
    // once a fresh read shows that the balance did not grow.
    void endsOfAPayment_data()
    {
        QTest::addColumn<bool>("insideHost");
        QTest::addColumn<int>("paymentStatus");
        QTest::addColumn<QByteArray>("verdict"); // the host's, when it is asked
        QTest::addColumn<QString>("hostFailure");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QStringList>("logs");
        QTest::addColumn<QByteArray>("reply"); // the service's payment address reply, when not the usual
        QTest::addColumn<QList<int>>("failing"); // balance reads after the address that fail
        QTest::addColumn<int>("reads");          // balance reads after the address
        // A closed window: the balance is read as many times as after a success before the view
        // says that nothing was charged.
        QTest::newRow("window closed") << true << 200 << QByteArray("\"cancel\"") << "" << "recharge.cancelled"
                                       << QStringList() << QByteArray() << QList<int>() << 9;
        QTest::newRow("other verdict") << true << 200 << QByteArray("\"declined\"") << "" << "recharge.cancelled"
                                       << QStringList() << QByteArray() << QList<int>() << 9;
        // A failed read proves nothing either way; the other eight show that the balance did not
        // grow, which is enough to speak of a cancellation.
        QTest::newRow("window closed, one read failed")
            << true << 200 << QByteArray("\"cancel\"") << "" << "recharge.cancelled" << QStringList() << QByteArray()
            << QList<int>{1} << 9;
        // With all nine reads failing nothing is known about the money, so the notice says
        // unconfirmed and not cancelled.
        QTest::newRow("window closed, balance unreadable")
            << true << 200 << QByteArray("\"cancel\"") << "" << "recharge.unconfirmed" << QStringList() << QByteArray()
            << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9} << 9;
        // Two warnings, from two layers: the flow says why the window did not open, and the
        // provider that the purchase failed. No money can have moved, so the balance is not read
        // again.
        QTest::newRow("window cannot open")
            << true << 200 << QByteArray() << "no window" << "recharge.error"
            << QStringList{"[zorv] could not open payment gateway: no window",
                           "[zorv] recharge failed: the payment window could not be opened"}
            << QByteArray() << QList<int>() << 0;
        // No outcome will ever come from a browser, so the view is freed at once and the payment
        // is called unconfirmed.
        QTest::newRow("in a browser") << false << 200 << QByteArray() << "" << "recharge.unconfirmed" << QStringList()
                                      << QByteArray() << QList<int>() << 0;
        QTest::newRow("no payment address") << true << 502 << QByteArray() << "" << "recharge.error"
                                            << QStringList{"[zorv] recharge failed: [502] No gateway today"}
                                            << QByteArray() << QList<int>() << 0;
        QTest::newRow("address missing") << true << 200 << QByteArray() << "" << "recharge.error"
                                         << QStringList{"[zorv] recharge failed: the service gave no usable payment address"}
                                         << QByteArray("{}") << QList<int>() << 0;
        // An address without a scheme and a host cannot be opened, so it is refused before the
        // opener sees it.
        QTest::newRow("relative address") << false << 200 << QByteArray() << "" << "recharge.error"
                                          << QStringList{"[zorv] recharge failed: the service gave no usable payment address"}
                                          << QByteArray("{\"url\":\"/pay/1\"}") << QList<int>() << 0;
    }

    void endsOfAPayment()
    {
        QFETCH(bool, insideHost);
        QFETCH(int, paymentStatus);
        QFETCH(QByteArray, verdict);
        QFETCH(QString, hostFailure);
        QFETCH(QStringList, logs);
        QFETCH(QByteArray, reply);
        QFETCH(QList<int>, failing);
        QFETCH(QString, notice);
        QFETCH(int, reads);
        Recharge recharge(insideHost);
        RechargeProvider &provider = recharge.provider;
        recharge.service.paymentStatus = paymentStatus;
        recharge.service.paymentReply = reply;
        recharge.service.failingReads = failing;
        if (recharge.bridge)
            recharge.bridge->failure = hostFailure;
        // Registered before paying, as the warnings may come at any time after that.
        for (const QString &log : logs)
            QTest::ignoreMessage(QtWarningMsg, qPrintable(log));
        recharge.setBalance(3000);
        provider.setCustomText(QStringLiteral("12"));
        provider.pay();
        // The phase changes inside pay itself, before any request is answered; this is what stops
        // a second press.
        QCOMPARE(provider.phase(), RechargeProvider::Busy);
        QCOMPARE(provider.noticeKey(), QString()); // no notice while busy
        if (!verdict.isEmpty()) {
            QTRY_COMPARE(recharge.bridge->log.size(), 2);
            recharge.bridge->report(boost::json::parse(verdict.toStdString()));
        }
        // After a closed window the view can become idle while the balance is still being polled.
        // The reads and the final notice are therefore waited for one by one, since the notice may
        // first be unconfirmed.
        QTRY_COMPARE(provider.phase(), RechargeProvider::Idle);
        QTRY_COMPARE(recharge.service.readsSincePayment(), reads);
        QTRY_COMPARE(provider.noticeKey(), notice);
        QTest::qWait(60);
        QCOMPARE(provider.noticeKey(), notice); // and it stays
        QCOMPARE(recharge.service.cents, QList<qint64>{1200});
        // The opener is used only without a host, and only when the service gave a usable address.
        QCOMPARE(recharge.opened, insideHost || paymentStatus != 200 || !reply.isEmpty() ? QList<QUrl>()
                                                                                          : QList<QUrl>{paymentPage});
        if (!reply.isEmpty() && recharge.bridge)
            QVERIFY(recharge.bridge->log.isEmpty()); // the host is never asked
        QCOMPARE(recharge.service.readsSincePayment(), reads); // and no more
        // The choice stays, so paying again is one click.
        QCOMPARE(provider.customText(), QStringLiteral("12"));
        QVERIFY(provider.canPay());
        QCOMPARE(provider.buttonLabel(), QStringLiteral("Recharge now +12 €"));
    }

    // The window closed by hand after paying: the balance grew, so it was a payment.
    void aWindowClosedAfterPayingIsASuccess()
    {
        Recharge recharge;
        RechargeProvider &provider = recharge.provider;
        // The first read after the window closes already shows the credit, so a single read
        // settles it.
        recharge.service.riseAt = 1;
        recharge.setBalance(1000);
        recharge.payForFive();
        recharge.bridge->report("cancel");
        QTRY_COMPARE(provider.phase(), RechargeProvider::Success);
        QVERIFY(provider.confirmed());
        QCOMPARE(provider.successTitle(), QStringLiteral("Recharge complete!"));
        QCOMPARE(recharge.tokens.balance(), 6000.0);
        QCOMPARE(recharge.service.readsSincePayment(), 1);

        // Credited a little after the window closed: nothing is said to be charged or not until
        // then, and the view is free meanwhile.
        Recharge late;
        // Reads 1 to 3 show no growth and the fourth does. In between the view goes idle with an
        // unconfirmed notice, and then turns to success by itself.
        late.service.riseAt = 4;
        late.setBalance(1000);
        late.payForFive();
        late.bridge->report("cancel");
        QTRY_COMPARE(late.provider.phase(), RechargeProvider::Idle);
        QCOMPARE(late.provider.noticeKey(), QStringLiteral("recharge.unconfirmed"));
        QTRY_COMPARE(late.provider.phase(), RechargeProvider::Success);
        QVERIFY(late.provider.confirmed());
        QCOMPARE(late.service.readsSincePayment(), 4);
    }

    // The starting balance is the service's when the purchase starts, not the one shown: a balance
    // that was stale on screen does not pass for this payment's credit.
    void theStartingBalanceIsReadWhenPaying()
    {
        Recharge recharge;
        RechargeProvider &provider = recharge.provider;
        recharge.setBalance(1000);
        // The page still shows 1000. Measured from there, this older credit would look like the
        // growth of the new payment; measured from the 6000 read at the start, nothing has grown.
        recharge.service.balance = 6000; // credited meanwhile (another purchase, another window)
        recharge.payForFive();
        // One read from setBalance and one from pay. Both come before the address, so neither
        // counts as a read after the payment.
        QCOMPARE(recharge.service.reads, 2); // the start read before the address
        recharge.bridge->report("success");
        QTRY_COMPARE_WITH_TIMEOUT(provider.phase(), RechargeProvider::Success, 5000);
        QVERIFY(!provider.confirmed());
        QCOMPARE(provider.successTitle(), QStringLiteral("Payment being confirmed"));

        // Without a starting balance nothing is started.
        Recharge unreadable;
        unreadable.service.failingReads = {1};
        // The service fails reads only once it is marked as paid. Set by hand with no reads made
        // yet, this makes the very first one, the starting balance, fail.
        unreadable.service.paid = true; // failing reads count from here
        QTest::ignoreMessage(QtWarningMsg, "[zorv] recharge failed: the balance could not be read before paying");
        unreadable.provider.select(0);
        unreadable.provider.pay();
        QTRY_COMPARE(unreadable.provider.phase(), RechargeProvider::Idle);
        QCOMPARE(unreadable.provider.noticeKey(), QStringLiteral("recharge.error"));
        // The purchase stops before the address is asked for, so there is no payment that could go
        // unnoticed.
        QCOMPARE(unreadable.service.cents, QList<qint64>());
        QVERIFY(unreadable.bridge->log.isEmpty());
    }

    void payingIsRefused_data()
    {
        QTest::addColumn<QString>("custom");
        QTest::addColumn<int>("presses");
        QTest::addColumn<int>("requests");
        QTest::newRow("below the minimum") << "4.99" << 1 << 0;
        QTest::newRow("nothing chosen") << "" << 1 << 0;
        // Three presses and a single request: the later two find the provider already busy.
        QTest::newRow("pressed again while busy") << "6" << 3 << 1;
    }

    void payingIsRefused()
    {
        QFETCH(QString, custom);
        QFETCH(int, presses);
        Recharge recharge;
        recharge.service.holdPayment = true;
        recharge.provider.setCustomText(custom);
        // The presses follow each other without returning to the event loop, so they are refused
        // by the phase that the first one set and not by anything the service answered.
        for (int press = 0; press < presses; ++press)
            recharge.provider.pay();
        QTest::qWait(60);
        QTEST(int(recharge.service.cents.size()), "requests");
        // Locked while busy: no new choice is taken either.
        if (recharge.provider.phase() == RechargeProvider::Busy) {
            // A choice taken now would no longer match the amount already asked for.
            recharge.provider.select(1);
            recharge.provider.setCustomText(QStringLiteral("9"));
            QCOMPARE(recharge.provider.selectedIndex(), -1);
            QCOMPARE(recharge.provider.customText(), custom);
        }
    }

    // Leaving the view abandons nothing: the purchase stays under way (its window may still take
    // money), a second one cannot start meanwhile, and its outcome is there on the next visit.
    void leavingWhileBusy()
    {
        Recharge recharge;
        RechargeProvider &provider = recharge.provider;
        // The service counts each balance read after the address, including one made by a new
        // visit to the view, so the credit may not show at the first of them.
        recharge.service.riseAt = 2;
        provider.show();
        QTRY_COMPARE(recharge.service.reads, 1); // every visit reads the balance
        recharge.payForFive();
        provider.hover(3);
        // Leaving drops the hover, since no pointer rests on the view any longer, but keeps the
        // purchase and its phase.
        provider.hide();
        QCOMPARE(provider.phase(), RechargeProvider::Busy);
        QCOMPARE(provider.hoveredIndex(), -1);
        provider.show();
        QCOMPARE(provider.phase(), RechargeProvider::Busy);
        QVERIFY(!provider.canPay());
        provider.pay(); // refused: the first window is still open
        QTest::qWait(50);
        QCOMPARE(recharge.service.cents, QList<qint64>{500});
        // Still the two entries of the first payment: no second window was asked for.
        QCOMPARE(recharge.bridge->log.size(), 2);

        recharge.bridge->report("success");
        QTRY_COMPARE(recharge.tokens.balance(), 6000.0);
        QTRY_COMPARE(provider.phase(), RechargeProvider::Success);
        QVERIFY(provider.confirmed());
    }

    // Signing out drops a purchase under way: its outcome, whenever it comes, changes nothing.
    void signingOutAbandonsThePurchase()
    {
        Recharge recharge;
        RechargeProvider &provider = recharge.provider;
        // The credit would show at the first read, so a purchase that was still alive would turn
        // to success within the wait below.
        recharge.service.riseAt = 1;
        recharge.payForFive();
        provider.abandon();
        // Abandoning takes effect at once and does not wait for the window or the service.
        QCOMPARE(provider.phase(), RechargeProvider::Idle);
        QVERIFY(provider.canPay() == false); // the choice went with it
        recharge.bridge->report("success");
        QTest::qWait(100);
        QCOMPARE(provider.phase(), RechargeProvider::Idle);
        QCOMPARE(provider.noticeKey(), QString());
    }

    // --- The view -----------------------------------------------------------------------------

    void theViewChoosesPaysAndShowsTheSuccess_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Spanish") << QStringLiteral("es");
    }

    void theViewChoosesPaysAndShowsTheSuccess()
    {
        QFETCH(QString, language);
        Recharge recharge(true, language);
        RechargeProvider &provider = recharge.provider;
        recharge.service.riseAt = 1;
        recharge.service.balance = 20000;
        // Expected texts come from the same dictionary the view uses, so one test body serves both
        // languages.
        auto t = [&](const char *key) { return recharge.texts.text(QString::fromLatin1(key)); };
        // Screenshots are saved only when this variable names a folder; otherwise shoot returns at
        // once and its waits cost nothing.
        const QByteArray shots = qgetenv("ZORV_SCREENSHOT_DIR");

        QQuickView window;
        // The translator, the import path and the initial properties have to be in place before
        // setSource creates the view.
        Translator::provide(window.engine(), &recharge.texts);
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.setInitialProperties({{"recharge", QVariant::fromValue(&provider)}});
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        window.resize(1280, 800);
        window.setColor(QColor(QStringLiteral("#050505")));
        // The pattern matches any message with text in it, so a single QML warning from here on
        // fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Account/RechargeView.qml")));
        QVERIFY2(window.rootObject(), qPrintable(window.errors().isEmpty() ? QString() : window.errors().first().toString()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Nothing in the test asks for this read: the view has to start it by telling the provider
        // that it is shown.
        QTRY_COMPARE(recharge.tokens.balance(), 20000.0); // shown: the balance is read
        // A missing item gives a text with its name, so the comparison fails with a readable
        // message instead of following a null pointer.
        auto text = [&](const char *name) {
            QQuickItem *item = viewdriver::find(window, QString::fromLatin1(name));
            return item ? item->property("text").toString() : QStringLiteral("(no %1)").arg(QString::fromLatin1(name));
        };
        auto shoot = [&](const char *state) {
            if (shots.isEmpty())
                return;
            QTest::qWait(700); // the gauge and the vessel ease to the new charge
            window.grabWindow().save(QStringLiteral("%1/recharge-%2-%3.png").arg(QString::fromLocal8Bit(shots),
                                                                                 QString::fromLatin1(state), language));
        };

        QQuickItem *button = viewdriver::find(window, QStringLiteral("payButton"));
        QVERIFY(button);
        QCOMPARE(button->property("label").toString(), t("recharge.cta"));
        QVERIFY(!button->property("active").toBool());
        // 20000 of the 50000 that fill the gauge.
        QCOMPARE(text("gaugePercent"), QStringLiteral("40%"));
        QCOMPARE(text("totalText"), QStringLiteral("—"));
        QCOMPARE(text("customHint"), t("recharge.custom.hint"));
        QVERIFY(!viewdriver::shown(window, QStringLiteral("previewMark"))); // nothing previewed yet
        shoot("idle");

        const QList<QQuickItem *> rows = viewdriver::findAll(window.contentItem(), QStringLiteral("packageRow"));
        QCOMPARE(rows.size(), 5);
        // Resting on the 100 € package previews it on the gauge.
        QTest::mouseMove(&window, rows[4]->mapToScene(QPointF(rows[4]->width() / 2, rows[4]->height() / 2)).toPoint());
        QTRY_COMPARE(provider.hoveredIndex(), 4);
        QCOMPARE(text("gaugePercent"), QStringLiteral("100%"));
        QCOMPARE(text("gaugeLabel"), t("recharge.gauge.label") + QStringLiteral(" · ") + t("recharge.gauge.super"));
        // Tokens not bought yet are marked as a preview.
        QVERIFY(viewdriver::shown(window, QStringLiteral("previewMark")));
        QCOMPARE(text("previewMark"), recharge.texts.text(QStringLiteral("recharge.preview"),
                                                           {{QStringLiteral("tokens"), QStringLiteral("100.000")}}));
        shoot("hover100");
        viewdriver::click(window, rows[2]);
        QCOMPARE(provider.selectedIndex(), 2);
        QCOMPARE(button->property("label").toString(), t("recharge.cta") + QStringLiteral(" +20 €"));
        QVERIFY(button->property("active").toBool());
        QCOMPARE(text("totalText"), QStringLiteral("20 €"));

        // A free amount below the minimum: the button goes off and says why.
        QQuickItem *field = viewdriver::find(window, QStringLiteral("customField"));
        viewdriver::click(window, field);
        QTRY_VERIFY(provider.customFocused());
        // Typed key by key, so every unfinished amount, such as "4.", passes through the field and
        // the provider and must not be rewritten on the way.
        for (const char key : {'4', '.', '9', '9'})
            QTest::keyClick(&window, key);
        QCOMPARE(provider.customText(), QStringLiteral("4.99"));
        QCOMPARE(provider.selectedIndex(), -1);
        QVERIFY(!button->property("active").toBool());
        QCOMPARE(text("notice"), t("recharge.min"));
        QCOMPARE(text("customHint"), QStringLiteral("4.990 ") + t("recharge.tokens"));
        // Euros are written as the language writes them.
        QCOMPARE(text("totalText"), language == u"es" ? QStringLiteral("4,99 €") : QStringLiteral("4.99 €"));
        shoot("minimum");

        // The keyboard: back from the field through the packages, which preview as they get the
        // focus; Enter chooses one; forwards again to the field and the button, and Space pays.
        QTest::keyClick(&window, Qt::Key_Backtab);
        // One step back from the field is the last package. Having the focus counts as hovering,
        // so keyboard users get the same preview.
        QTRY_VERIFY(rows[4]->hasActiveFocus());
        QCOMPARE(provider.hoveredIndex(), 4);
        QVERIFY(!provider.customFocused());
        QTest::keyClick(&window, Qt::Key_Backtab);
        QTRY_VERIFY(rows[3]->hasActiveFocus());
        QCOMPARE(provider.hoveredIndex(), 3);
        QTest::keyClick(&window, Qt::Key_Return);
        QCOMPARE(provider.selectedIndex(), 3);
        // Choosing a package clears the amount in the provider, and the field has to follow even
        // though it was typed into.
        QCOMPARE(field->property("text").toString(), QString());
        QCOMPARE(button->property("label").toString(), t("recharge.cta") + QStringLiteral(" +50 €"));
        QTest::keyClick(&window, Qt::Key_Tab);
        QTest::keyClick(&window, Qt::Key_Tab);
        // Two steps from the fourth package: over the fifth and into the field. Leaving the
        // packages ends their preview.
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(provider.hoveredIndex(), -1);
        QTest::keyClick(&window, Qt::Key_Tab);
        QTRY_VERIFY(button->hasActiveFocus());

        QVERIFY(!viewdriver::shown(window, QStringLiteral("successPanel")));
        QTest::keyClick(&window, Qt::Key_Space);
        QTRY_COMPARE(recharge.bridge->log.size(), 2);
        // The 50 € package in cents, which shows that the amount chosen by keyboard is the one
        // asked for.
        QCOMPARE(recharge.service.cents, QList<qint64>{5000});
        QCOMPARE(button->property("label").toString(), t("recharge.processing"));
        QVERIFY(!button->property("active").toBool());
        shoot("busy");
        recharge.bridge->report("success");
        QTRY_VERIFY(viewdriver::shown(window, QStringLiteral("successPanel")));
        // 20000 at the start and the fixed 5000 that the fake service credits, although 50 € were
        // paid: the panel shows the balance read, not one worked out from the package.
        QCOMPARE(text("successBalance"), QStringLiteral("25.000 ") + t("recharge.tokens"));
        QCOMPARE(text("successTitle"), t("recharge.success.title"));
        QVERIFY(!viewdriver::shown(window, QStringLiteral("payButton")));
        shoot("success");

        viewdriver::click(window, viewdriver::find(window, QStringLiteral("doneButton")));
        QVERIFY(!viewdriver::shown(window, QStringLiteral("successPanel")));
        QVERIFY(viewdriver::shown(window, QStringLiteral("payButton")));
        // The button is the same item as before, hidden and shown again, and its label is back to
        // the one without an amount.
        QCOMPARE(button->property("label").toString(), t("recharge.cta"));
    }

    // --- Reaching the view --------------------------------------------------------------------

    // The chat's out-of-tokens notice links to the recharge view; Back from there leads to the
    // account card.
    void theOutOfTokensLinkOpensTheView()
    {
        ServiceAddresses services;
        // Closed ports: the page runs in full, but its requests reach no service.
        services.agent = closedPortUrl();
        services.tools = closedPortUrl();
        services.launcher = closedPortUrl();
        Page page(PageAddress::parse(QStringLiteral("index.html?window=overlay")), nullptr, services);
        QVERIFY(page.navigation()->screens().contains(int(Navigation::Recharge)));

        QString link;
        const QString notice = page.i18n()->text(QStringLiteral("chat.outOfTokens"),
                                                 {{QStringLiteral("tokens"), QStringLiteral("0")},
                                                  {QStringLiteral("min"), QStringLiteral("50")}});
        // Takes only links of the page's own scheme; the inner group is the address without its
        // quotes.
        static const QRegularExpression href(QStringLiteral("href=\"(zorv:[^\"]*)\""));
        // The notice goes through the same Markdown rendering that makes links, so a link the
        // renderer dropped or altered would fail here. With several matches the last one is kept.
        for (const MarkdownBlock &block : renderMarkdown(notice)) {
            if (const auto match = href.match(block.html); match.hasMatch())
                link = match.captured(1);
        }
        QVERIFY2(!link.isEmpty(), qPrintable(notice));

        // Opened through the view model, the way a click on the link arrives, so the step from
        // link to navigation is tested too.
        page.conversation()->view()->openLink(link);
        QCOMPARE(page.navigation()->view(), Navigation::Recharge);
        QVERIFY(page.navigation()->canGoBack());
        page.navigation()->back(); // to the chat the link was in
        QCOMPARE(page.navigation()->view(), Navigation::Main);
    }
};

QTEST_MAIN(RechargeTest)
#include "tst_recharge.moc"
