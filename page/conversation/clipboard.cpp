#include "clipboard.h"

#include "requests.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoroFuture>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QtConcurrent/QtConcurrentRun>

namespace zorv {

namespace {

// A slow image server must not keep the button busy for ever.
constexpr std::chrono::milliseconds FetchLimit{20000};

// Drops parameters and case: "Image/PNG; q=1" becomes "image/png".
QString bareMediaType(const QString &value)
{
    return value.section(u';', 0, 0).trimmed().toLower();
}

struct DecodedImage {
    QImage image;
    QByteArray png;
};

// Runs on a worker thread: decoding and encoding a large picture take longer than a frame. The
// picture goes out as PNG whatever it came as, since that is the type every program pasting
// images takes.
DecodedImage decode(const QByteArray &bytes)
{
    DecodedImage decoded{QImage::fromData(bytes), {}};
    if (decoded.image.isNull())
        return decoded;
    QBuffer buffer(&decoded.png);
    buffer.open(QIODevice::WriteOnly);
    if (!decoded.image.save(&buffer, "PNG"))
        decoded = {};
    return decoded;
}

} // namespace

Clipboard::Clipboard(QObject *parent) : QObject(parent)
{
    // Must be single-shot: the timer is then already inactive at its timeout, so copied() reads
    // false when the signal arrives.
    m_copiedTimer.setSingleShot(true);
    m_copiedTimer.setInterval(CopiedDuration);
    connect(&m_copiedTimer, &QTimer::timeout, this, &Clipboard::copiedChanged);
}

bool Clipboard::copyText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    markCopied();
    return true;
}

void Clipboard::copyImage(const QString &url)
{
    copyImageFrom(url);
}

// For "data:text/plain;base64,SGk=" the header is "text/plain;base64"; chopping the 7 characters
// of ";base64" leaves the media type, and the bytes are "Hi". Malformed base64 leaves the bytes
// empty. Without the base64 mark the data is percent-decoded.
Clipboard::Payload Clipboard::decodeDataUrl(const QString &url)
{
    if (!url.startsWith(QStringLiteral("data:"), Qt::CaseInsensitive))
        return {};
    const qsizetype comma = url.indexOf(u',');
    if (comma < 0)
        return {};
    QString header = url.mid(5, comma - 5);
    const bool base64 = header.endsWith(QStringLiteral(";base64"), Qt::CaseInsensitive);
    if (base64)
        header.chop(7);
    const QByteArray data = url.mid(comma + 1).toLatin1();
    Payload payload;
    payload.mediaType = bareMediaType(header);
    if (base64) {
        const auto result = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
        if (result)
            payload.bytes = *result;
    } else {
        payload.bytes = QByteArray::fromPercentEncoding(data);
    }
    return payload;
}

QCoro::Task<> Clipboard::copyImageFrom(QString url)
{
    QPointer<Clipboard> self(this);
    ++m_fetches;
    emit busyChanged();

    Payload payload = decodeDataUrl(url);
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (payload.bytes.isEmpty() && (scheme == u"http" || scheme == u"https")) {
        payload = co_await fetch(address);
        if (!self)
            co_return;
    }
    DecodedImage decoded;
    if (!payload.bytes.isEmpty()) {
        decoded = co_await QtConcurrent::run(&decode, payload.bytes);
        if (!self)
            co_return;
    }

    --m_fetches;
    emit busyChanged();
    // Nothing we could read as an image: the clipboard keeps what it held, and the copy failed.
    const bool ok = !decoded.image.isNull() && putImage(decoded.png, decoded.image);
    emit imageCopied(ok);
}

QCoro::Task<Clipboard::Payload> Clipboard::fetch(QUrl url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(FetchLimit.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = network()->get(request);
    // Also when the reply goes unfinished with the clipboard's own network: a wait for its
    // finished signal alone would then never end, and this frame and its caller's would stay.
    co_await http::ReplyDone(reply);
    if (!reply)
        co_return Payload{};
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        co_return Payload{};
    co_return Payload{reply->readAll(),
                      bareMediaType(reply->header(QNetworkRequest::ContentTypeHeader).toString())};
}

bool Clipboard::putImage(const QByteArray &png, const QImage &image)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), png);
    mime->setImageData(image);
    clipboard->setMimeData(mime);
    markCopied();
    return true;
}

void Clipboard::markCopied()
{
    // Read before the restart. A second copy after 1000 ms extends the state to 2400 ms without
    // another signal.
    const bool was = m_copiedTimer.isActive();
    m_copiedTimer.start();
    if (!was)
        emit copiedChanged();
}

// A manager that was set wins. The engine's is only borrowed; the guarded pointer makes this look
// again if it goes away.
QNetworkAccessManager *Clipboard::network()
{
    if (!m_network) {
        if (QQmlEngine *engine = qmlEngine(this))
            m_network = engine->networkAccessManager();
        else
            m_network = new QNetworkAccessManager(this);
    }
    return m_network;
}

} // namespace zorv
