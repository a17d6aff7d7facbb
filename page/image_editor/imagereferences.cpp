/*
 * Converts between the ways an image is named: a saved id, a service URL, a data URL, a JSON
 * reference and a file name. Parsing reports unusable input as an empty string or nullopt, while
 * media types and file names fall back to a default. fromDataUrl() builds on parseDataUrl(), and
 * suggestedFileName() joins plainBaseName() with fileExtension().
 */
#include "imagereferences.h"

#include "json.h"
#include "replyvalue.h"

#include <QRegularExpression>

#include <boost/json.hpp>

using namespace Qt::StringLiterals;

namespace zorv {

ImageReference ImageReference::bytes(const QByteArray &data, const QString &mimeType)
{
    // The id stays empty, which is how toJson() knows to write the bytes.
    return {{}, QString::fromLatin1(data.toBase64()), mimeType};
}

boost::json::value ImageReference::toJson() const
{
    // Only one form is written, and an id wins over bytes.
    if (!persistedId.isEmpty())
        return boost::json::object{{"persisted_id", json::fromQString(persistedId)}};
    return boost::json::object{{"base64", json::fromQString(base64)}, {"mime_type", json::fromQString(mimeType)}};
}

namespace imagereferences {

QString savedImageId(const QString &url)
{
    // The end anchor matters: a thumbnail URL, or one with a query after "image", yields no id.
    static const QRegularExpression pattern(u"/image-editor/persistence/([0-9a-f-]{36})/image$"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(url);
    return match.hasMatch() ? match.captured(1) : QString();
}

namespace {

QUrl savedPath(const QUrl &base, const QString &id, QStringView leaf)
{
    QUrl url(base);
    QString path = url.path();
    // Bases ending in "/api" and "/api/" thus give the same path, without a double slash.
    if (path.endsWith(u'/'))
        path.chop(1);
    const QString encoded = encodePathSegment(id);
    // The id is already percent-encoded; the default DecodedMode would encode its "%" again,
    // turning "%2F" into "%252F".
    url.setPath(path + u"/image-editor/persistence/"_s + encoded + u'/' + leaf.toString(), QUrl::TolerantMode);
    return url;
}

} // namespace

QUrl savedImageUrl(const QUrl &base, const QString &id)
{
    return savedPath(base, id, u"image");
}

QUrl savedThumbnailUrl(const QUrl &base, const QString &id)
{
    return savedPath(base, id, u"thumbnail");
}

QString normalizeMediaType(const QString &mediaType)
{
    const QString lower = mediaType.trimmed().toLower();
    static const QStringList accepted{u"image/png"_s, u"image/jpeg"_s, u"image/jpg"_s, u"image/webp"_s};
    return accepted.contains(lower) ? lower : u"image/jpeg"_s;
}

QString fileExtension(const QString &mediaType)
{
    static const QHash<QString, QString> extensions{
        {u"image/png"_s, u".png"_s},   {u"image/jpeg"_s, u".jpg"_s}, {u"image/jpg"_s, u".jpg"_s},
        {u"image/webp"_s, u".webp"_s}, {u"image/gif"_s, u".gif"_s},  {u"image/bmp"_s, u".bmp"_s},
        {u"image/tiff"_s, u".tiff"_s}, {u"image/avif"_s, u".avif"_s}};
    return extensions.value(mediaType.trimmed().toLower(), u".png"_s);
}

std::optional<DataUrl> parseDataUrl(const QString &url)
{
    if (!url.startsWith(u"data:", Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype comma = url.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    // 5 is the length of "data:". In "data:image/png;base64,AAAA" the comma is at 21, so the
    // header is the 16 characters "image/png;base64".
    const QStringView header = QStringView(url).mid(5, comma - 5);
    const QByteArray payload = url.mid(comma + 1).toLatin1();
    QStringList parameters = header.toString().split(u';');
    // The marker counts only as the last parameter after a type, which may be empty:
    // "data:;base64,AAAA" is base64 with no media type.
    const bool base64 = parameters.size() > 1 && parameters.last().trimmed().compare(u"base64", Qt::CaseInsensitive) == 0;
    DataUrl data;
    data.mediaType = parameters.first().trimmed();
    if (base64) {
        // Without the abort flag Qt skips invalid characters and returns bytes anyway, hiding
        // broken input.
        auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        data.bytes = *decoded;
    } else {
        data.bytes = QByteArray::fromPercentEncoding(payload);
    }
    return data;
}

std::optional<ImageReference> fromDataUrl(const QString &url)
{
    const auto data = parseDataUrl(url);
    if (!data)
        return std::nullopt;
    // Re-encoding normalises what a base64 payload carried (line breaks, URL-safe padding) and
    // gives a percent-encoded one the base64 the service expects.
    return ImageReference::bytes(data->bytes,
                                 data->mediaType.isEmpty() ? u"image/jpeg"_s : normalizeMediaType(data->mediaType));
}

QString plainBaseName(const QString &suggested)
{
    QString name = suggested;
    // Both separators count on every platform, and the later one decides.
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (slash >= 0)
        name = name.mid(slash + 1);
    static const QRegularExpression refused(u"[<>:\"|?*\\x00-\\x1f]"_s);
    name.remove(refused);
    // "a/b:c.tar.gz" has become "bc.tar.gz" here and ends as "bc.tar". A dot at position 0 starts
    // no extension, so ".png" ends as "png".
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name.truncate(dot);
    name = name.trimmed();
    // A leading dot would hide the file on Unix systems.
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    return name.isEmpty() ? u"zorv-image"_s : name;
}

QString suggestedFileName(const QString &baseName, const QString &mediaType)
{
    return plainBaseName(baseName) + fileExtension(mediaType);
}

} // namespace imagereferences

} // namespace zorv
