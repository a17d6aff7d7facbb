/*
 * Turns an image URL into bytes and a media type: data URLs are decoded in place, anything else is
 * requested over the network in a coroutine. Failures reach the awaiting caller as
 * std::runtime_error.
 */
#include "imagefetcher.h"

#include "httpreply.h"
#include "imagereferences.h"
#include "replytext.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zorv {

ImageFetcher::ImageFetcher(QNetworkAccessManager *network, QObject *parent) : QObject(parent), m_network(network)
{
}

QCoro::Task<FetchedImage> ImageFetcher::fetch(QString url)
{
    if (url.startsWith(u"data:", Qt::CaseInsensitive)) {
        const auto data = imagereferences::parseDataUrl(url);
        if (!data)
            throw std::runtime_error("could not read the image's data URL");
        co_return FetchedImage{data->bytes, data->mediaType.isEmpty() ? u"image/jpeg"_s : data->mediaType};
    }
    QNetworkRequest request{QUrl(url)};
    // The deleter covers each way out, throws included; deleteLater() is used because the
    // coroutine may resume from inside one of the reply's own signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(m_network->get(request),
                                                                    [](QNetworkReply *r) { r->deleteLater(); });
    co_await qCoro(reply.get()).waitForFinished();
    // A 404 sets error() as well, but its status is not 0, so it is reported by number further
    // down.
    const int status = http::statusOf(reply.get());
    // Qt names the address in its text, and an image address may carry a token in its query.
    if (reply->error() != QNetworkReply::NoError && status == 0)
        throw std::runtime_error(http::withoutQueryValues(reply->errorString()).toStdString());
    if (!http::isSuccess(status))
        throw std::runtime_error(u"could not fetch image (%1)"_s.arg(status).toStdString());
    QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    // "image/png; charset=x" becomes "image/png"; a missing header leaves the type empty.
    type = type.section(u';', 0, 0).trimmed();
    co_return FetchedImage{reply->readAll(), type};
}

} // namespace zorv
