/*
 * Draws an elliptical glow that fills the item, its colours running from the centre to the rim
 * along a list of stops. Setting the stops parses them into a sorted gradient; a change of stops
 * or size sets m_dirty and schedules an update, and updatePaintNode rebuilds what is drawn when it
 * finds the flag set. On graphics hardware the glow is a mesh of coloured rings, and under the
 * software renderer it is a picture made with QPainter.
 */
#include "radialglow.h"

#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorv {

RadialGlow::RadialGlow(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag the scene graph never calls updatePaintNode.
    setFlag(ItemHasContents);
}

void RadialGlow::setStops(const QVariantList &stops)
{
    if (stops == m_stops)
        return;
    m_stops = stops;
    m_gradient = gradientStops(stops);
    // update() only schedules a pass; m_dirty is what makes that pass rebuild the mesh or the
    // picture.
    m_dirty = true;
    update();
    emit stopsChanged();
}

// Entries without a usable colour are dropped, so the result may be shorter than the list or
// empty, and an empty one draws nothing. A missing position reads as 0, and positions outside 0 to
// 1 are clamped.
QGradientStops RadialGlow::gradientStops(const QVariantList &stops)
{
    QGradientStops gradient;
    for (const QVariant &entry : stops) {
        const QVariantMap stop = entry.toMap();
        const QVariant colour = stop.value(QStringLiteral("color"));
        if (!colour.canConvert<QColor>())
            continue;
        const QColor value = colour.value<QColor>();
        // A text can pass canConvert and still name no colour, which gives an invalid QColor.
        if (!value.isValid())
            continue;
        gradient.append({std::clamp(stop.value(QStringLiteral("position")).toDouble(), 0.0, 1.0), value});
    }
    // Both colourAt and bandEdges rely on ascending positions.
    std::stable_sort(gradient.begin(), gradient.end(),
                     [](const QGradientStop &a, const QGradientStop &b) { return a.first < b.first; });
    return gradient;
}

// Needs a sorted gradient. Positions before the first stop or after the last take that stop's
// colour.
QColor RadialGlow::colourAt(const QGradientStops &gradient, double position)
{
    if (gradient.isEmpty())
        return Qt::transparent;
    if (position <= gradient.constFirst().first)
        return gradient.constFirst().second;
    for (qsizetype i = 1; i < gradient.size(); ++i) {
        const auto &[end, to] = gradient[i];
        if (position > end)
            continue;
        const auto &[start, from] = gradient[i - 1];
        const double t = end > start ? (position - start) / (end - start) : 1.0;
        // Blended premultiplied, as a gradient brush does, so a fade to transparent keeps its hue.
        const auto mix = [t](double a, double b) { return a + (b - a) * t; };
        const double alpha = mix(from.alphaF(), to.alphaF());
        // Nothing is visible here, and the divisions below would be by zero.
        if (alpha <= 0)
            return QColor::fromRgbF(0, 0, 0, 0);
        // Dividing by alpha undoes the premultiplying, as QColor holds plain components. Halfway
        // from opaque red to Qt::transparent, the mixed red is 0.5 and alpha is 0.5, so the result
        // is full red at half opacity.
        return QColor::fromRgbF(float(mix(from.redF() * from.alphaF(), to.redF() * to.alphaF()) / alpha),
                                float(mix(from.greenF() * from.alphaF(), to.greenF() * to.alphaF()) / alpha),
                                float(mix(from.blueF() * from.alphaF(), to.blueF() * to.alphaF()) / alpha),
                                float(alpha));
    }
    return gradient.constLast().second;
}

// The edges rise strictly from 0 to 1, so no band has zero width. Stops at 0.2 and 0.6 give 0,
// 0.2, 0.6 and 1, which makes three bands; stops at 0 or 1 and repeated positions add no edge.
QList<double> RadialGlow::bandEdges(const QGradientStops &gradient)
{
    QList<double> edges{0.0};
    for (const auto &[position, colour] : gradient) {
        if (position > edges.constLast() && position < 1.0)
            edges << position;
    }
    edges << 1.0;
    return edges;
}

void RadialGlow::fill(QSGGeometry *geometry, const QRectF &box, const QGradientStops &gradient)
{
    // One triangle strip, band after band from the centre out. Where two bands meet, the last
    // vertex of one and the first of the next lie on the same point, so the triangles joining
    // them have no area.
    const QList<double> edges = bandEdges(gradient);
    // The loops below write 2 * (segments + 1) vertices for each band, and vertexCount must allow
    // for exactly that many. The vertex pointer is fetched only afterwards, because allocate may
    // replace the buffer.
    geometry->allocate(vertexCount(gradient));
    auto *vertices = geometry->vertexDataAsColoredPoint2D();
    const QPointF centre = box.center();
    const double radiusX = box.width() / 2;
    const double radiusY = box.height() / 2;
    const auto colourOf = [&](double position) {
        const QColor colour = colourAt(gradient, position);
        const double alpha = colour.alphaF();
        // The material takes premultiplied colours.
        return std::array<uchar, 4>{uchar(std::lround(colour.redF() * alpha * 255)),
                                    uchar(std::lround(colour.greenF() * alpha * 255)),
                                    uchar(std::lround(colour.blueF() * alpha * 255)),
                                    uchar(std::lround(alpha * 255))};
    };
    int index = 0;
    for (qsizetype band = 0; band + 1 < edges.size(); ++band) {
        const double inner = edges[band];
        const double outer = edges[band + 1];
        // A ring has one colour all the way round, so two lookups serve the whole band. The
        // hardware blends linearly between the inner and outer vertices, which is why bands are
        // split at the stops.
        const auto innerColour = colourOf(inner);
        const auto outerColour = colourOf(outer);
        for (int segment = 0; segment <= segments; ++segment) {
            // The last segment ends exactly where the first began.
            const double angle = segment == segments ? 0.0 : 2 * std::numbers::pi * segment / segments;
            const double c = std::cos(angle);
            const double s = std::sin(angle);
            vertices[index++].set(float(centre.x() + c * radiusX * inner), float(centre.y() + s * radiusY * inner),
                                  innerColour[0], innerColour[1], innerColour[2], innerColour[3]);
            vertices[index++].set(float(centre.x() + c * radiusX * outer), float(centre.y() + s * radiusY * outer),
                                  outerColour[0], outerColour[1], outerColour[2], outerColour[3]);
        }
    }
}

void RadialGlow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The mesh is in the item's own coordinates, so a move alone needs no rebuild.
    if (newGeometry.size() != oldGeometry.size()) {
        m_dirty = true;
        update();
    }
}

QImage RadialGlow::picture(const QGradientStops &gradient)
{
    QImage image(pictureSide, pictureSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The gradient's radius is half the side, so its last stop falls on the rim of the circle.
    // Stretching the square picture to the item's box turns that circle into the ellipse.
    QRadialGradient glow(QPointF(pictureSide / 2.0, pictureSide / 2.0), pictureSide / 2.0);
    glow.setStops(gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(QRectF(0, 0, pictureSide, pictureSide));
    return image;
}

// node is what the previous call returned, or null at first and after an empty pass. Both casts
// below rely on the window keeping its graphics API, since that decides which type of node was
// made.
QSGNode *RadialGlow::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    const QRectF box = boundingRect();
    if (box.isEmpty() || m_gradient.isEmpty()) {
        delete node;
        return nullptr;
    }
    // The software renderer draws no custom geometry: there the glow is a small stretched picture.
    if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        auto *picture = static_cast<QSGImageNode *>(node);
        if (!picture) {
            picture = window()->createImageNode();
            // Lets the node free its texture, so replacing the picture does not leak the old one.
            picture->setOwnsTexture(true);
            picture->setFiltering(QSGTexture::Linear);
            m_dirty = true;
        }
        if (m_dirty) {
            // The class name is needed because the local variable picture hides the function.
            picture->setTexture(window()->createTextureFromImage(RadialGlow::picture(m_gradient)));
            m_dirty = false;
        }
        picture->setRect(box);
        return picture;
    }
    auto *glow = static_cast<QSGGeometryNode *>(node);
    if (!glow) {
        glow = new QSGGeometryNode;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
        glow->setGeometry(geometry);
        glow->setFlag(QSGNode::OwnsGeometry);
        glow->setMaterial(new QSGVertexColorMaterial);
        glow->setFlag(QSGNode::OwnsMaterial);
        // A new node holds no vertices yet, whatever the flag said before, so it has to be filled
        // in this pass.
        m_dirty = true;
    }
    if (m_dirty) {
        fill(glow->geometry(), box, m_gradient);
        // The vertices were changed in place, which the renderer notices only when told.
        glow->markDirty(QSGNode::DirtyGeometry);
        m_dirty = false;
    }
    return glow;
}

} // namespace zorv
