#pragma once

#include <QJsonObject>
#include <QObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickRenderControl>
#include <QSize>

#include <memory>

class QOpenGLFramebufferObject;
class QQuickItem;
class QQuickWindow;

namespace zorv {

// Draws the stage's 3D scene off screen: one frame per request, read back into an image.
class StageRenderer : public QObject {
    Q_OBJECT
public:
    StageRenderer();
    ~StageRenderer() override;

    // The graphics context, the scene and its window. False (with the reason) when any fails.
    bool start(QString *error);
    // Applies what the request says the scene shows and draws it at the request's size.
    QImage render(const QJsonObject &request);

private:
    bool resize(QSize size);

    QOpenGLContext m_context;
    QOffscreenSurface m_surface;
    QQuickRenderControl m_control;
    std::unique_ptr<QQuickWindow> m_window;
    QQmlEngine m_engine;
    QQmlPropertyMap m_scene;
    std::unique_ptr<QQuickItem> m_root;
    std::unique_ptr<QOpenGLFramebufferObject> m_target;
    QSize m_size;
};

} // namespace zorv
