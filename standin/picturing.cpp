#include "picturing.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtEndian>

#include <cmath>

namespace zorv::standin::picturing {

namespace {

QColor hue(uint seed, int offset, int saturation = 170, int value = 210)
{
    return QColor::fromHsv(int((seed + uint(offset)) % 360), saturation, value);
}

// Long text written in a dark band at the bottom of a picture.
void caption(QPainter &painter, const QRect &area, const QString &text, const QString &small)
{
    const int margin = std::max(12, area.width() / 40);
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(std::max(14, area.width() / 32));
    font.setBold(true);
    painter.setFont(font);
    QRect band(area.left() + margin, area.top(), area.width() - 2 * margin, area.height());
    QRect needed = QFontMetrics(font).boundingRect(band.adjusted(margin, 0, -margin, 0), Qt::TextWordWrap, text);
    needed.setHeight(std::min(needed.height(), area.height() / 2));
    QRect box(band.left(), area.bottom() - margin - needed.height() - 2 * margin, band.width(), needed.height() + 2 * margin);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(8, 10, 18, 170));
    painter.drawRoundedRect(box, margin / 2.0, margin / 2.0);
    painter.setPen(QColor(245, 246, 250));
    painter.drawText(box.adjusted(margin, margin, -margin, -margin), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    if (!small.isEmpty()) {
        font.setBold(false);
        font.setPixelSize(std::max(11, area.width() / 60));
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 255, 200));
        painter.drawText(area.adjusted(margin, margin, -margin, 0), Qt::AlignLeft | Qt::AlignTop, small);
    }
}

void coverWith(QPainter &painter, const QImage &image, const QRect &area)
{
    const QSize scaled = image.size().scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    const QRect target(area.center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled);
    painter.drawImage(target, image);
}

// Generated pictures and covers share one look: a two-colour gradient with soft glowing circles.
void backdrop(QPainter &painter, const QRect &area, uint seed)
{
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, hue(seed, 0, 160, 120));
    gradient.setColorAt(1, hue(seed, 140, 190, 60));
    painter.fillRect(area, gradient);
    for (int i = 0; i < 7; ++i) {
        const uint step = seed * 2654435761u + uint(i) * 40503u;
        const QPointF centre(area.left() + (step % 1000) / 1000.0 * area.width(),
                             area.top() + ((step / 1000) % 1000) / 1000.0 * area.height());
        const double radius = (0.08 + ((step / 7) % 100) / 400.0) * std::max(area.width(), area.height());
        QRadialGradient glow(centre, radius);
        QColor colour = hue(seed, 60 + i * 35, 140, 255);
        colour.setAlpha(150);
        glow.setColorAt(0, colour);
        colour.setAlpha(0);
        glow.setColorAt(1, colour);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, radius, radius);
    }
}

QImage blurred(const QImage &image, QSize size)
{
    const QImage tiny = image.scaled(std::max(1, size.width() / 24), std::max(1, size.height() / 24),
                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return tiny.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}

QByteArray box(const char *type, const QByteArray &content)
{
    QByteArray out;
    put32(out, quint32(content.size() + 8));
    out.append(type, 4);
    return out + content;
}

QByteArray identityMatrix()
{
    QByteArray out;
    for (quint32 value : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u})
        put32(out, value);
    return out;
}

QByteArray pascal(const QByteArray &text, int width = 0)
{
    QByteArray out(1, char(text.size()));
    out += text;
    if (width > 0)
        out = out.leftJustified(width, '\0', true);
    return out;
}

} // namespace

QSize canvasSize(const QString &aspectRatio, const QString &resolution, QSize input)
{
    int longSide = 1024;
    if (resolution.compare(u"2K", Qt::CaseInsensitive) == 0)
        longSide = 1536;
    else if (resolution.compare(u"4K", Qt::CaseInsensitive) == 0)
        longSide = 2048;
    double width = 1;
    double height = 1;
    const QStringList parts = aspectRatio.split(u':');
    if (parts.size() == 2 && parts[0].toDouble() > 0 && parts[1].toDouble() > 0) {
        width = parts[0].toDouble();
        height = parts[1].toDouble();
    } else if (input.isValid() && !input.isEmpty()) {
        width = input.width();
        height = input.height();
    }
    const double scale = longSide / std::max(width, height);
    return QSize(std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale))));
}

QImage generated(const QString &prompt, const QString &model, QSize size, const QList<QImage> &inputs)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const uint seed = qHash(prompt);
    backdrop(painter, image.rect(), seed);
    if (!inputs.isEmpty()) {
        painter.setOpacity(0.8);
        coverWith(painter, inputs.first(), image.rect());
        painter.setOpacity(1);
    }
    // Further inputs (references) as small cards along the top edge.
    const int card = image.height() / 5;
    for (qsizetype i = 1; i < inputs.size(); ++i) {
        const QRect slot(image.width() - int(i) * (card + 12), 12 + image.height() / 12, card, card);
        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(slot, 8, 8);
        painter.setClipPath(clip);
        coverWith(painter, inputs[i], slot);
        painter.restore();
    }
    caption(painter, image.rect(), prompt, model);
    return image;
}

QImage reshaped(const QImage &input, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(image.rect(), blurred(input, size));
    const QSize fitted = input.size().scaled(size, Qt::KeepAspectRatio);
    painter.drawImage(QRect(QPoint((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2), fitted), input);
    return image;
}

QImage withoutBackground(const QImage &input)
{
    QImage image = input.convertToFormat(QImage::Format_ARGB32);
    // The background is taken to be the average colour of the outermost pixels.
    qint64 red = 0, green = 0, blue = 0, count = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int y : {0, image.height() - 1}) {
            const QRgb pixel = image.pixel(x, y);
            red += qRed(pixel), green += qGreen(pixel), blue += qBlue(pixel), ++count;
        }
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x : {0, image.width() - 1}) {
            const QRgb pixel = image.pixel(x, y);
            red += qRed(pixel), green += qGreen(pixel), blue += qBlue(pixel), ++count;
        }
    }
    const QColor background(int(red / count), int(green / count), int(blue / count));
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double distance = std::hypot(qRed(line[x]) - background.red(), qGreen(line[x]) - background.green(),
                                               qBlue(line[x]) - background.blue());
            const int alpha = distance < 48 ? 0 : distance > 96 ? 255 : int((distance - 48) / 48 * 255);
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
        }
    }
    return image;
}

QImage repainted(const QImage &input, const QImage &mask, const QString &prompt)
{
    QImage image = input.convertToFormat(QImage::Format_RGB32);
    QImage paint(image.size(), QImage::Format_RGB32);
    {
        QPainter painter(&paint);
        painter.setRenderHint(QPainter::Antialiasing);
        backdrop(painter, paint.rect(), qHash(prompt));
    }
    const QImage area = mask.convertToFormat(QImage::Format_RGB32).scaled(image.size(), Qt::IgnoreAspectRatio);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const auto *fill = reinterpret_cast<const QRgb *>(paint.constScanLine(y));
        const auto *chosen = reinterpret_cast<const QRgb *>(area.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (std::max({qRed(chosen[x]), qGreen(chosen[x]), qBlue(chosen[x])}) >= 128)
                line[x] = fill[x];
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    caption(painter, image.rect(), prompt, {});
    return image;
}

QImage cover(const QString &title, QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    backdrop(painter, image.rect(), uint(seed));
    caption(painter, image.rect(), title, QStringLiteral("Zorv"));
    return image;
}

QByteArray sampleMovie(QSize size, int frames, int framesPerSecond)
{
    const quint32 timescale = 600;
    const quint32 frameDuration = timescale / quint32(framesPerSecond);
    const quint32 duration = frameDuration * quint32(frames);

    QList<QByteArray> samples;
    for (int frame = 0; frame < frames; ++frame) {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const double turn = double(frame) / frames;
        backdrop(painter, image.rect(), 200 + uint(turn * 120));
        painter.translate(image.rect().center());
        painter.rotate(turn * 360);
        painter.setPen(QPen(QColor(240, 240, 255), size.height() / 30.0));
        painter.setBrush(Qt::NoBrush);
        const double radius = size.height() / 4.0;
        painter.drawArc(QRectF(-radius, -radius, 2 * radius, 2 * radius), 0, 270 * 16);
        painter.end();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 80);
        samples << jpeg;
    }

    QByteArray fileType;
    fileType.append("qt  ", 4);
    put32(fileType, 0x00000200);
    fileType.append("qt  ", 4);
    const QByteArray ftyp = box("ftyp", fileType);
    QByteArray media;
    for (const QByteArray &sample : samples)
        media += sample;
    const QByteArray mdat = box("mdat", media);
    const quint32 firstSample = quint32(ftyp.size() + 8);

    QByteArray mvhd;
    put32(mvhd, 0);                     // version and flags
    put32(mvhd, 0), put32(mvhd, 0);     // created, modified
    put32(mvhd, timescale), put32(mvhd, duration);
    put32(mvhd, 0x00010000), put16(mvhd, 0x0100); // rate, volume
    mvhd += QByteArray(10, '\0');
    mvhd += identityMatrix();
    mvhd += QByteArray(24, '\0');       // preview, poster, selection, current time
    put32(mvhd, 2);                     // next track id

    QByteArray tkhd;
    put32(tkhd, 0x00000003);            // enabled, in the movie
    put32(tkhd, 0), put32(tkhd, 0), put32(tkhd, 1), put32(tkhd, 0), put32(tkhd, duration);
    tkhd += QByteArray(8, '\0');
    put16(tkhd, 0), put16(tkhd, 0), put16(tkhd, 0), put16(tkhd, 0); // layer, group, volume, reserved
    tkhd += identityMatrix();
    put32(tkhd, quint32(size.width()) << 16), put32(tkhd, quint32(size.height()) << 16);

    QByteArray mdhd;
    put32(mdhd, 0), put32(mdhd, 0), put32(mdhd, 0), put32(mdhd, timescale), put32(mdhd, duration);
    put16(mdhd, 0x7fff), put16(mdhd, 0); // unspecified language, quality

    const auto handler = [](const char *kind, const char *subtype, const QByteArray &name) {
        QByteArray out;
        put32(out, 0);
        out.append(kind, 4);
        out.append(subtype, 4);
        put32(out, 0), put32(out, 0), put32(out, 0);
        return box("hdlr", out + pascal(name));
    };

    QByteArray vmhd;
    put32(vmhd, 0x00000001), put16(vmhd, 0x0040);
    put16(vmhd, 0x8000), put16(vmhd, 0x8000), put16(vmhd, 0x8000);

    QByteArray alias;
    put32(alias, 0x00000001);           // the media is in this file
    QByteArray dref;
    put32(dref, 0), put32(dref, 1);
    dref += box("alis", alias);

    QByteArray entry;
    entry += QByteArray(6, '\0');
    put16(entry, 1);                    // data reference
    put16(entry, 0), put16(entry, 0), put32(entry, 0); // version, revision, vendor
    put32(entry, 0), put32(entry, 0x00000200);          // temporal, spatial quality
    put16(entry, quint16(size.width())), put16(entry, quint16(size.height()));
    put32(entry, 0x00480000), put32(entry, 0x00480000), put32(entry, 0); // 72 dpi, data size
    put16(entry, 1);                    // frames per sample
    entry += pascal("Photo - JPEG", 32);
    put16(entry, 24), put16(entry, 0xffff);
    QByteArray stsd;
    put32(stsd, 0), put32(stsd, 1);
    stsd += box("jpeg", entry);

    QByteArray stts;
    put32(stts, 0), put32(stts, 1), put32(stts, quint32(frames)), put32(stts, frameDuration);
    QByteArray stsc;
    put32(stsc, 0), put32(stsc, 1), put32(stsc, 1), put32(stsc, quint32(frames)), put32(stsc, 1);
    QByteArray stsz;
    put32(stsz, 0), put32(stsz, 0), put32(stsz, quint32(frames));
    for (const QByteArray &sample : samples)
        put32(stsz, quint32(sample.size()));
    QByteArray stco;
    put32(stco, 0), put32(stco, 1), put32(stco, firstSample);

    const QByteArray stbl = box("stbl", box("stsd", stsd) + box("stts", stts) + box("stsc", stsc) + box("stsz", stsz)
                                            + box("stco", stco));
    const QByteArray minf = box("minf", box("vmhd", vmhd) + handler("dhlr", "alis", "DataHandler")
                                            + box("dinf", box("dref", dref)) + stbl);
    const QByteArray mdia = box("mdia", box("mdhd", mdhd) + handler("mhlr", "vide", "VideoHandler") + minf);
    const QByteArray moov = box("moov", box("mvhd", mvhd) + box("trak", box("tkhd", tkhd) + mdia));
    return ftyp + mdat + moov;
}

} // namespace zorv::standin::picturing
