#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <boost/json/fwd.hpp>

#include <optional>

namespace zorv {

// How a request names an image: a saved image by its id, or the bytes themselves.
struct ImageReference {
    QString persistedId;
    QString base64;
    QString mimeType;

    static ImageReference persisted(const QString &id) { return {id, {}, {}}; }
    static ImageReference bytes(const QByteArray &data, const QString &mimeType);
    boost::json::value toJson() const;
    bool operator==(const ImageReference &) const = default;
};

// The payload of a data URL: its media type as written (empty when none) and its decoded bytes.
struct DataUrl {
    QString mediaType;
    QByteArray bytes;
};

namespace imagereferences {

// The id of a saved-image URL ("…/image-editor/persistence/{36 hex digits or dashes}/image", any
// letter case); empty for any other URL.
QString savedImageId(const QString &url);

// The saved image and its thumbnail on the service at `base`. Ids are percent-encoded: they come
// from the service's list and end up in a path.
QUrl savedImageUrl(const QUrl &base, const QString &id);
QUrl savedThumbnailUrl(const QUrl &base, const QString &id);

// Lower-cased, and "image/jpeg" for anything but the four types the service accepts.
QString normalizeMediaType(const QString &mediaType);

// The file extension for a media type, with its dot; ".png" for types it does not know.
QString fileExtension(const QString &mediaType);

// Reads a "data:" URL, base64 or percent-encoded; nothing when it is not one or its base64 is broken.
std::optional<DataUrl> parseDataUrl(const QString &url);

// The reference for a data URL: its base64 text, and "image/jpeg" when no type is written.
std::optional<ImageReference> fromDataUrl(const QString &url);

// A suggested save name reduced to a plain file name without extension: no folders, no characters
// file systems refuse, never empty ("zorv-image").
QString plainBaseName(const QString &suggested);

// The file name a save suggests: the plain base name plus the extension of the media type.
QString suggestedFileName(const QString &baseName, const QString &mediaType);

} // namespace imagereferences

} // namespace zorv
