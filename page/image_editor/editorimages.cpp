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
#include <QSet>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace zorv {

namespace {

QString keyOf(const QString &url)
{
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The one decoding of an entry; whoever asks while it runs waits for it.
QImage decodedPicture(EditorImages::Registry &registry, const QString &key, QString *error)
{
    QMutexLocker lock(&registry.mutex);
    auto found = registry.entries.find(key);
    while (found != registry.entries.end() && found->decoding) {
        registry.decoded.wait(&registry.mutex);
        found = registry.entries.find(key);
    }
    if (found == registry.entries.end()) {
        *error = u"unknown image"_s;
        return {};
    }
    if (!found->decoded.isNull() || !found->error.isEmpty()) {
        *error = found->error;
        return found->decoded;
    }
    found->decoding = true;
    const QString url = found->url;
    ++registry.decodes;
    lock.unlock();

    QImage image;
    QString failure;
    const auto data = imagereferences::parseDataUrl(url);
    if (!data) {
        failure = u"not a data URL"_s;
    } else {
        QBuffer buffer;
        buffer.setData(data->bytes);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        if (size.isValid() && std::max(size.width(), size.height()) > EditorImages::maximumSide)
            reader.setScaledSize(size.scaled(EditorImages::maximumSide, EditorImages::maximumSide, Qt::KeepAspectRatio));
        if (!reader.read(&image))
            failure = reader.errorString();
    }

    lock.relock();
    found = registry.entries.find(key);
    // Forgotten meanwhile: the picture goes to this asker only.
    if (found != registry.entries.end()) {
        found->decoding = false;
        found->decoded = image;
        found->error = failure;
    }
    registry.decoded.wakeAll();
    *error = failure;
    return image;
}

QImage sized(const QImage &image, const QSize &requested)
{
    if (image.isNull() || !requested.isValid() || requested.isEmpty())
        return image;
    const QSize target = image.size().scaled(requested, Qt::KeepAspectRatio);
    // Views never get more pixels than were decoded.
    if (target.width() >= image.width())
        return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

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
        m_image = sized(decodedPicture(*m_registry, m_key, &m_error), m_requested);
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
    const QString key = keyOf(url);
    {
        QMutexLocker lock(&m_registry->mutex);
        if (!m_registry->entries.contains(key))
            m_registry->entries.insert(key, Entry{url, {}, false, {}});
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

void EditorImages::keepOnly(const QStringList &urls)
{
    QSet<QString> kept;
    for (const QString &url : urls) {
        if (url.startsWith(u"data:", Qt::CaseInsensitive))
            kept.insert(keyOf(url));
    }
    QMutexLocker lock(&m_registry->mutex);
    m_registry->entries.removeIf([&kept](const auto &entry) { return !kept.contains(entry.key()); });
}

QImage EditorImages::picture(const QString &url, const QSize &requested)
{
    const QString source = this->source(url);
    if (!source.startsWith(u"image://"))
        return {};
    QString error;
    return sized(decodedPicture(*m_registry, source.section(u'/', -1), &error), requested);
}

} // namespace zorv
