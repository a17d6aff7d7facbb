#include "emblemlayer.h"

#include "paintedchange.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace zorv {
namespace {

// A premultiplied colour, 0 to 1 a channel.
struct Premultiplied {
    float r = 0, g = 0, b = 0, a = 0;

    Premultiplied operator*(float k) const { return {r * k, g * k, b * k, a * k}; }
    Premultiplied operator+(const Premultiplied &o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    QRgb rgba() const
    {
        auto channel = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        return qRgba(channel(r), channel(g), channel(b), channel(a));
    }
};

Premultiplied premultiplied(const QColor &colour)
{
    const float a = colour.alphaF();
    return {colour.redF() * a, colour.greenF() * a, colour.blueF() * a, a};
}

Premultiplied over(const Premultiplied &top, const Premultiplied &below)
{
    return top + below * (1 - top.a);
}

// How much of a pixel an edge covers, from the signed distance of the pixel's centre inside it:
// a one-pixel ramp centred on the edge.
float cover(float inside)
{
    return std::clamp(inside + 0.5f, 0.0f, 1.0f);
}

// Colour stops, mixed in premultiplied space and held at the ends (as QPainter's gradients do).
class Ramp {
public:
    struct Stop {
        float at;
        Premultiplied colour;
    };
    Ramp(std::initializer_list<Stop> stops) : m_stops(stops) {}

    Premultiplied at(float t) const
    {
        if (t <= m_stops.front().at)
            return m_stops.front().colour;
        for (size_t i = 1; i < m_stops.size(); ++i) {
            if (t <= m_stops[i].at) {
                const Stop &from = m_stops[i - 1];
                const Stop &to = m_stops[i];
                const float k = (t - from.at) / (to.at - from.at);
                return from.colour * (1 - k) + to.colour * k;
            }
        }
        return m_stops.back().colour;
    }

private:
    std::vector<Stop> m_stops;
};

// Fills the image a pixel at a time from the colour `shader` gives each pixel's centre; pixels
// farther than `reach` from (cx, cy) are left clear.
template <typename Shader>
void shade(QImage &image, float cx, float cy, float reach, Shader &&shader)
{
    const float reachSquared = reach * reach;
    for (int row = 0; row < image.height(); ++row) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
        const float y = float(row) + 0.5f;
        for (int column = 0; column < image.width(); ++column) {
            const float x = float(column) + 0.5f;
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= reachSquared)
                line[column] = shader(x, y).rgba();
        }
    }
}

} // namespace

EmblemLayer::EmblemLayer(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    repaintOnResize(this);
}

void EmblemLayer::setPart(Part part)
{
    changePainted(this, m_part, part, &EmblemLayer::partChanged);
}

void EmblemLayer::setTint(const QColor &tint)
{
    changePainted(this, m_tint, tint, &EmblemLayer::tintChanged);
}

void EmblemLayer::setWash(const QColor &wash)
{
    changePainted(this, m_wash, wash, &EmblemLayer::washChanged);
}

void EmblemLayer::setFade(const QColor &fade)
{
    changePainted(this, m_fade, fade, &EmblemLayer::fadeChanged);
}

void EmblemLayer::paint(QPainter *painter)
{
    if (width() <= 0 || height() <= 0)
        return;
    // Drawn at the device's pixel size; the painter's device carries the screen's pixel ratio.
    const qreal scale = painter->device()->devicePixelRatio() * painter->transform().m11();
    QImage image = render(size(), scale);
    image.setDevicePixelRatio(scale);
    painter->drawImage(QPointF(0, 0), image);
}

QImage EmblemLayer::render(QSizeF size, qreal scale) const
{
    QImage image(qCeil(size.width() * scale), qCeil(size.height() * scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (image.isNull() || scale <= 0)
        return image;
    // Everything below is in pixels, from the exact size (the image is whole pixels, rounded up):
    // the layer is square, centred in its box.
    const float side = float(std::min(size.width(), size.height()) * scale);
    const float cx = float(size.width() * scale) / 2;
    const float cy = float(size.height() * scale) / 2;
    const float unit = float(scale);
    switch (m_part) {
    case Backing: {
        const Premultiplied disc = premultiplied(m_tint);
        shade(image, cx, cy, side / 2 + 0.5f,
              [&](float x, float y) { return disc * cover(side / 2 - std::hypot(x - cx, y - cy)); });
        break;
    }
    case Halo: {
        QColor inner = m_tint;
        inner.setAlphaF(0.35f);
        const Ramp glow{{0.5f, premultiplied(inner)}, {0.78f, premultiplied(m_fade)}, {1.0f, {}}};
        const float radius = side / 2;
        shade(image, cx, cy, radius + 0.5f, [&](float x, float y) {
            const float d = std::hypot(x - cx, y - cy);
            return glow.at(d / radius) * cover(radius - d);
        });
        break;
    }
    case Core: {
        // Lit from the upper left: a radial light whose focus sits up and left of the centre,
        // a thin bright rim, then the theme's wash over the lower right.
        const Ramp light{{0.0f, premultiplied(m_tint.lighter(125))},
                         {0.35f, premultiplied(m_tint)},
                         {1.0f, premultiplied(m_tint.darker(320))}};
        const Ramp shadow{{0.0f, {}}, {1.0f, premultiplied(m_wash)}};
        const Premultiplied rim = premultiplied(QColor(255, 255, 255, 56));
        const float radius = side / 2 - 0.5f * unit;
        const float lightRadius = side * 0.62f;
        const float fx = cx - side * 0.14f, fy = cy - side * 0.2f;
        const float dx = cx - fx, dy = cy - fy;
        const float a = dx * dx + dy * dy - lightRadius * lightRadius;
        const float sx = cx - side * 0.2f, sy = cy - side * 0.25f;
        const float ex = side * 0.7f, ey = side * 0.75f;
        const float span = ex * ex + ey * ey;
        const float halfPen = 0.5f * unit;
        shade(image, cx, cy, radius + halfPen + 0.5f, [&](float x, float y) {
            const float d = std::hypot(x - cx, y - cy);
            const float inside = cover(radius - d);
            // The circle through this point that grows from the focus out to the light's rim.
            const float px = x - fx, py = y - fy;
            const float along = px * dx + py * dy;
            const float t = (along - std::sqrt(std::max(0.0f, along * along - a * (px * px + py * py)))) / a;
            Premultiplied colour = light.at(t) * inside;
            colour = over(rim * cover(halfPen - std::abs(d - radius)), colour);
            return over(shadow.at(((x - sx) * ex + (y - sy) * ey) / span) * inside, colour);
        });
        break;
    }
    case Orbit: {
        // From twelve o'clock, 70 degrees clockwise, with round ends.
        const Premultiplied arc = premultiplied(QColor(255, 255, 255, 140));
        const float radius = side / 2 - unit;
        const float halfPen = 0.7f * unit;
        const float endAngle = qDegreesToRadians(70.0f);
        const float endX = cx + radius * std::sin(endAngle), endY = cy - radius * std::cos(endAngle);
        shade(image, cx, cy, radius + halfPen + 0.5f, [&](float x, float y) {
            // The arc and its round ends lie within half a pen of its circle.
            const float fromCircle = std::abs(std::hypot(x - cx, y - cy) - radius);
            if (fromCircle > halfPen + 0.5f)
                return Premultiplied{};
            // Clockwise from twelve o'clock, in (-pi, pi].
            const float angle = std::atan2(x - cx, cy - y);
            const float distance = angle >= 0 && angle <= endAngle
                                       ? fromCircle
                                       : std::min(std::hypot(x - cx, y - (cy - radius)), std::hypot(x - endX, y - endY));
            return arc * cover(halfPen - distance);
        });
        break;
    }
    }
    return image;
}

} // namespace zorv
