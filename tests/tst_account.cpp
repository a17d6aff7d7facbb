#include "accountsession.h"
#include "agentserviceclient.h"
#include "authprovider.h"
#include "coro.h"
#include "fakeserver.h"
#include "json.h"
#include "navigation.h"
#include "page.h"
#include "preferences.h"
#include "rawhttpserver.h"
#include "scriptedservice.h"
#include "signinform.h"
#include "texts.h"
#include "tokensprovider.h"
#include "verification.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

using Service = ScriptedService;

// Texts that show which key was looked up.
class MarkedTexts : public Texts {
public:
    QString language() const override { return QStringLiteral("es"); }

protected:
    QString lookup(const QString &key) const override { return QStringLiteral("«%1»").arg(key); }
};

const QByteArray verified = "{\"email\":\"ana@zorv.es\",\"email_verified\":true}";
const QByteArray unverified = "{\"email\":\"ana@zorv.es\",\"email_verified\":false}";
const QByteArray signedOut = "{\"detail\":\"Not signed in\"}";

struct Account {
    explicit Account(const QUrl &url, std::chrono::milliseconds poll = 60ms, std::chrono::milliseconds limit = 10s)
        : client(url, &network), preferences(nullptr), auth(&client, &preferences, nullptr, poll, limit)
    {
    }
    QNetworkAccessManager network;
    AgentServiceClient client;
    Preferences preferences;
    AuthProvider auth;
};

} // namespace

class AccountTest : public QObject {
    Q_OBJECT
private slots:
    void startRules_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<AuthProvider::Status>("expected");
        QTest::newRow("verified") << 200 << verified << AuthProvider::Authenticated;
        QTest::newRow("unverified shows the sign-in form") << 200 << unverified << AuthProvider::Unauthenticated;
        QTest::newRow("signed out") << 401 << signedOut << AuthProvider::Unauthenticated;
        QTest::newRow("never answered") << 0 << QByteArray() << AuthProvider::Unauthenticated;
    }

    void startRules()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        Service service;
        if (status)
            service.set("GET /cloud/", status, body);
        else
            service.hang("GET /cloud/");
        Account account(service.url(), 10s, 300ms);
        QCOMPARE(account.auth.status(), AuthProvider::Loading);
        account.auth.start();
        QTRY_VERIFY(account.auth.status() != AuthProvider::Loading);
        QTEST(account.auth.status(), "expected");
        if (account.auth.loggedInLayout()) {
            QCOMPARE(account.auth.email(), QStringLiteral("ana@zorv.es"));
            QCOMPARE(account.auth.displayName(), QStringLiteral("ana"));
            QCOMPARE(account.preferences.getString(QStringLiteral("auth.lastEmail")), std::optional<QString>("ana@zorv.es"));
        }
    }

    void unreachableAtStartThenPollingBringsTheUserIn()
    {
        Service service;
        Account account(closedPortUrl());
        account.auth.start();
        QTRY_COMPARE(account.auth.status(), AuthProvider::Unauthenticated);

        // Same client, now pointed at a service that answers: a fresh provider polls it.
        Account later(service.url());
        service.set("GET /cloud/", 401, signedOut);
        later.auth.start();
        QTRY_COMPARE(later.auth.status(), AuthProvider::Unauthenticated);
        QTRY_VERIFY(service.count("GET /cloud/") >= 3); // polling while signed out
        service.set("GET /cloud/", 200, unverified);
        QTest::qWait(200);
        QCOMPARE(later.auth.status(), AuthProvider::Unauthenticated); // unverified does not sign in from there
        service.set("GET /cloud/", 200, verified);
        QTRY_COMPARE(later.auth.status(), AuthProvider::Authenticated);
        // Polling stops the moment the status leaves its state.
        const int seen = service.count("GET /cloud/");
        QTest::qWait(300);
        QCOMPARE(service.count("GET /cloud/"), seen);
    }

    void verificationPollingMovesOnAndEndsOn401()
    {
        Service service;
        service.set("POST /cloud/signin", 204, "");
        service.set("GET /cloud/", 200, unverified);
        Account account(service.url());
        runTask(account.auth.login(QStringLiteral("ana@zorv.es"), QStringLiteral("secreto")));
        QCOMPARE(account.auth.status(), AuthProvider::Unverified);
        service.set("GET /cloud/", 200, verified);
        QTRY_COMPARE(account.auth.status(), AuthProvider::Authenticated);

        Account other(service.url());
        service.set("GET /cloud/", 200, unverified);
        runTask(other.auth.login(QStringLiteral("ana@zorv.es"), QStringLiteral("secreto")));
        service.set("GET /cloud/", 500, "{\"detail\":\"boom\"}");
        QTest::qWait(200);
        QCOMPARE(other.auth.status(), AuthProvider::Unverified); // other failures are ignored
        service.set("GET /cloud/", 401, signedOut);
        QTRY_COMPARE(other.auth.status(), AuthProvider::Unauthenticated);
        QCOMPARE(other.auth.email(), QString());
    }

    void lateRepliesAreDropped()
    {
        // A poll reply that arrives after the status changed must not undo the change.
        Service service;
        service.set("POST /cloud/signin", 204, "");
        service.set("GET /cloud/", 200, unverified);
        Account account(service.url(), 30ms);
        runTask(account.auth.login(QStringLiteral("ana@zorv.es"), QStringLiteral("secreto")));
        QCOMPARE(account.auth.status(), AuthProvider::Unverified);
        runTask(account.auth.logout()); // signout answers 404 here: still signed out locally
        QCOMPARE(account.auth.status(), AuthProvider::Unauthenticated);
        QTest::qWait(200); // polls now run in "unauthenticated" and see an unverified account
        QCOMPARE(account.auth.status(), AuthProvider::Unauthenticated);
    }

    // A /cloud/ request the service never answers must not end the polling in either state.
    void hungPollDoesNotStopPolling_data()
    {
        QTest::addColumn<bool>("verifying");
        QTest::newRow("signed out") << false;
        QTest::newRow("waiting for the verification") << true;
    }

    void hungPollDoesNotStopPolling()
    {
        QFETCH(bool, verifying);
        Service service;
        service.set("POST /cloud/signin", 204, "");
        service.set("GET /cloud/", verifying ? 200 : 401, verifying ? unverified : signedOut);
        Account account(service.url(), 60ms);
        if (verifying)
            runTask(account.auth.login(QStringLiteral("ana@zorv.es"), QStringLiteral("secreto")));
        else
            account.auth.start();
        QTRY_COMPARE(account.auth.status(), verifying ? AuthProvider::Unverified : AuthProvider::Unauthenticated);
        service.hang("GET /cloud/");
        const int before = service.count("GET /cloud/");
        QTRY_VERIFY(service.count("GET /cloud/") >= before + 3); // ticks go on past the unanswered ones
        service.set("GET /cloud/", 200, verified);
        QTRY_COMPARE(account.auth.status(), AuthProvider::Authenticated);
    }

    void registerFallsBackToSignIn()
    {
        Service service;
        service.set("POST /cloud/signup", 204, "");
        service.set("POST /cloud/signin", 204, "");
        service.set("POST /cloud/verify_email", 500, "{\"detail\":\"mail down\"}");
        int cloudReads = 0;
        // The first GET /cloud/ after sign-up fails; the second (after sign-in) answers.
        RawHttpServer server([&](const RawHttpServer::Request &request) {
            if (request.target == "/cloud/") {
                ++cloudReads;
                return QList<QByteArray>{cloudReads == 1 ? RawHttpServer::response(401, "Unauthorized", signedOut)
                                                         : RawHttpServer::response(200, "OK", unverified)};
            }
            const QByteArray path = request.target.left(request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
            service.calls << request.method + ' ' + path;
            return QList<QByteArray>{service.responses.value(request.method + ' ' + path)};
        });
        Account account(server.url(), 10s);
        runTask(account.auth.signUp(QStringLiteral("ana@zorv.es"), QStringLiteral("secreto")));
        QCOMPARE(cloudReads, 2);
        QVERIFY(service.calls.contains("POST /cloud/signin"));
        QVERIFY(service.calls.contains("POST /cloud/verify_email")); // its failure is ignored
        QCOMPARE(account.auth.status(), AuthProvider::Unverified);
    }

    void logoutWorksOffline()
    {
        Service service;
        service.set("GET /cloud/", 200, verified);
        Account account(service.url(), 10s);
        account.auth.start();
        QTRY_VERIFY(account.auth.loggedInLayout());
        AgentServiceClient offline(closedPortUrl(), &account.network);
        AuthProvider cut(&offline, &account.preferences, nullptr, 10s);
        runTask(cut.logout());
        QCOMPARE(cut.status(), AuthProvider::Unauthenticated);

        // A service that takes the sign-out and never answers: signed out here after the limit.
        service.hang("POST /cloud/signout");
        Account hanging(service.url(), 10s, 300ms);
        hanging.auth.start();
        QTRY_VERIFY(hanging.auth.loggedInLayout());
        runTask(hanging.auth.logout());
        QCOMPARE(hanging.auth.status(), AuthProvider::Unauthenticated);
    }

    // A poll answered later than the next tick is still taken (only one that never comes is
    // given up).
    void slowPollRepliesAreTaken()
    {
        int calls = 0;
        RawHttpServer server(
            [&calls](const RawHttpServer::Request &) {
                if (++calls == 1)
                    return QList<QByteArray>{RawHttpServer::response(401, "Unauthorized", signedOut)};
                const QByteArray whole = RawHttpServer::response(200, "OK", verified);
                return QList<QByteArray>{whole.left(30), whole.mid(30)}; // the rest 150 ms later
            },
            150);
        Account account(server.url(), 60ms);
        account.auth.start();
        QTRY_COMPARE(account.auth.status(), AuthProvider::Unauthenticated);
        QTRY_COMPARE(account.auth.status(), AuthProvider::Authenticated);
    }

    void establishWithoutEmailUsesTheLastOne_data()
    {
        QTest::addColumn<QString>("lastEmail");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<AuthProvider::Status>("status");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("last address") << "luis@zorv.es" << "" << AuthProvider::Authenticated << "luis";
        QTest::newRow("stored name") << "luis@zorv.es" << "Luis M." << AuthProvider::Authenticated << "Luis M.";
        QTest::newRow("nothing known") << "" << "" << AuthProvider::Unauthenticated << "";
        QTest::newRow("empty local part") << "@zorv.es" << "" << AuthProvider::Authenticated << "@zorv.es";
    }

    void establishWithoutEmailUsesTheLastOne()
    {
        QFETCH(QString, lastEmail);
        QFETCH(QString, storedName);
        Service service;
        service.set("GET /cloud/", 200, "{\"email_verified\":true}");
        Account account(service.url(), 10s);
        if (!lastEmail.isEmpty())
            account.preferences.set(QStringLiteral("auth.lastEmail"), json::fromQString(lastEmail));
        if (!storedName.isEmpty())
            account.preferences.set(QStringLiteral("auth.displayName:") + lastEmail, json::fromQString(storedName));
        QVERIFY(runTask(account.auth.refresh()));
        QTEST(account.auth.status(), "status");
        QTEST(account.auth.displayName(), "displayName");
        if (!lastEmail.isEmpty())
            QCOMPARE(account.preferences.getString(QStringLiteral("auth.displayName:") + lastEmail),
                     std::optional<QString>(account.auth.displayName()));
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("plain") << "ana" << "A";
        QTest::newRow("blanks") << "  émile " << "É";
        QTest::newRow("empty") << "   " << "·";
        QTest::newRow("astral") << "\U0001D4D0bc" << "\U0001D4D0";
    }

    void initials()
    {
        QFETCH(QString, name);
        QTEST(AuthProvider::initialOf(name), "initial");
    }

    void formChecks_data()
    {
        QTest::addColumn<SignInForm::Mode>("mode");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QStringList>("failed");

        QTest::newRow("good login") << SignInForm::Login << " ana@zorv.es " << "secreto" << "" << QStringList{};
        QTest::newRow("no dot after @") << SignInForm::Login << "ana@zorv" << "secreto" << "" << QStringList{"auth.error.email"};
        QTest::newRow("two @") << SignInForm::Login << "a@b@c.es" << "secreto" << "" << QStringList{"auth.error.email"};
        QTest::newRow("blank inside") << SignInForm::Login << "an a@zorv.es" << "secreto" << "" << QStringList{"auth.error.email"};
        QTest::newRow("5-character password") << SignInForm::Register << "ana@zorv.es" << "12345" << "12345"
                                              << QStringList{"auth.error.password"};
        QTest::newRow("confirmation differs") << SignInForm::Register << "ana@zorv.es" << "secreto" << "secret0"
                                              << QStringList{"auth.error.confirm"};
        QTest::newRow("everything wrong at once") << SignInForm::Register << "x" << "1" << "2"
                                                  << QStringList{"auth.error.email", "auth.error.password", "auth.error.confirm"};
        QTest::newRow("confirmation ignored when signing in") << SignInForm::Login << "ana@zorv.es" << "secreto" << "other" << QStringList{};
    }

    void formChecks()
    {
        QFETCH(SignInForm::Mode, mode);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        const SignInForm::Checks checks = SignInForm::check(mode, email, password, confirm);
        QStringList failed;
        for (const QString &key : {checks.email, checks.password, checks.confirm}) {
            if (!key.isEmpty())
                failed << key;
        }
        QTEST(failed, "failed");
    }

    void formSubmission()
    {
        Service service;
        service.set("POST /cloud/signin", 401, "{\"detail\":\"Invalid email or password\"}");
        Account account(service.url(), 10s);
        account.preferences.set(QStringLiteral("auth.lastEmail"), "ana@zorv.es");
        MarkedTexts texts;
        SignInForm form(&account.auth, &account.preferences, &texts);
        form.opened();
        QCOMPARE(form.email(), QStringLiteral("ana@zorv.es"));

        QVERIFY(!form.canSubmit()); // no password yet
        form.setPassword(QStringLiteral("12345"));
        form.setMode(SignInForm::Register);
        QVERIFY(!form.canSubmit()); // confirmation and terms missing
        form.setConfirm(QStringLiteral("12345"));
        form.setTerms(true);
        QVERIFY(form.canSubmit());
        form.submit();
        QCOMPARE(form.passwordError(), QStringLiteral("«auth.error.password»"));
        QVERIFY(!form.busy());
        QTest::qWait(50);
        QCOMPARE(service.calls.size(), 0); // nothing was sent

        form.setMode(SignInForm::Login); // errors cleared, values kept
        QCOMPARE(form.passwordError(), QString());
        QCOMPARE(form.confirm(), QStringLiteral("12345"));
        form.setPassword(QStringLiteral("wrong-password"));
        form.submit();
        QVERIFY(form.busy());
        QVERIFY(!form.canSubmit());
        QTRY_VERIFY(!form.busy());
        QCOMPARE(form.formError(), QStringLiteral("Invalid email or password"));
        QCOMPARE(form.password(), QStringLiteral("wrong-password"));

        service.set("POST /cloud/signin", 204, "");
        service.set("GET /cloud/", 200, verified);
        form.submit();
        QTRY_VERIFY(account.auth.loggedInLayout());
        QTRY_VERIFY(!form.busy());
        // A successful sign-in empties the record, password included.
        QCOMPARE(form.password(), QString());
        QCOMPARE(form.confirm(), QString());
        QCOMPARE(form.email(), QString());
        QCOMPARE(form.mode(), SignInForm::Login);
        QCOMPARE(form.formError(), QString());
    }

    // Field errors shown by a submission, then one field edited: which errors are still shown.
    void fieldErrorsGoWhenFixed_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("shown");
        const QStringList all{"email", "password", "confirm"};
        QTest::newRow("address fixed") << "email" << "ana@zorv.es" << QStringList{"password", "confirm"};
        QTest::newRow("address still wrong") << "email" << "ana@zorv" << all;
        QTest::newRow("password long enough, confirmation still differs")
            << "password" << "secreto" << QStringList{"email", "confirm"};
        QTest::newRow("password now equals the confirmation, still short")
            << "password" << "2" << QStringList{"email", "password"};
        QTest::newRow("confirmation fixed") << "confirm" << "1" << QStringList{"email", "password"};
        QTest::newRow("confirmation still differs") << "confirm" << "3" << all;
    }

    void fieldErrorsGoWhenFixed()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QStringList, shown);
        Account account(closedPortUrl(), 10s);
        MarkedTexts texts;
        SignInForm form(&account.auth, &account.preferences, &texts);
        form.setMode(SignInForm::Register);
        form.setEmail(QStringLiteral("x"));
        form.setPassword(QStringLiteral("1"));
        form.setConfirm(QStringLiteral("2"));
        form.setTerms(true);
        form.submit();
        QVERIFY(!form.busy());
        QVERIFY(!form.emailError().isEmpty() && !form.passwordError().isEmpty() && !form.confirmError().isEmpty());

        if (field == u"email")
            form.setEmail(value);
        else if (field == u"password")
            form.setPassword(value);
        else
            form.setConfirm(value);
        QStringList stillShown;
        if (!form.emailError().isEmpty())
            stillShown << QStringLiteral("email");
        if (!form.passwordError().isEmpty())
            stillShown << QStringLiteral("password");
        if (!form.confirmError().isEmpty())
            stillShown << QStringLiteral("confirm");
        QCOMPARE(stillShown, shown);
    }

    // Before any submission, typing shows no error, however wrong the field is.
    void noErrorBeforeSubmitting()
    {
        Account account(closedPortUrl(), 10s);
        MarkedTexts texts;
        SignInForm form(&account.auth, &account.preferences, &texts);
        QSignalSpy errors(&form, &SignInForm::errorsChanged);
        form.setEmail(QStringLiteral("x"));
        form.setPassword(QStringLiteral("1"));
        QCOMPARE(form.emailError(), QString());
        QCOMPARE(form.passwordError(), QString());
        QCOMPARE(errors.size(), 0);
    }

    void formShowsFailedTextWithoutDetail()
    {
        Account account(closedPortUrl(), 10s);
        MarkedTexts texts;
        SignInForm form(&account.auth, &account.preferences, &texts);
        form.setEmail(QStringLiteral("ana@zorv.es"));
        form.setPassword(QStringLiteral("secreto"));
        form.submit();
        QTRY_VERIFY(!form.busy());
        QCOMPARE(form.formError(), QStringLiteral("«auth.error.failed»"));
    }

    void resendCoolDown()
    {
        Service service;
        service.set("POST /cloud/verify_email", 204, "");
        Account account(service.url(), 10s);
        Verification verification(&account.auth);
        verification.resend();
        QVERIFY(verification.sending());
        verification.resend(); // refused while in flight
        QTRY_COMPARE(verification.notice(), Verification::Sent);
        QCOMPARE(verification.cooldown(), 30);
        verification.resend(); // refused during the cool-down
        QTest::qWait(1100);
        QCOMPARE(verification.cooldown(), 29);
        QCOMPARE(service.count("POST /cloud/verify_email"), 1);

        service.set("POST /cloud/verify_email", 500, "{\"detail\":\"mail down\"}");
        Verification failing(&account.auth);
        failing.resend();
        QTRY_COMPARE(failing.notice(), Verification::Failed);
        QCOMPARE(failing.cooldown(), 0);
    }

    // A service that takes a request of the submission and never answers it: the form gives up
    // after the limit and is usable again, with the failure text.
    void submissionGivesUpOnAHungService_data()
    {
        QTest::addColumn<bool>("registering");
        QTest::addColumn<QByteArray>("hung");
        QTest::newRow("sign-in") << false << QByteArray("POST /cloud/signin");
        QTest::newRow("status after sign-in") << false << QByteArray("GET /cloud/");
        QTest::newRow("sign-up") << true << QByteArray("POST /cloud/signup");
        QTest::newRow("sign-in after sign-up") << true << QByteArray("POST /cloud/signin");
    }

    void submissionGivesUpOnAHungService()
    {
        QFETCH(bool, registering);
        QFETCH(QByteArray, hung);
        Service service;
        service.set("POST /cloud/signin", 204, "");
        service.set("POST /cloud/signup", 204, "");
        // After a sign-up the status read fails, so the sign-in that follows is sent.
        service.set("GET /cloud/", registering ? 500 : 200, registering ? QByteArray() : verified);
        service.hang(hung);
        Account account(service.url(), 10s, 300ms);
        MarkedTexts texts;
        SignInForm form(&account.auth, &account.preferences, &texts);
        form.setMode(registering ? SignInForm::Register : SignInForm::Login);
        form.setEmail(QStringLiteral("ana@zorv.es"));
        form.setPassword(QStringLiteral("secreto"));
        form.setConfirm(QStringLiteral("secreto"));
        form.setTerms(true);
        form.submit();
        QVERIFY(form.busy());
        QTRY_VERIFY_WITH_TIMEOUT(!form.busy(), 3000);
        QCOMPARE(form.formError(), QStringLiteral("«auth.error.failed»"));
        QVERIFY(form.canSubmit());
        QCOMPARE(service.count(hung), 1);
        QVERIFY(!account.auth.loggedInLayout());
    }

    void resendGivesUpOnAHungService()
    {
        Service service;
        service.hang("POST /cloud/verify_email");
        Account account(service.url(), 10s, 300ms);
        Verification verification(&account.auth);
        verification.resend();
        QVERIFY(verification.sending());
        QTRY_VERIFY_WITH_TIMEOUT(!verification.sending(), 3000);
        QCOMPARE(verification.notice(), Verification::Failed);
        QCOMPARE(verification.cooldown(), 0);
    }

    void tokenFormat_data()
    {
        QTest::addColumn<double>("tokens");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("hundreds") << 999.0 << "999";
        QTest::newRow("thousands") << 1200.0 << "1.200";
        QTest::newRow("fifty thousand") << 50000.0 << "50.000";
        QTest::newRow("millions") << 1234567.0 << "1.234.567";
        QTest::newRow("rounded") << 1499.5 << "1.500";
        QTest::newRow("negative is zero") << -25.0 << "0";
    }

    void tokenFormat()
    {
        QFETCH(double, tokens);
        QTEST(TokensProvider::format(tokens), "text");
    }

    void tokensStartFromTheStoredBalance()
    {
        QNetworkAccessManager network;
        AgentServiceClient offline(closedPortUrl(), &network);
        Preferences preferences(nullptr);
        preferences.set(QStringLiteral("tokens.balance"), 1200);
        TokensProvider tokens(&offline, &preferences);
        tokens.start();
        QCOMPARE(tokens.balanceText(), QStringLiteral("1.200")); // at once
        QVERIFY(!tokens.ready());
        QTRY_VERIFY(tokens.ready()); // after the failed refresh
        QCOMPARE(tokens.balance(), 1200.0);

        Service service;
        service.set("GET /tokens/", 200, "{\"tokens\":-5}");
        AgentServiceClient online(service.url(), &network);
        TokensProvider fresh(&online, &preferences);
        fresh.start();
        QTRY_VERIFY(fresh.ready());
        QCOMPARE(fresh.balanceText(), QStringLiteral("0"));
        QCOMPARE(json::serialize(*preferences.get(QStringLiteral("tokens.balance"))), QStringLiteral("-5"));
    }

    // A reply without a numeric balance, or none at all, keeps the last known balance; `ready`
    // still comes once the first read is over.
    void tokensKeepTheBalanceOnBadReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no tokens member") << QByteArray("{\"detail\":\"maintenance\"}");
        QTest::newRow("tokens is null") << QByteArray("{\"tokens\":null}");
        QTest::newRow("not JSON") << QByteArray("<html>");
        QTest::newRow("never answered") << QByteArray();
    }

    void tokensKeepTheBalanceOnBadReplies()
    {
        QFETCH(QByteArray, body);
        Service service;
        if (body.isEmpty())
            service.hang("GET /tokens/");
        else
            service.set("GET /tokens/", 200, body);
        QNetworkAccessManager network;
        AgentServiceClient client(service.url(), &network);
        Preferences preferences(nullptr);
        preferences.set(QStringLiteral("tokens.balance"), 1200);
        TokensProvider tokens(&client, &preferences, nullptr, 300ms);
        tokens.start();
        QTRY_VERIFY(tokens.ready());
        QCOMPARE(tokens.balance(), 1200.0);
        QCOMPARE(json::serialize(*preferences.get(QStringLiteral("tokens.balance"))), QStringLiteral("1200"));
        QVERIFY(!runTask(tokens.refresh()));
    }

    // Of two refreshes out at once, the older one answering last does not overwrite the newer.
    void olderBalanceReplyDoesNotWin()
    {
        int served = 0;
        RawHttpServer server(
            [&served](const RawHttpServer::Request &) {
                // The first read is answered in two writes 300 ms apart, the second at once.
                if (++served == 1) {
                    const QByteArray whole = RawHttpServer::response(200, "OK", "{\"tokens\":100}");
                    return QList<QByteArray>{whole.left(20), whole.mid(20)};
                }
                return QList<QByteArray>{RawHttpServer::response(200, "OK", "{\"tokens\":200}")};
            },
            300);
        QNetworkAccessManager network;
        AgentServiceClient client(server.url(), &network);
        Preferences preferences(nullptr);
        TokensProvider tokens(&client, &preferences);
        std::optional<double> first;
        std::optional<double> second;
        auto keep = [](QCoro::Task<std::optional<double>> task, std::optional<double> *into) -> QCoro::Task<> {
            *into = co_await std::move(task);
        };
        keep(tokens.refresh(), &first);
        QTRY_COMPARE(served, 1); // the first read is taken...
        runTask(keep(tokens.refresh(), &second)); // ...and the second finishes first
        QCOMPARE(second, std::optional<double>(200));
        QVERIFY(!first.has_value());
        QTRY_COMPARE(first, std::optional<double>(100));
        QCOMPARE(tokens.balance(), 200.0);
    }

    // The account card's sign-out calls `logout` and leaves the account view once it has finished.
    void signOutLeavesTheAccountViewAfterLogout()
    {
        // POST /cloud/signout is taken at once and answered a second later.
        RawHttpServer server(
            [](const RawHttpServer::Request &request) {
                const bool signOut = request.target == "/cloud/signout";
                const QByteArray answer = signOut ? RawHttpServer::response(204, "No Content", "")
                                                  : RawHttpServer::response(404, "Not Found", "{}");
                return signOut ? QList<QByteArray>{QByteArray(), answer} : QList<QByteArray>{answer};
            },
            1000);
        ServiceAddresses services;
        services.agent = server.url();
        Page page(PageAddress::parse(QStringLiteral("index.html?window=overlay")), nullptr, services);
        page.navigation()->navigate(QStringLiteral("account"));
        QString viewWhenSignedOut;
        connect(page.account()->auth(), &AuthProvider::statusChanged, this, [&] {
            if (page.account()->auth()->status() == AuthProvider::Unauthenticated)
                viewWhenSignedOut = page.navigation()->viewName();
        });

        page.account()->signOut();
        QTRY_COMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests.first().target, QByteArray("/cloud/signout"));
        QTest::qWait(150); // not answered yet
        QCOMPARE(page.navigation()->viewName(), QStringLiteral("account"));
        QTRY_COMPARE(page.navigation()->viewName(), QStringLiteral("main"));
        QCOMPARE(viewWhenSignedOut, QStringLiteral("account")); // signed out first, then the view left
    }

    // Leaving the verification screen forgets its notice, its cool-down and a resend still out,
    // so the next account's screen starts afresh.
    void verificationStartsAfreshForTheNextAccount_data()
    {
        QTest::addColumn<bool>("answered"); // the resend was answered before the screen was left
        QTest::newRow("left after the e-mail was sent") << true;
        QTest::newRow("left while it was being sent") << false;
    }

    void verificationStartsAfreshForTheNextAccount()
    {
        QFETCH(bool, answered);
        int resends = 0;
        RawHttpServer server(
            [&](const RawHttpServer::Request &request) {
                const QByteArray noContent = RawHttpServer::response(204, "No Content", "");
                if (request.target == "/cloud/")
                    return QList<QByteArray>{RawHttpServer::response(200, "OK", unverified)};
                if (request.target == "/cloud/verify_email" && ++resends == 1 && !answered)
                    return QList<QByteArray>{QByteArray(), noContent}; // answered 500 ms later
                return QList<QByteArray>{noContent};
            },
            500);
        Account account(server.url(), 10s);
        Verification verification(&account.auth);
        runTask(account.auth.login(QStringLiteral("ana@zorv.es"), QStringLiteral("secreto")));
        QCOMPARE(account.auth.status(), AuthProvider::Unverified);
        verification.resend();
        if (answered)
            QTRY_COMPARE(verification.notice(), Verification::Sent);
        else
            QTRY_COMPARE(resends, 1);

        verification.otherAccount();
        QTRY_COMPARE(account.auth.status(), AuthProvider::Unauthenticated);
        QTest::qWait(1100); // past the late answer and a tick of the cool-down
        QCOMPARE(verification.notice(), Verification::NoNotice);
        QCOMPARE(verification.cooldown(), 0);
        QVERIFY(!verification.sending());

        runTask(account.auth.login(QStringLiteral("ana@zorv.es"), QStringLiteral("secreto")));
        QCOMPARE(account.auth.status(), AuthProvider::Unverified);
        verification.resend(); // not refused: no cool-down carried over
        QTRY_COMPARE(verification.notice(), Verification::Sent);
        QCOMPARE(verification.cooldown(), 30);
        QCOMPARE(resends, 2);
    }
};

QTEST_GUILESS_MAIN(AccountTest)
#include "tst_account.moc"
