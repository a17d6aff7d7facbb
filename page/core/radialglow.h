#pragma once

#include <QColor>
#include <QGradientStops>
#include <QImage>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QSGGeometry;

namespace zorv {

// A round glow from a radial gradient, drawn as bands of coloured vertices, one band from each
// stop to the next: the scene graph's cheapest shading, one blend per pixel and nothing sampled.
// A glow redrawn every frame behind a moving scene costs a software renderer far less this way
// than as a texture or a per-pixel gradient, and since the colours blend linearly between the
// stops, as the vertices' do, the bands show no seams.
class RadialGlow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // [{position, color}] from the centre (0) to the rim (1).
    Q_PROPERTY(QVariantList stops READ stops WRITE setStops NOTIFY stopsChanged)
public:
    static constexpr int segments = 48;
    // The side of the picture the software renderer stretches instead.
    static constexpr int pictureSide = 128;

    explicit RadialGlow(QQuickItem *parent = nullptr);

    QVariantList stops() const { return m_stops; }
    void setStops(const QVariantList &stops);

    // The stops as a gradient: positions clamped to 0…1 and in order, entries without a colour
    // left out.
    static QGradientStops gradientStops(const QVariantList &stops);
    // The gradient's colour at a position (0…1), as the stops blend.
    static QColor colourAt(const QGradientStops &gradient, double position);
    // The radii (0…1) where the bands meet: the centre, every stop, the rim.
    static QList<double> bandEdges(const QGradientStops &gradient);
    // The glow's triangles over `box`: one band of `segments` quads between each two edges.
    static void fill(QSGGeometry *geometry, const QRectF &box, const QGradientStops &gradient);
    static int vertexCount(const QGradientStops &gradient)
    {
        return int(bandEdges(gradient).size() - 1) * (segments + 1) * 2;
    }

    // The glow as a picture, for renderers without custom geometry.
    static QImage picture(const QGradientStops &gradient);

signals:
    void stopsChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QVariantList m_stops;
    QGradientStops m_gradient;
    bool m_dirty = true;
};

} // namespace zorv
