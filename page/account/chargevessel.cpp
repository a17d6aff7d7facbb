#include "chargevessel.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorv {
namespace {

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

double fraction(double value)
{
    return value - std::floor(value);
}

// The liquid's surface: two sines of different lengths, so the motion never looks mechanical.
QPainterPath liquidPath(const QRectF &inner, double surface, double amplitude, double length, double phase)
{
    QPainterPath path;
    path.moveTo(inner.left(), inner.bottom());
    const double step = 3;
    for (double x = inner.left(); x <= inner.right() + step; x += step) {
        const double at = std::min(x, inner.right());
        const double t = (at - inner.left()) / length * 2 * std::numbers::pi;
        const double y = surface + amplitude * (std::sin(t + phase) * 0.7 + std::sin(t * 1.9 - phase * 0.6) * 0.3);
        path.lineTo(at, y);
    }
    path.lineTo(inner.right(), inner.bottom());
    path.closeSubpath();
    return path;
}

} // namespace

ChargeVessel::ChargeVessel(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ChargeVessel::setLevel(double level)
{
    level = std::clamp(level, 0.0, 1.0);
    if (qFuzzyCompare(level + 1, m_level + 1))
        return;
    m_level = level;
    emit levelChanged();
    update();
}

void ChargeVessel::setOvercharge(double overcharge)
{
    overcharge = std::clamp(overcharge, 0.0, 1.0);
    if (qFuzzyCompare(overcharge + 1, m_overcharge + 1))
        return;
    m_overcharge = overcharge;
    emit overchargeChanged();
    update();
}

void ChargeVessel::setWave(double wave)
{
    if (wave == m_wave)
        return;
    m_wave = wave;
    emit waveChanged();
    update();
}

void ChargeVessel::setLiquidColor(const QColor &color)
{
    if (color == m_liquid)
        return;
    m_liquid = color;
    emit colorsChanged();
    update();
}

void ChargeVessel::setDeepColor(const QColor &color)
{
    if (color == m_deep)
        return;
    m_deep = color;
    emit colorsChanged();
    update();
}

void ChargeVessel::setSurgeColor(const QColor &color)
{
    if (color == m_surge)
        return;
    m_surge = color;
    emit colorsChanged();
    update();
}

void ChargeVessel::paint(QPainter *painter)
{
    const double w = width();
    const double h = height();
    if (w < 20 || h < 20)
        return;
    painter->setRenderHint(QPainter::Antialiasing);

    // The cell: a tall rounded glass with a terminal on top.
    const double bodyWidth = std::min(w * 0.58, h * 0.48);
    const double bodyHeight = h * 0.72;
    const QRectF body((w - bodyWidth) / 2, h * 0.16, bodyWidth, bodyHeight);
    const double radius = bodyWidth * 0.3;
    const QRectF inner = body.adjusted(7, 7, -7, -7);
    const double innerRadius = radius - 7;
    const QPointF centre = body.center();
    const double pulse = 0.5 + 0.5 * std::sin(m_wave * 2.4);

    // Halo: a soft glow of the charge, hotter and wider with the overcharge.
    {
        // Faded out before the item's edges, so the glow never shows a border.
        const double room = std::min(w, h) / 2;
        const double reach = room * (0.86 + 0.14 * m_overcharge);
        QRadialGradient halo(QPointF(w / 2, h / 2), reach);
        halo.setColorAt(0, withAlpha(m_liquid, 0.10 + 0.14 * m_level));
        halo.setColorAt(0.45, withAlpha(m_liquid, 0.04 + 0.05 * m_level));
        halo.setColorAt(1, withAlpha(m_liquid, 0));
        painter->fillRect(QRectF(0, 0, w, h), halo);
        if (m_overcharge > 0) {
            QRadialGradient surge(QPointF(w / 2, h / 2), reach);
            surge.setColorAt(0, withAlpha(m_surge, (0.22 + 0.12 * pulse) * m_overcharge));
            surge.setColorAt(0.5, withAlpha(m_surge, 0.07 * m_overcharge));
            surge.setColorAt(1, withAlpha(m_surge, 0));
            painter->fillRect(QRectF(0, 0, w, h), surge);
        }
    }

    // Floor light under the cell.
    {
        const QRectF floor(centre.x() - bodyWidth * 0.9, body.bottom() + h * 0.035, bodyWidth * 1.8, h * 0.06);
        QRadialGradient light(floor.center(), floor.width() / 2);
        light.setColorAt(0, withAlpha(m_liquid, 0.16 + 0.2 * m_level));
        light.setColorAt(1, withAlpha(m_liquid, 0));
        painter->save();
        painter->translate(floor.center());
        painter->scale(1, floor.height() / floor.width());
        painter->translate(-floor.center());
        painter->setPen(Qt::NoPen);
        painter->setBrush(light);
        painter->drawEllipse(floor.center(), floor.width() / 2, floor.width() / 2);
        painter->restore();
    }

    // Terminal.
    {
        const QRectF cap(centre.x() - bodyWidth * 0.18, body.top() - h * 0.045, bodyWidth * 0.36, h * 0.06);
        QLinearGradient metal(cap.topLeft(), cap.bottomLeft());
        metal.setColorAt(0, QColor(0x2a, 0x2a, 0x34));
        metal.setColorAt(1, QColor(0x14, 0x14, 0x1a));
        painter->setPen(QPen(QColor(255, 255, 255, 40), 1));
        painter->setBrush(metal);
        painter->drawRoundedRect(cap, 6, 6);
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(m_overcharge > 0 ? m_surge : m_liquid, 0.25 + 0.55 * std::max(m_level, m_overcharge)));
        painter->drawRoundedRect(cap.adjusted(cap.width() * 0.3, cap.height() * 0.32, -cap.width() * 0.3,
                                              -cap.height() * 0.32),
                                 2, 2);
    }

    // Glass.
    QPainterPath glass;
    glass.addRoundedRect(body, radius, radius);
    {
        QLinearGradient fill(body.topLeft(), body.bottomLeft());
        fill.setColorAt(0, QColor(0x16, 0x16, 0x1e));
        fill.setColorAt(1, QColor(0x0b, 0x0b, 0x10));
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawPath(glass);
    }

    QPainterPath cavity;
    cavity.addRoundedRect(inner, innerRadius, innerRadius);
    painter->save();
    painter->setClipPath(cavity);
    painter->fillRect(inner, QColor(0x07, 0x07, 0x0b));

    if (m_level > 0.001) {
        const double full = inner.height();
        const double amplitude = std::max(1.5, full * 0.022 * (0.45 + 0.55 * std::sin(std::numbers::pi * std::min(m_level, 0.97))));
        const double surface = m_level >= 0.999 ? inner.top() - amplitude * 1.6 : inner.bottom() - m_level * full;

        // A paler wave behind, out of step with the front one.
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(m_liquid.lighter(130), 0.35));
        painter->drawPath(liquidPath(inner, surface - amplitude * 0.6, amplitude, inner.width() * 0.85, m_wave * 1.3 + 1.7));

        const QPainterPath front = liquidPath(inner, surface, amplitude, inner.width() * 1.15, m_wave * 1.9);
        QLinearGradient liquid(QPointF(0, std::max(surface, inner.top())), QPointF(0, inner.bottom()));
        liquid.setColorAt(0, m_liquid);
        liquid.setColorAt(1, m_deep);
        painter->setBrush(liquid);
        painter->drawPath(front);

        // The surface catches the light.
        QPainterPath crest;
        for (int at = 1; at < front.elementCount() - 2; ++at) {
            const QPainterPath::Element element = front.elementAt(at);
            if (at == 1)
                crest.moveTo(element.x, element.y);
            else
                crest.lineTo(element.x, element.y);
        }
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QColor(255, 255, 255, 90), 1.6));
        painter->drawPath(crest);

        // Bubbles rising through the liquid.
        const double depth = inner.bottom() - std::max(surface, inner.top());
        if (depth > 14) {
            painter->setPen(Qt::NoPen);
            for (int n = 0; n < 9; ++n) {
                const double seed = fraction(n * 0.618034 + 0.13);
                const double rise = fraction(m_wave * (0.08 + 0.05 * seed) + n * 0.37);
                const double x = inner.left() + inner.width() * (0.14 + 0.72 * seed)
                                 + std::sin(m_wave * 1.5 + n) * 3;
                const double y = inner.bottom() - 6 - rise * (depth - 10);
                const double size = 1.4 + 2.2 * fraction(seed * 7.3);
                painter->setBrush(QColor(255, 255, 255, int(110 * (1 - rise) * (0.4 + 0.6 * m_level))));
                painter->drawEllipse(QPointF(x, y), size, size);
            }
        }
    }

    // The overcharge: a charged band at the top of the cell, with sparks of current running up.
    if (m_overcharge > 0) {
        const double band = inner.height() * (0.14 + 0.34 * m_overcharge);
        const QRectF zone(inner.left(), inner.top(), inner.width(), band);
        QLinearGradient hot(zone.topLeft(), zone.bottomLeft());
        hot.setColorAt(0, withAlpha(m_surge, 0.75 * (0.75 + 0.25 * pulse)));
        hot.setColorAt(0.7, withAlpha(m_surge, 0.25));
        hot.setColorAt(1, withAlpha(m_surge, 0));
        painter->fillRect(zone, hot);
        for (int n = 0; n < 3; ++n) {
            const double travel = fraction(m_wave * 0.35 + n / 3.0);
            const double y = zone.bottom() - travel * zone.height();
            QLinearGradient spark(QPointF(zone.left(), y), QPointF(zone.right(), y));
            const QColor lit(255, 255, 255, int(130 * (1 - travel) * m_overcharge));
            spark.setColorAt(0, Qt::transparent);
            spark.setColorAt(0.5, lit);
            spark.setColorAt(1, Qt::transparent);
            painter->fillRect(QRectF(zone.left(), y, zone.width(), 1.2), spark);
        }
    }

    // Glass reflection along the left side.
    {
        const QRectF streak(inner.left() + inner.width() * 0.12, inner.top() + innerRadius * 0.6, inner.width() * 0.07,
                            inner.height() - innerRadius * 1.2);
        QLinearGradient shine(streak.topLeft(), streak.bottomLeft());
        shine.setColorAt(0, QColor(255, 255, 255, 26));
        shine.setColorAt(0.6, QColor(255, 255, 255, 10));
        shine.setColorAt(1, QColor(255, 255, 255, 0));
        painter->setPen(Qt::NoPen);
        painter->setBrush(shine);
        painter->drawRoundedRect(streak, streak.width() / 2, streak.width() / 2);
    }
    painter->restore();

    // Scale marks at each quarter, on the right.
    painter->setPen(QPen(QColor(255, 255, 255, 44), 1.2));
    for (int quarter = 1; quarter < 4; ++quarter) {
        const double y = inner.bottom() - inner.height() * quarter / 4.0;
        const double length = quarter == 2 ? inner.width() * 0.16 : inner.width() * 0.09;
        painter->drawLine(QPointF(inner.right() - length, y), QPointF(inner.right() - 4, y));
    }

    // The rim of the glass, lit by the charge.
    {
        QLinearGradient rim(body.topLeft(), body.bottomRight());
        rim.setColorAt(0, QColor(255, 255, 255, 70));
        rim.setColorAt(0.5, withAlpha(m_liquid, 0.25 + 0.3 * m_level));
        rim.setColorAt(1, m_overcharge > 0 ? withAlpha(m_surge, 0.35 + 0.4 * m_overcharge) : QColor(255, 255, 255, 24));
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QBrush(rim), 1.6));
        painter->drawPath(glass);
    }
}

} // namespace zorv
