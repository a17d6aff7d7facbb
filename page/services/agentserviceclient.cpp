#include "agentserviceclient.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace zorv {

AgentServiceClient::AgentServiceClient(QUrl base, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_base(std::move(base)), m_network(network)
{
    QString path = m_base.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    m_base.setPath(path);
}

QNetworkReply *AgentServiceClient::get(const QString &path, const QByteArray &accept)
{
    QUrl url = m_base;
    url.setPath(m_base.path() + path);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", accept);
    return m_network->get(request);
}

QCoro::Task<> AgentServiceClient::health()
{
    QPointer<QNetworkReply> reply = get(QStringLiteral("/health"), "application/json");
    co_await reply.get();
    if (!reply)
        throw NetworkError(QStringLiteral("request cancelled"));
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0)
        throw NetworkError(reply->errorString());
    if (status < 200 || status > 299) {
        QString detail = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        throw ApiError(status, detail.isEmpty() ? QStringLiteral("Request failed") : detail);
    }
}

} // namespace zorv
