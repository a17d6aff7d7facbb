#pragma once

#include <QHash>
#include <QString>

#include <memory>

namespace zorv {

class JsonFileStore;

// One store per file for the whole process, so both pages see each other's writes.
class StoreFacility {
public:
    explicit StoreFacility(QString directory) : m_directory(std::move(directory)) {}

    // Throws StoreError when the file cannot be read; a later call tries again.
    std::shared_ptr<JsonFileStore> open(const QString &fileName);

private:
    QString m_directory;
    QHash<QString, std::shared_ptr<JsonFileStore>> m_stores;
};

} // namespace zorv
