/*
 * Fetches images by URL and either opens them in another program or saves them to disk. A save
 * with a picker has two steps: prepareSave keeps the fetched bytes in m_pending under a ticket and
 * emits saveReady, then saveChosen, saveCancelled or saveWithoutPicker, called with that ticket,
 * ends it with saveFinished. saveToDownloads skips the picker and writes straight into the
 * downloads folder. The fetches are coroutines that may outlast this object, so a QPointer is
 * checked after a wait before members are used again.
 */
#include "imageactions.h"

#include "editorlogging.h"
#include "imagefetcher.h"
#include "imagereferences.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

using namespace Qt::StringLiterals;

namespace zorv {

namespace {

// The media type the bytes really hold, or empty when they are not an image Qt can read.
QString decodableType(const QByteArray &bytes)
{
    // The buffer can stay closed here, as QImageReader opens its device for reading itself.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return {};
    const QByteArray format = reader.format().toLower();
    if (format == "jpg" || format == "jpeg")
        return u"image/jpeg"_s;
    return u"image/"_s + QString::fromLatin1(format);
}

// Writes next to the target first and renames, so a half-written file never appears under its
// name and an existing file is never replaced.
bool writeNew(const QString &path, const QByteArray &bytes)
{
    const QString partial = path + u".part"_s;
    QFile file(partial);
    // NewOnly makes the open fail when the ".part" file already exists, so two writers never share
    // one. That early return leaves the other writer's file alone.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    // QFile::rename refuses to overwrite, so a file that took the name in the meantime survives
    // and this write counts as failed.
    if (!written || !QFile::rename(partial, path)) {
        QFile::remove(partial);
        return false;
    }
    return true;
}

// Into `folder` under `name`, or "name (n).ext" when that is taken; the path written, or empty.
QString writeIntoFolder(const QByteArray &bytes, const QString &name, const QString &folder)
{
    const QFileInfo info(name);
    QDir().mkpath(folder);
    // If "cat.png" is taken, "cat (1).png" is tried next, up to 999. A failed write also moves on
    // to the next number, so a folder that cannot be written to ends in the empty result.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString candidate =
            attempt == 0 ? name : u"%1 (%2).%3"_s.arg(info.completeBaseName()).arg(attempt).arg(info.suffix());
        const QString path = QDir(folder).filePath(candidate);
        if (QFileInfo::exists(path))
            continue;
        if (writeNew(path, bytes))
            return path;
    }
    return {};
}

QByteArray pngOf(const QByteArray &bytes)
{
    QImage image;
    if (!image.loadFromData(bytes))
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

ImageActions::ImageActions(ImageFetcher *fetcher, std::function<void(const QUrl &)> openUrl, QObject *parent)
    : QObject(parent), m_fetcher(fetcher), m_openUrl(std::move(openUrl)),
      m_downloads(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
{
}

ImageActions::~ImageActions() = default;

QString ImageActions::suggestedName(const QString &baseName, const QString &mediaType)
{
    return imagereferences::suggestedFileName(baseName, mediaType);
}

QUrl ImageActions::picturesFolder() const
{
    const QString folder = m_pictures.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) : m_pictures;
    // Falls back to the home folder when no pictures folder is known or it cannot be created.
    return QUrl::fromLocalFile(!folder.isEmpty() && QDir().mkpath(folder) ? folder : QDir::homePath());
}

void ImageActions::open(const QString &url)
{
    const QUrl address(url);
    // Web addresses go to the opener as they are; other URLs are first fetched and written to a
    // local PNG file.
    if (address.scheme() == u"http" || address.scheme() == u"https") {
        if (m_openUrl)
            m_openUrl(address);
        return;
    }
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    [](QPointer<ImageActions> self, QString url) -> QCoro::Task<> {
        const QString path = co_await self->openCopy(url);
        if (self && !path.isEmpty() && self->m_openUrl)
            self->m_openUrl(QUrl::fromLocalFile(path));
    }(this, url);
}

QCoro::Task<QString> ImageActions::openCopy(QString url)
{
    QPointer<ImageActions> self(this);
    try {
        const FetchedImage fetched = co_await m_fetcher->fetch(url);
        if (!self)
            co_return {};
        // Decoding and encoding run on a pool thread to keep the UI responsive. pngOf touches no
        // member, so it does not matter to it if this object goes meanwhile.
        QFuture<QByteArray> encoding = QtConcurrent::run(&pngOf, fetched.bytes);
        const QByteArray png = co_await encoding;
        if (!self || png.isEmpty())
            co_return {};
        // The folder is made on first use and then shared by later copies.
        if (!m_temporary || !m_temporary->isValid())
            m_temporary = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/zorv-editor-XXXXXX"_s);
        // The counter is shared by all instances and never reused, so a new copy does not collide
        // with one a viewer may still have open.
        static int counter = 0;
        const QString path = m_temporary->filePath(u"image-%1.png"_s.arg(++counter));
        if (!writeNew(path, png))
            co_return {};
        // The copy only has to live until the viewer opened it; the folder goes at exit.
        QTimer::singleShot(temporaryLifetimeMs, this, [path] { QFile::remove(path); });
        co_return path;
    } catch (const std::exception &error) {
        qCWarning(zorvEditor).noquote() << "[zorv] could not open the image:" << error.what();
    }
    co_return {};
}

QCoro::Task<QString> ImageActions::saveIntoFolder(QString url, QString baseName, QString folder)
{
    try {
        const FetchedImage fetched = co_await m_fetcher->fetch(url);
        // Bytes that are not a readable image are refused whatever media type came with them. For
        // the file name, however, the fetched media type wins, and the detected one fills in when
        // it is empty.
        const QString type = decodableType(fetched.bytes);
        if (type.isEmpty())
            co_return {};
        co_return writeIntoFolder(fetched.bytes, suggestedName(baseName, fetched.mediaType.isEmpty() ? type : fetched.mediaType),
                                  folder);
    } catch (const std::exception &error) {
        qCWarning(zorvEditor).noquote() << "[zorv] could not save the image:" << error.what();
    }
    co_return {};
}

int ImageActions::prepareSave(const QString &url, const QString &baseName)
{
    // The newest ticket wins: if save 2 starts while save 1 is still fetching, save 1 ends without
    // any signal.
    const int ticket = ++m_tickets;
    [](QPointer<ImageActions> self, int ticket, QString url, QString baseName) -> QCoro::Task<> {
        QByteArray bytes;
        QString name;
        try {
            const FetchedImage fetched = co_await self->m_fetcher->fetch(url);
            const QString type = decodableType(fetched.bytes);
            if (!type.isEmpty()) {
                bytes = fetched.bytes;
                name = suggestedName(baseName, fetched.mediaType.isEmpty() ? type : fetched.mediaType);
            }
        } catch (const std::exception &error) {
            qCWarning(zorvEditor).noquote() << "[zorv] could not save the image:" << error.what();
        }
        // Gone, or overtaken by a newer save: this one is dropped.
        if (!self || ticket != self->m_tickets)
            co_return;
        if (bytes.isEmpty()) {
            emit self->saveFinished(false);
            co_return;
        }
        // This replaces an earlier save still waiting for its target, whose ticket is refused from
        // then on.
        self->m_pending = {ticket, bytes, name};
        emit self->saveReady(ticket, name);
    }(this, ticket, url, baseName);
    return ticket;
}

void ImageActions::saveChosen(int ticket, const QUrl &target)
{
    // The check for bytes also turns away a second call for the same ticket, since the first one
    // empties m_pending.
    if (ticket != m_pending.ticket || m_pending.bytes.isEmpty())
        return;
    // Taken out before the signal, so a slot that reacts to saveFinished finds no save pending.
    const PendingSave pending = std::exchange(m_pending, {});
    // The dialog has asked before replacing a file the user picked.
    QFile file(target.toLocalFile());
    // A target that is not a local file, a short write and a failed flush all report false.
    const bool saved = target.isLocalFile() && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                       && file.write(pending.bytes) == pending.bytes.size() && file.flush();
    emit saveFinished(saved);
}

void ImageActions::saveCancelled(int ticket)
{
    if (ticket != m_pending.ticket)
        return;
    m_pending = {};
    // Listeners get the same false for a cancelled save as for a failed one.
    emit saveFinished(false);
}

void ImageActions::saveWithoutPicker(int ticket, const QString &reason)
{
    if (ticket != m_pending.ticket || m_pending.bytes.isEmpty())
        return;
    const PendingSave pending = std::exchange(m_pending, {});
    qCWarning(zorvEditor).noquote() << "[zorv] save picker failed, falling back to download:" << reason;
    // Unlike saveChosen, this never replaces a file: nobody confirmed the name, so a taken one
    // gets a number.
    emit saveFinished(!writeIntoFolder(pending.bytes, pending.fileName, m_downloads).isEmpty());
}

void ImageActions::saveToDownloads(const QString &url, const QString &baseName)
{
    [](QPointer<ImageActions> self, QString url, QString baseName) -> QCoro::Task<> {
        const QString path = co_await self->saveIntoFolder(url, baseName, self->m_downloads);
        if (self)
            emit self->saveFinished(!path.isEmpty());
    }(this, url, baseName);
}

} // namespace zorv
