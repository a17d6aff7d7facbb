/*
 * Keeps the latest text and the subscribers in separate maps under the same message id, so either
 * can exist without the other.
 */
#include "streamtextstore.h"

#include <vector>

namespace zorv {

void StreamTextStore::put(const QString &id, const QString &text)
{
    auto it = m_texts.find(id);
    if (it != m_texts.end() && *it == text)
        return;
    // Stored before the calls, so a subscriber that reads the store back gets the new text.
    m_texts.insert(id, text);
    const auto subscribers = m_subscribers.constFind(id);
    if (subscribers == m_subscribers.constEnd())
        return;
    // A subscriber may unsubscribe (or subscribe others) while it is told: call a copy.
    std::vector<Subscriber> calls;
    calls.reserve(subscribers->size());
    // The map is ordered by subscription number, so the earliest subscriber is called first.
    for (const auto &[key, subscriber] : *subscribers)
        calls.push_back(subscriber);
    for (const Subscriber &call : calls)
        call(text);
}

StreamTextStore::SubscriptionId StreamTextStore::subscribe(const QString &id, Subscriber subscriber)
{
    // Numbers start at 1, which leaves 0 free to mean "not subscribed", as the typewriter uses it.
    const SubscriptionId subscription = m_nextSubscription++;
    m_subscribers[id].emplace(subscription, std::move(subscriber));
    return subscription;
}

void StreamTextStore::unsubscribe(const QString &id, SubscriptionId subscription)
{
    auto it = m_subscribers.find(id);
    if (it == m_subscribers.end())
        return;
    it->erase(subscription);
    if (it->empty())
        m_subscribers.erase(it);
}

void StreamTextStore::remove(const QString &id)
{
    // Subscribers stay and are not told; the next put() reaches them even with the same text.
    m_texts.remove(id);
}

void StreamTextStore::clear()
{
    m_texts.clear();
}

int StreamTextStore::subscriberCount(const QString &id) const
{
    const auto it = m_subscribers.constFind(id);
    return it == m_subscribers.constEnd() ? 0 : int(it->size());
}

} // namespace zorv
