#pragma once

#include <QLineF>
#include <QList>
#include <QPolygonF>
#include <QString>

namespace zorv {

// A camera angle the perspective tool asks for. Angles in radians; dx in tile-view units.
struct PerspectivePreset {
    QString key;
    QString name;
    double ax = 0;
    double ay = 0;
    double dx = 0;
    QString prompt;

    // The page file of its guide picture.
    QString reference() const;
};

// A genre or lighting style: its prompt is sent as written, whatever the page language.
struct EffectPreset {
    QString key;
    QString name;
    QString prompt;
};

// A prompt-improvement style and the dictionary keys of its label and hint.
struct ImprovementStyle {
    QString key;
    QString labelKey;
    QString hintKey;
};

// One filled face of a perspective tile: its corners on the 100 × 100 view and its fill opacity.
struct CubeFace {
    QList<int> corners;
    QPolygonF outline;
    double opacity = 0;
};

struct CubeDrawing {
    QList<CubeFace> faces;
    QList<QLineF> edges;
};

namespace presets {

const QList<PerspectivePreset> &perspectives();
const QList<EffectPreset> &genres();
const QList<EffectPreset> &lighting();
const QList<ImprovementStyle> &improvementStyles();
inline const QStringList intensities() { return {QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")}; }

// The preset of `key` in a table; nullptr when there is none.
const EffectPreset *findEffect(const QList<EffectPreset> &table, const QString &key);

// The sentence sent as `improvement` for a style and intensity; empty for unknown values.
QString instruction(const QString &style, const QString &intensity);

// Where a preset's picture sits among the page's files ("editor/perspective/frontal.png").
QString perspectiveFile(const QString &key);
QString genreFile(const QString &key);
QString lightingFile(const QString &key);

// A unit cube seen from the camera of (ax, ay), shifted by dx, drawn on a 100 × 100 view.
CubeDrawing cube(double ax, double ay, double dx);

} // namespace presets

} // namespace zorv
