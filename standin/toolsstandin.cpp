#include "toolsstandin.h"

#include "json.h"
#include "standinhttp.h"

#include <QHttpServerResponder>
#include <QTimer>

#include <memory>

namespace zorv::standin {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;
using boost::json::array;
using boost::json::object;

namespace {

object plugin(const char *id, const char *name, const char *description, array categories, const char *version)
{
    return object{{"plugin_id", id}, {"display_name", name}, {"name", id}, {"description", description},
                  {"categories", std::move(categories)}, {"version", version}, {"installed", false},
                  {"icon_url", nullptr}};
}

// What a server's set-up prints: coloured lines, with "€" cut between two pieces on purpose.
QList<QByteArray> initialisationOutput(const QString &id)
{
    const QByteArray name = id.toUtf8();
    return {QByteArray("\x1b[36m▶ Preparing ") + name + "\x1b[0m\n",
            QByteArray("Installing dependencies… cost 0,00 \xe2\x82"),
            QByteArray("\xac\n\x1b[32m✔ ") + name + " is ready\x1b[0m\n",
            QByteArray("Tools found: 3\n")};
}

} // namespace

ToolsStandIn::ToolsStandIn(Faults *faults, QObject *parent)
    : QObject(parent), m_front(m_server, QStringLiteral("tools"), faults ? faults : &m_ownFaults)
{
    m_plugins.push_back(plugin("weather", "Weather", "Forecasts for any city.", array{"data", "travel"}, "1.2.0"));
    m_plugins.push_back(plugin("calendar", "Calendar", "Reads and creates events.", array{"productivity"}, "0.9.1"));
    m_plugins.push_back(plugin("translator", "Translator", "", array{"language"}, "2.0.0"));
    addMcpRoutes();
    addPluginRoutes();
    answerUnknownPaths(m_server);
}

quint16 ToolsStandIn::listen(quint16 port)
{
    return m_front.listen(port);
}

boost::json::array ToolsStandIn::installedPackages() const
{
    // An MCP server's package metadata becomes its package record; a plugin becomes a package of its own id.
    array packages;
    for (const QString &id : m_mcpOrder) {
        const object &metadata = m_mcps[id];
        object record{{"package_id", json::fromQString(id)}, {"display_name", json::fromQString(id)}, {"description", nullptr},
                      {"source", "mcp"}, {"type", "package"}, {"categories", array()}, {"icon_url", nullptr},
                      {"frontend_hints", array()}, {"failed", false}, {"error", nullptr}};
        for (const auto &[key, field] : metadata) {
            if (key != "id")
                record[key] = field;
        }
        const bool failed = record.at("failed").is_bool() && record.at("failed").get_bool();
        record["state"] = object{{"available", !failed}, {"error_description", record.at("error")}};
        record["subpackages"] = array();
        packages.push_back(std::move(record));
    }
    for (const auto &item : m_plugins) {
        if (!item.at("installed").as_bool())
            continue;
        packages.push_back(object{{"package_id", item.at("plugin_id")}, {"display_name", item.at("display_name")},
                                  {"description", item.at("description")}, {"source", "plugin"}, {"type", "package"},
                                  {"categories", item.at("categories")}, {"icon_url", item.at("icon_url")},
                                  {"frontend_hints", array()},
                                  {"state", object{{"available", true}, {"error_description", nullptr}}},
                                  {"subpackages", array()}});
    }
    return packages;
}

void ToolsStandIn::addMcpRoutes()
{
    m_server.route(QStringLiteral("/mcp/install"), Method::Post, [this](const QHttpServerRequest &request) {
        const auto body = jsonBody(request);
        const auto *servers = body ? body->if_contains("mcpServers") : nullptr;
        if (!servers || !servers->is_object() || servers->get_object().empty())
            return errorReply(Status::UnprocessableEntity, QStringLiteral("mcpServers must be a non-empty object"));
        for (const auto &server : servers->get_object()) {
            if (!server.value().is_object())
                return errorReply(Status::UnprocessableEntity, QStringLiteral("every server must be an object"));
        }
        const auto *metadata = body->if_contains("metadata");
        const auto *package = metadata && metadata->is_object() ? metadata->get_object().if_contains("pkg_ui_metadata") : nullptr;
        const QString id = package && package->is_object() && package->get_object().contains("id")
                               ? json::stringOr(package->at("id")) : QString();
        if (id.isEmpty())
            return errorReply(Status::UnprocessableEntity, QStringLiteral("metadata.pkg_ui_metadata.id is required"));
        if (!m_mcps.contains(id))
            m_mcpOrder << id;
        m_mcps.insert(id, package->get_object());
        return jsonReply(json::fromQString(id));
    });

    m_server.route(QStringLiteral("/mcp/initialize/<arg>"), Method::Post,
                   [this](const QString &id, const QHttpServerRequest &, QHttpServerResponder &&responder) {
        if (!m_mcps.contains(id)) {
            responder.write(QByteArrayLiteral("{\"detail\":\"No such MCP server\"}"), QByteArrayLiteral("application/json"),
                            QHttpServerResponder::StatusCode::NotFound);
            return;
        }
        // The output arrives piece by piece while the set-up "runs".
        const QList<QByteArray> pieces = initialisationOutput(id);
        qint64 total = 0;
        for (const QByteArray &piece : pieces)
            total += piece.size();
        auto live = std::make_shared<QHttpServerResponder>(std::move(responder));
        live->writeStatusLine(QHttpServerResponder::StatusCode::Ok);
        live->writeHeaders({{"Content-Type", "text/plain; charset=utf-8"}, {"Content-Length", QByteArray::number(total)}});
        for (qsizetype i = 0; i < pieces.size(); ++i)
            QTimer::singleShot(int(i + 1) * pieceIntervalMs, this, [live, piece = pieces[i]] { live->writeBody(piece); });
    });

    m_server.route(QStringLiteral("/mcp/uninstall/<arg>"), Method::Delete, [this](const QString &id) {
        if (!m_mcps.remove(id))
            return errorReply(Status::NotFound, QStringLiteral("No such MCP server"));
        m_mcpOrder.removeAll(id);
        return emptyReply();
    });

    m_server.route(QStringLiteral("/action_db/reload"), Method::Post, [] { return emptyReply(); });
}

void ToolsStandIn::addPluginRoutes()
{
    m_server.route(QStringLiteral("/plugins/list"), Method::Get, [this] { return jsonReply(object{{"plugins", m_plugins}}); });

    auto setInstalled = [this](const QHttpServerRequest &request, bool installed) {
        const auto body = jsonBody(request);
        if (!body || !body->contains("plugin_id"))
            return errorReply(Status::UnprocessableEntity, QStringLiteral("plugin_id is required"));
        const auto id = body->at("plugin_id");
        for (auto &item : m_plugins) {
            if (item.at("plugin_id") == id) {
                item.as_object()["installed"] = installed;
                return emptyReply();
            }
        }
        return errorReply(Status::NotFound, QStringLiteral("No such plugin"));
    };
    m_server.route(QStringLiteral("/plugins/download"), Method::Post,
                   [setInstalled](const QHttpServerRequest &request) { return setInstalled(request, true); });
    m_server.route(QStringLiteral("/plugins/uninstall"), Method::Post,
                   [setInstalled](const QHttpServerRequest &request) { return setInstalled(request, false); });
}

} // namespace zorv::standin
