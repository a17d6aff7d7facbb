#include "toolsstandin.h"

#include "json.h"
#include "standinhttp.h"

#include <QHttpServerResponder>
#include <QTcpSocket>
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

// Every kind of terminal sequence a set-up may print: colours, private modes, cursor moves, a
// window title (BEL and ST ends), a link, a charset choice and a carriage-return progress line.
QByteArray withEscapes(int line)
{
    switch (line % 6) {
    case 0:
        return "\x1b[1;32m✔\x1b[0m step " + QByteArray::number(line);
    case 1:
        return "\x1b[?25l\x1b]0;installing\x07progress 10%\r\x1b[2Kprogress 100%\x1b[?25h";
    case 2:
        return "see \x1b]8;;https://example.com/docs\x1b\\the docs\x1b]8;;\x1b\\ for line " + QByteArray::number(line);
    case 3:
        return "\x1b(B\x1b[38;5;208mwarning\x1b[39m: caches cleared";
    case 4:
        return "\x1b]2;title\x1b\\\x1b[3Gmoved \x1b[1A\x1b[1Bback";
    default:
        return "plain line " + QByteArray::number(line) + " with ñ, € and 😀";
    }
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
    addCatalogue();
    addMcpRoutes();
    addPluginRoutes();
    answerUnknownPaths(m_server);
}

namespace {

// A plugin's icon: a rounded square of its colour with its initial, as an SVG data URL.
std::string iconOf(const QString &name, const char *colour)
{
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='96' height='96' viewBox='0 0 96 96'>"
                           "<rect x='6' y='6' width='84' height='84' rx='22' fill='" + QByteArray(colour) + "'/>"
                           "<text x='48' y='62' font-size='44' font-family='sans-serif' font-weight='700' fill='white' "
                           "text-anchor='middle'>" + name.left(1).toUtf8() + "</text></svg>";
    return "data:image/svg+xml;base64," + svg.toBase64().toStdString();
}

} // namespace

void ToolsStandIn::addCatalogue()
{
    struct Entry {
        const char *id;
        const char *name;
        const char *description;
        std::initializer_list<const char *> categories;
    };
    static const Entry entries[] = {
        {"github", "GitHub", "Issues, pull requests and code search.", {"development", "productivity"}},
        {"gitlab", "GitLab", "Merge requests and pipelines.", {"development"}},
        {"jira", "Jira", "Tickets, boards and sprints.", {"productivity", "development"}},
        {"notion", "Notion", "Pages and databases of your workspace.", {"productivity", "writing"}},
        {"slack", "Slack", "Reads and posts messages in channels.", {"communication"}},
        {"gmail", "Gmail", "Searches, reads and drafts e-mail.", {"communication", "productivity"}},
        {"drive", "Drive", "Finds and reads your documents.", {"files", "productivity"}},
        {"dropbox", "Dropbox", "Files in your Dropbox.", {"files"}},
        {"sheets", "Sheets", "Reads and writes spreadsheets.", {"data", "productivity"}},
        {"postgres", "Postgres", "Queries a PostgreSQL database.", {"data", "development"}},
        {"sqlite", "SQLite", "Opens local SQLite files.", {"data"}},
        {"browser", "Browser", "Opens pages and reads them.", {"web"}},
        {"search", "Web Search", "Searches the web.", {"web"}},
        {"maps", "Maps", "Places, routes and travel times.", {"travel"}},
        {"flights", "Flights", "Looks up flights and prices.", {"travel"}},
        {"currency", "Currency", "Exchange rates.", {"finance", "data"}},
        {"stocks", "Stocks", "Quotes and company facts.", {"finance"}},
        {"invoices", "Invoices", "Drafts and sends invoices.", {"finance", "productivity"}},
        {"spotify", "Spotify", "Plays and finds music.", {"media"}},
        {"youtube", "YouTube", "Finds videos and their transcripts.", {"media", "web"}},
        {"photos", "Photos", "Searches your photo library.", {"media", "files"}},
        {"figma", "Figma", "Reads frames and comments.", {"design"}},
        {"icons", "Icon Finder", "Finds icons by meaning.", {"design"}},
        {"docker", "Docker", "Containers and images on this machine.", {"development"}},
        {"kubernetes", "Kubernetes", "Pods, logs and deployments.", {"development"}},
        {"shell", "Shell", "Runs commands in a sandbox.", {"development"}},
        {"wikipedia", "Wikipedia", "Articles and summaries.", {"web", "language"}},
        {"dictionary", "Dictionary", "Meanings, synonyms and examples.", {"language", "writing"}},
        {"grammar", "Grammar", "Checks grammar and style.", {"writing", "language"}},
        {"pdf", "PDF Tools", "Reads, splits and merges PDFs.", {"files"}},
        {"ocr", "OCR", "Text from pictures.", {"media", "files"}},
        {"todo", "To-do", "Lists and reminders.", {"productivity"}},
        {"timer", "Timer", "Timers and alarms.", {}},
        {"news", "News", "Headlines by topic.", {"web"}},
        {"recipes", "Recipes", "Recipes by what is in the fridge.", {"home"}},
        {"home", "Home", "Lights and plugs at home.", {"home"}},
        {"fitness", "Fitness", "", {"health"}},
    };
    static const char *const colours[] = {"#8b7cff", "#4cc9f0", "#3ddc97", "#ff9f43", "#ff6b7a", "#f368e0"};
    int index = 0;
    for (const Entry &entry : entries) {
        array categories;
        for (const char *category : entry.categories)
            categories.push_back(category);
        object record = plugin(entry.id, entry.name, entry.description, std::move(categories),
                               index % 3 == 0 ? "1.0.0" : index % 3 == 1 ? "0.4.2" : "2.1.0");
        // Every fifth has no picture, so the cube shows too.
        if (index % 5 != 4)
            record["icon_url"] = json::fromQString(QString::fromStdString(iconOf(QString::fromLatin1(entry.name), colours[index % 6])));
        m_plugins.push_back(std::move(record));
        ++index;
    }
}

quint16 ToolsStandIn::listen(quint16 port)
{
    return m_front.listen(port);
}

boost::json::array ToolsStandIn::installedPackages() const
{
    // An MCP server's package metadata becomes its package record; a plugin becomes a package of its own id.
    array packages;
    QStringList listed = m_mcpOrder;
    for (auto it = m_lingering.cbegin(); it != m_lingering.cend(); ++it)
        listed << it.key();
    for (const QString &id : listed) {
        const object &metadata = m_mcps.contains(id) ? m_mcps[id] : m_lingering[id].metadata;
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

void ToolsStandIn::countReload()
{
    for (auto it = m_lingering.begin(); it != m_lingering.end();) {
        if (--it->reloads <= 0)
            it = m_lingering.erase(it);
        else
            ++it;
    }
}

void ToolsStandIn::addMcpRoutes()
{
    m_server.route(QStringLiteral("/_standin/mcp-setup"), Method::Post, [this](const QHttpServerRequest &request) {
        const auto body = jsonBody(request);
        if (!body)
            return errorReply(Status::UnprocessableEntity, QStringLiteral("a JSON object is required"));
        auto number = [&](const char *key, int fallback) {
            const auto found = json::numberMember(*body, key);
            return found ? int(*found) : fallback;
        };
        setUp.lines = std::max(0, number("lines", 0));
        setUp.linesPerPiece = std::max(1, number("lines_per_piece", 1));
        setUp.pieceMs = number("piece_ms", -1);
        setUp.escapes = json::boolMember(*body, "escapes");
        setUp.status = number("status", 0);
        setUp.cut = json::boolMember(*body, "cut");
        setUp.lingerReloads = std::max(0, number("linger_reloads", 0));
        // A marketplace of that many plugins, for measuring a large one.
        for (int count = number("plugins", 0), next = int(m_plugins.size()); next < count; ++next) {
            const QByteArray id = "generated-" + QByteArray::number(next);
            const QByteArray name = "Generated plugin " + QByteArray::number(next);
            const QByteArray description = "Does thing number " + QByteArray::number(next) + " for your agents.";
            m_plugins.push_back(plugin(id.constData(), name.constData(), description.constData(),
                                       array{json::fromQString(u"group-"_qs + QString::number(next % 23))}, "1.0.0"));
        }
        return emptyReply();
    });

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
        m_mcpServers.insert(id, servers->get_object());
        m_lingering.remove(id);
        return jsonReply(json::fromQString(id));
    });

    m_server.route(QStringLiteral("/mcp/initialize/<arg>"), Method::Post,
                   [this](const QString &id, const QHttpServerRequest &, QHttpServerResponder &&responder) {
        if (!m_mcps.contains(id)) {
            responder.write(QByteArrayLiteral("{\"detail\":\"No such MCP server\"}"), QByteArrayLiteral("application/json"),
                            QHttpServerResponder::StatusCode::NotFound);
            return;
        }
        const object &servers = m_mcpServers[id];
        const bool failing = setUp.status >= 400 || servers.contains("fail-setup");
        const bool cut = setUp.cut || servers.contains("cut-setup");
        if (failing) {
            const int status = setUp.status >= 400 ? setUp.status : 500;
            responder.write(QByteArrayLiteral("{\"detail\":\"The server's set-up exited with code 1: npm ERR! 404 Not Found\"}"),
                            QByteArrayLiteral("application/json"), QHttpServerResponder::StatusCode(status));
            return;
        }
        // The output arrives piece by piece while the set-up "runs".
        QList<QByteArray> pieces;
        if (setUp.lines > 0) {
            QByteArray piece;
            for (int line = 0; line < setUp.lines; ++line) {
                piece += (setUp.escapes ? withEscapes(line) : "line " + QByteArray::number(line) + " of the set-up output, as a tool prints it") + '\n';
                if ((line + 1) % setUp.linesPerPiece == 0) {
                    pieces << piece;
                    piece.clear();
                }
            }
            if (!piece.isEmpty())
                pieces << piece;
        } else {
            pieces = initialisationOutput(id);
            if (setUp.escapes) {
                for (int line = 0; line < 6; ++line)
                    pieces << withEscapes(line) + '\n';
            }
        }
        qint64 total = 0;
        for (const QByteArray &piece : pieces)
            total += piece.size();
        auto live = std::make_shared<QHttpServerResponder>(std::move(responder));
        live->writeStatusLine(QHttpServerResponder::StatusCode::Ok);
        live->writeHeaders({{"Content-Type", "text/plain; charset=utf-8"}, {"Content-Length", QByteArray::number(total)}});
        const int interval = setUp.pieceMs >= 0 ? setUp.pieceMs : pieceIntervalMs;
        // A cut body stops halfway and the connection closes, short of its length.
        const qsizetype sent = cut ? std::max<qsizetype>(1, pieces.size() / 2) : pieces.size();
        for (qsizetype i = 0; i < sent; ++i)
            QTimer::singleShot(int(i + 1) * interval, this, [live, piece = pieces[i]] { live->writeBody(piece); });
        if (cut) {
            QTimer::singleShot(int(sent + 1) * interval, this, [live] {
                if (QTcpSocket *socket = live->socket())
                    socket->abort();
            });
        }
    });

    m_server.route(QStringLiteral("/mcp/uninstall/<arg>"), Method::Delete, [this](const QString &id) {
        const object metadata = m_mcps.value(id);
        if (!m_mcps.remove(id))
            return errorReply(Status::NotFound, QStringLiteral("No such MCP server"));
        m_mcpServers.remove(id);
        if (setUp.lingerReloads > 0)
            m_lingering.insert(id, Lingering{metadata, setUp.lingerReloads});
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
