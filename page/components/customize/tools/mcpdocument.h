#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <boost/json.hpp>

#include <optional>

// The install document every MCP installation sends, and the text rules that build its metadata.
namespace zorv::mcp {

// Error codes of a refused document; the user sees the text of "mcp.err." + code.
inline constexpr const char *NotJson = "notJson";
inline constexpr const char *NotObject = "notObject";
inline constexpr const char *NoServers = "noServers";
inline constexpr const char *EmptyServers = "emptyServers";
inline constexpr const char *BadServers = "badServers";
inline constexpr const char *BadMetadata = "badMetadata";

// A package id from any text: compatibility-decomposed, ASCII only, runs of other characters as
// one "_", no "_" at either end, lower case. May be empty.
QString packageId(const QString &text);
// A display title from a package id: "mi_paquete_nandu" gives "Mi Paquete Nandu".
QString titleOf(const QString &id);

// An error code, or empty when the value is an object of objects with at least one entry.
QString checkServerMap(const boost::json::value &map);

// Whether an icon address may be shown: a data URL of an image, or http(s). Anything else
// (file:, qrc:, javascript:) shows the cube instead.
bool isShowableIcon(const QString &url);

struct Parsed {
    QString error; // empty on success
    boost::json::object document; // mcpServers and metadata.pkg_ui_metadata
};

// An MCP file, from its text and file name, as the document to install.
Parsed importFile(QByteArrayView text, const QString &fileName);

// The create dialog's servers text: a whole MCP file or only its server map.
struct ServersCheck {
    QString error;
    boost::json::object map;
};
ServersCheck checkServersText(const QString &text);

// What the create dialog fills in.
struct Written {
    QString name;
    QString description;
    QString customId;
    QStringList categories;
    QString icon; // a data URL, or empty
    boost::json::object servers;
};
QString writtenId(const QString &name, const QString &customId);
boost::json::object writtenDocument(const Written &input);

// The package metadata inside a document (an empty object when it has none).
const boost::json::object &metadataOf(const boost::json::object &document);
const boost::json::object &serversOf(const boost::json::object &document);

// What will run, for the confirmation: per server its name, command, arguments exactly as
// written, and the names of its environment variables (never their values).
struct LaunchSummary {
    QString name;
    QString command;   // empty when the server has none (a remote server's url shows instead)
    QStringList args;
    QString url;
    QStringList envNames;
};
QList<LaunchSummary> launchSummaries(const boost::json::object &document);

} // namespace zorv::mcp
