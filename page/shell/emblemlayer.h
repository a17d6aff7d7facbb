#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zorv {

// One layer of the core emblem, drawn once per size or colour change: the widget is the first
// thing on screen, and shape items would load a plugin and tessellate paths before its first
// frame. Motion (the press and hover scale, the orbit's turn) transforms the layers without
// drawing them again.
class EmblemLayer : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Part part READ part WRITE setPart NOTIFY partChanged)
    // The layer's colour: the disc's, or the core's and its glow's (the theme's body colour, or
    // the state's tint).
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY tintChanged)
    // The theme's secondary colour, washed over the core's shadow side.
    Q_PROPERTY(QColor wash READ wash WRITE setWash NOTIFY washChanged)
    // The glow's outer colour.
    Q_PROPERTY(QColor fade READ fade WRITE setFade NOTIFY fadeChanged)
public:
    // The disc behind the emblem (in the tint), the glow around the core, the lit sphere, and
    // the orbit's arc. All four draw with one kind of material, so the widget's first frame
    // prepares a single pipeline.
    enum Part { Backing, Halo, Core, Orbit };
    Q_ENUM(Part)

    explicit EmblemLayer(QQuickItem *parent = nullptr);

    Part part() const { return m_part; }
    void setPart(Part part);
    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);
    QColor wash() const { return m_wash; }
    void setWash(const QColor &wash);
    QColor fade() const { return m_fade; }
    void setFade(const QColor &fade);

    void paint(QPainter *painter) override;
    // The layer at `size` (in the item's units), `scale` pixels to a unit. Drawn by hand, a pixel
    // at a time from the distance to each edge: QPainter's gradients and strokes cost more to set
    // up, the first time, than the widget's whole first frame.
    QImage render(QSizeF size, qreal scale) const;

signals:
    void partChanged();
    void tintChanged();
    void washChanged();
    void fadeChanged();

private:
    Part m_part = Core;
    QColor m_tint = Qt::white;
    QColor m_wash = Qt::transparent;
    QColor m_fade = Qt::transparent;
};

} // namespace zorv
