/*
 * Draws the glow as a single radial gradient over the item's box, and an empty box paints nothing.
 */
#include "glowlayer.h"

#include "paintedchange.h"

#include <QPainter>
#include <QRadialGradient>

namespace zorv {

namespace {
constexpr int textureSide = 128;
}

GlowLayer::GlowLayer(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setTextureSize(QSize(textureSide, textureSide));
    repaintOnResize(this);
}

void GlowLayer::setTint(const QColor &tint)
{
    changePainted(this, m_tint, tint, &GlowLayer::tintChanged);
}

void GlowLayer::paint(QPainter *painter)
{
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty())
        return;
    QColor rim = m_tint;
    rim.setAlpha(0);
    // Half the shorter side is the radius: a 200 by 100 box gets 50, and the gradient's default
    // padding leaves everything beyond it transparent.
    QRadialGradient glow(box.center(), std::min(box.width(), box.height()) / 2);
    glow.setColorAt(0.0, m_tint);
    glow.setColorAt(1.0, rim);
    painter->setPen(Qt::NoPen);
    painter->setBrush(glow);
    painter->drawRect(box);
}

} // namespace zorv
