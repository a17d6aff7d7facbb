// A dialog that closes gives the keyboard back to what had it when it opened, or to its fallback
// when that is gone; never leaves it on the window's content item, where no screen's keys see it.
#include "pagemodules.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace zorv;

namespace {

// A screen with two fields (the opener and its fallback) and a modal popup that remembers on
// opening and restores on closing, as the page's dialogs do.
const QByteArray screen = R"(
import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
Item {
    width: 400; height: 300
    property alias dialog: dialog
    TextField { objectName: "opener"; width: 100 }
    FocusScope { id: fallbackScope; objectName: "fallback"; y: 60; width: 100; height: 40 }
    Popup {
        id: dialog
        objectName: "dialog"
        modal: true
        focus: true
        width: 200; height: 100
        closePolicy: Popup.CloseOnEscape
        contentItem: TextField { objectName: "inside"; focus: true }
        onAboutToShow: focusReturn.remember(parent ? parent.Window.window : null)
        onClosed: focusReturn.restore()
        FocusReturn { id: focusReturn; fallback: fallbackScope }
    }
}
)";

QQuickItem *named(QQuickView &view, const char *name)
{
    return view.rootObject()->findChild<QQuickItem *>(QLatin1String(name));
}

} // namespace

class FocusReturnTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerPageModules(); }

    void keyboardAfterTheDialog_data()
    {
        QTest::addColumn<QString>("before");       // what has the keyboard when the dialog opens
        QTest::addColumn<QString>("meanwhile");    // what happens to the opener while it is open
        QTest::addColumn<QString>("after");        // what has it once the dialog has closed
        QTest::newRow("back to the opener") << "opener" << "" << "opener";
        QTest::newRow("opener hidden meanwhile") << "opener" << "hide" << "fallback";
        QTest::newRow("opener disabled meanwhile") << "opener" << "disable" << "fallback";
        QTest::newRow("opened by a click, nothing had it") << "" << "" << "fallback";
    }

    void keyboardAfterTheDialog()
    {
        QFETCH(QString, before);
        QFETCH(QString, meanwhile);
        QFETCH(QString, after);

        QQuickView view;
        QQmlComponent component(view.engine());
        component.setData(screen, QUrl(QStringLiteral("qrc:/focusreturn-test.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        view.setContent(QUrl(), &component, component.create());
        QVERIFY(view.rootObject());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&view));

        QQuickItem *opener = named(view, "opener");
        if (before == u"opener") {
            opener->forceActiveFocus();
            QVERIFY(opener->hasActiveFocus());
        } else {
            view.contentItem()->forceActiveFocus();
        }
        QObject *dialog = view.rootObject()->property("dialog").value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(!opener->hasActiveFocus());
        if (meanwhile == u"hide")
            opener->setVisible(false);
        else if (meanwhile == u"disable")
            opener->setEnabled(false);

        QTest::keyClick(&view, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_COMPARE(view.activeFocusItem(), named(view, qPrintable(after)));
    }
};

QTEST_MAIN(FocusReturnTest)
#include "tst_focusreturn.moc"
