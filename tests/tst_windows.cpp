// Starts the real zorv executable on the X display and looks at its windows the way the
// window system sees them.
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct XWindow {
    QString id;
    QSize size;
    bool mapped = false;
    QString properties;
};

QList<XWindow> windowsNamedZorv()
{
    QList<XWindow> windows;
    const QStringList ids = run(QStringLiteral("xdotool"), {"search", "--name", "^Zorv$"}).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        const QString info = run(QStringLiteral("xwininfo"), {"-id", id});
        XWindow window;
        window.id = id;
        window.size = QSize(QRegularExpression(QStringLiteral("Width: (\\d+)")).match(info).captured(1).toInt(),
                            QRegularExpression(QStringLiteral("Height: (\\d+)")).match(info).captured(1).toInt());
        window.mapped = info.contains(QStringLiteral("Map State: IsViewable"));
        window.properties = run(QStringLiteral("xprop"), {"-id", id, "_NET_WM_STATE", "_MOTIF_WM_HINTS"});
        // Qt's 1 x 1 client-leader window carries the application name too.
        if (window.size.width() > 1)
            windows << window;
    }
    return windows;
}

} // namespace

class WindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (the test command starts Xvfb)");
    }

    void freshStartShowsOnlyTheWidget()
    {
        QTemporaryDir data;
        QProcess zorv;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        zorv.setProcessEnvironment(environment);
        zorv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        zorv.start(QStringLiteral(ZORV_BINARY_DIR "/host/zorv"));
        QVERIFY(zorv.waitForStarted());
        auto cleanup = qScopeGuard([&] {
            zorv.kill();
            zorv.waitForFinished();
        });

        QList<XWindow> windows;
        QTRY_VERIFY_WITH_TIMEOUT((windows = windowsNamedZorv()).size() == 2 &&
                                     std::any_of(windows.cbegin(), windows.cend(), [](const XWindow &w) { return w.mapped; }),
                                 15000);

        const auto widget = std::find_if(windows.cbegin(), windows.cend(), [](const XWindow &w) { return w.mapped; });
        const auto overlay = std::find_if(windows.cbegin(), windows.cend(), [](const XWindow &w) { return !w.mapped; });
        QVERIFY(widget != windows.cend() && overlay != windows.cend());

        QCOMPARE(widget->size, QSize(90, 90));
        QVERIFY2(widget->properties.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(widget->properties));
        QVERIFY2(widget->properties.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(widget->properties));
        // Motif hints: flags has "decorations" (0x2) and decorations are none.
        QVERIFY2(widget->properties.contains(QRegularExpression(QStringLiteral("_MOTIF_WM_HINTS\\(_MOTIF_WM_HINTS\\) = 0x[0-9a-f]*[2367abef], 0x[0-9a-f]+, 0x0"))),
                 qPrintable(widget->properties));

        QCOMPARE(overlay->size, QSize(1280, 800));
        QVERIFY(!overlay->mapped);
        QCOMPARE(zorv.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(WindowsTest)
#include "tst_windows.moc"
