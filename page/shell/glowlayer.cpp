#include "glowlayer.h"

#include <QPainter>
#include <QRadialGradient>

namespace zorv {

namespace {
constexpr int textureSide = 128;
}

GlowLayer::GlowLayer(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setTextureSize(QSize(textureSide, textureSide));
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void GlowLayer::setTint(const QColor &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
    emit tintChanged();
}

void GlowLayer::paint(QPainter *painter)
{
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty())
        return;
    QColor rim = m_tint;
    rim.setAlpha(0);
    QRadialGradient glow(box.center(), std::min(box.width(), box.height()) / 2);
    glow.setColorAt(0.0, m_tint);
    glow.setColorAt(1.0, rim);
    painter->setPen(Qt::NoPen);
    painter->setBrush(glow);
    painter->drawRect(box);
}

} // namespace zorv
