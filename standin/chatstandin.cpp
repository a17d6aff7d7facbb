#include "chatstandin.h"

#include "json.h"
#include "runstream.h"
#include "standinhttp.h"

#include <QCryptographicHash>
#include <QHttpServerResponder>
#include <QTimer>
#include <QUrlQuery>

namespace zorv::standin {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;
using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

QString textOf(const object &message)
{
    if (const auto *content = message.if_contains("content"); content && content->is_object()) {
        if (const auto *text = content->get_object().if_contains("text"))
            return json::stringOr(*text);
    }
    return {};
}

// The demo agent's answer: it shows off the renderer when asked, and echoes otherwise.
QString demoReply(const QString &prompt, const QString &base)
{
    const QString lower = prompt.toLower();
    if (lower.contains(u"markdown") || lower.contains(u"demo")) {
        return QStringLiteral(
            "## Lo que puedo mostrar\n\nUn párrafo con **negrita**, *cursiva*, `código` y un "
            "[enlace](https://example.com).\n\n- Primer punto\n- Segundo punto\n  1. Anidado\n\n"
            "| Modelo | Precio |\n|---|---|\n| gpt-5.4-mini | 0,15 € |\n| zorv-large | 1,20 € |\n\n"
            "```python\nprint(\"hola, Zorv\")\n```\n\n"
            "![Portada de novedades](%1/news/zorv-0.2.2/cover.png)\n\n"
            "¿Te quedas sin tokens? [Recarga aquí](zorv://recharge).").arg(base);
    }
    return QStringLiteral("Has dicho: «%1». Soy el agente de demostración de Zorv: pídeme una *demo* de "
                          "Markdown, usa la palabra *herramienta* para ver una llamada, o *falla* para un error.")
        .arg(prompt);
}

} // namespace

ChatStandIn::ChatStandIn(QHttpServer &server, AccountAccess account, Faults *faults, QObject *parent)
    : QObject(parent), m_server(server), m_account(std::move(account)), m_faults(faults)
{
    addChatRoutes(server);
    addRunRoutes(server);
    connect(&server, &QHttpServer::newWebSocketConnection, this, [this] {
        while (m_server.hasPendingWebSocketConnections())
            acceptSocket(m_server.nextPendingWebSocketConnection());
    });
}

ChatStandIn::Chat *ChatStandIn::chat(const QString &id)
{
    auto it = m_chats.find(id);
    return it == m_chats.end() ? nullptr : &*it;
}

QStringList ChatStandIn::conversation(const Chat &chat, const QString &branchId) const
{
    const auto branch = chat.branches.constFind(branchId);
    if (branch == chat.branches.constEnd())
        return {};
    QStringList before;
    if (branch->entrypoint != u"root-message") {
        for (auto it = chat.branches.constBegin(); it != chat.branches.constEnd(); ++it) {
            if (it.key() != branchId && it->messages.contains(branch->entrypoint)) {
                const QStringList parent = conversation(chat, it.key());
                before = parent.mid(0, parent.indexOf(branch->entrypoint) + 1);
                break;
            }
        }
    }
    return before + branch->messages;
}

boost::json::object ChatStandIn::entry(const Chat &chat, const QString &messageId) const
{
    const object message = chat.messages.value(messageId);
    const QByteArray digest = QCryptographicHash::hash(json::serialize(message).toUtf8(), QCryptographicHash::Sha256);
    return object{{"message", message}, {"fingerprint", json::fromQString(QString::fromLatin1(digest.toHex().left(16)))}};
}

boost::json::array ChatStandIn::entries(const Chat &chat, const QString &branchId) const
{
    array list;
    for (const QString &id : conversation(chat, branchId))
        list.push_back(entry(chat, id));
    return list;
}

QString ChatStandIn::branchFingerprint(const Chat &chat, const QString &branchId) const
{
    QStringList fingerprints;
    for (const QString &id : conversation(chat, branchId))
        fingerprints << json::stringOr(entry(chat, id).at("fingerprint"));
    return RunStream::branchFingerprint(fingerprints);
}

QString ChatStandIn::addMessage(Chat &chat, const QString &branchId, boost::json::object message)
{
    const QString id = QStringLiteral("msg-%1").arg(++m_counter);
    message["id"] = json::fromQString(id);
    chat.messages.insert(id, std::move(message));
    chat.branches[branchId].messages.append(id);
    return id;
}

void ChatStandIn::addChatRoutes(QHttpServer &server)
{
    server.route(QStringLiteral("/chats/new"), Method::Post, [this] {
        const QString id = QStringLiteral("chat-%1").arg(++m_counter);
        Chat created;
        created.branchOrder << QStringLiteral("main");
        created.branches.insert(QStringLiteral("main"), Branch{{}, QStringLiteral("root-message")});
        m_chats.insert(id, created);
        m_chatOrder.append(id); // oldest first: the history shows them the other way round
        return jsonReply(json::fromQString(id));
    });
    server.route(QStringLiteral("/chats/chat_ids"), Method::Get, [this] {
        array ids;
        for (const QString &id : std::as_const(m_chatOrder))
            ids.push_back(json::fromQString(id));
        return jsonReply(ids);
    });
    server.route(QStringLiteral("/chats/<arg>/metadata"), [this](const QString &id, const QHttpServerRequest &request) {
        Chat *found = chat(id);
        if (!found)
            return errorReply(Status::NotFound, QStringLiteral("No such chat"));
        if (request.method() == Method::Post) {
            const auto body = jsonBody(request);
            if (!body || !body->contains("title") || !body->at("title").is_string())
                return errorReply(Status::UnprocessableEntity, QStringLiteral("title must be a text"));
            found->title = json::stringOr(body->at("title"));
            return emptyReply();
        }
        return jsonReply(object{{"chat_id", json::fromQString(id)}, {"title", json::fromQString(found->title)}});
    });
    server.route(QStringLiteral("/chats/<arg>"), Method::Delete, [this](const QString &id) {
        if (!m_chats.remove(id))
            return errorReply(Status::NotFound, QStringLiteral("No such chat"));
        m_chatOrder.removeAll(id);
        return emptyReply();
    });
    server.route(QStringLiteral("/chats/<arg>/state"), Method::Get, [this](const QString &id) {
        Chat *found = chat(id);
        if (!found)
            return errorReply(Status::NotFound, QStringLiteral("No such chat"));
        return jsonReply(object{{"branch_id", json::fromQString(found->currentBranch)}});
    });
    server.route(QStringLiteral("/chats/<arg>/messages"), [this](const QString &id, const QHttpServerRequest &request) {
        Chat *found = chat(id);
        if (!found)
            return errorReply(Status::NotFound, QStringLiteral("No such chat"));
        const QString branch = queryValue(request, QStringLiteral("branch")).value_or(found->currentBranch);
        if (!found->branches.contains(branch))
            return errorReply(Status::NotFound, QStringLiteral("No such branch"));
        if (request.method() == Method::Post) {
            const auto body = jsonBody(request);
            const value *content = body ? body->if_contains("content") : nullptr;
            const value *artifacts = body ? body->if_contains("artifacts") : nullptr;
            if (!content || !content->is_object() || !content->get_object().contains("text")
                || !content->get_object().at("text").is_string() || (artifacts && !artifacts->is_array()))
                return errorReply(Status::UnprocessableEntity, QStringLiteral("content.text must be a text and artifacts a list"));
            object message{{"role", "human"},
                           {"content", body->at("content")},
                           {"artifacts", body->contains("artifacts") ? body->at("artifacts") : value(array())},
                           {"metadata", object()}};
            addMessage(*found, branch, std::move(message));
            // A run working on this branch did not write that message: its watchers should reload.
            for (const auto &run : std::as_const(m_runs)) {
                if (!run->finished && run->chatId == id && run->branchId == branch)
                    publish(*run, QStringLiteral("run.sync_required"), nullptr);
            }
            return emptyReply();
        }
        return jsonReply(object{{"branch_id", json::fromQString(branch)},
                                {"messages", entries(*found, branch)},
                                {"branch_fingerprint", json::fromQString(branchFingerprint(*found, branch))}});
    });
    server.route(QStringLiteral("/chats/<arg>/artifacts"), Method::Post, [this](const QString &id, const QHttpServerRequest &request) {
        Chat *found = chat(id);
        const auto body = jsonBody(request);
        if (!found)
            return errorReply(Status::NotFound, QStringLiteral("No such chat"));
        if (!body || !body->contains("loader"))
            return errorReply(Status::UnprocessableEntity, QStringLiteral("loader is required"));
        const QString artifactId = QStringLiteral("art-%1").arg(++m_counter);
        const auto &loader = body->at("loader");
        const QString mime = loader.is_object() && loader.get_object().contains("mime_type")
                                 ? json::stringOr(loader.at("mime_type")) : QStringLiteral("image/jpeg");
        const QByteArray data = QByteArray::fromBase64(
            (loader.is_object() && loader.get_object().contains("base64") ? json::stringOr(loader.at("base64")) : QString()).toLatin1());
        if (data.isEmpty())
            return errorReply(Status::UnprocessableEntity, QStringLiteral("loader.base64 holds no data"));
        found->artifactOrder << artifactId;
        found->artifactTypes.insert(artifactId, mime);
        found->artifactData.insert(artifactId, data);
        emit changed();
        return jsonReply(json::fromQString(artifactId));
    });
    server.route(QStringLiteral("/chats/<arg>/artifacts/<arg>"), Method::Get, [this](const QString &id, const QString &artifactId) {
        Chat *found = chat(id);
        if (!found || !found->artifactData.contains(artifactId))
            return errorReply(Status::NotFound, QStringLiteral("No such artifact"));
        return QHttpServerResponse(found->artifactTypes.value(artifactId).toLatin1(), found->artifactData.value(artifactId));
    });
    server.route(QStringLiteral("/chats/<arg>/tree"), Method::Get, [this](const QString &id) {
        Chat *found = chat(id);
        if (!found)
            return errorReply(Status::NotFound, QStringLiteral("No such chat"));
        object branches;
        for (const QString &branchId : std::as_const(found->branchOrder)) {
            const Branch &branch = found->branches[branchId];
            array messages;
            for (const QString &message : branch.messages)
                messages.push_back(json::fromQString(message));
            branches[json::fromQString(branchId)] = object{{"messages", messages}, {"entrypoint", json::fromQString(branch.entrypoint)}};
        }
        object artifacts;
        for (const QString &artifactId : std::as_const(found->artifactOrder))
            artifacts[json::fromQString(artifactId)] = object{
                {"type", "image"},
                {"content", object{{"url", json::fromQString(QStringLiteral("%1/chats/%2/artifacts/%3").arg(m_base, id, artifactId))},
                                   {"mime_type", json::fromQString(found->artifactTypes.value(artifactId))}}}};
        return jsonReply(object{{"branches", branches}, {"artifacts", artifacts}});
    });
    server.route(QStringLiteral("/chats/<arg>/branch"), Method::Post, [this](const QString &id, const QHttpServerRequest &request) {
        Chat *found = chat(id);
        if (!found)
            return errorReply(Status::NotFound, QStringLiteral("No such chat"));
        const QString from = queryValue(request, QStringLiteral("branch_id")).value_or(found->currentBranch);
        const QString messageId = queryValue(request, QStringLiteral("message_id")).value_or(QString());
        const QStringList path = conversation(*found, from);
        const qsizetype at = path.indexOf(messageId);
        if (at < 0)
            return errorReply(Status::NotFound, QStringLiteral("The message is not on that branch"));
        QString reason = queryValue(request, QStringLiteral("reason")).value_or(QStringLiteral("branch"));
        if (reason != u"edit" && reason != u"retry")
            reason = QStringLiteral("branch");
        const QString branchId = QStringLiteral("%1-%2-%3").arg(reason, QString::number(++found->branchCounter), messageId);
        found->branchOrder << branchId;
        found->branches.insert(branchId, Branch{{}, at == 0 ? QStringLiteral("root-message") : path.at(at - 1)});
        if (queryValue(request, QStringLiteral("change_branch")) == u"true")
            found->currentBranch = branchId;
        return jsonReply(json::fromQString(branchId));
    });
    server.route(QStringLiteral("/utilities/title"), Method::Get, [](const QHttpServerRequest &request) {
        QStringList words = queryValue(request, QStringLiteral("text")).value_or(QString()).simplified().split(u' ', Qt::SkipEmptyParts);
        words = words.mid(0, 5);
        QString title = words.join(u' ');
        if (!title.isEmpty())
            title[0] = title[0].toUpper();
        return jsonReply(object{{"title", json::fromQString(title.isEmpty() ? QStringLiteral("Untitled") : title)}});
    });
}

void ChatStandIn::addRunRoutes(QHttpServer &server)
{
    server.route(QStringLiteral("/runs/"), [this](const QHttpServerRequest &request) {
        if (request.method() == Method::Get) {
            object runs;
            for (auto it = m_runs.constBegin(); it != m_runs.constEnd(); ++it) {
                if (!(*it)->finished)
                    runs[json::fromQString(it.key())] = object{{"chat_id", json::fromQString((*it)->chatId)},
                                                                {"branch_id", json::fromQString((*it)->branchId)}};
            }
            return jsonReply(runs);
        }
        if (!m_account.signedIn())
            return errorReply(Status::BadRequest, QStringLiteral("You must be signed in to start a run"));
        const auto body = jsonBody(request);
        if (!body || !body->contains("chat_id") || !body->contains("branch_id") || !body->contains("agent"))
            return errorReply(Status::UnprocessableEntity, QStringLiteral("chat_id, branch_id and agent are required"));
        const QString chatId = json::stringOr(body->at("chat_id"));
        const QString branchId = json::stringOr(body->at("branch_id"));
        Chat *found = chat(chatId);
        if (!found || !found->branches.contains(branchId))
            return errorReply(Status::NotFound, QStringLiteral("No such chat or branch"));
        QString prompt;
        for (const QString &id : conversation(*found, branchId)) {
            if (json::stringOr(found->messages.value(id).at("role")) == u"human")
                prompt = textOf(found->messages.value(id));
        }
        auto run = std::make_shared<Run>();
        run->id = QStringLiteral("run-%1").arg(++m_counter);
        run->chatId = chatId;
        run->branchId = branchId;
        m_runs.insert(run->id, run);
        QTimer::singleShot(0, this, [this, id = run->id, prompt] { startDemo(id, prompt); });
        return jsonReply(json::fromQString(run->id));
    });
    // The run streams: the upgrade to a WebSocket is taken over by acceptSocket(); the route only
    // has to exist (and stay silent) for the server to hand the connection on.
    server.route(QStringLiteral("/runs/<arg>/events"),
                 [](const QString &, const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                     if (request.value(QByteArrayLiteral("upgrade")).compare("websocket", Qt::CaseInsensitive) != 0)
                         responder.write(QByteArrayLiteral("{\"detail\":\"This address takes a WebSocket\"}"),
                                         QByteArrayLiteral("application/json"),
                                         QHttpServerResponder::StatusCode::BadRequest);
                 });
    server.route(QStringLiteral("/runs/<arg>/stop"), Method::Post, [this](const QString &id) {
        const auto run = m_runs.value(id);
        if (!run)
            return errorReply(Status::NotFound, QStringLiteral("No such run"));
        run->stopRequested = true;
        return emptyReply();
    });
}

void ChatStandIn::acceptSocket(std::unique_ptr<QWebSocket> socket)
{
    QWebSocket *raw = socket.release();
    raw->setParent(this);
    connect(raw, &QWebSocket::disconnected, raw, &QObject::deleteLater);
    const QUrl url = raw->requestUrl();
    const QStringList parts = url.path().split(u'/', Qt::SkipEmptyParts); // runs, {id}, events
    const auto run = parts.size() == 3 && parts[0] == u"runs" && parts[2] == u"events" ? m_runs.value(parts[1]) : nullptr;
    if (!run) {
        raw->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no such run"));
        return;
    }
    ++m_streamStats.connections;
    const qint64 since = QUrlQuery(url).queryItemValue(QStringLiteral("since")).toLongLong();
    for (qsizetype i = std::max<qint64>(0, since); i < run->events.size(); ++i) {
        if (!sendFrame(raw, run->events[i]))
            return;
    }
    if (run->finished)
        QTimer::singleShot(0, raw, [raw] { raw->close(); }); // once the socket has finished its own start
    else
        run->sockets << raw;
}

void ChatStandIn::publish(Run &run, const QString &type, const value &data, const QString &fingerprint, const value &reason)
{
    object frame{{"seq", run.events.size() + 1}, {"event_type", json::fromQString(type)}, {"data", data}};
    if (!fingerprint.isEmpty())
        frame["branch_fingerprint"] = json::fromQString(fingerprint);
    if (!reason.is_null())
        frame["event_reason"] = reason;
    const QString text = json::serialize(frame);
    run.events << text;
    for (const auto &socket : std::as_const(run.sockets)) {
        if (socket)
            sendFrame(socket, text);
    }
    emit changed();
}

bool ChatStandIn::sendFrame(QWebSocket *socket, const QString &text)
{
    socket->sendTextMessage(text);
    const int sent = socket->property("zorvFramesSent").toInt() + 1;
    socket->setProperty("zorvFramesSent", sent);
    if (m_faults && m_faults->malformedAfter() > 0 && sent == m_faults->malformedAfter()) {
        socket->sendTextMessage(QStringLiteral("{\"seq\": this is not JSON"));
        ++m_streamStats.malformedFrames;
    }
    if (m_faults && m_faults->dropEvery() > 0 && sent % m_faults->dropEvery() == 0) {
        ++m_streamStats.drops;
        socket->flush();
        socket->abort();
        return false;
    }
    return true;
}

void ChatStandIn::forgetRuns()
{
    for (const auto &run : std::as_const(m_runs)) {
        run->forgotten = true;
        for (const auto &socket : std::as_const(run->sockets)) {
            if (socket)
                socket->abort();
        }
        run->sockets.clear();
    }
    m_runs.clear();
}

void ChatStandIn::finish(Run &run, const QString &type, const value &reason)
{
    publish(run, type, nullptr, {}, reason);
    run.finished = true;
    for (const auto &socket : std::as_const(run.sockets)) {
        if (socket)
            socket->close();
    }
    run.sockets.clear();
}

void ChatStandIn::startDemo(const QString &runId, const QString &prompt)
{
    const auto run = m_runs.value(runId);
    if (!run || run->forgotten)
        return;
    if (m_account.balance() < 50) {
        finish(*run, QStringLiteral("run.unsufficient_tokens"));
        return;
    }
    const QString lower = prompt.toLower();
    if (lower.contains(u"falla") || lower.contains(u"fail")) {
        finish(*run, QStringLiteral("run.failed"),
               object{{"metadata", object{{"error", "The demo agent failed, as you asked."}}}});
        return;
    }
    m_account.spend(12);

    auto step = std::make_shared<std::function<void(int)>>();
    const bool withTool = lower.contains(u"herramienta") || lower.contains(u"tool");
    const QString reply = demoReply(prompt, m_base);
    const QStringList words = reply.split(u' ');
    auto toolId = std::make_shared<QString>();
    auto replyId = std::make_shared<QString>();

    // One step per tick: the tool call (when asked), then the reply a few words at a time.
    // The closure holds itself weakly; pending timers hold it strongly, so it is freed once done.
    std::weak_ptr<std::function<void(int)>> self = step;
    *step = [this, run, self, withTool, words, toolId, replyId, prompt](int index) {
        if (run->forgotten)
            return;
        Chat *found = chat(run->chatId);
        if (!found) {
            finish(*run, QStringLiteral("run.failed"), object{{"metadata", object{{"error", "The chat was deleted."}}}});
            return;
        }
        if (run->stopRequested) {
            finish(*run, QStringLiteral("run.stopped"));
            return;
        }
        int next = index + 1;
        int delay = chunkIntervalMs;
        if (withTool && index == 0) {
            *toolId = addMessage(*found, run->branchId,
                                 object{{"role", "tool"},
                                        {"content", object{{"tool_call_id", "call-1"}, {"tool_name", "web_search"},
                                                           {"tool_input", object{{"query", json::fromQString(prompt)}, {"limit", 3}}},
                                                           {"tool_output", nullptr}, {"resolved", false}}},
                                        {"artifacts", array()}, {"metadata", object()}});
            publish(*run, QStringLiteral("message.created"), entry(*found, *toolId), branchFingerprint(*found, run->branchId));
            delay = 600;
        } else if (withTool && index == 1) {
            auto &content = found->messages[*toolId]["content"].as_object();
            content["tool_output"] = object{{"results", array{"https://example.com/1", "https://example.com/2"}}};
            content["resolved"] = true;
            publish(*run, QStringLiteral("message.updated"), entry(*found, *toolId), branchFingerprint(*found, run->branchId));
        } else {
            const int offset = withTool ? 2 : 0;
            const int shown = std::min<int>(int(words.size()), (index - offset + 1) * 3);
            const QString text = QStringList(words.mid(0, shown)).join(u' ');
            if (replyId->isEmpty())
                *replyId = addMessage(*found, run->branchId,
                                      object{{"role", "ai"}, {"content", object{{"text", ""}}}, {"artifacts", array()}, {"metadata", object()}});
            found->messages[*replyId]["content"].as_object()["text"] = json::fromQString(text);
            if (shown < words.size()) {
                publish(*run, QStringLiteral("message.chunk"), entry(*found, *replyId));
            } else {
                publish(*run, QStringLiteral("message.updated"), entry(*found, *replyId), branchFingerprint(*found, run->branchId));
                finish(*run, QStringLiteral("run.completed"));
                return;
            }
        }
        if (auto again = self.lock())
            QTimer::singleShot(delay, this, [again, next] { (*again)(next); });
    };
    (*step)(0);
}

object ChatStandIn::saveState() const
{
    array chats;
    for (const QString &id : m_chatOrder) {
        const Chat &item = m_chats[id];
        object branches;
        for (const QString &branchId : item.branchOrder) {
            const Branch &branch = item.branches[branchId];
            array messages;
            for (const QString &message : branch.messages)
                messages.push_back(json::fromQString(message));
            branches[json::fromQString(branchId)] = object{{"messages", messages}, {"entrypoint", json::fromQString(branch.entrypoint)}};
        }
        object messages;
        for (const QString &branchId : item.branchOrder) {
            for (const QString &message : item.branches[branchId].messages)
                messages[json::fromQString(message)] = item.messages.value(message);
        }
        array artifacts;
        for (const QString &artifactId : item.artifactOrder) {
            artifacts.push_back(object{{"id", json::fromQString(artifactId)},
                                       {"mime_type", json::fromQString(item.artifactTypes.value(artifactId))},
                                       {"base64", json::fromQString(QString::fromLatin1(item.artifactData.value(artifactId).toBase64()))}});
        }
        chats.push_back(object{{"id", json::fromQString(id)},
                               {"title", json::fromQString(item.title)},
                               {"current_branch", json::fromQString(item.currentBranch)},
                               {"branch_counter", item.branchCounter},
                               {"branches", branches},
                               {"messages", messages},
                               {"artifacts", artifacts}});
    }
    return object{{"counter", m_counter}, {"chats", chats}};
}

void ChatStandIn::loadState(const object &state)
{
    if (const auto *counter = state.if_contains("counter"); counter && counter->is_int64())
        m_counter = std::max(m_counter, int(counter->get_int64()));
    const auto *chats = state.if_contains("chats");
    if (!chats || !chats->is_array())
        return;
    const auto text = [](const object &record, const char *name) {
        const auto *found = record.if_contains(name);
        return found ? json::stringOr(*found) : QString();
    };
    for (const auto &entry : chats->get_array()) {
        if (!entry.is_object())
            continue;
        const object &record = entry.get_object();
        const QString id = text(record, "id");
        if (id.isEmpty() || m_chats.contains(id))
            continue;
        Chat item;
        item.title = text(record, "title");
        item.currentBranch = text(record, "current_branch");
        if (const auto *counter = record.if_contains("branch_counter"); counter && counter->is_int64())
            item.branchCounter = int(counter->get_int64());
        if (const auto *branches = record.if_contains("branches"); branches && branches->is_object()) {
            for (const auto &[branchId, branch] : branches->get_object()) {
                if (!branch.is_object())
                    continue;
                Branch loaded{{}, text(branch.get_object(), "entrypoint")};
                if (const auto *messages = branch.get_object().if_contains("messages"); messages && messages->is_array()) {
                    for (const auto &message : messages->get_array())
                        loaded.messages << json::stringOr(message);
                }
                item.branchOrder << json::toQString(branchId);
                item.branches.insert(json::toQString(branchId), loaded);
            }
        }
        if (const auto *messages = record.if_contains("messages"); messages && messages->is_object()) {
            for (const auto &[messageId, message] : messages->get_object()) {
                if (message.is_object())
                    item.messages.insert(json::toQString(messageId), message.get_object());
            }
        }
        if (const auto *artifacts = record.if_contains("artifacts"); artifacts && artifacts->is_array()) {
            for (const auto &artifact : artifacts->get_array()) {
                if (!artifact.is_object())
                    continue;
                const QString artifactId = text(artifact.get_object(), "id");
                item.artifactOrder << artifactId;
                item.artifactTypes.insert(artifactId, text(artifact.get_object(), "mime_type"));
                item.artifactData.insert(artifactId, QByteArray::fromBase64(text(artifact.get_object(), "base64").toLatin1()));
            }
        }
        if (!item.branches.contains(item.currentBranch))
            continue; // a chat without its current branch would answer nothing sensible
        m_chats.insert(id, item);
        m_chatOrder << id;
    }
}

} // namespace zorv::standin
