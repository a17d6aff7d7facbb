/*
 * Serves catalogues of agents, models, tools and packages from JSON objects in memory. The
 * constructor fills them with fixed records, merges the packages and registers the routes; from
 * then on the GET routes send the objects as they are at that moment, and the POST and DELETE
 * routes change them in place. Agent edits therefore show in the next reply but are not written to
 * disk here. Packages are kept twice: a built-in list that stays as constructed, and the served
 * list, which reloadPackages() rebuilds from it plus whatever installedPackages returns.
 */
#include "agentsstandin.h"

#include "json.h"
#include "standinhttp.h"

namespace zorv::standin {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;
using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

// Builds one catalogue record. A null error becomes a JSON null, so error_description is present
// either way; available is set separately and is not derived from it. The /agents/new route builds
// the same layout by hand, so a change to the layout belongs in both places.
object agent(const char *id, const char *name, const char *description, const char *accent, const char *secondary,
             const char *glow, bool available, const char *error, array packages)
{
    return object{{"agent_id", id},
                  {"frontend_info", object{{"display_name", name}, {"description", description},
                                           {"visuals", object{{"accent_color", accent}, {"accent_color_secondary", secondary},
                                                              {"glow_color", glow}}}}},
                  {"state", object{{"available", available}, {"error_description", error ? value(error) : value(nullptr)}}},
                  {"config", object{{"model", "openai:gpt-5.4-mini"}, {"type", "assistant"}, {"packages", std::move(packages)},
                                    {"tools", array{"web_search"}}, {"prompt", "You are a helpful assistant."}}}};
}

// Builds a package that is available and has no icon. The constructor overwrites icon_url or state
// afterwards for the few that differ.
object package(const char *id, const char *name, const char *description, array subpackages, array hints,
               const char *source = "builtin")
{
    return object{{"package_id", id}, {"display_name", name}, {"description", description}, {"source", source},
                  {"state", object{{"available", true}, {"error_description", nullptr}}},
                  {"subpackages", std::move(subpackages)}, {"icon_url", nullptr}, {"frontend_hints", std::move(hints)}};
}

// A small round picture, so that packages with an icon show one.
constexpr const char *roundIcon = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAeElEQVR42u2Xyw0AIAhDncOji7izC+oCxg9UqAlNuNoniVBTCv2m3mpflZvxM5BbYyiI1lwFgTIXQewOy7lMCwZxa3wKYmKuhkCYryBMbi/uAtJc1IUACABKANNn6D6IKEax+zKiWMfugYQiklGEUopYTvMxCb3SAN+j40GiofyvAAAAAElFTkSuQmCC";

} // namespace

// The routes registered here capture this, so the object has to live for as long as the server can
// still call them. signedIn is asked again on each request that needs it, not once at the start.
AgentsStandIn::AgentsStandIn(QHttpServer &server, std::function<bool()> signedIn, bool withAgents, QObject *parent)
    : QObject(parent), m_signedIn(std::move(signedIn))
{
    m_agents["zorv"] = agent("zorv", "Zorv", "Your everyday assistant.", "#8B7CFF", "#4CC9F0", "#6A5CFF", true, nullptr,
                             array{"web", "files"});
    // Unavailable with a reason, unlike the sandbox package below, whose state has no
    // error_description at all.
    m_agents["atlas"] = agent("atlas", "Atlas", "Plans trips and routes.", "#3DDC97", "#1B998B", "#0F7D6B", false,
                              "The model of this agent is not reachable.", array{"web"});
    m_agents["nova"] = agent("nova", "Nova", "Writes, edits and polishes your texts.", "#FF8A5B", "#FFD166", "#FF5D8F", true,
                             nullptr, array{"writing", "web", "files", "calendar"});
    m_agents["scribe"] = agent("scribe", "Scribe", "Takes notes and keeps them tidy.", "#9A9AA8", "#5D5D6A", "#303036", true,
                               nullptr, array());
    // A null pricing leaves the member out of the record altogether, which differs from the "0"
    // and "free" that other models carry.
    auto model = [this](const char *id, const char *description, const char *pricing) {
        object record{{"id", id}, {"description", description}};
        if (pricing)
            record["pricing"] = pricing;
        m_models[id] = std::move(record);
    };
    // Prices in one unit, tokens of the balance per thousand of the model's: the price meter reads
    // the first number, so a list that mixed units would rank the models wrongly.
    model("openai:gpt-5.4-mini", "Fast and cheap, good at most everyday work.", "150 tokens / 1K");
    model("openai:gpt-4.1-nano", "The smallest one: quick answers, short context.", "50 tokens / 1K");
    model("google/gemini-3-pro", "Long context, careful answers.", nullptr);
    model("anthropic:claude-opus-5", "Deep reasoning and long, careful writing.", "4800 tokens / 1K");
    model("anthropic:claude-haiku-5", "Light and quick.", "320 tokens / 1K");
    model("deepseek:deepseek-v4", "Strong at code and mathematics.", "640 tokens / 1K");
    model("x-ai:grok-5", "Up to date with the news.", "1450 tokens / 1K");
    model("poolside:malibu-2", "Made for programming work.", "2600 tokens / 1K");
    model("local:llama-4-8b", "Runs on this machine.", "0");
    model("mistral/large-3", "European, multilingual.", "free");
    m_tools["web_search"] = object{{"tool_id", "web_search"}, {"description", "Searches the web."}};
    m_tools["read_file"] = object{{"tool_id", "read_file"}, {"description", "Reads a local file."}};
    m_builtinPackages["web"] = package("web", "Web", "Search and read pages.", array{"browser"}, array());
    m_builtinPackages["browser"] = package("browser", "Browser", "Opens pages.", array(), array());
    // The empty display name is a case of its own: a reader of the catalogue gets only the id to
    // tell this package by.
    m_builtinPackages["files"] = package("files", "", "Reads and writes files.", array(), array());
    m_builtinPackages["writing"] = package("writing", "Writing", "Style, grammar and tone.", array{"dictionary", "files"}, array());
    // Points back to writing, which lists dictionary as a subpackage. Code that follows
    // subpackages has to remember which ones it has visited, or it would go round for ever.
    m_builtinPackages["dictionary"] = package("dictionary", "Dictionary", "Words and their meanings.", array{"writing"}, array());
    m_builtinPackages["calendar"] = package("calendar", "Calendar", "Reads and plans your days.", array{"reminders"}, array());
    m_builtinPackages["reminders"] = package("reminders", "Reminders", "Tells you on time.", array(), array());
    m_builtinPackages["internal"] = package("internal", "Internal", "Never shown.", array(), array{"hidden"});
    // Brings the browser along too, which web brought first; its icon is a picture.
    m_builtinPackages["research"] = package("research", "Research", "Finds sources and sums them up.",
                                            array{"browser", "reminders"}, array());
    m_builtinPackages["research"].as_object()["icon_url"] = roundIcon;
    // Unavailable, and the service does not say why.
    m_builtinPackages["sandbox"] = package("sandbox", "Sandbox", "Runs code in isolation.", array(), array(), "mcp");
    m_builtinPackages["sandbox"].as_object()["state"] = object{{"available", false}};
    // Only the agents go; models, tools and packages stay, so a first agent can still be created
    // from them.
    if (!withAgents)
        m_agents.clear();
    // installedPackages cannot have been set yet, as the object is still being constructed, so
    // this first load yields the built-in packages alone. Installed ones join through the reload
    // route.
    reloadPackages();
    addRoutes(server);
}

void AgentsStandIn::reloadPackages()
{
    // Starting again from the built-in list is what drops packages that have been uninstalled
    // since the last reload.
    m_packages = m_builtinPackages;
    // Tools have no separate built-in list, so those of MCP servers are found by their prefix and
    // removed before the current ones are added. erase() returns the position to look at next, so
    // the iterator is advanced only when an entry stays.
    for (auto it = m_tools.begin(); it != m_tools.end();) {
        if (it->key().starts_with("mcp:"))
            it = m_tools.erase(it);
        else
            ++it;
    }
    if (installedPackages) {
        for (const auto &record : installedPackages()) {
            // Records that are not objects or have no package_id are skipped, since the id is the
            // key they are stored under.
            if (!record.is_object() || !record.get_object().contains("package_id"))
                continue;
            // An installed package with the id of a built-in one replaces it in the served list.
            // The built-in record itself is untouched and returns on the first reload without the
            // installed one.
            m_packages[record.at("package_id").as_string()] = record;
            // An MCP server's tools are named after it, as the tools service names them.
            if (json::textMember(record, "source") == u"mcp") {
                // A server with the id "notes" gets mcp:notes.search, mcp:notes.read and
                // mcp:notes.status. The "mcp:" prefix must match the one the clean-up loop above
                // looks for, or these tools would outlast their server.
                const std::string id(record.at("package_id").as_string());
                for (const char *tool : {"search", "read", "status"}) {
                    const std::string toolId = "mcp:" + id + "." + tool;
                    m_tools[toolId] = object{{"tool_id", toolId}, {"description", "A tool of the MCP server."}};
                }
            }
        }
    }
}

// Writes a value at a dotted path inside the record. For "config.model" the loop steps into config
// once and the last part, model, is then set there; a key without a dot sets a member of the
// record itself. split() returns at least one part, even for an empty key, so last() always has
// something to read.
bool AgentsStandIn::setDotted(object &record, const QString &key, const value &newValue)
{
    const QStringList parts = key.split(u'.');
    object *current = &record;
    for (qsizetype i = 0; i < parts.size() - 1; ++i) {
        value &next = (*current)[json::fromQString(parts[i])];
        // A missing step is created as null by the lookup, and a step holding a plain value cannot
        // contain members; both become an empty object, and the plain value is lost.
        if (!next.is_object())
            next = object();
        current = &next.as_object();
    }
    // Refuses an empty key and one that ends in a dot, such as "config.", which name no member to
    // set.
    if (parts.last().isEmpty())
        return false;
    (*current)[json::fromQString(parts.last())] = newValue;
    return true;
}

void AgentsStandIn::addRoutes(QHttpServer &server)
{
    server.route(QStringLiteral("/agents/"), Method::Get, [this] { return jsonReply(m_agents); });
    server.route(QStringLiteral("/agents/models"), Method::Get, [this] {
        // The model list is the only route here that asks for a signed-in user.
        if (!m_signedIn())
            return errorReply(Status::Unauthorized, QStringLiteral("Not signed in"));
        return jsonReply(m_models);
    });
    server.route(QStringLiteral("/agents/tools"), Method::Get, [this] { return jsonReply(m_tools); });
    server.route(QStringLiteral("/agents/packages"), Method::Get, [this] { return jsonReply(m_packages); });
    server.route(QStringLiteral("/agents/packages/reload"), Method::Post, [this] {
        reloadPackages();
        return emptyReply();
    });
    server.route(QStringLiteral("/agents/prompts/default"), Method::Get,
                 [] { return jsonReply(value("You are a helpful assistant. Answer briefly and clearly.")); });
    // The wizard's creation record becomes a catalogue record like the built-in ones.
    server.route(QStringLiteral("/agents/new"), Method::Post, [this](const QHttpServerRequest &request) {
        // The body may be absent, and the text helper dereferences it without looking. It may only
        // be called once body has been checked, which the order of the || conditions below
        // ensures.
        const auto body = jsonBody(request);
        const auto text = [&body](const char *name) -> std::optional<QString> {
            const value *found = body->if_contains(name);
            return found && found->is_string() ? std::optional(json::stringOr(*found)) : std::nullopt;
        };
        // Only agent_id must be more than blanks; the other texts have to be strings but may be
        // empty. The contents of visuals are stored as they come, provided it is an object.
        if (!body || !text("agent_id") || text("agent_id")->trimmed().isEmpty() || !text("display_name") || !text("model_id")
            || !text("prompt") || !text("description") || !body->contains("visuals") || !body->at("visuals").is_object())
            return errorReply(Status::UnprocessableEntity,
                              QStringLiteral("agent_id, display_name, model_id, prompt, description and visuals are required"));
        const QString id = *text("agent_id");
        // Checked before the write, because assigning through the key would silently replace the
        // existing agent.
        if (m_agents.contains(json::fromQString(id)))
            return errorReply(Status::Conflict, QStringLiteral("An agent with this id already exists"));
        m_agents[json::fromQString(id)] = object{
            {"agent_id", json::fromQString(id)},
            {"frontend_info", object{{"display_name", json::fromQString(*text("display_name"))},
                                     {"description", json::fromQString(*text("description"))},
                                     {"visuals", body->at("visuals")}}},
            {"state", object{{"available", true}, {"error_description", nullptr}}},
            {"config", object{{"model", json::fromQString(*text("model_id"))}, {"type", "assistant"}, {"packages", array()},
                              {"tools", array()}, {"prompt", json::fromQString(*text("prompt"))}}}};
        return emptyReply();
    });
    server.route(QStringLiteral("/agents/<arg>/edit"), Method::Post, [this](const QString &id, const QHttpServerRequest &request) {
        // Points into m_agents, so edits through it change the served record directly. It is null
        // for an unknown id, and that is answered before problems with the body are.
        auto *record = m_agents.if_contains(json::fromQString(id));
        const auto body = jsonBody(request);
        if (!record)
            return errorReply(Status::NotFound, QStringLiteral("No such agent"));
        if (!body || !body->contains("key") || !body->contains("value"))
            return errorReply(Status::UnprocessableEntity, QStringLiteral("key and value are required"));
        // Edited under "metadata", read back under "frontend_info", as the real service does.
        QString key = json::stringOr(body->at("key"));
        // "metadata." is 9 characters long, hence mid(9): "metadata.display_name" becomes
        // "frontend_info.display_name". The bare key "metadata" has no dot and is not translated.
        if (key.startsWith(QLatin1String("metadata.")))
            key = QStringLiteral("frontend_info.") + key.mid(9);
        if (!setDotted(record->as_object(), key, body->at("value")))
            return errorReply(Status::UnprocessableEntity, QStringLiteral("invalid key"));
        return emptyReply();
    });
    server.route(QStringLiteral("/agents/<arg>/model"), Method::Post, [this](const QString &id, const QHttpServerRequest &request) {
        auto *record = m_agents.if_contains(json::fromQString(id));
        const QString model = queryValue(request, QStringLiteral("model_id")).value_or(QString());
        if (!record)
            return errorReply(Status::NotFound, QStringLiteral("No such agent"));
        // A request without model_id arrives here as an empty name and gets the same answer as an
        // unknown model.
        if (!m_models.contains(json::fromQString(model)))
            return errorReply(Status::NotFound, QStringLiteral("No such model"));
        // The result can be ignored: the path is fixed and its last part is not empty, so
        // setDotted() cannot refuse it.
        setDotted(record->as_object(), QStringLiteral("config.model"), json::fromQString(model));
        return emptyReply();
    });
    server.route(QStringLiteral("/agents/<arg>/packages"), Method::Post, [this](const QString &id, const QHttpServerRequest &request) {
        auto *record = m_agents.if_contains(json::fromQString(id));
        const QString action = queryValue(request, QStringLiteral("action")).value_or(QString());
        const QString packageId = queryValue(request, QStringLiteral("pkg_id")).value_or(QString());
        if (!record)
            return errorReply(Status::NotFound, QStringLiteral("No such agent"));
        if ((action != u"add" && action != u"remove") || packageId.isEmpty())
            return errorReply(Status::UnprocessableEntity, QStringLiteral("action (add or remove) and pkg_id are required"));
        // Only adding needs the package to be in the catalogue. An agent can still drop one that
        // has left it since, such as an uninstalled server's.
        if (action == u"add" && !m_packages.contains(json::fromQString(packageId)))
            return errorReply(Status::NotFound, QStringLiteral("No such package"));
        // The edit route can put any JSON value at config or config.packages, so both are checked
        // and replaced by empty containers when they have the wrong type; as_object() and
        // as_array() would throw otherwise.
        value &config = record->as_object()["config"];
        if (!config.is_object())
            config = object();
        value &packages = config.as_object()["packages"];
        if (!packages.is_array())
            packages = array();
        array &list = packages.as_array();
        const value item = json::fromQString(packageId);
        // Adding a package that is already listed, or removing one that is not, changes nothing
        // and still succeeds, so a repeated request does no harm and the list gets no duplicate
        // from here.
        const auto at = std::find(list.begin(), list.end(), item);
        if (action == u"add" && at == list.end())
            list.push_back(item);
        else if (action == u"remove" && at != list.end())
            list.erase(at);
        return emptyReply();
    });
    server.route(QStringLiteral("/agents/<arg>"), Method::Delete, [this](const QString &id) {
        // erase() by key returns how many entries it removed, so 0 means that the id was unknown.
        if (!m_agents.erase(json::fromQString(id)))
            return errorReply(Status::NotFound, QStringLiteral("No such agent"));
        return emptyReply();
    });
}

} // namespace zorv::standin
