#pragma once

#include "apierror.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <boost/json.hpp>

#include <functional>

class QNetworkAccessManager;

namespace zorv {

// Lets the caller of a long operation cancel it.
class AbortSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void abort()
    {
        if (m_aborted)
            return;
        m_aborted = true;
        emit aborted();
    }
    bool isAborted() const { return m_aborted; }

signals:
    void aborted();

private:
    bool m_aborted = false;
};

// The operation was cancelled through its AbortSignal.
class AbortError : public std::runtime_error {
public:
    AbortError() : std::runtime_error("The operation was aborted.") {}
};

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

    // Installs from an install document; returns the new MCP id.
    QCoro::Task<QString> installMcp(boost::json::value document);
    // Runs the server's set-up, handing on its output text while it arrives.
    QCoro::Task<> initializeMcp(QString mcpId, TextHandler onText, QPointer<AbortSignal> abort = {});
    QCoro::Task<> reloadActionDb();
    QCoro::Task<> uninstallMcp(QString mcpId);
    QCoro::Task<boost::json::value> listPlugins();
    QCoro::Task<> downloadPlugin(QString pluginId);
    QCoro::Task<> uninstallPlugin(QString pluginId);

    // The detail of a failed reply.
    static QString errorDetail(const QString &statusText, const QByteArray &body);

private:
    QUrl address(const QString &path) const;
    QCoro::Task<Reply> send(QByteArray method, QString path, std::optional<boost::json::value> body);

    QUrl m_base;
    QNetworkAccessManager *m_network;
};

} // namespace zorv
