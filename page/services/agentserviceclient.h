#pragma once

#include "apierror.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace zorv {

// The page's single client for the agent service's HTTP interface. Operations throw ApiError
// for a non-success status and NetworkError when the service cannot be reached; they neither
// retry nor time out, callers decide.
class AgentServiceClient : public QObject {
    Q_OBJECT
public:
    AgentServiceClient(QUrl base, QNetworkAccessManager *network, QObject *parent = nullptr);

    QUrl baseUrl() const { return m_base; }

    // Succeeds once the service is up.
    QCoro::Task<> health();

private:
    QNetworkReply *get(const QString &path, const QByteArray &accept);

    QUrl m_base;
    QNetworkAccessManager *m_network;
};

} // namespace zorv
