#pragma once

#include "imageattachment.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace zorv {

// One image to turn into an attachment: a file on disk, or what a paste brought (encoded bytes,
// or an image the platform already decoded). The file name gives the attachment its name.
struct ImageSource {
    QString path;
    QByteArray bytes;
    QImage image;
    QString fileName;

    static ImageSource file(const QString &path);
    static ImageSource encoded(const QByteArray &bytes, const QString &fileName);
    static ImageSource decoded(const QImage &image, const QString &fileName);
};

namespace imagepreparation {

// Attachments never exceed this on their longer side.
inline constexpr int maximumSide = 1600;
inline constexpr int jpegQuality = 90;

// The file's name without its last extension ("image" when that leaves nothing), then ".jpg".
QString attachmentName(const QString &fileName);
// Shrunk so the longer side is at most maximumSide, never enlarged; each side rounded, at least 1.
QSize attachmentSize(const QSize &original);

// Decodes, shrinks and re-encodes one image as a JPEG data URL. The id is left empty: ids come
// from the page's counter, on its own thread. Nothing when the image cannot be decoded or drawn.
std::optional<ImageAttachment> prepare(const ImageSource &source);
// The sources that could be prepared, in the order given. Pure and slow: run it off the UI thread.
ImageAttachments prepareAll(const QList<ImageSource> &sources);

} // namespace imagepreparation

} // namespace zorv
