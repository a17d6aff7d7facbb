#pragma once

#include "stageframes.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace zorv {

class CoreStage;

// The stage's 3D scene, drawn by the stage renderer (zorv-stage) in a process of its own and
// shown here frame by frame. The renderer starts with this item and ends with it, so everything
// Qt Quick 3D and the graphics driver build for the scene is given back when the stage is let
// go. Placed over the stage's scene area; the next frame is asked for when the previous one is in.
class RemoteCoreScene : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorv::CoreStage *stage READ stage WRITE setStage NOTIFY stageChanged)
    // The size of the view the stage's places are measured in (the window's content).
    Q_PROPERTY(QSizeF viewSize READ viewSize WRITE setViewSize NOTIFY viewSizeChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameShown)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
public:
    // A frame that takes longer than this means the renderer is stuck.
    static constexpr int frameTimeoutMilliseconds = 5000;
    // Where the renderer is: ZORV_STAGE_RENDERER, else beside the application, else the build's.
    static QString rendererProgram();

    explicit RemoteCoreScene(QQuickItem *parent = nullptr);
    ~RemoteCoreScene() override;

    CoreStage *stage() const { return m_stage; }
    void setStage(CoreStage *stage);
    QSizeF viewSize() const { return m_viewSize; }
    void setViewSize(QSizeF size);
    bool hasFrame() const { return !m_frame.isNull(); }
    // The latest frame: the stage's scene area at its render ratio.
    QImage frame() const { return m_frame; }
    bool failed() const { return m_failed; }
    // The renderer's process id while it runs, 0 otherwise.
    qint64 rendererProcessId() const { return m_renderer ? m_renderer->processId() : 0; }

    // The cube under a point of this item's parent (the view), "" for none.
    Q_INVOKABLE QString petAt(qreal x, qreal y) const;
    // What the renderer is asked to draw for the stage as it is now.
    QByteArray request() const;

signals:
    void stageChanged();
    void viewSizeChanged();
    void frameShown();
    // The renderer could not start or stopped on its own: the scene cannot be drawn this way.
    void failedChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;

private:
    void start();
    void sendRequest();
    void readFrames();
    void fail(const QString &why);
    // The view the stage's places are measured in: the one set, else the window.
    QSizeF measuredViewSize() const;

    QPointer<CoreStage> m_stage;
    QSizeF m_viewSize;
    QProcess *m_renderer = nullptr;
    stageframes::FrameReader m_reader;
    quint32 m_sequence = 0;
    bool m_inFlight = false;
    QTimer m_frameTimeout;
    bool m_wanted = false; // the stage moved on while a frame was out
    QImage m_frame;
    bool m_frameChanged = false;
    bool m_failed = false;
};

} // namespace zorv
