#include "emblemlayer.h"

#include "paintedchange.h"

#include <QPainter>

namespace zorv {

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
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    switch (m_part) {
    case Backing:
        paintBacking(painter, box);
        break;
    case Halo:
        paintHalo(painter, box);
        break;
    case Core:
        paintCore(painter, box);
        break;
    case Orbit:
        paintOrbit(painter, box);
        break;
    }
}

void EmblemLayer::paintBacking(QPainter *painter, const QRectF &box) const
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_tint);
    painter->drawEllipse(box);
}

void EmblemLayer::paintHalo(QPainter *painter, const QRectF &box) const
{
    QColor inner = m_tint;
    inner.setAlphaF(0.35f);
    QRadialGradient glow(box.center(), box.width() / 2);
    glow.setColorAt(0.5, inner);
    glow.setColorAt(0.78, m_fade);
    glow.setColorAt(1.0, Qt::transparent);
    painter->setPen(Qt::NoPen);
    painter->setBrush(glow);
    painter->drawEllipse(box);
}

void EmblemLayer::paintCore(QPainter *painter, const QRectF &box) const
{
    const double w = box.width();
    const double h = box.height();
    const QRectF sphere = box.adjusted(0.5, 0.5, -0.5, -0.5);
    // Lit from the upper left.
    QRadialGradient light(QPointF(w * 0.5, h * 0.5), w * 0.62, QPointF(w * 0.36, h * 0.3));
    light.setColorAt(0.0, m_tint.lighter(125));
    light.setColorAt(0.35, m_tint);
    light.setColorAt(1.0, m_tint.darker(320));
    painter->setPen(QPen(QColor(255, 255, 255, 56), 1));
    painter->setBrush(light);
    painter->drawEllipse(sphere);

    QLinearGradient shadow(QPointF(w * 0.3, h * 0.25), QPointF(w, h));
    shadow.setColorAt(0.0, Qt::transparent);
    shadow.setColorAt(1.0, m_wash);
    painter->setPen(Qt::NoPen);
    painter->setBrush(shadow);
    painter->drawEllipse(sphere);
}

void EmblemLayer::paintOrbit(QPainter *painter, const QRectF &box) const
{
    QPen arc(QColor(255, 255, 255, 140), 1.4);
    arc.setCapStyle(Qt::RoundCap);
    painter->setPen(arc);
    painter->setBrush(Qt::NoBrush);
    // From twelve o'clock, 70 degrees clockwise (QPainter counts sixteenths, counter-clockwise).
    painter->drawArc(box.adjusted(1, 1, -1, -1), 90 * 16, -70 * 16);
}

} // namespace zorv
