/*
 * Builds install documents from server maps and reads them back. Imported file bytes enter through
 * importFile, typed text through checkServersText and then writtenDocument; both paths check the
 * map with checkServerMap, derive the id with packageId and end in the same layout, "mcpServers"
 * beside "metadata" holding "pkg_ui_metadata". The checks report failure as a code, and an empty
 * code means success. The readers metadataOf, serversOf and launchSummaries accept incomplete
 * documents and give empty results for what is absent. Nothing is remembered between calls.
 */
#include "mcpdocument.h"

#include "json.h"

#include <QRegularExpression>

namespace zorv::mcp {

using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

// A missing key and a value of another kind both give null, so callers need a single test. The
// pointer leads into the holder and is valid only while that object is unchanged.
const object *objectAt(const object &holder, const char *key)
{
    const value *found = holder.if_contains(key);
    return found ? found->if_object() : nullptr;
}

// A missing key, a null and a number all read as empty text, so callers test only for emptiness.
QString nonEmptyText(const object &holder, const char *key)
{
    const value *found = holder.if_contains(key);
    return found && found->is_string() ? json::toQString(found->get_string()) : QString();
}

// The file name without its last extension; the first server's name when that leaves nothing.
QString baseNameOf(const QString &fileName, const object &servers)
{
    // Only the last extension goes: "my.server.json" gives "my.server", while ".json" leaves
    // nothing and falls through to the first server's name.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    if (!base.isEmpty())
        return base;
    return servers.empty() ? QString() : json::toQString(servers.begin()->key());
}

// The metadata an imported file carries, if any: its pkg_ui_metadata, its ui_metadata, or the
// metadata object itself when it looks like metadata.
const object *metadataSource(const object &file)
{
    const object *metadata = objectAt(file, "metadata");
    if (!metadata)
        return nullptr;
    if (const object *package = objectAt(*metadata, "pkg_ui_metadata"))
        return package;
    if (const object *ui = objectAt(*metadata, "ui_metadata"))
        return ui;
    // An object with none of these keys counts as no metadata at all, and importFile then builds a
    // complete set from the file name instead.
    if (metadata->contains("display_name") || metadata->contains("description") || metadata->contains("id"))
        return metadata;
    return nullptr;
}

// Only an embedded image travels as the package's icon: an address elsewhere would be fetched
// by every screen that lists the package.
void keepEmbeddedIconOnly(object &metadata)
{
    const QString icon = nonEmptyText(metadata, "icon_url");
    const bool embedded = icon.startsWith(u"data:image/");
    if (!embedded)
        metadata["icon_url"] = nullptr;
    // Overwrites whatever the file claimed, so the flag always agrees with icon_url.
    metadata["uses_icon"] = embedded;
}

object document(const object &servers, object metadata)
{
    return object{{"mcpServers", servers}, {"metadata", object{{"pkg_ui_metadata", std::move(metadata)}}}};
}

// One lasting empty object lets metadataOf and serversOf return a reference even when there is
// nothing to refer to.
const object &emptyObject()
{
    static const object empty;
    return empty;
}

} // namespace

// Reduces any text to lower-case ASCII letters and digits joined by single underscores. "Café
// Tools 2!" gives "cafe_tools_2": decomposition splits é into e and an accent, and the accent is
// dropped. An id already in this form comes back unchanged. Text without ASCII letters or digits
// gives an empty id, which callers must handle.
QString packageId(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString id;
    id.reserve(decomposed.size());
    bool pendingSeparator = false;
    for (const QChar c : decomposed) {
        // Skipped without marking a separator, so a detached accent does not split a word. Other
        // non-ASCII characters vanish the same way: "a–b" becomes "ab".
        if (c.unicode() > 0x7f)
            continue;
        if (isAsciiAlnum(c)) {
            // The underscore is written only once another letter or digit follows, which keeps it
            // off both ends and turns a run of separators into one.
            if (pendingSeparator && !id.isEmpty())
                id += u'_';
            pendingSeparator = false;
            id += c.toLower();
        } else {
            pendingSeparator = true;
        }
    }
    return id;
}

QString titleOf(const QString &id)
{
    static const QRegularExpression separators(QStringLiteral("[_\\s]+"));
    // Skipping empty parts guarantees that each word has a first character to raise:
    // "cafe_tools_2" becomes "Cafe Tools 2".
    QStringList words = id.split(separators, Qt::SkipEmptyParts);
    for (QString &word : words)
        word[0] = word[0].toUpper();
    return words.join(u' ');
}

// Checks only the outer shape, a non-empty object whose values are objects; what a server entry
// contains is not examined. Callers rely on an empty code before they use get_object, which does
// not check the kind itself.
QString checkServerMap(const value &map)
{
    const object *servers = map.if_object();
    if (!servers)
        return QString::fromLatin1(BadServers);
    if (servers->empty())
        return QString::fromLatin1(EmptyServers);
    for (const auto &entry : *servers) {
        if (!entry.value().is_object())
            return QString::fromLatin1(BadServers);
    }
    return {};
}

bool isShowableIcon(const QString &url)
{
    return url.startsWith(u"data:image/", Qt::CaseInsensitive) || url.startsWith(u"https://", Qt::CaseInsensitive)
           || url.startsWith(u"http://", Qt::CaseInsensitive);
}

Parsed importFile(QByteArrayView text, const QString &fileName)
{
    // Editors on Windows save UTF-8 with a byte-order mark; it is not part of the JSON.
    static constexpr QByteArrayView ByteOrderMark("\xEF\xBB\xBF");
    if (text.startsWith(ByteOrderMark))
        text = text.sliced(ByteOrderMark.size());
    const auto parsed = json::parse(text);
    if (!parsed)
        return {QString::fromLatin1(NotJson), {}};
    const object *file = parsed->if_object();
    if (!file)
        return {QString::fromLatin1(NotObject), {}};
    const value *serversValue = file->if_contains("mcpServers");
    if (!serversValue)
        return {QString::fromLatin1(NoServers), {}};
    if (QString code = checkServerMap(*serversValue); !code.isEmpty())
        return {code, {}};
    const object &servers = serversValue->get_object();
    const QString base = baseNameOf(fileName, servers);

    object metadata;
    if (const object *source = metadataSource(*file)) {
        const QString givenId = nonEmptyText(*source, "id");
        // A given id that reduces to nothing is an error and is not replaced by the file name. The
        // file name serves only when the id is absent, empty or not text.
        const QString id = packageId(givenId.isEmpty() ? base : givenId);
        if (id.isEmpty())
            return {QString::fromLatin1(BadMetadata), {}};
        // Copies the whole source first so that fields not named below survive the import. The
        // pointers that follow lead into the parsed file, not into this copy, so overwriting the
        // copy does not disturb them.
        metadata = *source;
        const QString name = nonEmptyText(*source, "display_name");
        const value *type = source->if_contains("type");
        const value *categories = source->if_contains("categories");
        const value *description = source->if_contains("description");
        metadata["id"] = json::fromQString(id);
        metadata["display_name"] = json::fromQString(name.isEmpty() ? titleOf(id) : name);
        metadata["source"] = "mcp";
        // Only the exact text "tool" is kept; a missing, misspelt or non-text type becomes
        // "package".
        metadata["type"] = type && type->is_string() && type->get_string() == "tool" ? "tool" : "package";
        metadata["categories"] = categories && categories->is_array() ? *categories : value(array());
        // A value of the wrong kind is replaced, not refused, so a number here becomes null and
        // the import goes on.
        metadata["description"] = description && description->is_string() ? *description : value(nullptr);
        keepEmbeddedIconOnly(metadata);
    } else {
        QString id = packageId(base);
        // Without metadata an unusable name is no error, for example a file name in a non-Latin
        // script; a fixed id stands in.
        if (id.isEmpty())
            id = QStringLiteral("mcp_package");
        metadata = object{{"id", json::fromQString(id)}, {"display_name", json::fromQString(titleOf(id))},
                          {"source", "mcp"}, {"type", "package"}, {"categories", array()},
                          {"description", nullptr}, {"failed", false}, {"error", nullptr},
                          {"uses_icon", false}, {"icon_url", nullptr}, {"frontend_hints", array()}};
    }
    return {{}, document(servers, std::move(metadata))};
}

ServersCheck checkServersText(const QString &text)
{
    // The checks run from the outside in, so the code names the first thing that is wrong: no
    // text, no JSON, no object, then the map itself.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {QString::fromLatin1(EmptyServers), {}};
    const auto parsed = json::parse(trimmed.toUtf8());
    if (!parsed)
        return {QString::fromLatin1(NotJson), {}};
    const object *whole = parsed->if_object();
    if (!whole)
        return {QString::fromLatin1(NotObject), {}};
    const value *inner = whole->if_contains("mcpServers");
    // Accepts a whole configuration or the bare map: {"mcpServers": {"a": {}}} and {"a": {}} give
    // the same servers. When the key is present its value must be the map, even if it is
    // malformed.
    const value &map = inner ? *inner : *parsed;
    if (QString code = checkServerMap(map); !code.isEmpty())
        return {code, {}};
    return {{}, map.get_object()};
}

QString writtenId(const QString &name, const QString &customId)
{
    // A custom id replaces the name entirely: one that reduces to nothing, such as "--", gives an
    // empty id and does not fall back to the name.
    return packageId(customId.isEmpty() ? name : customId);
}

object writtenDocument(const Written &input)
{
    const QString id = writtenId(input.name, input.customId);
    const QString name = input.name.trimmed();
    const QString icon = input.icon.trimmed();
    array categories;
    for (const QString &category : input.categories)
        categories.push_back(json::fromQString(category));
    // Carries the same keys as the metadata importFile builds for a bare file, so readers meet one
    // layout whichever way the package was made. uses_icon and icon_url come from the same trimmed
    // text and cannot disagree.
    object metadata{{"id", json::fromQString(id)},
                    {"display_name", json::fromQString(name.isEmpty() ? titleOf(id) : name)},
                    {"source", "mcp"},
                    {"type", "package"},
                    {"categories", std::move(categories)},
                    {"description", json::fromQString(input.description.trimmed())},
                    {"failed", false},
                    {"error", nullptr},
                    {"uses_icon", !icon.isEmpty()},
                    {"icon_url", icon.isEmpty() ? value(nullptr) : value(json::fromQString(icon))},
                    {"frontend_hints", array()}};
    return document(input.servers, std::move(metadata));
}

// The reference leads into the given document, or to the shared empty object, so the document must
// outlive its use.
const object &metadataOf(const object &document)
{
    const object *metadata = objectAt(document, "metadata");
    const object *package = metadata ? objectAt(*metadata, "pkg_ui_metadata") : nullptr;
    return package ? *package : emptyObject();
}

const object &serversOf(const object &document)
{
    const object *servers = objectAt(document, "mcpServers");
    return servers ? *servers : emptyObject();
}

QList<LaunchSummary> launchSummaries(const object &document)
{
    QList<LaunchSummary> summaries;
    for (const auto &entry : serversOf(document)) {
        LaunchSummary summary;
        summary.name = json::toQString(entry.key());
        const object *server = entry.value().if_object();
        // A server whose value is not an object is still listed by name, so the summaries match
        // the map entry for entry.
        if (!server) {
            summaries << summary;
            continue;
        }
        summary.command = nonEmptyText(*server, "command");
        summary.url = nonEmptyText(*server, "url");
        if (const value *args = server->if_contains("args"); args && args->is_array()) {
            for (const value &arg : args->get_array())
                summary.args << (arg.is_string() ? json::toQString(arg.get_string()) : json::serialize(arg));
        }
        if (const object *env = objectAt(*server, "env")) {
            // Only the names are taken; the values of the variables do not enter the summary.
            for (const auto &variable : *env)
                summary.envNames << json::toQString(variable.key());
        }
        summaries << summary;
    }
    return summaries;
}

} // namespace zorv::mcp
