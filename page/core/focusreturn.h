#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace zorv {

// Gives the keyboard back to what had it when a dialog opened. A closing popup leaves the focus
// on the window's own content item, under every screen, where no screen's keys (Escape, Tab)
// see it until something is clicked.
class FocusReturn : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Takes the keyboard when the item that had it is gone, hidden or disabled, or when nothing
    // of the page had it (a mouse click on a button does not move the focus).
    Q_PROPERTY(QQuickItem *fallback READ fallback WRITE setFallback NOTIFY fallbackChanged)
public:
    using QObject::QObject;

    QQuickItem *fallback() const { return m_fallback; }
    void setFallback(QQuickItem *fallback);

    // When the dialog opens: the item of `window` that has the keyboard now.
    Q_INVOKABLE void remember(QQuickWindow *window);
    // When it has closed: that item again, else the fallback.
    Q_INVOKABLE void restore();

    // The item `restore` would give the keyboard to, or nullptr.
    QQuickItem *target() const;

signals:
    void fallbackChanged();

private:
    static bool canTake(const QQuickItem *item);

    QPointer<QQuickItem> m_fallback;
    QPointer<QQuickItem> m_opener;
};

} // namespace zorv
