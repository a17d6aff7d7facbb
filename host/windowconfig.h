#pragma once

#include <QList>
#include <QSize>
#include <QString>

namespace zorv {

// A window the host creates at start. Sizes are logical pixels.
struct WindowConfig {
    QString label;
    QString pageAddress;
    QString title;
    QSize innerSize;
    bool visibleAtStart = false;
    bool alwaysOnTop = false;
    bool skipTaskbar = true;
    bool focusOnCreate = false;
    bool pageReceivesDrops = false;
};

// "main" (the widget) and "overlay" (the full interface), in creation order.
const QList<WindowConfig> &windowConfigs();

} // namespace zorv
