#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zorv {

// The ZorvCore drawn as a glass cell: a liquid filled to the charge level with a gentle wave on
// top, and a bright band with a halo for the overcharge. The view drives `wave` while shown.
class ChargeVessel : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(double overcharge READ overcharge WRITE setOvercharge NOTIFY overchargeChanged)
    Q_PROPERTY(double wave READ wave WRITE setWave NOTIFY waveChanged)
    Q_PROPERTY(QColor liquidColor READ liquidColor WRITE setLiquidColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor deepColor READ deepColor WRITE setDeepColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor surgeColor READ surgeColor WRITE setSurgeColor NOTIFY colorsChanged)
public:
    explicit ChargeVessel(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;

    double level() const { return m_level; }
    void setLevel(double level);
    double overcharge() const { return m_overcharge; }
    void setOvercharge(double overcharge);
    // Seconds of wave motion; any growing number.
    double wave() const { return m_wave; }
    void setWave(double wave);
    QColor liquidColor() const { return m_liquid; }
    void setLiquidColor(const QColor &color);
    QColor deepColor() const { return m_deep; }
    void setDeepColor(const QColor &color);
    QColor surgeColor() const { return m_surge; }
    void setSurgeColor(const QColor &color);

signals:
    void levelChanged();
    void overchargeChanged();
    void waveChanged();
    void colorsChanged();

private:
    double m_level = 0;
    double m_overcharge = 0;
    double m_wave = 0;
    QColor m_liquid{0x8b, 0x7c, 0xff};
    QColor m_deep{0x3a, 0x2f, 0xb8};
    QColor m_surge{0x5c, 0xe1, 0xe6};
};

} // namespace zorv
