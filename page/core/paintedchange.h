#pragma once

#include <QObject>
#include <QQuickPaintedItem>

namespace zorv {

// The painted items that draw once per change (icons, glows, the emblem's layers) repaint when
// their size changes...
inline void repaintOnResize(QQuickPaintedItem *item)
{
    QObject::connect(item, &QQuickItem::widthChanged, item, [item] { item->update(); });
    QObject::connect(item, &QQuickItem::heightChanged, item, [item] { item->update(); });
}

// ...and when one of their properties does: this sets it, repaints and tells.
template <typename Item, typename T>
void changePainted(Item *item, T &field, const T &value, void (Item::*changed)())
{
    if (field == value)
        return;
    field = value;
    item->update();
    emit(item->*changed)();
}

} // namespace zorv
