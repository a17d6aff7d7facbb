/*
 * Stores the typed fields of a new package and derives its id, server error and validity from them
 * afresh on each call, so no cached result can go stale. One changed signal covers the stored and
 * the derived values alike. The parsing and id rules come from the mcp functions, which document
 * also uses to build the result.
 */
#include "mcpcreateinput.h"

#include "mcpdocument.h"

namespace zorv {

void McpCreateInput::set(QString &field, const QString &value)
{
    // Writing back an equal value stays silent, which keeps two-way bindings from looping.
    if (field == value)
        return;
    field = value;
    emit changed();
}

void McpCreateInput::setAdvancedOpen(bool open)
{
    if (open == m_advancedOpen)
        return;
    m_advancedOpen = open;
    emit changed();
}

bool McpCreateInput::addCategory(const QString &typed)
{
    // Normalised before the duplicate check, so " Web " is refused when "web" is present.
    const QString category = typed.trimmed().toLower();
    if (category.isEmpty() || m_categories.contains(category))
        return false;
    m_categories << category;
    emit changed();
    return true;
}

void McpCreateInput::removeCategory(const QString &category)
{
    if (m_categories.removeAll(category) > 0)
        emit changed();
}

void McpCreateInput::removeLastCategory()
{
    if (m_categories.isEmpty())
        return;
    m_categories.removeLast();
    emit changed();
}

QString McpCreateInput::packageId() const
{
    return mcp::writtenId(m_name, m_customId);
}

QString McpCreateInput::nameId() const
{
    return mcp::packageId(m_name);
}

QString McpCreateInput::serversError() const
{
    return mcp::checkServersText(m_servers).error;
}

bool McpCreateInput::valid() const
{
    return !packageId().isEmpty() && !m_description.trimmed().isEmpty() && serversError().isEmpty();
}

boost::json::object McpCreateInput::document() const
{
    return mcp::writtenDocument(
        {m_name, m_description, m_customId, m_categories, m_icon, mcp::checkServersText(m_servers).map});
}

// Signals once, after the last field is cleared, so listeners never see a half-emptied input.
void McpCreateInput::reset()
{
    m_name.clear();
    m_description.clear();
    m_servers.clear();
    m_icon.clear();
    m_categories.clear();
    m_customId.clear();
    m_advancedOpen = false;
    m_startedJob = 0;
    emit changed();
}

} // namespace zorv
