// The stage drawn by its renderer process: the pipe's frames, the scene shown in a real window
// under the X server, cubes where the pointer finds them, and the process gone with the scene.
#include "corestage.h"
#include "displaytest.h"
#include "remotecorescene.h"
#include "stageframes.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zorv;

namespace {

QByteArray frameBytes(quint32 sequence, int width, int height, QRgb fill)
{
    QByteArray bytes = stageframes::header(sequence, quint32(width), quint32(height));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    for (int y = 0; y < height; ++y)
        bytes.append(reinterpret_cast<const char *>(image.constScanLine(y)), width * 4);
    return bytes;
}

bool processRuns(qint64 pid)
{
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

class StageRendererTest : public QObject {
    Q_OBJECT
public:
    static void initMain() { displaytest::beforeApplication(); }

private slots:
    void frames_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("chunk"); // bytes per piece; 0 for all at once
        QTest::addColumn<QList<quint32>>("sequences");
        QTest::addColumn<bool>("failed");

        const QByteArray one = frameBytes(7, 3, 2, qRgba(10, 20, 30, 255));
        const QByteArray two = frameBytes(8, 1, 1, qRgba(0, 0, 0, 0));
        QTest::newRow("a whole frame") << one << 0 << QList<quint32>{7} << false;
        QTest::newRow("in pieces of 5 bytes") << one << 5 << QList<quint32>{7} << false;
        QTest::newRow("two frames at once") << one + two << 0 << QList<quint32>{7, 8} << false;
        QTest::newRow("a header alone waits") << one.left(stageframes::headerSize) << 0 << QList<quint32>{} << false;
        QByteArray wrong = one;
        wrong[0] = 'X';
        QTest::newRow("not a frame") << wrong << 0 << QList<quint32>{} << true;
        QTest::newRow("too large") << stageframes::header(1, stageframes::maximumSide + 1, 1) << 0 << QList<quint32>{} << true;
        QTest::newRow("no width") << stageframes::header(1, 0, 4) << 0 << QList<quint32>{} << true;
        QTest::newRow("a frame, then garbage") << one + QByteArray(20, 'z') << 0 << QList<quint32>{7} << true;
    }

    void frames()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, chunk);
        QFETCH(QList<quint32>, sequences);
        stageframes::FrameReader reader;
        QList<quint32> seen;
        QList<QImage> images;
        const int step = chunk > 0 ? chunk : int(stream.size());
        for (qsizetype at = 0; at < stream.size(); at += step) {
            reader.append(stream.mid(at, step));
            while (std::optional<stageframes::Frame> frame = reader.next()) {
                seen << frame->sequence;
                images << frame->image;
            }
        }
        QCOMPARE(seen, sequences);
        QTEST(reader.failed(), "failed");
        if (!images.isEmpty()) {
            QCOMPARE(images.first().size(), QSize(3, 2));
            QCOMPARE(images.first().pixel(2, 1), qRgba(10, 20, 30, 255));
        }
    }

    // Under the X server with OpenGL: the scene is drawn by the renderer and shown; the cubes are
    // where the stage says (opaque there, and found there by the pointer); letting the stage go
    // ends the renderer.
    void theSceneIsDrawnElsewhereAndGoneWhenLetGo()
    {
        ZORV_SKIP_WITHOUT_DISPLAY();
        CoreStage stage; // outlives the view that shows it
        QQuickView window;
        std::unique_ptr<QQuickItem> box;
        auto frames = showStage(window, stage, box);
        if (!stage.threeDimensional())
            QSKIP("the scene is drawn in 2D here");
        QVERIFY(frames);
        QTRY_VERIFY_WITH_TIMEOUT(frames->hasFrame(), 15000);
        const qint64 pid = frames->rendererProcessId();
        QVERIFY(processRuns(pid));

        // Frames keep coming while the stage is shown: its time goes on.
        const double before = stage.time();
        QTRY_VERIFY(stage.time() > before + 0.2);

        // Each cube outside the glass shell is opaque where the stage puts it, and found there;
        // far from the core and the cubes nothing is drawn and nothing found.
        const QSizeF view(window.width(), window.height());
        const auto cubesAreWhereTheStageSays = [&]() -> QString {
            const QImage frame = frames->frame();
            const QRectF place = stage.sceneRect();
            if (frame.width() != qRound(place.width() * stage.renderRatio()))
                return QStringLiteral("frame %1 px wide for %2").arg(frame.width()).arg(place.width());
            const QPointF core = stage.coreRect().center();
            const double radius = stage.coreRect().width() / 2;
            const auto alphaAt = [&](QPointF point) {
                const QPointF pixel = (point - place.topLeft()) * (frame.width() / place.width());
                return qAlpha(frame.pixel(std::clamp(int(pixel.x()), 0, frame.width() - 1),
                                          std::clamp(int(pixel.y()), 0, frame.height() - 1)));
            };
            int checked = 0;
            for (int i = 0; i < stage.pets().size(); ++i) {
                // The frame shown was drawn a frame ago: the cubes have moved a little since.
                double half = 0;
                const QPointF centre = stage.petOnScreen(i, view, &half);
                // Behind the glass, or turned out of the scene's area (where nothing is drawn).
                if (QLineF(centre, core).length() < radius * 1.15 || !place.adjusted(half, half, -half, -half).contains(centre))
                    continue;
                ++checked;
                if (alphaAt(centre) <= 200)
                    return QStringLiteral("cube %1 at %2,%3: alpha %4").arg(i).arg(centre.x()).arg(centre.y()).arg(alphaAt(centre));
                if (stage.petAt(centre, view) != stage.pets().at(i))
                    return QStringLiteral("cube %1 not found at its place").arg(i);
            }
            const QPointF empty = place.topLeft() + QPointF(2, 2);
            if (checked == 0 || alphaAt(empty) != 0 || !stage.petAt(empty, view).isEmpty())
                return QStringLiteral("%1 cubes checked; the corner: alpha %2").arg(checked).arg(alphaAt(empty));
            return {};
        };
        QCOMPARE(cubesAreWhereTheStageSays(), QString());

        // Dragged, the view turns: the cubes go round the core and are still where it says.
        const double turn = stage.turn();
        const QPointF from = stage.sceneRect().topLeft() + QPointF(5, 5);
        stage.pointerPressed(from, QString());
        stage.pointerMoved(from + QPointF(90, 0), QString());
        stage.pointerMoved(from + QPointF(180, 0), QString());
        stage.pointerReleased(from + QPointF(180, 0));
        QVERIFY(std::abs(stage.turn() - turn) > 0.3);
        QSignalSpy shown(frames, &RemoteCoreScene::frameShown);
        QTRY_VERIFY(shown.count() >= 2);
        QCOMPARE(cubesAreWhereTheStageSays(), QString());

        m_claim->setActive(false);
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(pid), 5000);
        QCOMPARE(scene(window)->property("item").value<QObject *>(), nullptr);
    }

    // Without a renderer that draws, the stage is drawn in 2D: none installed, one that stops at
    // once, one that never answers, one that answers with something that is not a frame.
    void aRendererThatDoesNotDrawFallsBackTo2D_data()
    {
        QTest::addColumn<QString>("script"); // the renderer's shell script; empty for none at all
        QTest::newRow("not installed") << QString();
        QTest::newRow("stops at once") << QStringLiteral("exit 1");
        QTest::newRow("never answers") << QStringLiteral("exec sleep 60");
        QTest::newRow("answers nonsense") << QStringLiteral("exec cat");
    }

    void aRendererThatDoesNotDrawFallsBackTo2D()
    {
        ZORV_SKIP_WITHOUT_DISPLAY();
        QFETCH(QString, script);
        QTemporaryDir folder;
        const QString program = folder.filePath(QStringLiteral("renderer"));
        if (!script.isEmpty()) {
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n" + script.toUtf8() + "\n");
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("ZORV_STAGE_RENDERER", QFile::encodeName(program));
        const auto restore = qScopeGuard([] { qunsetenv("ZORV_STAGE_RENDERER"); });
        CoreStage stage;
        QQuickView window;
        if (!stage.threeDimensional())
            QSKIP("the scene is drawn in 2D here anyway");
        std::unique_ptr<QQuickItem> box;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("the stage renderer is not available")));
        RemoteCoreScene *frames = showStage(window, stage, box);
        QVERIFY(frames);
        const qint64 pid = frames->rendererProcessId();
        QTRY_VERIFY_WITH_TIMEOUT(!stage.threeDimensional(), RemoteCoreScene::frameTimeoutMilliseconds + 3000);
        QTRY_COMPARE(scene(window)->property("item").value<QObject *>()->objectName(), QStringLiteral("coreScene2D"));
        // Nothing of it is left running.
        QTRY_VERIFY(!processRuns(pid));
    }

private:
    static QObject *scene(QQuickView &window) { return window.rootObject()->findChild<QObject *>("coreStageScene"); }

    // The stage's view in a window, claimed with four cubes put forward.
    RemoteCoreScene *showStage(QQuickView &window, CoreStage &stage, std::unique_ptr<QQuickItem> &box)
    {
        window.setInitialProperties({{"stage", QVariant::fromValue(&stage)}});
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        window.resize(1000, 700);
        window.setColor(Qt::black);
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Customize/CoreStageView.qml")));
        if (!window.rootObject())
            return nullptr;
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return nullptr;
        box = std::make_unique<QQuickItem>(window.contentItem());
        box->setSize(QSizeF(400, 400));
        box->setPosition(QPointF(300, 120));
        m_claim = std::make_unique<CoreStageClaim>();
        m_claim->setActive(false);
        m_claim->setStage(&stage);
        m_claim->setBox(box.get());
        m_claim->setFill(0.5);
        m_claim->setPets({"p", "q", "r", "s"});
        m_claim->setEmphasis(CoreStageClaim::Pets);
        m_claim->setActive(true);
        QObject *item = scene(window)->property("item").value<QObject *>();
        return item ? item->findChild<RemoteCoreScene *>("coreStageFrames") : nullptr;
    }

    std::unique_ptr<CoreStageClaim> m_claim;
};

QTEST_MAIN(StageRendererTest)
#include "tst_stagerenderer.moc"
