/*
 * Records an address before signalling, so bindings re-evaluated on revisionChanged already find
 * it.
 */
#include "missingimages.h"

namespace zorv {

void MissingImages::note(const QString &address)
{
    if (address.isEmpty() || m_addresses.contains(address))
        return;
    m_addresses.insert(address);
    emit revisionChanged();
}

} // namespace zorv
