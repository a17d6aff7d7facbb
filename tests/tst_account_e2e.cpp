// A new user against the stand-in services, through the overlay's real screens: sign up, wait for
// the verification to complete by itself, land in the application, open the account card, sign
// out and sign in again.
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"
#include "standinprocess.h"
#include "viewdriver.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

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
};

QTEST_MAIN(AccountEndToEndTest)
#include "tst_account_e2e.moc"
