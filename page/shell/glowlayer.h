#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zorv {

// A soft round glow: the tint at the centre, fading to nothing at the rim. A gradient this smooth
// loses nothing when painted small and stretched, so its texture stays a fixed 128 pixels square
// whatever the item's size (a full-size one would hold megabytes for a blur).
class GlowLayer : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY tintChanged)
public:
    explicit GlowLayer(QQuickItem *parent = nullptr);

    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);

    void paint(QPainter *painter) override;

signals:
    void tintChanged();

private:
    QColor m_tint = Qt::white;
};

} // namespace zorv
