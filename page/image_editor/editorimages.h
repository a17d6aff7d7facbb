#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QWaitCondition>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zorv {

// Hands the editor's images to Qt Quick, which shows no data URLs: a data URL is kept here under
// a short key and decoded off the UI thread by the "zorveditor" image provider. Each is decoded
// once (at most 4096 pixels on its long side); every view of it, at any size, is made from that
// one picture. Web addresses pass through as they are.
class EditorImages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the image editor")
public:
    static constexpr auto providerId = "zorveditor";
    // Decoded pictures never exceed this on their long side.
    static constexpr int maximumSide = 4096;

    struct Entry {
        QString url;
        QImage decoded;
        bool decoding = false;
        QString error;
    };
    struct Registry {
        QMutex mutex;
        QWaitCondition decoded; // woken when an entry's decoding ends
        QHash<QString, Entry> entries;
        int decodes = 0; // how many decodings ran, for tests
    };

    explicit EditorImages(QObject *parent = nullptr);

    // The source an Image shows for `url`.
    Q_INVOKABLE QString source(const QString &url);
    // Adds the image provider to the QML engine that shows `item`, once.
    Q_INVOKABLE void install(QObject *item);
    // Forgets every image but these (the ones the editor still uses), with their decoded pictures.
    void keepOnly(const QStringList &urls);
    // The provider's answer for the source of `url` at `requested` (invalid: its own size),
    // waiting for it; what the views get, for tests.
    QImage picture(const QString &url, const QSize &requested = {});

    std::shared_ptr<Registry> registry() const { return m_registry; }

private:
    std::shared_ptr<Registry> m_registry;
};

} // namespace zorv
