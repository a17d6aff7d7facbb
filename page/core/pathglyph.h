#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zorv {

// A line drawing given as SVG path data in a square box (round caps and joins), painted
// antialiased into one texture and scaled to the item's size from its top left corner. The icons
// are many and small: shape items in multisampled layers gave each one its own render pass and
// buffers, which made the overlay's first frame several times slower to prepare than to draw.
class PathGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QColor fill READ fill WRITE setFill NOTIFY fillChanged)
    // In the units of the box, so the stroke scales with the glyph.
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
    // The side of the square the path is drawn in.
    Q_PROPERTY(qreal box READ box WRITE setBox NOTIFY boxChanged)
public:
    explicit PathGlyph(QQuickItem *parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString &path);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QColor fill() const { return m_fill; }
    void setFill(const QColor &fill);
    qreal lineWidth() const { return m_lineWidth; }
    void setLineWidth(qreal lineWidth);
    qreal box() const { return m_box; }
    void setBox(qreal box);

    void paint(QPainter *painter) override;

    // SVG path data (moves, lines, curves, arcs, closes; absolute and relative) as a painter path.
    // Reading stops at the first malformed command; what came before it is kept, as browsers do.
    // Data that does not start with a move draws nothing. `complete` tells whether all was read.
    static QPainterPath parsePathData(QStringView data, bool *complete = nullptr);

signals:
    void pathChanged();
    void colorChanged();
    void fillChanged();
    void lineWidthChanged();
    void boxChanged();

private:
    QString m_path;
    QPainterPath m_shape;
    QColor m_color = Qt::white;
    QColor m_fill = Qt::transparent;
    qreal m_lineWidth = 1.8;
    qreal m_box = 24;
};

} // namespace zorv
