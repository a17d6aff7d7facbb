#pragma once

#include <QString>
#include <boost/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>

namespace zorv {

class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// A JSON object of key-value pairs kept in one file. Writes go to a temporary file that replaces
// the old one in a single rename, so a crash never leaves half a file. A file that exists but
// cannot be read or parsed is never opened, and so never overwritten.
class JsonFileStore {
public:
    // Throws StoreError when the file exists but is unreadable or is not a JSON object.
    // A missing file opens as an empty store; it is created on the first save. Temporary files
    // that a save cut short by a kill left beside it are removed first, whatever the file holds.
    static std::shared_ptr<JsonFileStore> open(const QString &path);

    QString path() const { return m_path; }

    std::optional<boost::json::value> get(const QString &key) const;
    void set(const QString &key, boost::json::value value);
    void clear();

    // Throws StoreError when the file cannot be written; the values stay in memory.
    void save() const;

private:
    explicit JsonFileStore(QString path) : m_path(std::move(path)) {}

    QString m_path;
    boost::json::object m_values;
};

} // namespace zorv
