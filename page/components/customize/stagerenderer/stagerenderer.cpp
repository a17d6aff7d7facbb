#include "stagerenderer.h"

#include <QJsonArray>
#include <QOpenGLFramebufferObject>
#include <QQmlComponent>
#include <QQuickGraphicsDevice>
#include <QQuickItem>
#include <QQuickRenderTarget>
#include <QQuickWindow>

namespace zorv {

namespace {

// A frame is never larger than this on a side, whatever a request asks.
constexpr int maximumSide = 4096;

} // namespace

StageRenderer::StageRenderer() = default;

StageRenderer::~StageRenderer()
{
    // The scene and the window go while their context is still current.
    if (m_context.isValid())
        m_context.makeCurrent(&m_surface);
    m_root.reset();
    m_window.reset();
    m_target.reset();
}

bool StageRenderer::start(QString *error)
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    m_context.setFormat(format);
    if (!m_context.create()) {
        *error = QStringLiteral("no OpenGL context");
        return false;
    }
    m_surface.setFormat(m_context.format());
    m_surface.create();
    if (!m_context.makeCurrent(&m_surface)) {
        *error = QStringLiteral("the OpenGL context cannot be used");
        return false;
    }

    m_window = std::make_unique<QQuickWindow>(&m_control);
    m_window->setColor(Qt::transparent);
    m_window->setGraphicsDevice(QQuickGraphicsDevice::fromOpenGLContext(&m_context));
    if (!m_control.initialize()) {
        *error = QStringLiteral("the scene graph did not start");
        return false;
    }

    QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/stage/StageScene.qml")));
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{QStringLiteral("scene"), QVariant::fromValue(static_cast<QObject *>(&m_scene))}}));
    m_root.reset(qobject_cast<QQuickItem *>(root.get()));
    if (!m_root) {
        *error = component.errorString();
        return false;
    }
    root.release();
    m_root->setParentItem(m_window->contentItem());
    return true;
}

bool StageRenderer::resize(QSize size)
{
    if (size == m_size && m_target)
        return true;
    m_context.makeCurrent(&m_surface);
    m_target = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::CombinedDepthStencil);
    if (!m_target->isValid()) {
        m_target.reset();
        m_size = {};
        return false;
    }
    m_window->setRenderTarget(QQuickRenderTarget::fromOpenGLTexture(m_target->texture(), size));
    m_window->setGeometry(0, 0, size.width(), size.height());
    m_window->contentItem()->setSize(size);
    m_root->setSize(size);
    m_size = size;
    return true;
}

QImage StageRenderer::render(const QJsonObject &request)
{
    const QSize size(std::clamp(request.value(QStringLiteral("width")).toInt(), 1, maximumSide),
                     std::clamp(request.value(QStringLiteral("height")).toInt(), 1, maximumSide));
    for (auto it = request.begin(); it != request.end(); ++it)
        m_scene.insert(it.key(), it.value().toVariant());
    if (!resize(size))
        return {};

    m_control.polishItems();
    m_control.beginFrame();
    m_control.sync();
    m_control.render();
    m_control.endFrame();

    m_context.makeCurrent(&m_surface);
    QImage image = m_target->toImage(true);
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

} // namespace zorv
