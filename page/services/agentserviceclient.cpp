/*
 * Sends requests to the agent service over HTTP and returns the replies as coroutine tasks. An
 * operation fills in the path, query and body and calls getJson, postJson, deleteJson or getText;
 * these start the request through send, wait in completed and check the status. Small adapters
 * then reduce the decoded reply to what the operation promises: nothing, JSON, a text, a number or
 * a list. A request that gets no full answer ends in NetworkError, and an answer outside 200 to
 * 299 in ApiError.
 */
#include "agentserviceclient.h"

#include "httpreply.h"
#include "json.h"
#include "requests.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zorv {
namespace {

using boost::json::object;
using boost::json::value;

// Serves as the Accept value and, in postJson, also as the Content-Type of the body.
const QByteArray jsonAccept = "application/json";

// A reply that is not JSON becomes a null value instead of an error, so callers cannot tell it
// from a JSON null.
value jsonOf(const ReplyValue &reply)
{
    return reply.kind == ReplyValue::Kind::Json ? reply.json : value();
}

// The named member of an object reply, or null.
value memberOf(const ReplyValue &reply, const char *name)
{
    // A reply that is not JSON, an absent member and a member that is null all give the same
    // result. The member is returned as a copy, so it may outlive the reply it came from.
    const value *member = reply.kind == ReplyValue::Kind::Json ? json::member(reply.json, name) : nullptr;
    return member ? *member : value(nullptr);
}

// HTTP/2 answers carry no reason phrase; the fixed text keeps an error message from being empty
// then.
QString statusText(QNetworkReply *reply)
{
    const QString text = http::statusText(reply);
    return text.isEmpty() ? u"Request failed"_s : text;
}

using http::statusOf;

// Waits for a reply to finish. A reply that never reached the service, was cut off or was
// aborted is a NetworkError, whatever status came first.
QCoro::Task<QPointer<QNetworkReply>> completed(QNetworkReply *started)
{
    // The reply may be deleted while this coroutine is suspended. The QPointer turns null in that
    // case, which the check after the wait reports as a cancelled request.
    QPointer<QNetworkReply> reply(started);
    co_await http::ReplyDone(reply);
    if (!reply)
        throw NetworkError(u"request cancelled"_s);
    // Scheduled before the checks, so the reply is also released when they throw. Deletion waits
    // for the event loop, which means a caller must read the reply before it suspends again, as
    // finish and getText do.
    reply->deleteLater();
    // The test looks at the HTTP status and not at the reply's error code, because Qt also reports
    // 4xx and 5xx answers as errors. Those must pass through here so that their body can still be
    // read for the details.
    if (statusOf(reply) == 0 || http::isCutShort(reply))
        throw NetworkError(reply->errorString());
    co_return reply;
}

// Request bodies are built outside the coroutines: GCC 12 miscompiles braced initialisers
// holding string literals inside a coroutine body.
value titleBody(const QString &title)
{
    return object{{"title", json::fromQString(title)}};
}

// For the text "hola" and one id "a1" the body has role human, content with text hola, and
// artifacts with one entry of id a1 and direction input. Without ids the artifacts member is still
// sent, as an empty array.
value messageBody(const QString &text, const QStringList &artifactIds)
{
    boost::json::array artifacts;
    for (const QString &id : artifactIds)
        artifacts.push_back(object{{"id", json::fromQString(id)}, {"direction", "input"}});
    return object{{"role", "human"}, {"content", object{{"text", json::fromQString(text)}}}, {"artifacts", std::move(artifacts)}};
}

value imageArtifactBody(const QString &base64, const QString &mimeType)
{
    return object{{"type", "image"},
                  {"loader", object{{"base64", json::fromQString(base64)}, {"mime_type", json::fromQString(mimeType)}}}};
}

value runBody(const QString &chatId, const QString &branchId, const QString &agentId)
{
    return object{{"chat_id", json::fromQString(chatId)},
                  {"branch_id", json::fromQString(branchId)},
                  {"agent", json::fromQString(agentId)}};
}

// The new value can be any JSON type, since an agent's fields are edited one at a time by key.
value editBody(const QString &key, value newValue)
{
    return object{{"key", json::fromQString(key)}, {"value", std::move(newValue)}};
}

// The generation record over its default: no input images.
value generationBody(const object &record)
{
    // The default goes in first and the loop overwrites by key, so an image_input in the record
    // replaces the empty array. The other way round, the default would wipe out the caller's
    // images.
    object body{{"image_input", boost::json::array()}};
    for (const auto &member : record)
        body[member.key()] = member.value();
    return body;
}

} // namespace

AgentServiceClient::AgentServiceClient(QUrl base, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_base(http::serviceBase(base)), m_network(network)
{
}

AgentServiceClient::~AgentServiceClient() = default;

void AgentServiceClient::shutDown()
{
    m_requests.close();
}

// Returns a started reply or throws, so callers need no null check. It is called from coroutine
// bodies, which means its exceptions travel in the task and surface where that is awaited.
QNetworkReply *AgentServiceClient::send(QNetworkRequest request, const QByteArray &method,
                                        const std::optional<QByteArray> &body, const QPointer<AbortSignal> &abort)
{
    // A segment of "." or ".." is resolved away in a URL: with the chat id "..", /chats/../state
    // would mean /state, another endpoint. Percent-encoding does not prevent this, as %2E counts
    // as a dot, so such an id is refused before anything is sent.
    if (hasDotSegment(request.url()))
        throw std::invalid_argument("an id made of dots only cannot be sent in a path");
    if (QNetworkReply *reply = m_requests.start(m_network, std::move(request), method, body, abort))
        return reply;
    throw NetworkError(u"request cancelled"_s);
}

// Replacing just the first four letters covers both schemes, as the s of https stays: http becomes
// ws and https becomes wss. An address with another scheme is returned as it is.
QUrl AgentServiceClient::webSocketBase() const
{
    QString text = m_base.toString();
    if (text.startsWith(u"http"_s, Qt::CaseInsensitive))
        text.replace(0, 4, u"ws"_s);
    return QUrl(text);
}

// The path is appended as text and not resolved against the base, so a base with a path of its own
// keeps it: /api and /runs/ give /api/runs/. Joining and parsing in encoded form keeps the escapes
// already made in the ids and the query.
QUrl AgentServiceClient::address(const QString &path, const QueryParams &query) const
{
    return QUrl::fromEncoded((m_base.toString(QUrl::FullyEncoded) + path + encodeQuery(query)).toUtf8(),
                             QUrl::TolerantMode);
}

// The body is decoded before the status is judged, because a failed request explains itself there:
// detailOf looks in the decoded reply, with the status text as its fallback. Redirects that arrive
// here as a 3xx answer count as failures too.
QCoro::Task<ReplyValue> AgentServiceClient::finish(QNetworkReply *started)
{
    const QPointer<QNetworkReply> reply = co_await completed(started);
    const ReplyValue value = ReplyValue::decode(reply->readAll());
    const int status = statusOf(reply);
    if (status < 200 || status > 299)
        throw ApiError(status, detailOf(value, statusText(reply)));
    co_return value;
}

// Parameters are taken by value because a coroutine keeps them in its own frame; a reference could
// dangle once the caller goes on while the request is running.
QCoro::Task<ReplyValue> AgentServiceClient::getJson(QString path, QueryParams query, QPointer<AbortSignal> abort)
{
    QNetworkRequest request(address(path, query));
    request.setRawHeader("Accept", jsonAccept);
    co_return co_await finish(send(request, "GET", std::nullopt, abort));
}

// An empty optional means a request without a body. An optional that holds a JSON null is still a
// body and gets a Content-Type.
QCoro::Task<ReplyValue> AgentServiceClient::postJson(QString path, std::optional<boost::json::value> body,
                                                     QueryParams query, QPointer<AbortSignal> abort)
{
    QNetworkRequest request(address(path, query));
    request.setRawHeader("Accept", jsonAccept);
    if (!body) // no body, so no Content-Type either (Qt would invent a form one)
        co_return co_await finish(send(request, "POST", std::nullopt, abort));
    request.setRawHeader("Content-Type", jsonAccept);
    co_return co_await finish(send(request, "POST", json::serialize(*body).toUtf8(), abort));
}

QCoro::Task<ReplyValue> AgentServiceClient::deleteJson(QString path, QueryParams query)
{
    QNetworkRequest request(address(path, query));
    request.setRawHeader("Accept", jsonAccept);
    co_return co_await finish(send(request, "DELETE"));
}

// A successful body is returned as UTF-8 text without decoding, so content that happens to look
// like JSON arrives unchanged.
QCoro::Task<QString> AgentServiceClient::getText(QString path, QueryParams query)
{
    QNetworkRequest request(address(path, query));
    request.setRawHeader("Accept", "text/markdown, text/plain, */*");
    const QPointer<QNetworkReply> reply = co_await completed(send(request, "GET"));
    const QByteArray body = reply->readAll();
    const int status = statusOf(reply);
    if (status >= 200 && status <= 299)
        co_return QString::fromUtf8(body);
    const QString fallback = statusText(reply);
    // Only a failed reply is parsed. Its details are used when it is JSON; any other body, such as
    // an HTML error page, is left out of the message in favour of the status text.
    ReplyValue parsed = ReplyValue::decode(body);
    throw ApiError(status, parsed.kind == ReplyValue::Kind::Json ? detailOf(parsed, fallback) : fallback);
}

// The operations below are plain functions that build their request and hand the request's task to a
// small coroutine adapter: GCC 12 cannot compile braced initialisers inside a coroutine body.
namespace {

// Awaiting is still needed although the value is dropped, since this is how a NetworkError or
// ApiError reaches the caller. QCoro tasks can be moved but not copied, hence the std::move here
// and in the other adapters.
QCoro::Task<> discard(QCoro::Task<ReplyValue> request)
{
    co_await std::move(request);
}

QCoro::Task<value> asJson(QCoro::Task<ReplyValue> request)
{
    co_return jsonOf(co_await std::move(request));
}

QCoro::Task<QString> asText(QCoro::Task<ReplyValue> request)
{
    co_return (co_await std::move(request)).asText();
}

// `name` is a bare pointer used after the wait, so it must point to text that lasts, such as the
// string literals passed below.
QCoro::Task<QString> textMember(QCoro::Task<ReplyValue> request, const char *name)
{
    co_return json::stringOr(memberOf(co_await std::move(request), name));
}

// Stricter than textMember: an absent or non-numeric member throws instead of giving a default.
// Integers are accepted as well and converted to double. The same rule for `name` applies.
QCoro::Task<double> numberMember(QCoro::Task<ReplyValue> request, const char *name)
{
    const value member = memberOf(co_await std::move(request), name);
    if (!member.is_number())
        throw MalformedReplyError(QStringLiteral("The reply has no number in \"%1\".").arg(QLatin1String(name)));
    co_return member.to_number<double>();
}

// A reply that is not a JSON array gives an empty list and no error. Each array item adds one
// entry, so the list is as long as the array.
QCoro::Task<QStringList> textList(QCoro::Task<ReplyValue> request)
{
    const ReplyValue reply = co_await std::move(request);
    QStringList items;
    if (reply.kind == ReplyValue::Kind::Json && reply.json.is_array()) {
        for (const value &item : reply.json.get_array())
            items << json::stringOr(item);
    }
    co_return items;
}

// No value becomes an invalid QVariant, which stays distinct from an empty string, itself a valid
// one.
QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

// Tells its result by completing or throwing: a status from 200 to 299 is enough, whatever the
// reply says.
QCoro::Task<> AgentServiceClient::health(QPointer<AbortSignal> abort)
{
    return discard(getJson(u"/health"_s, {}, abort));
}

QCoro::Task<value> AgentServiceClient::cloudStatus(QPointer<AbortSignal> abort)
{
    return asJson(getJson(u"/cloud/"_s, {}, abort));
}

QCoro::Task<> AgentServiceClient::signIn(QString email, QString password, QPointer<AbortSignal> abort)
{
    return discard(postJson(u"/cloud/signin"_s, std::nullopt, {{u"email"_s, email}, {u"password"_s, password}}, abort));
}

QCoro::Task<> AgentServiceClient::signUp(QString email, QString password, QPointer<AbortSignal> abort)
{
    return discard(postJson(u"/cloud/signup"_s, std::nullopt, {{u"email"_s, email}, {u"password"_s, password}}, abort));
}

QCoro::Task<> AgentServiceClient::signOut(QPointer<AbortSignal> abort)
{
    return discard(postJson(u"/cloud/signout"_s, std::nullopt, {}, abort));
}

QCoro::Task<> AgentServiceClient::verifyEmail(QPointer<AbortSignal> abort)
{
    return discard(postJson(u"/cloud/verify_email"_s, std::nullopt, {}, abort));
}

QCoro::Task<QString> AgentServiceClient::newChat()
{
    return asText(postJson(u"/chats/new"_s));
}

QCoro::Task<QStringList> AgentServiceClient::chatIds()
{
    return textList(getJson(u"/chats/chat_ids"_s));
}

// The encoded id may contain escapes such as %20, which a further .arg on the finished path would
// take for a place marker. A path with two ids therefore needs both in a single arg call.
QCoro::Task<value> AgentServiceClient::chatMetadata(QString chatId)
{
    return asJson(getJson(u"/chats/%1/metadata"_s.arg(encodePathSegment(chatId))));
}

QCoro::Task<> AgentServiceClient::setChatTitle(QString chatId, QString title)
{
    return discard(postJson(u"/chats/%1/metadata"_s.arg(encodePathSegment(chatId)), titleBody(title)));
}

QCoro::Task<> AgentServiceClient::deleteChat(QString chatId)
{
    return discard(deleteJson(u"/chats/%1"_s.arg(encodePathSegment(chatId))));
}

QCoro::Task<value> AgentServiceClient::chatState(QString chatId)
{
    return asJson(getJson(u"/chats/%1/state"_s.arg(encodePathSegment(chatId))));
}

// Without a branch the query entry holds an invalid QVariant, not an empty branch name.
QCoro::Task<value> AgentServiceClient::chatMessages(QString chatId, std::optional<QString> branch)
{
    return asJson(getJson(u"/chats/%1/messages"_s.arg(encodePathSegment(chatId)), {{u"branch"_s, optionalText(branch)}}));
}

// The text and the artifact ids travel in the body, while the branch goes in the query as it does
// in chatMessages. The ids have to be known beforehand, so images are uploaded first.
QCoro::Task<> AgentServiceClient::postChatMessage(QString chatId, std::optional<QString> branch, QString text,
                                                  QStringList artifactIds)
{
    return discard(postJson(u"/chats/%1/messages"_s.arg(encodePathSegment(chatId)), messageBody(text, artifactIds),
                            {{u"branch"_s, optionalText(branch)}}));
}

QCoro::Task<QString> AgentServiceClient::uploadImageArtifact(QString chatId, QString base64, QString mimeType)
{
    return asText(postJson(u"/chats/%1/artifacts"_s.arg(encodePathSegment(chatId)), imageArtifactBody(base64, mimeType)));
}

QCoro::Task<value> AgentServiceClient::chatTree(QString chatId)
{
    return asJson(getJson(u"/chats/%1/tree"_s.arg(encodePathSegment(chatId))));
}

// The four values go in the query and the request has no body; the chat id alone is part of the
// path.
QCoro::Task<QString> AgentServiceClient::createBranch(QString chatId, QString branchId, QString messageId,
                                                      bool changeBranch, QString reason)
{
    return asText(postJson(u"/chats/%1/branch"_s.arg(encodePathSegment(chatId)), std::nullopt,
                           {{u"branch_id"_s, branchId},
                            {u"message_id"_s, messageId},
                            {u"change_branch"_s, changeBranch},
                            {u"reason"_s, reason}}));
}

QCoro::Task<value> AgentServiceClient::runs()
{
    return asJson(getJson(u"/runs/"_s));
}

QCoro::Task<QString> AgentServiceClient::startRun(QString chatId, QString branchId, QString agentId)
{
    return asText(postJson(u"/runs/"_s, runBody(chatId, branchId, agentId)));
}

QCoro::Task<> AgentServiceClient::stopRun(QString runId)
{
    return discard(postJson(u"/runs/%1/stop"_s.arg(encodePathSegment(runId))));
}

QCoro::Task<QString> AgentServiceClient::title(QString text)
{
    return textMember(getJson(u"/utilities/title"_s, {{u"text"_s, text}}), "title");
}

QCoro::Task<value> AgentServiceClient::agents()
{
    return asJson(getJson(u"/agents/"_s));
}

// The record is sent exactly as given, with no defaults added and no members checked.
QCoro::Task<> AgentServiceClient::newAgent(value record)
{
    return discard(postJson(u"/agents/new"_s, std::move(record)));
}

QCoro::Task<QString> AgentServiceClient::defaultPrompt()
{
    return asText(getJson(u"/agents/prompts/default"_s));
}

// The flag is sent in both cases, true or false, unlike the one in updates.
QCoro::Task<value> AgentServiceClient::models(bool forceReload)
{
    return asJson(getJson(u"/agents/models"_s, {{u"force_reload"_s, forceReload}}));
}

QCoro::Task<value> AgentServiceClient::tools()
{
    return asJson(getJson(u"/agents/tools"_s));
}

QCoro::Task<value> AgentServiceClient::packages()
{
    return asJson(getJson(u"/agents/packages"_s));
}

QCoro::Task<> AgentServiceClient::reloadPackages()
{
    return discard(postJson(u"/agents/packages/reload"_s));
}

// The agent id needs path encoding, whereas the key and the value go into the JSON body and are
// escaped by the serialiser.
QCoro::Task<> AgentServiceClient::editAgent(QString agentId, QString key, value newValue)
{
    return discard(postJson(u"/agents/%1/edit"_s.arg(encodePathSegment(agentId)), editBody(key, std::move(newValue))));
}

QCoro::Task<> AgentServiceClient::deleteAgent(QString agentId)
{
    return discard(deleteJson(u"/agents/%1"_s.arg(encodePathSegment(agentId))));
}

QCoro::Task<> AgentServiceClient::setAgentModel(QString agentId, QString modelId)
{
    return discard(postJson(u"/agents/%1/model"_s.arg(encodePathSegment(agentId)), std::nullopt, {{u"model_id"_s, modelId}}));
}

QCoro::Task<> AgentServiceClient::changeAgentPackage(QString agentId, QString action, QString packageId)
{
    return discard(postJson(u"/agents/%1/packages"_s.arg(encodePathSegment(agentId)), std::nullopt,
                            {{u"action"_s, action}, {u"pkg_id"_s, packageId}}));
}

// A reply without a number throws MalformedReplyError, so a missing balance cannot pass for a
// balance of zero.
QCoro::Task<double> AgentServiceClient::tokens(QPointer<AbortSignal> abort)
{
    return numberMember(getJson(u"/tokens/"_s, {}, abort), "tokens");
}

QCoro::Task<QString> AgentServiceClient::paymentUrl(qint64 cents)
{
    return textMember(getJson(u"/tokens/payment_url"_s, {{u"cents"_s, cents}}), "url");
}

QCoro::Task<value> AgentServiceClient::imageModels()
{
    return asJson(getJson(u"/image-editor/models"_s));
}

// Takes an object where the other image operations take any value, because generationBody merges
// it member by member over the default.
QCoro::Task<value> AgentServiceClient::generateImage(object record)
{
    return asJson(postJson(u"/image-editor/generate"_s, generationBody(record)));
}

QCoro::Task<value> AgentServiceClient::reshapeImage(value record)
{
    return asJson(postJson(u"/image-editor/edition/reshape"_s, std::move(record)));
}

QCoro::Task<value> AgentServiceClient::inpaintImage(value record)
{
    return asJson(postJson(u"/image-editor/edition/inpainting"_s, std::move(record)));
}

QCoro::Task<value> AgentServiceClient::makeTransparent(value record)
{
    return asJson(postJson(u"/image-editor/edition/transparency"_s, std::move(record)));
}

QCoro::Task<value> AgentServiceClient::persistedImages()
{
    return asJson(getJson(u"/image-editor/persistence"_s));
}

QCoro::Task<> AgentServiceClient::deletePersistedImage(QString id)
{
    return discard(deleteJson(u"/image-editor/persistence/%1"_s.arg(encodePathSegment(id))));
}

// Builds the address without sending anything, so a failed load shows up in whatever fetches the
// picture and not here.
QUrl AgentServiceClient::persistedImageUrl(const QString &id) const
{
    return address(u"/image-editor/persistence/%1/image"_s.arg(encodePathSegment(id)), {});
}

QUrl AgentServiceClient::persistedThumbnailUrl(const QString &id) const
{
    return address(u"/image-editor/persistence/%1/thumbnail"_s.arg(encodePathSegment(id)), {});
}

// `improvement` is the whole instruction sentence, such as presets::instruction returns, and not
// the key of a style.
QCoro::Task<value> AgentServiceClient::improvePrompt(QString prompt, QString improvement)
{
    return asJson(postJson(u"/image-editor/prompts/improve"_s, std::nullopt,
                           {{u"prompt"_s, prompt}, {u"improvement"_s, improvement}}));
}

QCoro::Task<value> AgentServiceClient::promptAlternatives(value request)
{
    return asJson(postJson(u"/image-editor/prompts/alternatives"_s, std::move(request)));
}

QCoro::Task<value> AgentServiceClient::news()
{
    return asJson(getJson(u"/news/"_s));
}

// Goes through getText because the content is Markdown or plain text; getJson would try to decode
// it.
QCoro::Task<QString> AgentServiceClient::newsContent(QString newsId)
{
    return getText(u"/news/%1/content"_s.arg(encodePathSegment(newsId)));
}

// A false flag is passed as an invalid QVariant instead of the value false, so just a forced check
// carries force as true.
QCoro::Task<value> AgentServiceClient::updates(bool force)
{
    return asJson(getJson(u"/updates/"_s, {{u"force"_s, force ? QVariant(true) : QVariant()}}));
}

QCoro::Task<value> AgentServiceClient::diagnostics()
{
    return asJson(getJson(u"/support/diagnostics"_s));
}

QCoro::Task<value> AgentServiceClient::sendReport(value report)
{
    return asJson(postJson(u"/support/reports"_s, std::move(report)));
}

QCoro::Task<value> AgentServiceClient::exportReport(value report)
{
    return asJson(postJson(u"/support/reports/export"_s, std::move(report)));
}

} // namespace zorv
