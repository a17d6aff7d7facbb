#pragma once

// A scripted agent service for the chat controller's tests, and the page's pieces around one
// controller. Header-only: the tests that use it link the page library themselves.

#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "authprovider.h"
#include "chatviewmodel.h"
#include "conversationsprovider.h"
#include "imageattachment.h"
#include "json.h"
#include "localids.h"
#include "preferences.h"
#include "runstream.h"
#include "streamtextstore.h"
#include "texts.h"
#include "tokensprovider.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <memory>
#include <optional>
#include <vector>

// Chats with branches, runs whose events the test sends one by one, requests counted by
// "METHOD /path" (the query left out), failures set per "METHOD /path", and replies that can be
// held back and released later.
//
// A chat is a set of branches, each owning its messages and beginning after an entrypoint
// ("root-message" at the very start); a branch's conversation is the one of the branch owning its
// entrypoint, up to it, followed by its own messages. Chats the service does not know answer 404.
class FakeAgentService : public QObject {
public:
    using Method = QHttpServerRequest::Method;
    using object = boost::json::object;
    using array = boost::json::array;
    using value = boost::json::value;

    struct Branch {
        QString entrypoint = QStringLiteral("root-message");
        QStringList messages;
    };
    struct Chat {
        std::optional<QString> title = QStringLiteral("Untitled"); // none: metadata without a title
        QString current = QStringLiteral("main");
        QStringList branchOrder{QStringLiteral("main")};
        QHash<QString, Branch> branches{{QStringLiteral("main"), Branch{}}};
        QHash<QString, object> entries; // by message id
        QList<std::pair<QString, QString>> artifacts; // id and address, in upload order
        int branchesMade = 0;
    };
    struct Run {
        QString chatId;
        QString branchId;
        QString agent;
        QStringList events;
        QList<QPointer<QWebSocket>> sockets;
        bool ended = false;
    };

    FakeAgentService()
    {
        using zorv::json::fromQString;
        using zorv::json::textMember;
        route(u"/cloud/"_qs, Method::Get, [this](const QStringList &) {
            return cloudAnswer ? reply(*cloudAnswer) : json(object{{"email", "ana@zorv.es"}, {"email_verified", true}});
        });
        route(u"/tokens/"_qs, Method::Get, [this](const QStringList &) { return json(object{{"tokens", balance}}); });
        route(u"/agents/"_qs, Method::Get, [](const QStringList &) {
            return json(object{{"zorv", object{{"agent_id", "zorv"}, {"state", object{{"available", true}}},
                                               {"config", object{{"packages", array{}}}}}}});
        });
        for (const QString &path : {u"/agents/models"_qs, u"/agents/tools"_qs, u"/agents/packages"_qs})
            route(path, Method::Get, [](const QStringList &) { return json(object{}); });
        route(u"/runs/"_qs, Method::Get, [this](const QStringList &) {
            object listed;
            for (const QString &id : std::as_const(runOrder)) {
                if (!runs[id].ended && !forgotten.contains(id))
                    listed[id.toStdString()] = object{{"chat_id", fromQString(runs[id].chatId)},
                                                      {"branch_id", fromQString(runs[id].branchId)}};
            }
            return json(listed);
        });
        route(u"/runs/"_qs, Method::Post, [this](const QStringList &, const QHttpServerRequest &request) {
            const value body = boost::json::parse(request.body().toStdString());
            const QString branch = textMember(body, "branch_id");
            const QString id = startRun(textMember(body, "chat_id"), branch.isEmpty() ? u"main"_qs : branch);
            runs[id].agent = textMember(body, "agent");
            return json(fromQString(id));
        });
        route(u"/runs/<arg>/stop"_qs, Method::Post, [](const QStringList &) { return json(nullptr); });
        route(u"/chats/new"_qs, Method::Post, [this](const QStringList &) { return json(fromQString(addChat())); });
        route(u"/chats/chat_ids"_qs, Method::Get, [this](const QStringList &) {
            array ids;
            for (const QString &id : std::as_const(chatOrder))
                ids.push_back(fromQString(id));
            return json(ids);
        });
        route(u"/chats/<arg>"_qs, Method::Delete, [this](const QStringList &args) {
            if (!chats.remove(args[0]))
                return missing();
            chatOrder.removeAll(args[0]);
            return json(nullptr);
        });
        route(u"/chats/<arg>/state"_qs, Method::Get, [this](const QStringList &args) {
            if (!chats.contains(args[0]))
                return missing();
            return json(object{{"branch_id", fromQString(chats[args[0]].current)}});
        });
        route(u"/chats/<arg>/metadata"_qs, Method::Get, [this](const QStringList &args) {
            if (!chats.contains(args[0]))
                return missing();
            object metadata{{"chat_id", fromQString(args[0])}};
            if (const std::optional<QString> &title = chats[args[0]].title)
                metadata["title"] = fromQString(*title);
            return json(metadata);
        });
        route(u"/chats/<arg>/metadata"_qs, Method::Post, [this](const QStringList &args, const QHttpServerRequest &request) {
            if (!chats.contains(args[0]))
                return missing();
            const value body = boost::json::parse(request.body().toStdString());
            chats[args[0]].title = textMember(body, "title");
            return json(nullptr);
        });
        route(u"/chats/<arg>/tree"_qs, Method::Get, [this](const QStringList &args) {
            if (!chats.contains(args[0]))
                return missing();
            return json(tree(args[0]));
        });
        route(u"/chats/<arg>/messages"_qs, Method::Get, [this](const QStringList &args, const QHttpServerRequest &request) {
            const std::optional<QString> branch = branchAsked(args[0], request);
            if (!branch)
                return missing();
            array list;
            for (const object &item : conversation(args[0], *branch))
                list.push_back(item);
            return json(object{{"branch_id", fromQString(*branch)}, {"messages", list},
                               {"branch_fingerprint", fromQString(fingerprintOf(args[0], *branch))}});
        });
        route(u"/chats/<arg>/messages"_qs, Method::Post, [this](const QStringList &args, const QHttpServerRequest &request) {
            const std::optional<QString> branch = branchAsked(args[0], request);
            if (!branch)
                return missing();
            const value body = boost::json::parse(request.body().toStdString());
            const QString text = textMember(*zorv::json::member(body, "content"), "text");
            // The message's images are not kept: the thread shows it as text.
            addMessage(args[0], u"human"_qs, text, *branch);
            posted << text;
            postedOn << *branch;
            return json(nullptr);
        });
        route(u"/chats/<arg>/artifacts"_qs, Method::Post, [this](const QStringList &args) {
            if (!chats.contains(args[0]))
                return missing();
            const QString id = u"art-%1"_qs.arg(++counter);
            chats[args[0]].artifacts.push_back({id, url().toString() + u"/files/"_qs + id});
            return json(fromQString(id));
        });
        route(u"/chats/<arg>/branch"_qs, Method::Post, [this](const QStringList &args, const QHttpServerRequest &request) {
            const QUrlQuery query(request.url());
            branchQueries << query;
            const QString chatId = args[0];
            const QString from = query.queryItemValue(u"branch_id"_qs);
            const QString messageId = query.queryItemValue(u"message_id"_qs);
            if (!chats.contains(chatId) || !chats[chatId].branches.contains(from))
                return missing();
            const QList<object> seen = conversation(chatId, from);
            qsizetype at = -1;
            for (qsizetype i = 0; i < seen.size(); ++i) {
                if (zorv::json::textMember(seen[i].at("message"), "id") == messageId)
                    at = i;
            }
            if (at < 0)
                return reply({400, R"({"detail": "No such message on that branch"})"});
            Chat &chat = chats[chatId];
            const QString id = u"%1-%2-%3"_qs.arg(query.queryItemValue(u"reason"_qs)).arg(++chat.branchesMade).arg(messageId);
            chat.branches[id].entrypoint = at == 0 ? u"root-message"_qs : zorv::json::textMember(seen[at - 1].at("message"), "id");
            chat.branchOrder << id;
            if (query.queryItemValue(u"change_branch"_qs) == u"true"_qs)
                chat.current = id;
            return json(fromQString(id));
        });
        route(u"/utilities/title"_qs, Method::Get, [this](const QStringList &, const QHttpServerRequest &request) {
            titleTexts << formValue(request, u"text"_qs);
            return json(object{{"title", fromQString(titleReply)}});
        });

        m_server.route(u"/runs/<arg>/events"_qs, [](const QString &, const QHttpServerRequest &, QHttpServerResponder &&) {});
        connect(&m_server, &QHttpServer::newWebSocketConnection, this, [this] {
            while (m_server.hasPendingWebSocketConnections())
                accept(m_server.nextPendingWebSocketConnection().release());
        });
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }

    // Held replies and the accepted sockets go before the server whose connections they sit on.
    ~FakeAgentService() override
    {
        m_held.clear();
        qDeleteAll(findChildren<QWebSocket *>());
    }

    QUrl url() const { return QUrl(u"http://127.0.0.1:%1"_qs.arg(m_port)); }
    int count(const QString &key) const { return int(calls.count(key)); }

    // A new chat, listed last by GET /chats/chat_ids.
    QString addChat(std::optional<QString> title = QStringLiteral("Untitled"))
    {
        const QString id = u"chat-%1"_qs.arg(++counter);
        chats[id].title = std::move(title);
        chatOrder << id;
        return id;
    }
    // A branch made without the page asking, beginning after `entrypoint`.
    void addBranch(const QString &chatId, const QString &branchId, const QString &entrypoint)
    {
        chats[chatId].branches[branchId].entrypoint = entrypoint;
        chats[chatId].branchOrder << branchId;
    }

    object message(const QString &id, const QString &role, const QString &text, bool withFingerprint = true)
    {
        using zorv::json::fromQString;
        object record{{"id", fromQString(id)}, {"role", fromQString(role)},
                      {"content", object{{"text", fromQString(text)}}}, {"artifacts", array{}}, {"metadata", object{}}};
        return object{{"message", record}, {"fingerprint", withFingerprint ? fromQString(u"f-"_qs + id) : value("")}};
    }
    // Appends a message to a branch (the chat's current one when none is named); returns its id.
    QString addMessage(const QString &chatId, const QString &role, const QString &text, const QString &branch = {})
    {
        const QString id = u"m%1"_qs.arg(++counter);
        putMessage(chatId, branch, message(id, role, text));
        return id;
    }
    // Puts an entry on a branch: in place when the branch already owns its id.
    void putMessage(const QString &chatId, const QString &branch, const object &entry)
    {
        Chat &chat = chats[chatId];
        const QString owner = branch.isEmpty() ? chat.current : branch;
        const QString id = zorv::json::textMember(entry.at("message"), "id");
        QStringList &owned = chat.branches[owner].messages;
        if (!owned.contains(id))
            owned << id;
        chat.entries[id] = entry;
    }
    // The conversation as seen from a branch: the branches it forks from, up to its entrypoint,
    // then its own messages.
    QList<object> conversation(const QString &chatId, const QString &branch, int depth = 0) const
    {
        QList<object> seen;
        const auto chat = chats.constFind(chatId);
        if (chat == chats.cend() || !chat->branches.contains(branch) || depth > 32)
            return seen;
        const Branch &own = chat->branches[branch];
        if (own.entrypoint != u"root-message") {
            for (auto it = chat->branches.cbegin(); it != chat->branches.cend(); ++it) {
                const qsizetype at = it->messages.indexOf(own.entrypoint);
                if (at < 0)
                    continue;
                const QList<object> before = conversation(chatId, it.key(), depth + 1);
                for (const object &item : before) {
                    seen << item;
                    if (zorv::json::textMember(item.at("message"), "id") == own.entrypoint)
                        break;
                }
                break;
            }
        }
        for (const QString &id : own.messages)
            seen << chat->entries.value(id);
        return seen;
    }
    QString fingerprintOf(const QString &chatId, const QString &branch = {}) const
    {
        QStringList prints;
        const QString shown = branch.isEmpty() ? chats.value(chatId).current : branch;
        for (const object &item : conversation(chatId, shown))
            prints << zorv::json::textMember(item, "fingerprint");
        return zorv::RunStream::branchFingerprint(prints);
    }
    object tree(const QString &chatId) const
    {
        using zorv::json::fromQString;
        const Chat chat = chats.value(chatId);
        object branches;
        for (const QString &id : chat.branchOrder) {
            array owned;
            for (const QString &messageId : chat.branches[id].messages)
                owned.push_back(fromQString(messageId));
            branches[id.toStdString()] = object{{"messages", owned}, {"entrypoint", fromQString(chat.branches[id].entrypoint)}};
        }
        object artifacts;
        for (const auto &[id, address] : chat.artifacts)
            artifacts[id.toStdString()] = object{{"id", fromQString(id)}, {"content", object{{"url", fromQString(address)}}}};
        return object{{"branches", branches}, {"artifacts", artifacts}};
    }

    // A run the service has in progress on a chat's branch, as if some page had started it.
    QString startRun(const QString &chatId, const QString &branchId = u"main"_qs)
    {
        const QString id = u"run-%1"_qs.arg(++counter);
        runs[id].chatId = chatId;
        runs[id].branchId = branchId;
        runOrder << id;
        return id;
    }
    // Sends one event of a run (seq numbered by the run) to its open sockets, and keeps it for
    // connections that come later.
    void event(const QString &runId, const QString &type, const value &data = nullptr, std::optional<QString> fingerprint = {},
               const value &reason = nullptr)
    {
        Run &run = runs[runId];
        object frame{{"seq", run.events.size() + 1}, {"event_type", zorv::json::fromQString(type)}, {"data", data}};
        if (fingerprint)
            frame["branch_fingerprint"] = zorv::json::fromQString(*fingerprint);
        if (!reason.is_null())
            frame["event_reason"] = reason;
        run.events << zorv::json::serialize(frame);
        for (const QPointer<QWebSocket> &socket : std::as_const(run.sockets)) {
            if (socket)
                socket->sendTextMessage(run.events.back());
        }
    }
    // An agent message of a run: added to the run's branch (unless it is a chunk) and sent.
    void agentMessage(const QString &runId, const QString &type, const QString &id, const QString &text, bool fingerprint = true)
    {
        const Run &run = runs[runId];
        const object entry = message(id, u"ai"_qs, text);
        if (type != u"message.chunk")
            putMessage(run.chatId, run.branchId, entry);
        event(runId, type, entry,
              fingerprint && type != u"message.chunk" ? std::optional(fingerprintOf(run.chatId, run.branchId)) : std::nullopt);
    }
    void end(const QString &runId, const QString &type, const value &reason = nullptr)
    {
        event(runId, type, nullptr, {}, reason);
        runs[runId].ended = true;
        for (const QPointer<QWebSocket> &socket : std::as_const(runs[runId].sockets)) {
            if (socket)
                socket->close();
        }
    }
    // The service restarts and loses the run: it is no longer listed and its stream drops.
    void forget(const QString &runId)
    {
        forgotten.insert(runId);
        for (const QPointer<QWebSocket> &socket : std::as_const(runs[runId].sockets)) {
            if (socket)
                socket->close();
        }
        runs[runId].sockets.clear();
    }
    int openSockets(const QString &runId)
    {
        int open = 0;
        for (const QPointer<QWebSocket> &socket : std::as_const(runs[runId].sockets))
            open += socket && socket->state() == QAbstractSocket::ConnectedState;
        return open;
    }

    // The next request to `key` is answered only at release(), with the reply it would have had
    // when it came.
    void hold(const QString &key) { m_holds << key; }
    int heldCount() const { return int(m_held.size()); }
    void release()
    {
        std::vector<Held> held = std::move(m_held);
        m_held.clear();
        for (Held &reply : held)
            reply.response->write(std::move(*reply.responder));
    }

    QHash<QString, Chat> chats;
    QStringList chatOrder; // as GET /chats/chat_ids lists them: creation order, as tests edit it
    QHash<QString, Run> runs;
    QStringList runOrder;
    QSet<QString> forgotten; // runs a restarted service no longer lists
    QStringList calls;
    QStringList posted;   // texts of POST /chats/{id}/messages
    QStringList postedOn; // and the branch each went to
    QList<QUrlQuery> branchQueries;
    QStringList titleTexts; // the `text` of each GET /utilities/title
    QString titleReply = u"A title"_qs;
    QStringList socketAddresses;
    QHash<QString, std::pair<int, QByteArray>> failures;
    QHash<QString, std::pair<int, QByteArray>> lostReplies; // handled, then answered with this failure
    std::optional<std::pair<int, QByteArray>> cloudAnswer;
    double balance = 12345;
    int counter = 0;

private:
    struct Held {
        std::unique_ptr<QHttpServerResponse> response;
        std::unique_ptr<QHttpServerResponder> responder;
    };

    static QHttpServerResponse json(const value &body)
    {
        return QHttpServerResponse(QByteArrayLiteral("application/json"), zorv::json::serialize(body).toUtf8());
    }
    static QHttpServerResponse reply(const std::pair<int, QByteArray> &answer)
    {
        return QHttpServerResponse(QByteArrayLiteral("application/json"), answer.second,
                                   QHttpServerResponse::StatusCode(answer.first));
    }
    static QHttpServerResponse missing() { return reply({404, R"({"detail": "Not found"})"}); }

    // The branch a request names in `branch`, else the chat's current one; none when the chat or
    // the branch is unknown.
    std::optional<QString> branchAsked(const QString &chatId, const QHttpServerRequest &request) const
    {
        const auto chat = chats.constFind(chatId);
        if (chat == chats.cend())
            return std::nullopt;
        const QUrlQuery query(request.url());
        const QString branch = query.hasQueryItem(u"branch"_qs) ? query.queryItemValue(u"branch"_qs) : chat->current;
        if (!chat->branches.contains(branch))
            return std::nullopt;
        return branch;
    }

    // A query parameter sent form-encoded ('+' for a blank).
    static QString formValue(const QHttpServerRequest &request, const QString &name)
    {
        QByteArray encoded = QUrlQuery(request.url()).queryItemValue(name, QUrl::FullyEncoded).toUtf8();
        return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded.replace('+', ' ')));
    }

    static QString methodName(Method method)
    {
        switch (method) {
        case Method::Get:
            return u"GET"_qs;
        case Method::Post:
            return u"POST"_qs;
        case Method::Delete:
            return u"DELETE"_qs;
        default:
            return u"OTHER"_qs;
        }
    }

    template<typename Handler>
    void route(const QString &rule, Method method, Handler handler)
    {
        const QString key = methodName(method) + u' ' + rule;
        const auto respond = [this, key, handler](const QStringList &args, const QHttpServerRequest &request,
                                                  QHttpServerResponder &&responder) {
            QString path = key;
            for (const QString &arg : args)
                path.replace(path.indexOf(u"<arg>"_qs), 5, arg);
            calls << path;
            auto response = std::make_unique<QHttpServerResponse>([&] {
                if (failures.contains(path))
                    return reply(failures[path]);
                QHttpServerResponse handled = [&] {
                    if constexpr (std::is_invocable_v<Handler, const QStringList &, const QHttpServerRequest &>)
                        return handler(args, request);
                    else
                        return handler(args);
                }();
                // Done, but the answer lost on its way back.
                if (lostReplies.contains(path))
                    return reply(lostReplies[path]);
                return handled;
            }());
            if (m_holds.removeOne(path)) {
                m_held.push_back({std::move(response), std::make_unique<QHttpServerResponder>(std::move(responder))});
                return;
            }
            response->write(std::move(responder));
        };
        if (rule.count(u"<arg>"_qs) == 1)
            m_server.route(rule, method, [respond](const QString &a, const QHttpServerRequest &r, QHttpServerResponder &&out) {
                respond({a}, r, std::move(out));
            });
        else
            m_server.route(rule, method, [respond](const QHttpServerRequest &r, QHttpServerResponder &&out) {
                respond({}, r, std::move(out));
            });
    }
    void accept(QWebSocket *socket)
    {
        socket->setParent(this);
        socketAddresses << socket->requestUrl().toString();
        const QStringList parts = socket->requestUrl().path().split(u'/', Qt::SkipEmptyParts);
        const QString runId = parts.value(1);
        Run &run = runs[runId];
        if (forgotten.contains(runId)) {
            // A restarted service has no such run: the connection goes at once.
            QTimer::singleShot(0, socket, [socket] { socket->close(); });
            return;
        }
        const qint64 since = QUrlQuery(socket->requestUrl()).queryItemValue(u"since"_qs).toLongLong();
        for (qsizetype i = since; i < run.events.size(); ++i)
            socket->sendTextMessage(run.events[i]);
        if (run.ended)
            QTimer::singleShot(0, socket, [socket] { socket->close(); });
        else
            run.sockets << socket;
    }

    QHttpServer m_server;
    quint16 m_port = 0;
    QStringList m_holds;
    std::vector<Held> m_held;
};

// Texts that are their keys, but for the out-of-tokens notice.
class PlainTexts : public zorv::Texts {
public:
    QString language() const override { return m_language; }
    void setLanguage(const QString &language)
    {
        m_language = language;
        emit languageChanged();
    }

protected:
    QString lookup(const QString &key) const override
    {
        return key == u"chat.outOfTokens" ? u"You have {tokens} tokens; {min} needed."_qs : key;
    }

private:
    QString m_language = u"en"_qs;
};

// The page's pieces around one chat controller, signed in with a chat open.
struct Page {
    explicit Page(FakeAgentService &service)
        : client(service.url(), &network), preferences(nullptr), auth(&client, &preferences),
          tokens(&client, &preferences), agents(&client, &preferences),
          chats(&client, &agents, &auth, &store, &ids, &preferences), view(&chats, &tokens, &texts, &store)
    {
        chats.setOnline(true);
        QObject::connect(&auth, &zorv::AuthProvider::statusChanged, &agents,
                         [this] { agents.setAuthenticated(auth.status() == zorv::AuthProvider::Authenticated); });
        auth.start();
        chats.start();
    }
    bool ready()
    {
        return QTest::qWaitFor([this] { return !chats.activeChatId().isEmpty() && agents.hasCurrentAgent(); }, 5000);
    }
    const zorv::ChatState &active() { return *chats.activeChat(); }
    QString chatId() { return chats.activeChatId(); }
    // Sends and waits for the run it starts.
    QString sendAndRun(FakeAgentService &service, const QString &text)
    {
        const int before = int(service.runOrder.size());
        chats.send(text);
        if (!QTest::qWaitFor([&] { return service.runOrder.size() > before && active().run.phase() == zorv::ChatRun::Phase::Running; }, 5000))
            return {};
        const QString runId = service.runOrder.back();
        if (!QTest::qWaitFor([&] { return service.openSockets(runId) > 0; }, 5000))
            return {};
        return runId;
    }

    QNetworkAccessManager network;
    zorv::AgentServiceClient client;
    zorv::Preferences preferences;
    zorv::AuthProvider auth;
    zorv::TokensProvider tokens;
    zorv::AgentsProvider agents;
    zorv::StreamTextStore store;
    zorv::LocalIds ids;
    PlainTexts texts;
    zorv::ConversationsProvider chats;
    zorv::ChatViewModel view;
};

inline QStringList messageIds(const zorv::ChatState &chat)
{
    QStringList ids;
    for (const boost::json::object &item : chat.messages)
        ids << zorv::entry::id(item);
    return ids;
}

// An attached picture as the composer hands it over.
inline zorv::ImageAttachment image(const QString &id)
{
    return {id, QStringLiteral("photo.jpg"), QStringLiteral("data:image/jpeg;base64,/9j/AA==")};
}
