#pragma once

#include "standinhttp.h"

#include <QHttpServer>
#include <QObject>

namespace zorv::standin {

// Problem reports: a diagnostics summary of the installation's logs, and reports that are either
// "uploaded" (kept in memory) or saved as a real .tar.gz archive in the reports folder.
class SupportStandIn : public QObject {
    Q_OBJECT
public:
    // Logs are read from, and reports saved under, the data folder ("logs/" and "reports/").
    SupportStandIn(QHttpServer &server, AccountAccess account, QString dataDirectory, QObject *parent = nullptr);

    // Logs above this total are left out of a report, largest last.
    qint64 logLimit = 512 * 1024;

    struct Report {
        QString id;
        QByteArray archive;
    };
    const QList<Report> &uploaded() const { return m_uploaded; }

private:
    QHttpServerResponse receive(const QHttpServerRequest &request, bool upload);

    AccountAccess m_account;
    QString m_dataDirectory;
    QList<Report> m_uploaded;
};

} // namespace zorv::standin
