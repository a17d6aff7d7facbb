#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>

namespace zorv {

// The latest full text of each streaming agent message, by message id. A chunk lands here and
// nowhere else: only the subscribers of that id (the one typewriter showing the message) hear of
// it, so a fast stream never touches the chat state or the thread's list.
class StreamTextStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the conversation session")
public:
    using Subscriber = std::function<void(const QString &text)>;
    using SubscriptionId = quint64;

    using QObject::QObject;

    // Stores the text and tells the id's subscribers, unless it equals the stored one.
    void put(const QString &id, const QString &text);
    bool contains(const QString &id) const { return m_texts.contains(id); }
    // The stored text, or an empty one.
    QString get(const QString &id) const { return m_texts.value(id); }
    // The subscriber is called with every new text of the id. Forget it with unsubscribe();
    // the id's subscriber set goes when it becomes empty.
    SubscriptionId subscribe(const QString &id, Subscriber subscriber);
    void unsubscribe(const QString &id, SubscriptionId subscription);
    void remove(const QString &id);
    void clear();

    int subscriberCount(const QString &id) const;

private:
    QHash<QString, QString> m_texts;
    QHash<QString, std::map<SubscriptionId, Subscriber>> m_subscribers;
    SubscriptionId m_nextSubscription = 1;
};

} // namespace zorv
