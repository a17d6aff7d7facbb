#pragma once

#include "masklayer.h"

#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zorv {

class EditorProvider;

// The area tool's painting surface, laid exactly over the image. It paints the editor's mask in
// the image's pixels (MaskLayer), shows it as tiles of which only the changed ones are uploaded,
// and commits the mask to the editor after each stroke and command. A new mask epoch of the
// editor starts an empty canvas.
class MaskCanvas : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(EditorProvider *editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(QSize imageSize READ imageSize WRITE setImageSize NOTIFY imageSizeChanged)
    // Screen pixels per item pixel (zoom and editor scale), so the brush keeps its on-screen size.
    Q_PROPERTY(double screenScale READ screenScale WRITE setScreenScale NOTIFY screenScaleChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY historyChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY historyChanged)
public:
    static constexpr int tileSide = 256;
    static QColor maskColour() { return QColor(93, 210, 255); }

    explicit MaskCanvas(QQuickItem *parent = nullptr);
    ~MaskCanvas() override;

    EditorProvider *editor() const { return m_editor; }
    void setEditor(EditorProvider *editor);
    QSize imageSize() const { return m_imageSize; }
    void setImageSize(const QSize &size);
    double screenScale() const { return m_screenScale; }
    void setScreenScale(double scale);
    bool canUndo() const { return m_layer && m_layer->canUndo(); }
    bool canRedo() const { return m_layer && m_layer->canRedo(); }
    const MaskLayer *layer() const { return m_layer.get(); }

    Q_INVOKABLE void fill();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void invert();
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();

    // The brush diameter in mask pixels for the editor's on-screen size.
    double brushWidth() const;
    QPointF toMask(QPointF itemPoint) const;

signals:
    void editorChanged();
    void imageSizeChanged();
    void screenScaleChanged();
    void historyChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void updatePolish() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void rebuild(bool fromCommitted);
    void changed(const QRect &maskRect);
    void finished();
    void paintMoves();
    void handOverMask();
    void commit(int position);
    // Mask pixels per shown pixel (a power of two): a 4096-pixel mask on a 1000-pixel view is
    // shown, and uploaded, at a quarter of its size.
    int displayLevel() const;
    void followDisplayLevel();

    QPointer<EditorProvider> m_editor;
    QSize m_imageSize;
    double m_screenScale = 1;
    int m_epoch = -1;
    std::unique_ptr<MaskLayer> m_layer;
    QSet<int> m_dirtyTiles;
    QList<QPointF> m_moves; // pointer moves of the stroke not painted yet
    int m_level = 1;
    bool m_rebuildNodes = true;
};

} // namespace zorv
