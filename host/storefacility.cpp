#include "storefacility.h"

#include "jsonfilestore.h"

#include <QDir>

namespace zorv {

std::shared_ptr<JsonFileStore> StoreFacility::open(const QString &fileName)
{
    const QString path = QDir(m_directory).filePath(fileName);
    if (auto it = m_stores.constFind(path); it != m_stores.constEnd())
        return *it;
    auto store = JsonFileStore::open(path);
    m_stores.insert(path, store);
    return store;
}

} // namespace zorv
