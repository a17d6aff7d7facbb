/*
 * Keeps row state in containers keyed by message id, written while a row exists and read back when
 * it is rebuilt. An unknown id reads as undefined, closed or 0. Nothing expires by itself, so
 * entries go through calls such as editingChanged(), keepOnly() or clear().
 */
#include "rowmemory.h"

namespace zorv {

QVariant RowMemory::draft(const QString &messageId) const
{
    const auto found = m_drafts.constFind(messageId);
    return found != m_drafts.cend() ? QVariant(*found) : QVariant();
}

void RowMemory::keepDraft(const QString &messageId, const QString &text)
{
    if (!messageId.isEmpty())
        m_drafts.insert(messageId, text);
}

void RowMemory::editingChanged(const QString &editingId)
{
    // An empty id matches no draft, since keepDraft() refuses one, so passing it drops them all.
    for (auto it = m_drafts.begin(); it != m_drafts.end();)
        it = it.key() == editingId ? std::next(it) : m_drafts.erase(it);
    // Forgetting the old id lets a later edit of that message take the keyboard again.
    if (m_focusedEditor != editingId)
        m_focusedEditor.clear();
}

bool RowMemory::takeEditorFocus(const QString &messageId)
{
    if (m_focusedEditor == messageId)
        return false;
    m_focusedEditor = messageId;
    return true;
}

void RowMemory::setToolOpen(const QString &messageId, bool open)
{
    if (open)
        m_openTools.insert(messageId);
    else
        m_openTools.remove(messageId);
}

qsizetype RowMemory::typed(const QString &messageId, const QString &text) const
{
    const auto found = m_typed.constFind(messageId);
    // Only the shown part has to match: with "Hello" noted at 3, "Help" still gives 3, while "He"
    // is too short and gives 0.
    if (found == m_typed.cend() || found->length > text.size()
        || !text.startsWith(QStringView(found->text).left(found->length)))
        return 0;
    return found->length;
}

void RowMemory::noteTyped(const QString &messageId, const QString &text, qsizetype length)
{
    if (messageId.isEmpty())
        return;
    if (length <= 0)
        m_typed.remove(messageId);
    else
        m_typed.insert(messageId, Typed{text, length});
}

void RowMemory::keepOnly(const QSet<QString> &messageIds)
{
    for (auto it = m_drafts.begin(); it != m_drafts.end();)
        it = messageIds.contains(it.key()) ? std::next(it) : m_drafts.erase(it);
    for (auto it = m_openTools.begin(); it != m_openTools.end();)
        it = messageIds.contains(*it) ? std::next(it) : m_openTools.erase(it);
    for (auto it = m_typed.begin(); it != m_typed.end();)
        it = messageIds.contains(it.key()) ? std::next(it) : m_typed.erase(it);
}

void RowMemory::clear()
{
    m_drafts.clear();
    m_openTools.clear();
    m_typed.clear();
}

} // namespace zorv
