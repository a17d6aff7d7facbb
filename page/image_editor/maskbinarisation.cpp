/*
 * Reduces a mask to pure black and white at a given size and encodes it as PNG. Coverage masks are
 * scaled and thresholded directly; other formats are first drawn on black, so transparency darkens
 * their colour. Both paths record whether any pixel was painted, which decides between a result
 * and a null image.
 */
#include "maskbinarisation.h"

#include <QBuffer>
#include <QPainter>

namespace zorv::maskbinarisation {

QImage binarise(const QImage &mask, const QSize &size)
{
    if (mask.isNull() || size.isEmpty())
        return {};
    QImage result(size, QImage::Format_Grayscale8);
    bool painted = false;
    if (mask.format() == QImage::Format_Grayscale8) {
        const QImage scaled = mask.size() == size ? mask
                                                  : mask.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int y = 0; y < size.height(); ++y) {
            const uchar *from = scaled.constScanLine(y);
            uchar *to = result.scanLine(y);
            for (int x = 0; x < size.width(); ++x) {
                // Smooth scaling leaves greys along the edges: 127 becomes 0 and 128 becomes 255.
                to[x] = from[x] >= 128 ? 255 : 0;
                painted = painted || to[x];
            }
        }
    } else {
        QImage canvas(size, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        {
            // The inner scope ends the painter before the canvas pixels are read.
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRect(QPoint(0, 0), size), mask);
        }
        for (int y = 0; y < size.height(); ++y) {
            const auto *from = reinterpret_cast<const QRgb *>(canvas.constScanLine(y));
            uchar *to = result.scanLine(y);
            for (int x = 0; x < size.width(); ++x) {
                // Pure red at alpha 200 is about 200 over black and counts as painted; at alpha
                // 100 it does not.
                const int largest = std::max({qRed(from[x]), qGreen(from[x]), qBlue(from[x])});
                to[x] = largest >= 128 ? 255 : 0;
                painted = painted || to[x];
            }
        }
    }
    return painted ? result : QImage();
}

QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A null image writes nothing, so the bytes stay empty.
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace zorv::maskbinarisation
