#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zorv {

// Puts a list's rows in the keyboard's Tab order as they stand on screen, top to bottom. Tab
// follows the order of the rows among their siblings, which is the order a view made them in:
// a row made later for a place higher up (a new chat at the top) would otherwise come last.
class VisualTabOrder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The item whose children are the rows (a view's content item).
    Q_PROPERTY(QQuickItem *container READ container WRITE setContainer NOTIFY containerChanged)
public:
    using QObject::QObject;

    QQuickItem *container() const { return m_container; }
    void setContainer(QQuickItem *container);

    // Orders the container's children by their place: top first, then left first.
    Q_INVOKABLE void arrange();

signals:
    void containerChanged();

private:
    QPointer<QQuickItem> m_container;
};

} // namespace zorv
