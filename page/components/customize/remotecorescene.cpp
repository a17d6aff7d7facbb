#include "remotecorescene.h"

#include "corestage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QTimer>

namespace zorv {

namespace {

Q_LOGGING_CATEGORY(lcStage, "zorv.stage")

QString colorText(const QColor &color)
{
    return color.name(QColor::HexRgb);
}

} // namespace

QString RemoteCoreScene::rendererProgram()
{
    const QString chosen = qEnvironmentVariable("ZORV_STAGE_RENDERER");
    if (!chosen.isEmpty())
        return chosen;
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("zorv-stage.exe");
#else
    const QString name = QStringLiteral("zorv-stage");
#endif
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
#ifdef ZORV_STAGE_RENDERER_DIR
    if (!QFileInfo::exists(beside))
        return QDir(QStringLiteral(ZORV_STAGE_RENDERER_DIR)).filePath(name);
#endif
    return beside;
}

RemoteCoreScene::RemoteCoreScene(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    m_frameTimeout.setSingleShot(true);
    m_frameTimeout.setInterval(frameTimeoutMilliseconds);
    connect(&m_frameTimeout, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("no frame came for %1 ms").arg(frameTimeoutMilliseconds)); });
}

RemoteCoreScene::~RemoteCoreScene()
{
    if (m_stage)
        m_stage->setScenePaced(false);
    if (m_renderer) {
        // Its input closing ends it, without keeping this thread waiting; one that has not ended
        // a second later is stopped. The application holds it until then (and stops it, should
        // the application end first).
        QProcess *renderer = m_renderer;
        renderer->disconnect(this);
        if (renderer->state() == QProcess::NotRunning) {
            delete renderer;
            return;
        }
        renderer->setParent(QCoreApplication::instance());
        QObject::connect(renderer, &QProcess::finished, renderer, &QObject::deleteLater);
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, renderer, [renderer] {
            renderer->kill();
            renderer->waitForFinished(500);
        });
        QTimer::singleShot(1000, renderer, [renderer] { renderer->kill(); });
        renderer->closeWriteChannel();
    }
}

void RemoteCoreScene::setStage(CoreStage *stage)
{
    if (m_stage == stage)
        return;
    if (m_stage) {
        m_stage->setScenePaced(false);
        m_stage->disconnect(this);
    }
    m_stage = stage;
    if (m_stage)
        connect(m_stage, &CoreStage::frameAdvanced, this, &RemoteCoreScene::sendRequest);
    emit stageChanged();
    if (isComponentComplete())
        start();
}

void RemoteCoreScene::setViewSize(QSizeF size)
{
    if (m_viewSize == size)
        return;
    m_viewSize = size;
    emit viewSizeChanged();
}

void RemoteCoreScene::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange && data.window)
        sendRequest();
}

void RemoteCoreScene::componentComplete()
{
    QQuickItem::componentComplete();
    start();
}

void RemoteCoreScene::start()
{
    if (m_renderer || m_failed || !m_stage)
        return;
    m_renderer = new QProcess;
    // Its messages go where ours go.
    m_renderer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_renderer, &QProcess::readyReadStandardOutput, this, &RemoteCoreScene::readFrames);
    connect(m_renderer, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail(m_renderer->errorString());
    });
    connect(m_renderer, &QProcess::finished, this, [this](int code, QProcess::ExitStatus) {
        fail(QStringLiteral("it stopped (%1)").arg(code));
    });
    m_stage->setScenePaced(true);
    m_renderer->start(rendererProgram(), {});
    sendRequest();
}

QByteArray RemoteCoreScene::request() const
{
    if (!m_stage)
        return {};
    const QRectF place = m_stage->sceneRect();
    const QRectF core = m_stage->coreRect();
    const double ratio = m_stage->renderRatio();
    const QSizeF view = measuredViewSize();
    QJsonArray petX, petY, petZ, hovered;
    const QStringList pets = m_stage->pets();
    for (int i = 0; i < pets.size(); ++i) {
        const QVector3D offset = CoreStage::petOffset(i, int(pets.size()), m_stage->time(), m_stage->emphasisLevel());
        petX.append(offset.x());
        petY.append(offset.y());
        petZ.append(offset.z());
        hovered.append(pets.at(i) == m_stage->hoveredPet());
    }
    const QJsonObject object{
        {QStringLiteral("sequence"), qint64(m_sequence)},
        {QStringLiteral("width"), std::max(1, int(std::lround(place.width() * ratio)))},
        {QStringLiteral("height"), std::max(1, int(std::lround(place.height() * ratio)))},
        {QStringLiteral("windowWidth"), view.width()},
        {QStringLiteral("windowHeight"), view.height()},
        {QStringLiteral("sceneX"), place.x()},
        {QStringLiteral("sceneY"), place.y()},
        {QStringLiteral("sceneWidth"), place.width()},
        {QStringLiteral("sceneHeight"), place.height()},
        {QStringLiteral("coreX"), core.x()},
        {QStringLiteral("coreY"), core.y()},
        {QStringLiteral("coreSize"), core.width()},
        {QStringLiteral("cameraDistance"), m_stage->cameraDistance()},
        {QStringLiteral("resolution"), ratio},
        {QStringLiteral("power"), m_stage->powerLevel()},
        {QStringLiteral("time"), m_stage->time()},
        {QStringLiteral("turn"), m_stage->turn()},
        {QStringLiteral("emphasis"), m_stage->emphasisLevel()},
        {QStringLiteral("primary"), colorText(m_stage->primary())},
        {QStringLiteral("secondary"), colorText(m_stage->secondary())},
        {QStringLiteral("glow"), colorText(m_stage->glow())},
        {QStringLiteral("petX"), petX},
        {QStringLiteral("petY"), petY},
        {QStringLiteral("petZ"), petZ},
        {QStringLiteral("petHovered"), hovered},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

void RemoteCoreScene::sendRequest()
{
    if (!m_renderer || m_failed || !m_stage)
        return;
    if (m_inFlight) {
        m_wanted = true;
        return;
    }
    if (m_stage->sceneRect().isEmpty()) {
        // Nothing to draw yet: the stage goes on to the frame where there is (with a window;
        // without one the loop starts again when the item is shown in one).
        if (window())
            window()->update();
        return;
    }
    ++m_sequence;
    m_inFlight = true;
    m_wanted = false;
    m_frameTimeout.start();
    m_renderer->write(request());
}

void RemoteCoreScene::readFrames()
{
    m_reader.append(m_renderer->readAllStandardOutput());
    bool shown = false;
    while (std::optional<stageframes::Frame> frame = m_reader.next()) {
        // Only the answer to the latest request ends the wait; there is never more than one out.
        if (frame->sequence != m_sequence)
            continue;
        m_frame = std::move(frame->image);
        m_frameChanged = true;
        m_inFlight = false;
        m_frameTimeout.stop();
        shown = true;
    }
    if (m_reader.failed()) {
        fail(QStringLiteral("it sent something that is not a frame"));
        return;
    }
    if (!shown)
        return;
    update(); // the window draws the frame, and the stage then moves on and asks for the next
    emit frameShown();
    if (m_wanted)
        sendRequest();
}

void RemoteCoreScene::fail(const QString &why)
{
    if (m_failed)
        return;
    m_failed = true;
    m_frameTimeout.stop();
    m_inFlight = false;
    // One that is stuck or talks nonsense is not kept.
    if (m_renderer && m_renderer->state() != QProcess::NotRunning)
        m_renderer->kill();
    qCWarning(lcStage).noquote() << "[zorv] the stage renderer is not available:" << why;
    if (m_stage)
        m_stage->setScenePaced(false);
    emit failedChanged();
}

QSizeF RemoteCoreScene::measuredViewSize() const
{
    return m_viewSize.isEmpty() && window() ? QSizeF(window()->size()) : m_viewSize;
}

QString RemoteCoreScene::petAt(qreal x, qreal y) const
{
    if (!m_stage)
        return {};
    return m_stage->petAt(QPointF(x, y), measuredViewSize());
}

QSGNode *RemoteCoreScene::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    if (m_frame.isNull()) {
        delete node;
        return nullptr;
    }
    auto *texture = static_cast<QSGSimpleTextureNode *>(node);
    if (!texture) {
        texture = new QSGSimpleTextureNode;
        texture->setOwnsTexture(true);
        texture->setFiltering(QSGTexture::Linear);
    }
    if (m_frameChanged || !texture->texture()) {
        texture->setTexture(window()->createTextureFromImage(m_frame, QQuickWindow::TextureHasAlphaChannel));
        m_frameChanged = false;
    }
    texture->setRect(boundingRect());
    return texture;
}

} // namespace zorv
