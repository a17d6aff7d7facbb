#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zorv {

// Hands the editor's images to Qt Quick, which shows no data URLs: a data URL is kept here under
// a short key and decoded off the UI thread by the "zorveditor" image provider, once per size
// asked; web addresses pass through as they are.
class EditorImages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the image editor")
public:
    static constexpr auto providerId = "zorveditor";
    // Decoded pictures never exceed this on their long side.
    static constexpr int maximumSide = 4096;

    // Data URLs are kept for the few most recent keys only: an image the editor moved on from is
    // not held in memory for the page's life.
    static constexpr int kept = 24;

    struct Registry {
        QMutex mutex;
        QHash<QString, QString> urls;
        QStringList recent; // keys, oldest first
    };

    explicit EditorImages(QObject *parent = nullptr);

    // The source an Image shows for `url`.
    Q_INVOKABLE QString source(const QString &url);
    // Adds the image provider to the QML engine that shows `item`, once.
    Q_INVOKABLE void install(QObject *item);

    std::shared_ptr<Registry> registry() const { return m_registry; }

private:
    std::shared_ptr<Registry> m_registry;
};

} // namespace zorv
