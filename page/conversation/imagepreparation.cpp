/*
 * Turns an image given as a file path, encoded bytes or a decoded picture into a JPEG data URL
 * attachment. prepare runs the steps in order: decode, compute the size, draw onto an opaque
 * surface, encode. A step that fails ends the work for that image with an empty result, and
 * prepareAll leaves such images out.
 */
#include "imagepreparation.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>

namespace zorv {

ImageSource ImageSource::file(const QString &path)
{
    return {path, {}, {}, QFileInfo(path).fileName()};
}

ImageSource ImageSource::encoded(const QByteArray &bytes, const QString &fileName)
{
    return {{}, bytes, {}, fileName};
}

ImageSource ImageSource::decoded(const QImage &image, const QString &fileName)
{
    return {{}, {}, image, fileName};
}

namespace imagepreparation {

namespace {

// Photos carry their orientation apart from their pixels; the attachment is shown upright.
QImage read(QImageReader &reader)
{
    reader.setAutoTransform(true);
    return reader.read();
}

// The first form present wins: decoded picture, then path, then bytes. Unreadable input comes back
// as a null image, which prepare checks for.
QImage decode(const ImageSource &source)
{
    if (!source.image.isNull())
        return source.image;
    if (!source.path.isEmpty()) {
        QImageReader reader(source.path);
        // The content decides the format, so a file with a misleading extension can still be read.
        reader.setDecideFormatFromContent(true);
        return read(reader);
    }
    QByteArray bytes = source.bytes;
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    return read(reader);
}

// JPEG has no transparency: like a fresh drawing surface, transparent parts end up black.
std::optional<QImage> draw(const QImage &image, const QSize &size)
{
    // The size already has the right proportions; keeping the aspect ratio here could come out a
    // pixel short and leave a black edge.
    const QImage scaled =
        image.size() == size ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage surface(size, QImage::Format_RGB32);
    if (surface.isNull())
        return std::nullopt;
    // A new QImage has uninitialised pixels, so the fill must come before drawing.
    surface.fill(Qt::black);
    QPainter painter(&surface);
    if (!painter.isActive())
        return std::nullopt;
    painter.drawImage(0, 0, scaled);
    // The painter must let go of the surface before it is returned.
    painter.end();
    return surface;
}

std::optional<QString> jpegDataUrl(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(jpegQuality);
    if (!writer.write(image))
        return std::nullopt;
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64());
}

} // namespace

QString attachmentName(const QString &fileName)
{
    // Only a last extension with something in it goes: "a.b.png" keeps "a.b", "notes." stays whole.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A name such as ".png" leaves an empty base and becomes "image.jpg".
    QString base = dot >= 0 && dot < fileName.size() - 1 ? fileName.left(dot) : fileName;
    if (base.isEmpty())
        base = QStringLiteral("image");
    return base + QStringLiteral(".jpg");
}

QSize attachmentSize(const QSize &original)
{
    const int longer = std::max(original.width(), original.height());
    // Capping the factor at 1 means small images are never enlarged. Were maximumSide 1000, a
    // 10000 by 2 strip would get factor 0.1, and its height, rounded to 0, is raised to 1 so the
    // surface stays valid.
    const double factor = std::min(1.0, double(maximumSide) / longer);
    return {std::max(1, qRound(original.width() * factor)), std::max(1, qRound(original.height() * factor))};
}

std::optional<ImageAttachment> prepare(const ImageSource &source)
{
    const QImage image = decode(source);
    if (image.isNull())
        return std::nullopt;
    const std::optional<QImage> drawn = draw(image, attachmentSize(image.size()));
    if (!drawn)
        return std::nullopt;
    const std::optional<QString> url = jpegDataUrl(*drawn);
    if (!url)
        return std::nullopt;
    // The id stays empty here.
    return ImageAttachment{{}, attachmentName(source.fileName), *url};
}

ImageAttachments prepareAll(const QList<ImageSource> &sources)
{
    ImageAttachments prepared;
    for (const ImageSource &source : sources) {
        // Order is kept, but the result can be shorter than the input, so positions in the two
        // lists need not match.
        if (std::optional<ImageAttachment> attachment = prepare(source))
            prepared.append(std::move(*attachment));
    }
    return prepared;
}

} // namespace imagepreparation

} // namespace zorv
