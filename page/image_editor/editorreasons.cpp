/*
 * Composes and parses the short reason text kept with a saved result. write and resize build
 * "kind: detail"; read takes such a text apart and accepts just the kinds in one static table.
 * label and saveBaseName both go through read, so a text with an unknown kind ends in their
 * fallbacks.
 */
#include "editorreasons.h"

#include "texts.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace zorv::editorreasons {

namespace {

const QHash<QString, QString> &labelKeys()
{
    static const QHash<QString, QString> keys{
        {u"generation"_s, u"editor.cat.generation"_s},  {u"resize"_s, u"editor.sub.resize"_s},
        {u"background"_s, u"editor.sub.background"_s}, {u"area"_s, u"editor.sub.area"_s},
        {u"perspective"_s, u"editor.sub.perspective"_s}, {u"effect"_s, u"editor.history.reason.effect"_s}};
    return keys;
}

} // namespace

QString write(const QString &kind, const QString &detail)
{
    return detail.isEmpty() ? kind : kind + u": "_s + detail;
}

QString resize(const QString &aspectRatio, const QString &resolution)
{
    return write(u"resize"_s, resolution.isEmpty() ? aspectRatio : aspectRatio + u" · "_s + resolution);
}

ReasonParts read(const QString &reason)
{
    // The first colon alone splits, so a detail may hold colons itself: "resize: 16:9 · 2K" gives
    // the kind "resize" and the detail "16:9 · 2K". Kinds match whatever their case.
    const qsizetype colon = reason.indexOf(u':');
    const QString kind = (colon < 0 ? reason : reason.left(colon)).trimmed().toLower();
    if (!labelKeys().contains(kind))
        return {};
    return {kind, colon < 0 ? QString() : reason.mid(colon + 1).trimmed()};
}

QString labelKey(const QString &kind)
{
    return labelKeys().value(kind);
}

QString label(const QString &reason, const Texts &texts)
{
    const ReasonParts parts = read(reason);
    if (parts.kind.isEmpty())
        return reason.trimmed();
    const QString kindLabel = texts.text(labelKey(parts.kind));
    return parts.detail.isEmpty() ? kindLabel : kindLabel + u" · "_s + parts.detail;
}

QString saveBaseName(const QString &reason)
{
    const QString kind = read(reason).kind;
    return kind.isEmpty() ? u"zorv-image"_s : u"zorv-"_s + kind;
}

} // namespace zorv::editorreasons
