#pragma once

#include <QObject>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace zorv {

// How far the viewer is zoomed: scale 1 is the fitted image; the offset moves the zoomed layer, in
// fractions of the frame, and always keeps the image covering the frame.
struct ZoomState {
    double scale = 1;
    double nx = 0;
    double ny = 0;

    bool zoomed() const { return scale > 1.001; }
    bool operator==(const ZoomState &) const = default;
};

namespace viewerzoom {

inline constexpr double maximumScale = 6;

// The wheel turned by deltaY with the pointer at (px, py), fractions of the frame: the point under
// the pointer stays in place; at 1.001 or below the view snaps back to fitted.
ZoomState wheel(const ZoomState &state, double px, double py, double deltaY);
// The pointer moved by (dx, dy) fractions of the frame while dragging.
ZoomState pan(const ZoomState &state, double dx, double dy);
// Offsets limited to -(scale - 1) .. 0.
ZoomState clamped(ZoomState state);
// The visible part of the image, as fractions of it.
QRectF visiblePart(const ZoomState &state);

} // namespace viewerzoom

// The viewer's zoom for its view: wheel, pan and reset, and the minimap's rectangle.
class ViewerZoom : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double scale READ scale NOTIFY changed)
    Q_PROPERTY(double nx READ nx NOTIFY changed)
    Q_PROPERTY(double ny READ ny NOTIFY changed)
    Q_PROPERTY(bool zoomed READ zoomed NOTIFY changed)
    Q_PROPERTY(QRectF visiblePart READ visiblePart NOTIFY changed)
public:
    using QObject::QObject;

    double scale() const { return m_state.scale; }
    double nx() const { return m_state.nx; }
    double ny() const { return m_state.ny; }
    bool zoomed() const { return m_state.zoomed(); }
    QRectF visiblePart() const { return viewerzoom::visiblePart(m_state); }

    Q_INVOKABLE void wheel(double px, double py, double deltaY);
    Q_INVOKABLE void pan(double dx, double dy);
    Q_INVOKABLE void reset();
    // Escape while zoomed resets the zoom and is taken; otherwise it is passed on (false).
    Q_INVOKABLE bool escape();

signals:
    void changed();

private:
    void set(const ZoomState &state);
    ZoomState m_state;
};

} // namespace zorv
