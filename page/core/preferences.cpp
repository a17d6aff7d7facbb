#include "preferences.h"

#include "hostbridge.h"
#include "jsonfilestore.h"
#include "json.h"
#include "corelogging.h"

namespace zorv {

Preferences::Preferences(HostBridge *host, QObject *parent) : QObject(parent), m_host(host) {}

Preferences::~Preferences() = default;

JsonFileStore *Preferences::store()
{
    if (!m_opened) {
        m_opened = true;
        if (m_host) {
            try {
                m_store = m_host->openStore(QStringLiteral("preferences.json"));
            } catch (const std::exception &error) {
                qCWarning(lcCore).noquote() << "[zorv] preferences store unavailable:" << error.what();
            }
        }
    }
    return m_store.get();
}

std::optional<boost::json::value> Preferences::get(const QString &key)
{
    if (JsonFileStore *fileStore = store())
        return fileStore->get(key);
    const auto it = m_memory.constFind(key);
    if (it == m_memory.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> Preferences::getString(const QString &key)
{
    const auto value = get(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return json::toQString(value->get_string());
}

void Preferences::set(const QString &key, boost::json::value value)
{
    // The same value again writes nothing: the file is rewritten only when something changed
    // (or when the last write failed, so it is tried again).
    if (const auto current = get(key); current && *current == value && !m_unsaved)
        return;
    m_memory.insert(key, value);
    if (JsonFileStore *fileStore = store()) {
        fileStore->set(key, std::move(value));
        try {
            fileStore->save();
            m_unsaved = false;
        } catch (const std::exception &error) {
            m_unsaved = true;
            qCWarning(lcCore).noquote()
                << QStringLiteral("[zorv] failed to persist pref \"%1\":").arg(key) << error.what();
        }
    }
}

void Preferences::clear()
{
    m_memory.clear();
    if (JsonFileStore *fileStore = store()) {
        fileStore->clear();
        try {
            fileStore->save();
        } catch (const std::exception &error) {
            qCWarning(lcCore).noquote() << "[zorv] failed to clear preferences:" << error.what();
        }
    }
}

} // namespace zorv
