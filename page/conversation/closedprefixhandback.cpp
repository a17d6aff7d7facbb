#include "closedprefixhandback.h"

#include "agenttext.h"

namespace zorv {

ClosedPrefixHandBack::ClosedPrefixHandBack(QObject *parent) : QObject(parent) {}

void ClosedPrefixHandBack::setDocument(AgentTextDocument *document)
{
    if (document == m_document)
        return;
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    if (m_document) {
        connect(m_document, &AgentTextDocument::shownTextChanged, this, &ClosedPrefixHandBack::update);
        // By the time this is emitted the pointer reads null, so nothing is handed back.
        connect(m_document, &QObject::destroyed, this, &ClosedPrefixHandBack::update);
    }
    emit documentChanged();
    update();
}

void ClosedPrefixHandBack::setPrefix(const QString &prefix)
{
    if (prefix == m_prefix)
        return;
    m_prefix = prefix;
    emit prefixChanged();
    update();
}

void ClosedPrefixHandBack::update()
{
    // What the document shows whole, when the typewriter's text begins with it. While a newer
    // prefix renders, the document still shows the older one, which stays handed.
    const QString shown = m_document ? m_document->shownText() : QString();
    const QString handed = m_prefix.startsWith(shown) ? shown : QString();
    if (handed == m_handed)
        return;
    m_handed = handed;
    emit handedChanged();
}

} // namespace zorv
