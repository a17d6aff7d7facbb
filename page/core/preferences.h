#pragma once

#include <QHash>
#include <QObject>
#include <boost/json.hpp>

#include <memory>
#include <optional>

namespace zorv {

class HostBridge;
class JsonFileStore;

// The page's view of "preferences.json". Inside the host both pages share the host's single
// store for that file; outside it, and after the store failed to open, values live only in
// memory for the life of the page.
class Preferences : public QObject {
    Q_OBJECT
public:
    explicit Preferences(HostBridge *host, QObject *parent = nullptr);
    ~Preferences() override;

    std::optional<boost::json::value> get(const QString &key);
    void set(const QString &key, boost::json::value value);
    void clear();

    // Text value of a key, or nullopt when absent or not a text.
    std::optional<QString> getString(const QString &key);

private:
    JsonFileStore *store();

    HostBridge *m_host;
    bool m_opened = false;
    std::shared_ptr<JsonFileStore> m_store;
    QHash<QString, boost::json::value> m_memory;
    bool m_unsaved = false; // the file is behind the values: the last save failed
};

} // namespace zorv
