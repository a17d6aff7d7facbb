#include "editorimages.h"

#include "imagereferences.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QQmlEngine>
#include <QQuickAsyncImageProvider>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QRunnable>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace zorv {

namespace {

class DecodedResponse : public QQuickImageResponse, public QRunnable {
public:
    DecodedResponse(std::shared_ptr<EditorImages::Registry> registry, QString key, QSize requested)
        : m_registry(std::move(registry)), m_key(std::move(key)), m_requested(requested)
    {
        setAutoDelete(false);
    }

    QQuickTextureFactory *textureFactory() const override { return QQuickTextureFactory::textureFactoryForImage(m_image); }
    QString errorString() const override { return m_error; }

    void run() override
    {
        QString url;
        {
            QMutexLocker lock(&m_registry->mutex);
            url = m_registry->urls.value(m_key);
        }
        const auto data = imagereferences::parseDataUrl(url);
        if (!data) {
            m_error = u"unknown image"_s;
        } else {
            QBuffer buffer;
            buffer.setData(data->bytes);
            QImageReader reader(&buffer);
            reader.setAutoTransform(true);
            QSize size = reader.size();
            QSize target = m_requested.isValid() && !m_requested.isEmpty() ? m_requested : size;
            if (target.isValid() && std::max(target.width(), target.height()) > EditorImages::maximumSide)
                target.scale(EditorImages::maximumSide, EditorImages::maximumSide, Qt::KeepAspectRatio);
            if (size.isValid() && target.isValid() && target != size) {
                if (m_requested.isValid() && !m_requested.isEmpty())
                    target = size.scaled(target, Qt::KeepAspectRatio);
                reader.setScaledSize(target);
            }
            if (!reader.read(&m_image))
                m_error = reader.errorString();
        }
        emit finished();
    }

private:
    std::shared_ptr<EditorImages::Registry> m_registry;
    QString m_key;
    QSize m_requested;
    QImage m_image;
    QString m_error;
};

class Provider : public QQuickAsyncImageProvider {
public:
    explicit Provider(std::shared_ptr<EditorImages::Registry> registry) : m_registry(std::move(registry)) {}

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override
    {
        auto *response = new DecodedResponse(m_registry, id, requestedSize);
        QThreadPool::globalInstance()->start(response);
        return response;
    }

private:
    std::shared_ptr<EditorImages::Registry> m_registry;
};

} // namespace

EditorImages::EditorImages(QObject *parent) : QObject(parent), m_registry(std::make_shared<Registry>()) {}

QString EditorImages::source(const QString &url)
{
    if (!url.startsWith(u"data:", Qt::CaseInsensitive))
        return url;
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
    {
        QMutexLocker lock(&m_registry->mutex);
        m_registry->urls.insert(key, url);
        m_registry->recent.removeOne(key);
        m_registry->recent.append(key);
        while (m_registry->recent.size() > kept)
            m_registry->urls.remove(m_registry->recent.takeFirst());
    }
    return u"image://"_s + QLatin1String(providerId) + u'/' + key;
}

void EditorImages::install(QObject *item)
{
    QQmlEngine *engine = qmlEngine(item);
    if (!engine || engine->imageProvider(QLatin1String(providerId)))
        return;
    engine->addImageProvider(QLatin1String(providerId), new Provider(m_registry));
}

} // namespace zorv
