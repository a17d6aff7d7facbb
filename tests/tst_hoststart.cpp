// The host's start in this process: the widget is the first thing made and painted, the hidden
// overlay (and the fonts) come after it, a toggle that arrives before the overlay exists still spreads it, and a
// shown window changes its stacking in place.
#include "hostapplication.h"
#include "hostwindow.h"
#include "platform/globalshortcut.h"
#include "platform/windowplatform.h"
#include "qthostwindow.h"
#include "viewdriver.h"

#include <QQuickView>
#include <QtQuick/private/qquickwindow_p.h>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zorv;

namespace {

int scaled(int ms)
{
    return ms * viewdriver::timeScale();
}

QQuickView *viewOf(HostWindow *window)
{
    auto *host = qobject_cast<QtHostWindow *>(window);
    return host ? host->view() : nullptr;
}

} // namespace

class HostStartTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (the test command starts Xvfb)");
    }

    void init()
    {
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
        qputenv("ZORV_FRONTEND_PORT", QByteArray::number(viewdriver::freePort()));
        m_host = std::make_unique<HostApplication>();
    }

    void cleanup()
    {
        m_host.reset();
        m_data.reset();
    }

    void overlayIsMadeOnceTheWidgetHasPainted()
    {
        m_host->start();
        QQuickView *widget = viewOf(m_host->window(QStringLiteral("main")));
        QVERIFY(widget);
        QVERIFY(widget->isVisible());
        QVERIFY(!m_host->window(QStringLiteral("overlay")));
        QSignalSpy painted(widget, &QQuickWindow::frameSwapped);
        QVERIFY(painted.wait(scaled(10000)));
        QTRY_VERIFY_WITH_TIMEOUT(m_host->window(QStringLiteral("overlay")), scaled(2000));
        QQuickView *overlay = viewOf(m_host->window(QStringLiteral("overlay")));
        QVERIFY(!overlay->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(m_host->page(QStringLiteral("overlay")), scaled(10000));
        // The fonts came after the widget, and neither window takes them as a change of the font
        // database: one that did would drop the font engines and lay out every text again at its
        // next frame (the overlay's first show).
        QVERIFY(!QQuickWindowPrivate::get(overlay)->pendingFontUpdate);
        QVERIFY(!QQuickWindowPrivate::get(widget)->pendingFontUpdate);
    }

    void toggleBeforeTheOverlayExistsSpreadsIt()
    {
        m_host->start();
        QVERIFY(!m_host->window(QStringLiteral("overlay")));
        emit m_host->shortcuts()->pressed();
        HostWindow *overlay = m_host->window(QStringLiteral("overlay"));
        QVERIFY(overlay);
        QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), scaled(10000));
        // Made once: the widget's first frame adds no second overlay.
        QSignalSpy painted(viewOf(m_host->window(QStringLiteral("main"))), &QQuickWindow::frameSwapped);
        painted.wait(scaled(2000));
        QCOMPARE(m_host->window(QStringLiteral("overlay")), overlay);
        QVERIFY(m_host->page(QStringLiteral("overlay")));
    }

    // Set above the others and back while shown (the raise on focus): the window is changed in
    // place and keeps its native window; a state that really changed while shown is the one the
    // window carries into its next show.
    void stackingChangesInPlaceWhileShown()
    {
        const auto platform = WindowPlatform::create();
        QQuickView view;
        view.setFlags(Qt::Window | Qt::FramelessWindowHint);
        view.resize(200, 150);
        QtHostWindow window(QStringLiteral("overlay"), &view, platform.get());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const WId native = view.winId();

        window.setAlwaysOnTop(true);
        window.setAlwaysOnTop(false);
        window.hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.winId(), native);
        QVERIFY(!view.flags().testFlag(Qt::WindowStaysOnTopHint));

        window.setAlwaysOnTop(true);
        window.hide();
        window.show();
        QVERIFY(view.flags().testFlag(Qt::WindowStaysOnTopHint));
        window.setAlwaysOnTop(false);
        window.hide();
        window.show();
        QVERIFY(!view.flags().testFlag(Qt::WindowStaysOnTopHint));
    }

private:
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<HostApplication> m_host;
};

QTEST_MAIN(HostStartTest)
#include "tst_hoststart.moc"
