#include "jsonfilestore.h"

#include "json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zorv {

std::shared_ptr<JsonFileStore> JsonFileStore::open(const QString &path)
{
    std::shared_ptr<JsonFileStore> store(new JsonFileStore(path));
    QFile file(path);
    if (!file.exists())
        return store;
    if (!file.open(QIODevice::ReadOnly))
        throw StoreError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray content = file.readAll();
    if (content.trimmed().isEmpty())
        return store;
    const auto parsed = json::parse(content);
    if (!parsed || !parsed->is_object())
        throw StoreError(QStringLiteral("%1 is not a JSON object").arg(path));
    store->m_values = parsed->get_object();
    return store;
}

std::optional<boost::json::value> JsonFileStore::get(const QString &key) const
{
    const auto *found = m_values.if_contains(json::fromQString(key));
    if (!found)
        return std::nullopt;
    return *found;
}

void JsonFileStore::set(const QString &key, boost::json::value value)
{
    m_values[json::fromQString(key)] = std::move(value);
}

void JsonFileStore::clear()
{
    m_values.clear();
}

void JsonFileStore::save() const
{
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        throw StoreError(QStringLiteral("cannot create %1").arg(info.absolutePath()));
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw StoreError(QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString()));
    const std::string text = boost::json::serialize(m_values);
    file.write(text.data(), qint64(text.size()));
    if (!file.commit())
        throw StoreError(QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString()));
}

} // namespace zorv
