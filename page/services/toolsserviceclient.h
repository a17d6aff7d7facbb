#pragma once

#include "apierror.h"
#include "requests.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <boost/json.hpp>

#include <functional>

class QNetworkAccessManager;

namespace zorv {

// Client of the tools service: MCP servers, plugins and the action database. MCP ids are opaque
// and percent-encoded wherever they go into a path.
class ToolsServiceClient : public QObject {
    Q_OBJECT
public:
    using TextHandler = std::function<void(const QString &text)>;
    struct Reply {
        int status = 0;
        QByteArray body;
    };

    ToolsServiceClient(QUrl base, QNetworkAccessManager *network, QObject *parent = nullptr);
    ~ToolsServiceClient() override;

    // Aborts every request still out and refuses new ones.
    void shutDown();

    // Installs from an install document; returns the new MCP id.
    QCoro::Task<QString> installMcp(boost::json::value document);
    // Runs the server's set-up, handing on its output text while it arrives.
    QCoro::Task<> initializeMcp(QString mcpId, TextHandler onText, QPointer<AbortSignal> abort = {});
    QCoro::Task<> reloadActionDb();
    QCoro::Task<> uninstallMcp(QString mcpId);
    // Throws MalformedReplyError for a success reply without a `plugins` list.
    QCoro::Task<boost::json::value> listPlugins();
    QCoro::Task<> downloadPlugin(QString pluginId);
    QCoro::Task<> uninstallPlugin(QString pluginId);

    // The detail of a failed reply.
    static QString errorDetail(const QString &statusText, const QByteArray &body);

private:
    QUrl address(const QString &path) const;
    QCoro::Task<Reply> send(QByteArray method, QString path, std::optional<boost::json::value> body);
    QNetworkReply *start(QNetworkRequest request, const QByteArray &method, const QByteArray &body = {});

    QUrl m_base;
    QNetworkAccessManager *m_network;
    http::InFlight m_requests;
};

} // namespace zorv
