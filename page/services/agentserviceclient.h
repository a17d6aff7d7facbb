#pragma once

#include "apierror.h"
#include "replyvalue.h"
#include "requests.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace zorv {

// The page's single client for the agent service's HTTP interface. Operations throw ApiError
// for a non-success status and NetworkError when the service cannot be reached; they neither
// retry nor time out, callers decide (some reads take an AbortSignal for that). Requests still out
// when the client goes, or when shutDown() is called, are aborted. Every identifier placed in a path
// is percent-encoded as one segment: an id holding "#" or "/" must not name another resource.
class AgentServiceClient : public QObject {
    Q_OBJECT
public:
    AgentServiceClient(QUrl base, QNetworkAccessManager *network, QObject *parent = nullptr);
    ~AgentServiceClient() override;

    // Aborts every request still out and refuses new ones; their callers see a NetworkError.
    void shutDown();

    QUrl baseUrl() const { return m_base; }
    // The run streams' base: the same address with ws instead of http.
    QUrl webSocketBase() const;

    // The four request forms every operation is made of.
    QCoro::Task<ReplyValue> getJson(QString path, QueryParams query = {}, QPointer<AbortSignal> abort = {});
    QCoro::Task<ReplyValue> postJson(QString path, std::optional<boost::json::value> body = std::nullopt,
                                     QueryParams query = {}, QPointer<AbortSignal> abort = {});
    QCoro::Task<ReplyValue> deleteJson(QString path, QueryParams query = {});
    QCoro::Task<QString> getText(QString path, QueryParams query = {});

    // Health and account.
    QCoro::Task<> health(QPointer<AbortSignal> abort = {});
    QCoro::Task<boost::json::value> cloudStatus(QPointer<AbortSignal> abort = {});
    QCoro::Task<> signIn(QString email, QString password, QPointer<AbortSignal> abort = {});
    QCoro::Task<> signUp(QString email, QString password, QPointer<AbortSignal> abort = {});
    QCoro::Task<> signOut(QPointer<AbortSignal> abort = {});
    QCoro::Task<> verifyEmail(QPointer<AbortSignal> abort = {});

    // Chats.
    QCoro::Task<QString> newChat();
    QCoro::Task<QStringList> chatIds();
    QCoro::Task<boost::json::value> chatMetadata(QString chatId);
    QCoro::Task<> setChatTitle(QString chatId, QString title);
    QCoro::Task<> deleteChat(QString chatId);
    QCoro::Task<boost::json::value> chatState(QString chatId);
    QCoro::Task<boost::json::value> chatMessages(QString chatId, std::optional<QString> branch);
    QCoro::Task<> postChatMessage(QString chatId, std::optional<QString> branch, QString text,
                                  QStringList artifactIds);
    QCoro::Task<QString> uploadImageArtifact(QString chatId, QString base64, QString mimeType);
    QCoro::Task<boost::json::value> chatTree(QString chatId);
    QCoro::Task<QString> createBranch(QString chatId, QString branchId, QString messageId, bool changeBranch,
                                      QString reason);

    // Runs.
    QCoro::Task<boost::json::value> runs();
    QCoro::Task<QString> startRun(QString chatId, QString branchId, QString agentId);
    QCoro::Task<> stopRun(QString runId);
    QCoro::Task<QString> title(QString text);

    // Agents.
    QCoro::Task<boost::json::value> agents();
    QCoro::Task<> newAgent(boost::json::value record);
    QCoro::Task<QString> defaultPrompt();
    QCoro::Task<boost::json::value> models(bool forceReload);
    QCoro::Task<boost::json::value> tools();
    QCoro::Task<boost::json::value> packages();
    QCoro::Task<> reloadPackages();
    QCoro::Task<> editAgent(QString agentId, QString key, boost::json::value value);
    QCoro::Task<> deleteAgent(QString agentId);
    QCoro::Task<> setAgentModel(QString agentId, QString modelId);
    QCoro::Task<> changeAgentPackage(QString agentId, QString action, QString packageId);

    // Tokens.
    // Throws MalformedReplyError when the reply has no numeric `tokens`.
    QCoro::Task<double> tokens(QPointer<AbortSignal> abort = {});
    QCoro::Task<QString> paymentUrl(qint64 cents);

    // Image editor.
    QCoro::Task<boost::json::value> imageModels();
    QCoro::Task<boost::json::value> generateImage(boost::json::object record);
    QCoro::Task<boost::json::value> reshapeImage(boost::json::value record);
    QCoro::Task<boost::json::value> inpaintImage(boost::json::value record);
    QCoro::Task<boost::json::value> makeTransparent(boost::json::value record);
    QCoro::Task<boost::json::value> persistedImages();
    QCoro::Task<> deletePersistedImage(QString id);
    QUrl persistedImageUrl(const QString &id) const;
    QUrl persistedThumbnailUrl(const QString &id) const;
    QCoro::Task<boost::json::value> improvePrompt(QString prompt, QString improvement);
    QCoro::Task<boost::json::value> promptAlternatives(boost::json::value request);

    // News, updates, support.
    QCoro::Task<boost::json::value> news();
    QCoro::Task<QString> newsContent(QString newsId);
    QCoro::Task<boost::json::value> updates(bool force);
    QCoro::Task<boost::json::value> diagnostics();
    QCoro::Task<boost::json::value> sendReport(boost::json::value report);
    QCoro::Task<boost::json::value> exportReport(boost::json::value report);

private:
    QUrl address(const QString &path, const QueryParams &query) const;
    QCoro::Task<ReplyValue> finish(QNetworkReply *reply);
    QNetworkReply *send(QNetworkRequest request, const QByteArray &method,
                        const std::optional<QByteArray> &body = std::nullopt, const QPointer<AbortSignal> &abort = {});

    QUrl m_base;
    QNetworkAccessManager *m_network;
    http::InFlight m_requests;
};

} // namespace zorv
