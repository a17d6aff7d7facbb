#pragma once

#include <QNetworkReply>
#include <QUrl>

// Small pieces every service client shares.
namespace zorv::http {

inline int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

inline bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// The reply's status text as the server sent it (may be empty).
inline QString statusText(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
}

// A service's base address with any trailing slashes removed, so paths can be appended.
inline QUrl serviceBase(const QUrl &base)
{
    QString text = base.toString();
    while (text.endsWith(u'/'))
        text.chop(1);
    return QUrl(text);
}

} // namespace zorv::http
