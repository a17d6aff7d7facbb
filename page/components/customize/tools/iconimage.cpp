/*
 * Turns arbitrary encoded pictures into square icon data URLs and takes such URLs apart again.
 * iconDataUrl decodes the bytes, draws them through fitted and encodes the result, trying PNG
 * first and JPEG second. decodeDataUrl goes the other way but only splits the URL into type and
 * bytes, without checking that they form an image. The functions share no state.
 */
#include "iconimage.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zorv::icons {
namespace {

// Larger pictures are decoded already scaled down: the icon is 256 pixels wide anyway.
constexpr int DecodeLimit = 2048;

QString encode(const QImage &image, const char *format, int quality, const char *mimeType)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        return {};
    return u"data:"_qs + QString::fromLatin1(mimeType) + u";base64,"_qs + QString::fromLatin1(bytes.toBase64());
}

} // namespace

QImage fitted(const QImage &image, const QColor &background)
{
    QImage canvas(Side, Side, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(background);
    const double scale = std::min(double(Side) / image.width(), double(Side) / image.height());
    // A very long picture would round to nothing on its short side: 2000 × 1 scales by 0.128, so
    // the height rounds to 0 and is raised to 1. The image must not be empty, since its sides are
    // divisors above.
    const int width = std::max(1, int(std::lround(image.width() * scale)));
    const int height = std::max(1, int(std::lround(image.height() * scale)));
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // Whole-pixel offsets keep the edges crisp; an odd margin leaves its extra pixel below and right.
    painter.drawImage(QRect((Side - width) / 2, (Side - height) / 2, width, height), image);
    painter.end();
    return canvas;
}

std::optional<QString> iconDataUrl(const QByteArray &encoded)
{
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The size is read before any pixels are decoded, so the reader can scale while it decodes:
    // 4096 × 1024 comes out as 2048 × 512.
    if (size.isValid() && (size.width() > DecodeLimit || size.height() > DecodeLimit))
        reader.setScaledSize(size.scaled(DecodeLimit, DecodeLimit, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    const QString png = encode(fitted(image), "PNG", -1, "image/png");
    if (!png.isEmpty() && png.size() <= MaxPngUrlLength)
        return png;
    // JPEG has no transparency, so the picture is drawn again on an opaque background instead of
    // reusing the transparent square.
    const QString jpeg = encode(fitted(image, QColor(0x0a, 0x0a, 0x0a)), "JPEG", 86, "image/jpeg");
    if (jpeg.isEmpty())
        return std::nullopt;
    return jpeg;
}

std::optional<DataUrl> decodeDataUrl(const QString &url)
{
    if (!url.startsWith(u"data:"))
        return std::nullopt;
    const qsizetype comma = url.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const QString header = url.mid(5, comma - 5);
    if (!header.endsWith(u";base64"))
        return std::nullopt;
    // The last 7 characters are ";base64": a header of "image/png;base64" leaves "image/png".
    return DataUrl{header.left(header.size() - 7).toLatin1(),
                   QByteArray::fromBase64(QStringView(url).mid(comma + 1).toLatin1())};
}

} // namespace zorv::icons
