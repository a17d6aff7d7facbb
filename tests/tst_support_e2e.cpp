// The settings panel, problem reports and the news as the user meets them: the desktop host in
// this process beside the stand-in services, driven with clicks and keys; the new shortcut pressed
// through the X server like any other program would.
#include "desktopsession.h"
#include "displaytest.h"
#include "i18nprovider.h"
#include "newsprovider.h"
#include "preferences.h"
#include "supportdialog.h"
#include "supportsession.h"
#include "testprocess.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QTest>

using namespace zorv;
using namespace viewdriver;

namespace {

int scaled(int ms)
{
    return DesktopSession::scaled(ms);
}

// A key press as the X server sees it, from outside the process.
void xkey(const QString &keys)
{
    TestProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    xdotool.waitForFinished();
}

// Whether the top left of a video's picture (away from its play mark) is drawn, not black.
bool showsAPicture(QQuickView &view, QQuickItem *video)
{
    const QImage shot = view.grabWindow();
    const qreal ratio = shot.devicePixelRatio();
    const qreal pictureHeight = video->width() * 9 / 16;
    int drawn = 0;
    for (int step = 1; step <= 4; ++step) {
        const QPointF at = video->mapToScene(QPointF(video->width() * 0.05 * step, pictureHeight * 0.06 * step));
        const QColor colour = shot.pixelColor((at * ratio).toPoint());
        if (std::max({colour.red(), colour.green(), colour.blue()}) > 40)
            ++drawn;
    }
    return drawn >= 3;
}

QString textOf(QQuickView &view, const char *name)
{
    QQuickItem *item = find(view, QLatin1String(name));
    return item ? item->property("text").toString() : QString();
}

} // namespace

class SupportEndToEndTest : public QObject {
    Q_OBJECT
public:
    static void initMain() { displaytest::beforeApplication(); }

private slots:
    void initTestCase()
    {
        ZORV_SKIP_WITHOUT_DISPLAY();
        QVERIFY(m_session.start());
        QVERIFY(m_session.openOverlay());
    }

    void cleanupTestCase() { m_session.stop(); }

    // The language and the shortcut, changed from the panel; the new shortcut then toggles the
    // overlay and the old one no longer does.
    void languageAndShortcut()
    {
        QVERIFY(m_session.openOverlay());
        QQuickView &view = *m_session.overlay();
        Page *page = m_session.page();
        openSettings();

        click(view, find(view, QStringLiteral("language_en")));
        QTRY_COMPARE(page->i18n()->locale(), QStringLiteral("en"));
        QTRY_VERIFY(DesktopSession::showsText(find(view, QStringLiteral("settingsCard")), QStringLiteral("Settings")));
        QCOMPARE(textOf(view, "shortcutChipText"), QStringLiteral("Page Up"));
        DesktopSession::screenshot(QStringLiteral("settings-en"));

        click(view, find(view, QStringLiteral("language_es")));
        QTRY_COMPARE(page->i18n()->locale(), QStringLiteral("es"));
        QTRY_VERIFY(DesktopSession::showsText(find(view, QStringLiteral("settingsCard")), QStringLiteral("Ajustes")));
        DesktopSession::screenshot(QStringLiteral("settings-es"));

        // Shift alone keeps listening; Shift+F5 is the new shortcut.
        click(view, find(view, QStringLiteral("shortcutChange")));
        QTRY_VERIFY(shown(view, QStringLiteral("shortcutCancelHint")));
        QTest::keyClick(&view, Qt::Key_Shift, Qt::ShiftModifier);
        QVERIFY(shown(view, QStringLiteral("shortcutCancelHint")));
        QTest::keyClick(&view, Qt::Key_F5, Qt::ShiftModifier);
        QTRY_COMPARE(textOf(view, "shortcutChipText"), QStringLiteral("Shift + F5"));
        QVERIFY(shown(view, QStringLiteral("shortcutReset")));
        QVERIFY(!shown(view, QStringLiteral("shortcutError")));
        QCOMPARE(page->preferences()->get(QStringLiteral("hotkey.toggle")).value_or(boost::json::value()),
                 boost::json::value("Shift+F5"));

        // Escape while listening changes nothing and leaves the overlay up.
        click(view, find(view, QStringLiteral("shortcutChange")));
        QTRY_VERIFY(shown(view, QStringLiteral("shortcutCancelHint")));
        QTest::keyClick(&view, Qt::Key_Escape);
        QTRY_VERIFY(!shown(view, QStringLiteral("shortcutCancelHint")));
        QCOMPARE(textOf(view, "shortcutChipText"), QStringLiteral("Shift + F5"));
        QVERIFY(view.isVisible());
        QCOMPARE(page->navigation()->view(), Navigation::Settings);

        // The old shortcut does nothing now; the new one collapses the overlay and brings it back.
        xkey(QStringLiteral("Prior"));
        QTest::qWait(scaled(800));
        QVERIFY(view.isVisible());
        xkey(QStringLiteral("shift+F5"));
        QTRY_VERIFY_WITH_TIMEOUT(!view.isVisible(), scaled(10000));
        xkey(QStringLiteral("shift+F5"));
        QTRY_VERIFY_WITH_TIMEOUT(view.isExposed(), scaled(10000));

        // Back to the default, which hides the reset button.
        QTRY_VERIFY(shown(view, QStringLiteral("shortcutReset")));
        click(view, find(view, QStringLiteral("shortcutReset")));
        QTRY_COMPARE(textOf(view, "shortcutChipText"), QStringLiteral("Page Up"));
        QTRY_VERIFY(!shown(view, QStringLiteral("shortcutReset")));
        xkey(QStringLiteral("Prior"));
        QTRY_VERIFY_WITH_TIMEOUT(!view.isVisible(), scaled(10000));
        xkey(QStringLiteral("Prior"));
        QTRY_VERIFY_WITH_TIMEOUT(view.isExposed(), scaled(10000));
    }

    // A problem report sent, then a suggestion saved as a file on this computer.
    void sendAndSaveReports()
    {
        QVERIFY(m_session.openOverlay());
        QQuickView &view = *m_session.overlay();
        SupportDialog *report = m_session.page()->support()->report();
        openSettings();

        click(view, find(view, QStringLiteral("reportProblem")));
        QTRY_VERIFY(shown(view, QStringLiteral("supportForm")));
        QCOMPARE(report->kind(), SupportDialog::Bug);
        QTRY_VERIFY(report->summaryLoaded());
        QTRY_VERIFY(QGuiApplication::focusObject() && QGuiApplication::focusObject()->inherits("QQuickTextEdit"));
        type(view, QStringLiteral("El chat se queda en blanco"));
        QTRY_VERIFY(report->canSubmit());
        DesktopSession::screenshot(QStringLiteral("report-es"));
        click(view, find(view, QStringLiteral("supportSend")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("supportDone")), scaled(10000));
        QVERIFY(report->uploaded());
        QVERIFY(!report->reportId().isEmpty());
        QVERIFY(!shown(view, QStringLiteral("supportReveal")));
        DesktopSession::screenshot(QStringLiteral("report-sent-es"));
        click(view, find(view, QStringLiteral("supportClose")));
        QTRY_VERIFY(!report->isOpen());
        QTRY_VERIFY(!shown(view, QStringLiteral("supportBox")));

        click(view, find(view, QStringLiteral("sendFeedback")));
        QTRY_VERIFY(shown(view, QStringLiteral("supportForm")));
        QCOMPARE(report->kind(), SupportDialog::Feedback);
        QTRY_VERIFY(QGuiApplication::focusObject() && QGuiApplication::focusObject()->inherits("QQuickTextEdit"));
        type(view, QStringLiteral("Un modo oscuro para el widget"));
        QTRY_VERIFY(report->canSubmit());
        click(view, find(view, QStringLiteral("supportSave")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("supportDone")), scaled(10000));
        QVERIFY(!report->uploaded());
        QVERIFY2(QFileInfo::exists(report->localPath()), qPrintable(report->localPath()));
        QVERIFY(shown(view, QStringLiteral("supportReveal")));
        DesktopSession::screenshot(QStringLiteral("report-saved-es"));
        QTest::keyClick(&view, Qt::Key_Escape);
        QTRY_VERIFY(!report->isOpen());
        QTRY_VERIFY(!shown(view, QStringLiteral("supportBox")));
        QCOMPARE(m_session.page()->navigation()->view(), Navigation::Settings);
        // The keyboard is back on the panel: the next Escape goes back to the chat, as without
        // the dialog, with no Tab or click needed first.
        QTest::keyClick(&view, Qt::Key_Escape);
        QTRY_COMPARE(m_session.page()->navigation()->view(), Navigation::Main);
    }

    // The news: the sidebar's dot, an article with its picture and a movie that plays, and the
    // dot gone once everything was read.
    void readTheNews()
    {
        QVERIFY(m_session.openOverlay());
        QQuickView &view = *m_session.overlay();
        NewsProvider *news = m_session.page()->support()->news();
        m_session.page()->i18n()->setLocale(QStringLiteral("en")); // the other screens were read in Spanish
        QTRY_COMPARE_WITH_TIMEOUT(news->status(), NewsProvider::Status::Ready, scaled(10000));
        QVERIFY(news->hasUnread());
        QQuickItem *dot = findIn(find(view, QStringLiteral("newsLink")), QStringLiteral("linkDot"));
        QVERIFY(dot);

        click(view, find(view, QStringLiteral("newsLink")));
        QTRY_VERIFY(shown(view, QStringLiteral("newsList")));
        QTRY_COMPARE(findAll(view.contentItem(), QStringLiteral("newsRow")).size(), 3);
        for (QQuickItem *row : findAll(view.contentItem(), QStringLiteral("newsRow")))
            QVERIFY(findIn(row, QStringLiteral("unreadDot")));
        DesktopSession::screenshot(QStringLiteral("news-en"));
        const QList<QQuickItem *> rows = findAll(view.contentItem(), QStringLiteral("newsRow"));
        QCOMPARE(rows.size(), 3);
        int pictures = 0;
        for (int i = 0; i < rows.size(); ++i) {
            const QList<QQuickItem *> now = findAll(view.contentItem(), QStringLiteral("newsRow"));
            QVERIFY(i < now.size());
            click(view, now.at(i));
            QTRY_VERIFY(shown(view, QStringLiteral("newsTitle")));
            QTRY_VERIFY_WITH_TIMEOUT(!shown(view, QStringLiteral("newsContentLoading")), scaled(10000));
            // The first showing types the article out; then its pictures and movies are in place.
            QObject *reader = find(view, QStringLiteral("newsScreen"))->property("reader").value<QObject *>();
            QTRY_VERIFY_WITH_TIMEOUT(!reader->property("revealing").toBool(), scaled(20000));
            // Every picture of the article loads (each of the stand-in's articles has one).
            QTRY_VERIFY_WITH_TIMEOUT(!findAll(view.contentItem(), QStringLiteral("newsPicture")).isEmpty(), scaled(10000));
            for (QQuickItem *picture : findAll(view.contentItem(), QStringLiteral("newsPicture"))) {
                QTRY_COMPARE_WITH_TIMEOUT(picture->property("status").toInt(), 1 /* Image.Ready */, scaled(10000));
                ++pictures;
            }
            QQuickItem *blocks = find(view, QStringLiteral("newsBlocks"));
            QVERIFY(QMetaObject::invokeMethod(blocks, "positionViewAtEnd"));
            QTest::qWait(200);
            QQuickItem *video = find(view, QStringLiteral("newsVideo"));
            if (video && video->isVisible()) {
                // The article with the movie: before it plays, its first frame stands in for it
                // (no black box); then it plays.
                QVERIFY(!video->property("failed").toBool());
                QTRY_VERIFY_WITH_TIMEOUT(showsAPicture(view, video), scaled(10000));
                QVERIFY(!video->property("playing").toBool());
                click(view, find(view, QStringLiteral("newsVideoPlay")));
                QTRY_VERIFY_WITH_TIMEOUT(video->property("playing").toBool(), scaled(10000));
                QTRY_VERIFY_WITH_TIMEOUT(video->property("position").toLongLong() > 300, scaled(10000));
                DesktopSession::screenshot(QStringLiteral("news-article-en"));
                m_sawMovie = true;
            }
            click(view, find(view, QStringLiteral("newsBack")));
            QTRY_VERIFY(shown(view, QStringLiteral("newsList")));
        }
        QVERIFY(m_sawMovie);
        QCOMPARE(pictures, 3);
        QTRY_VERIFY(!news->hasUnread());
        QTRY_VERIFY(!dot->isVisible());
        const QList<QQuickItem *> readRows = findAll(view.contentItem(), QStringLiteral("newsRow"));
        QCOMPARE(readRows.size(), 3);
        for (QQuickItem *row : readRows)
            QVERIFY(findAll(row, QStringLiteral("unreadDot")).isEmpty());
    }

    // Clearing local data builds the overlay's page afresh: in Spanish, with the default shortcut.
    void clearingLocalDataReloadsThePage()
    {
        QVERIFY(m_session.openOverlay());
        QQuickView &view = *m_session.overlay();
        QPointer<Page> before = m_session.page();
        before->i18n()->setLocale(QStringLiteral("en"));
        openSettings();
        // An own shortcut first, which clearing takes back.
        click(view, find(view, QStringLiteral("shortcutChange")));
        QTRY_VERIFY(shown(view, QStringLiteral("shortcutCancelHint")));
        QTest::keyClick(&view, Qt::Key_F6, Qt::ShiftModifier);
        QTRY_COMPARE(textOf(view, "shortcutChipText"), QStringLiteral("Shift + F6"));
        click(view, find(view, QStringLiteral("clearData")));
        QTRY_VERIFY(shown(view, QStringLiteral("clearConfirmRow")));
        DesktopSession::screenshot(QStringLiteral("clear-en"));
        click(view, find(view, QStringLiteral("clearYes")));

        QTRY_VERIFY_WITH_TIMEOUT(before.isNull(), scaled(10000));
        QTRY_VERIFY_WITH_TIMEOUT(m_session.page(), scaled(10000));
        Page *after = m_session.page();
        QCOMPARE(after->i18n()->locale(), QStringLiteral("es"));
        QVERIFY(!after->preferences()->get(QStringLiteral("locale")));
        // The new page shows the application again, in Spanish, and Page Up is the shortcut again.
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("appLayout")), scaled(30000));
        QTRY_VERIFY(DesktopSession::showsText(find(view, QStringLiteral("sidebar")), QStringLiteral("Nuevo Chat")));
        xkey(QStringLiteral("Prior"));
        QTRY_VERIFY_WITH_TIMEOUT(!view.isVisible(), scaled(10000));
        xkey(QStringLiteral("Prior"));
        QTRY_VERIFY_WITH_TIMEOUT(view.isExposed(), scaled(10000));
        xkey(QStringLiteral("shift+F6"));
        QTest::qWait(scaled(800));
        QVERIFY(view.isVisible());
    }

private:
    void openSettings()
    {
        QQuickView &view = *m_session.overlay();
        QTRY_VERIFY(shown(view, QStringLiteral("settingsButton")));
        click(view, find(view, QStringLiteral("settingsButton")));
        QTRY_VERIFY(shown(view, QStringLiteral("settingsCard")));
    }

    DesktopSession m_session;
    bool m_sawMovie = false;
};

QTEST_MAIN(SupportEndToEndTest)
#include "tst_support_e2e.moc"
