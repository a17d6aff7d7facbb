#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorv {

// Picture addresses that could not be fetched (gone from the service, refused). A row built again
// shows their placeholder at once instead of asking for them, and logging the failure, each time.
// One per window's engine, living as long as its page.
class MissingImages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Grows with each address noted, so bindings that ask contains() are evaluated again.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    using QObject::QObject;

    int revision() const { return int(m_addresses.size()); }
    Q_INVOKABLE bool contains(const QString &address) const { return m_addresses.contains(address); }
    Q_INVOKABLE void note(const QString &address);

signals:
    void revisionChanged();

private:
    QSet<QString> m_addresses;
};

} // namespace zorv
