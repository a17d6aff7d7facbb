#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace zorv {

// Bytes of an image and the media type they came with.
struct FetchedImage {
    QByteArray bytes;
    QString mediaType;
};

// Reads an image from wherever its URL points: a data URL in memory, or an HTTP address. A reply
// that is not a success fails with "could not fetch image (status)".
class ImageFetcher : public QObject {
    Q_OBJECT
public:
    ImageFetcher(QNetworkAccessManager *network, QObject *parent = nullptr);
    QCoro::Task<FetchedImage> fetch(QString url);

private:
    QNetworkAccessManager *m_network;
};

} // namespace zorv
