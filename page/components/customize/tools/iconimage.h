#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace zorv::icons {

inline constexpr int Side = 256;
// A PNG icon longer than this as a data URL travels as a JPEG instead.
inline constexpr qsizetype MaxPngUrlLength = 140000;
// Files above this are refused before they are read.
inline constexpr qint64 MaxFileBytes = 5 * 1024 * 1024;

// The image drawn into a transparent 256 × 256 square, scaled to fit and centred.
QImage fitted(const QImage &image, const QColor &background = Qt::transparent);
// Encoded image bytes as an icon data URL: PNG when short enough, else JPEG on #0a0a0a. Decoding
// is bounded in size, so a huge picture costs no more memory than a large one. Nothing when the
// bytes are not an image. Pure: safe off the UI thread.
std::optional<QString> iconDataUrl(const QByteArray &encoded);

// The bytes and type of a data URL; nothing when it is not a base64 data URL.
struct DataUrl {
    QByteArray mimeType;
    QByteArray bytes;
};
std::optional<DataUrl> decodeDataUrl(const QString &url);

} // namespace zorv::icons
