#pragma once

#include <QString>

namespace zorv {

class Texts;

// What a saved result's reason says: one of the kinds the editor writes, and its detail.
struct ReasonParts {
    QString kind;   // empty when the reason names no known kind
    QString detail; // empty when there is none
};

namespace editorreasons {

// "kind" alone, or "kind: detail".
QString write(const QString &kind, const QString &detail = {});
// The resize reason: "resize: 16:9", or "resize: 16:9 · 2K" when a resolution is sent.
QString resize(const QString &aspectRatio, const QString &resolution);

ReasonParts read(const QString &reason);
// The dictionary key of a known kind's label; empty for anything else.
QString labelKey(const QString &kind);
// The label shown for a reason: the kind's label and its detail, or the trimmed text as it came.
QString label(const QString &reason, const Texts &texts);
// The base name a save of this result suggests: "zorv-" and the kind, or "zorv-image".
QString saveBaseName(const QString &reason);

} // namespace editorreasons

} // namespace zorv
