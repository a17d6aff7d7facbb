#pragma once

#include "replytext.h"
#include "requests.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <boost/json.hpp>

#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace zorv {

// The launcher could not be reached at all (not running, refused, network failure).
class ManagerUnavailableError : public std::runtime_error {
public:
    ManagerUnavailableError() : std::runtime_error("The Zorv launcher is not reachable.") {}
};

// The launcher answered with an error status; the message is the reply's error text, less the
// values of any address it quotes.
class LauncherError : public std::runtime_error {
public:
    explicit LauncherError(const QString &message)
        : std::runtime_error(http::withoutQueryValues(message).toStdString())
    {
    }
};

// Client of the launcher, which installs updates and restarts or shuts down the product.
class LauncherClient : public QObject {
    Q_OBJECT
public:
    LauncherClient(QUrl base, QNetworkAccessManager *network, QObject *parent = nullptr);
    ~LauncherClient() override;

    // Aborts every request still out and refuses new ones.
    void shutDown();

    // The last update attempt's report; nullopt on an error status or when unreachable. Never throws.
    QCoro::Task<std::optional<boost::json::value>> updateReport();
    QCoro::Task<boost::json::value> startUpdate(QString version, QString channel);
    // Forgets the last report; every failure is ignored.
    QCoro::Task<> dismissUpdateReport();
    QCoro::Task<boost::json::value> restart();
    QCoro::Task<boost::json::value> shutdown();

    // The error text of a failed reply.
    static QString replyErrorText(int status, const QString &statusText, const QByteArray &body);

private:
    QCoro::Task<boost::json::value> command(QString path, std::optional<boost::json::value> body);
    // A POST, tracked; nullptr once shut down.
    QNetworkReply *send(QNetworkRequest request, const std::optional<QByteArray> &body = std::nullopt);

    QUrl m_base;
    QNetworkAccessManager *m_network;
    http::InFlight m_requests;
};

} // namespace zorv
