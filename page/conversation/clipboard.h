#pragma once

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class QImage;

namespace zorv {

// Copies to the system clipboard for one button: `copied` is set for a moment after a copy that
// worked, so the button can say so. Images go on the clipboard as PNG (and as an image for
// programs that only take those); an image that cannot be fetched or read is not copied at all,
// and the clipboard keeps what it held.
class Clipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    static constexpr std::chrono::milliseconds CopiedDuration{1400};

    explicit Clipboard(QObject *parent = nullptr);

    bool copied() const { return m_copiedTimer.isActive(); }
    bool busy() const { return m_fetches > 0; }

    // False when there is no clipboard to copy to.
    Q_INVOKABLE bool copyText(const QString &text);
    // Fetches a data: or http(s) address; imageCopied() tells how it went.
    Q_INVOKABLE void copyImage(const QString &url);

    // The network access manager for http(s) images; by default the QML engine's, else one of
    // our own.
    void setNetworkAccessManager(QNetworkAccessManager *manager) { m_network = manager; }

    // The bytes and media type of a data: address; empty bytes when it is not one.
    struct Payload {
        QByteArray bytes;
        QString mediaType;
    };
    static Payload decodeDataUrl(const QString &url);

signals:
    void copiedChanged();
    void busyChanged();
    void imageCopied(bool ok);

private:
    QCoro::Task<> copyImageFrom(QString url);
    QCoro::Task<Payload> fetch(QUrl url);
    bool putImage(const QByteArray &png, const QImage &image);
    void markCopied();
    QNetworkAccessManager *network();

    QTimer m_copiedTimer;
    QPointer<QNetworkAccessManager> m_network;
    int m_fetches = 0;
};

} // namespace zorv
