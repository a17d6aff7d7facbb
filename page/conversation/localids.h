#pragma once

#include <QDateTime>
#include <QString>

namespace zorv {

// Ids the page makes itself: a prefix ("local-", "p-", "att-"), the time in milliseconds in
// base 36, a dash and a counter. One counter per page serves every prefix.
class LocalIds {
public:
    QString next(const QString &prefix)
    {
        return prefix + QString::number(QDateTime::currentMSecsSinceEpoch(), 36) + u'-'
            + QString::number(m_counter++);
    }

private:
    quint64 m_counter = 0;
};

} // namespace zorv
