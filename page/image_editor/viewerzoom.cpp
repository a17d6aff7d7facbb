/*
 * Computes an image viewer's zoom and offset with pure functions and wraps them in a QObject for
 * QML. Its wheel, pan and reset go through set, which stores and signals a state just when it
 * differs.
 */
#include "viewerzoom.h"

#include <algorithm>
#include <cmath>

namespace zorv {

namespace viewerzoom {

ZoomState clamped(ZoomState state)
{
    // std::clamp needs this limit at or below 0, so scale must be at least 1.
    const double limit = -(state.scale - 1);
    state.nx = std::clamp(state.nx, limit, 0.0);
    state.ny = std::clamp(state.ny, limit, 0.0);
    return state;
}

ZoomState wheel(const ZoomState &state, double px, double py, double deltaY)
{
    const double scale = std::clamp(state.scale * std::exp(-deltaY * 0.0016), 1.0, maximumScale);
    if (scale <= 1.001)
        return {};
    const double ratio = scale / state.scale;
    // Zooming from 1 to 2 at px 0.5 gives nx = 0.5 * (1 - 2) + 0 = -0.5, keeping the middle in
    // place.
    return clamped({scale, px * (1 - ratio) + state.nx * ratio, py * (1 - ratio) + state.ny * ratio});
}

ZoomState pan(const ZoomState &state, double dx, double dy)
{
    return clamped({state.scale, state.nx + dx, state.ny + dy});
}

QRectF visiblePart(const ZoomState &state)
{
    return {-state.nx / state.scale, -state.ny / state.scale, 1 / state.scale, 1 / state.scale};
}

} // namespace viewerzoom

void ViewerZoom::set(const ZoomState &state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit changed();
}

void ViewerZoom::wheel(double px, double py, double deltaY)
{
    set(viewerzoom::wheel(m_state, px, py, deltaY));
}

void ViewerZoom::pan(double dx, double dy)
{
    if (m_state.zoomed())
        set(viewerzoom::pan(m_state, dx, dy));
}

void ViewerZoom::reset()
{
    set({});
}

bool ViewerZoom::escape()
{
    if (!m_state.zoomed())
        return false;
    reset();
    return true;
}

} // namespace zorv
