// A new user against the stand-in services, through the overlay's real screens: sign up, wait for
// the verification to complete by itself, land in the application, open the account card, sign
// out and sign in again; and a password through sign-up, a failed sign-in and a sign-in with the
// host's preferences store, then a problem report saved (tst_password_canary searches all this
// writes and prints for the password).
#include "commandregistry.h"
#include "desktophostbridge.h"
#include "eventhub.h"
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"
#include "standinprocess.h"
#include "storefacility.h"
#include "supportdialog.h"
#include "supportsession.h"
#include "viewdriver.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace zorv;
using namespace viewdriver;

namespace {

void typeInto(QQuickView &view, const char *field, const QString &text)
{
    QQuickItem *item = find(view, field);
    QVERIFY(item);
    auto *input = item->property("input").value<QQuickItem *>();
    QVERIFY(input);
    input->forceActiveFocus();
    for (const QChar character : text)
        QTest::keyClick(&view, character.toLatin1());
}

// Every message of the process also goes to a log file beside the stand-in's own, as an
// installation's log would hold it, so a saved problem report attaches it.
QFile *g_log = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void alsoToLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_log) {
        g_log->write(qFormatLogMessage(type, context, message).toUtf8() + '\n');
        g_log->flush();
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

class AccountEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerPageModules(); }

    void newUserSignsUpVerifiesAndSignsInAgain()
    {
        StandInProcess standin;
        QVERIFY(standin.start({"--verify-after", "500"}));

        QQuickView view;
        view.resize(1280, 800);
        ServiceAddresses services;
        services.agent.setPort(standin.ports().agent);
        services.tools.setPort(standin.ports().tools);
        services.launcher.setPort(ServicePorts::unused().launcher);
        loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, services);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QTRY_VERIFY_WITH_TIMEOUT(shown(view, "signInScreen"), 8000);
        click(view, find(view, "switchMode"));
        QTRY_VERIFY(shown(view, "confirmField"));
        typeInto(view, "emailField", QStringLiteral("nueva@zorv.es"));
        typeInto(view, "passwordField", QStringLiteral("secreto1"));
        typeInto(view, "confirmField", QStringLiteral("secreto1"));
        click(view, find(view, "termsBox"));
        click(view, find(view, "submitButton"));

        QTRY_VERIFY_WITH_TIMEOUT(shown(view, "verifyScreen"), 5000);
        QVERIFY(find(view, "verifySubtitle")->property("text").toString().contains(QStringLiteral("nueva@zorv.es")));
        // The stand-in "opens the link" half a second later; the screen moves on by itself.
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, "appLayout"), 8000);
        QTRY_VERIFY(shown(view, "welcome"));

        click(view, find(view, "userChip"));
        QTRY_VERIFY(shown(view, "accountCard"));
        QCOMPARE(find(view, "accountEmail")->property("text").toString(), QStringLiteral("nueva@zorv.es"));
        click(view, find(view, "signOutButton"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, "signInScreen"), 5000);

        // The address is remembered; the password is not.
        QTRY_COMPARE(find(view, "emailField")->property("text").toString(), QStringLiteral("nueva@zorv.es"));
        QCOMPARE(find(view, "passwordField")->property("text").toString(), QString());
        typeInto(view, "passwordField", QStringLiteral("secreto1"));
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, "appLayout"), 5000);
        QTRY_VERIFY(shown(view, "welcome")); // sign-out reset the navigation to the chat
    }

    // The password (ZORV_TEST_CANARY_PASSWORD when set) through sign-up, a sign-in refused for an
    // unknown address and a sign-in, with the host's store for the preferences; then a problem
    // report with the logs saved. With ZORV_TEST_STANDIN_DATA the stand-in keeps its logs and
    // reports there; with ZORV_TEST_SIGNAL set to SEGV or ABRT the process then ends by that
    // signal, signed in.
    void passwordThroughSignUpFailedSignInAndSignIn()
    {
        const QString password = qEnvironmentVariable("ZORV_TEST_CANARY_PASSWORD", QStringLiteral("Kanario-7Zq"));
        QTemporaryDir ownData;
        const QString standinData = qEnvironmentVariable("ZORV_TEST_STANDIN_DATA", ownData.path());
        QVERIFY(QDir().mkpath(standinData + QStringLiteral("/logs")));
        QFile log(standinData + QStringLiteral("/logs/zorv.log"));
        QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Append));
        g_log = &log;
        g_previousHandler = qInstallMessageHandler(alsoToLog);
        auto restoreHandler = qScopeGuard([] {
            qInstallMessageHandler(g_previousHandler);
            g_log = nullptr;
        });

        StandInProcess standin;
        QVERIFY(standin.start({"--verify-after", "300", "--data-dir", standinData}));
        QObject owner;
        EventHub events;
        CommandRegistry commands;
        // The host's folder of the per-user data when the caller gave the process folders of its
        // own (as the canary search does), a fresh one otherwise: never the user's.
        QTemporaryDir ownPreferences;
        const QString dataFolder = qEnvironmentVariableIsSet("ZORV_TEST_STANDIN_DATA")
                                       ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                       : ownPreferences.path();
        StoreFacility stores(dataFolder + QStringLiteral("/com.zorv.app"));
        auto *host = new DesktopHostBridge(
            QStringLiteral("overlay"), [](const QString &) { return nullptr; }, &events, &commands, &stores,
            [](const QUrl &) { return QString(); }, &owner);

        QQuickView view;
        view.resize(1280, 800);
        ServiceAddresses services;
        services.agent.setPort(standin.ports().agent);
        services.tools.setPort(standin.ports().tools);
        services.launcher.setPort(ServicePorts::unused().launcher);
        Page *page = loadPage(&view, QStringLiteral("index.html?window=overlay"), host, services);
        QVERIFY(page);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QTRY_VERIFY_WITH_TIMEOUT(shown(view, "signInScreen"), 8000);
        click(view, find(view, "switchMode"));
        QTRY_VERIFY(shown(view, "confirmField"));
        QCOMPARE(find(view, "emailField")->property("text").toString(), QString()); // nothing remembered
        typeInto(view, "emailField", QStringLiteral("canario@zorv.es"));
        typeInto(view, "passwordField", password);
        typeInto(view, "confirmField", password);
        click(view, find(view, "termsBox"));
        click(view, find(view, "submitButton"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, "verifyScreen"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, "appLayout"), 8000);
        click(view, find(view, "userChip"));
        QTRY_VERIFY(shown(view, "accountCard"));
        click(view, find(view, "signOutButton"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, "signInScreen"), 5000);

        // Refused: an address the service does not know, with the same password.
        QQuickItem *email = find(view, "emailField");
        QTRY_COMPARE(email->property("text").toString(), QStringLiteral("canario@zorv.es"));
        auto *emailInput = email->property("input").value<QQuickItem *>();
        QVERIFY(emailInput);
        emailInput->setProperty("text", QString());
        typeInto(view, "emailField", QStringLiteral("nadie@zorv.es"));
        typeInto(view, "passwordField", password);
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, "formError"), 5000);
        QVERIFY(shown(view, "signInScreen"));
        QVERIFY(!find(view, "formError")->property("text").toString().contains(password));

        emailInput->setProperty("text", QString());
        typeInto(view, "emailField", QStringLiteral("canario@zorv.es"));
        auto *passwordInput = find(view, "passwordField")->property("input").value<QQuickItem *>();
        QVERIFY(passwordInput);
        passwordInput->setProperty("text", QString());
        typeInto(view, "passwordField", password);
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, "appLayout"), 5000);
        QTRY_VERIFY(QFile::exists(stores.open(QStringLiteral("preferences.json"))->path()));

        // A problem report with the logs, saved as a file.
        SupportDialog *report = page->support()->report();
        report->open(SupportDialog::Bug);
        QTRY_VERIFY(report->summaryLoaded());
        QVERIFY(report->attachLogs());
        report->setMessage(QStringLiteral("No puedo entrar a veces"));
        QTRY_VERIFY(report->canSubmit());
        report->save();
        QTRY_VERIFY_WITH_TIMEOUT(report->hasReceipt(), 10000);
        QVERIFY(!report->uploaded());

        const QByteArray signal = qgetenv("ZORV_TEST_SIGNAL");
        if (signal == "SEGV")
            std::raise(SIGSEGV);
        else if (signal == "ABRT")
            std::abort();
    }

    // A failed sign-in leaves the cursor in the password field; going to sign-up puts it back at the
    // address, so what the user types next lands there.
    void signUpAfterAFailedSignInStartsAtTheAddress()
    {
        StandInProcess standin;
        QVERIFY(standin.start());

        QQuickView view;
        view.resize(1280, 800);
        ServiceAddresses services;
        services.agent.setPort(standin.ports().agent);
        services.tools.setPort(standin.ports().tools);
        services.launcher.setPort(ServicePorts::unused().launcher);
        loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, services);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QTRY_VERIFY_WITH_TIMEOUT(shown(view, "signInScreen"), 8000);
        typeInto(view, "emailField", QStringLiteral("nadie@zorv.es"));
        typeInto(view, "passwordField", QStringLiteral("secreto1"));
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!find(view, "formError")->property("text").toString().isEmpty(), 5000);
        auto *password = find(view, "passwordField")->property("input").value<QQuickItem *>();
        QTRY_VERIFY(password->hasActiveFocus());

        click(view, find(view, "switchMode"));
        QTRY_VERIFY(shown(view, "confirmField"));
        auto *email = find(view, "emailField")->property("input").value<QQuickItem *>();
        QTRY_VERIFY(email->hasActiveFocus());
        type(view, QStringLiteral("x"));
        QCOMPARE(find(view, "emailField")->property("text").toString(), QStringLiteral("nadie@zorv.esx"));
        QCOMPARE(find(view, "passwordField")->property("text").toString(), QStringLiteral("secreto1"));
    }
};

QTEST_MAIN(AccountEndToEndTest)
#include "tst_account_e2e.moc"
