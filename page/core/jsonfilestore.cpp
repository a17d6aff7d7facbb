#include "jsonfilestore.h"

#include "json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace zorv {

namespace {

// A save writes the whole file under a temporary name beside it ("preferences.json.Ab12Cd",
// QSaveFile's form) and renames it over the old one; a process killed between the two leaves the
// temporary file behind. Only names of exactly that form are taken, and only plain files.
void removeLeftoverSaves(const QString &path)
{
    const QFileInfo info(path);
    const QString prefix = info.fileName() + u'.';
    QDir directory = info.absoluteDir();
    const QFileInfoList candidates =
        directory.entryInfoList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &candidate : candidates) {
        const QString name = candidate.fileName();
        const QStringView suffix = QStringView(name).sliced(prefix.size());
        const bool saveName = std::all_of(suffix.begin(), suffix.end(), [](QChar character) {
            return character.isDigit() || (character.toLatin1() >= 'a' && character.toLatin1() <= 'z')
                   || (character.toLatin1() >= 'A' && character.toLatin1() <= 'Z');
        });
        if (saveName && !candidate.isSymLink())
            directory.remove(name);
    }
}

} // namespace

std::shared_ptr<JsonFileStore> JsonFileStore::open(const QString &path)
{
    std::shared_ptr<JsonFileStore> store(new JsonFileStore(path));
    removeLeftoverSaves(path);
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
