#include "editorpresets.h"

#include "presets.h"

using namespace Qt::StringLiterals;

namespace zorv {

namespace {

QString point(const QPointF &p)
{
    return QString::number(p.x(), 'f', 3) + u' ' + QString::number(p.y(), 'f', 3);
}

QVariantList effects(const QList<EffectPreset> &table, QString (*file)(const QString &))
{
    QVariantList rows;
    for (const auto &preset : table)
        rows.append(QVariantMap{{u"key"_s, preset.key}, {u"name"_s, preset.name}, {u"prompt"_s, preset.prompt},
                                {u"thumb"_s, u"qrc:/assets/"_s + file(preset.key)}});
    return rows;
}

} // namespace

QVariantList EditorPresets::perspectives() const
{
    QVariantList rows;
    for (const auto &preset : presets::perspectives())
        rows.append(QVariantMap{{u"key"_s, preset.key}, {u"name"_s, preset.name}, {u"prompt"_s, preset.prompt}});
    return rows;
}

QVariantList EditorPresets::genres() const
{
    return effects(presets::genres(), &presets::genreFile);
}

QVariantList EditorPresets::lighting() const
{
    return effects(presets::lighting(), &presets::lightingFile);
}

QVariantList EditorPresets::styles() const
{
    QVariantList rows;
    for (const auto &style : presets::improvementStyles())
        rows.append(QVariantMap{{u"key"_s, style.key}, {u"label"_s, style.labelKey}, {u"hint"_s, style.hintKey}});
    return rows;
}

QVariantList EditorPresets::cubeFaces(int perspective) const
{
    const auto &table = presets::perspectives();
    if (perspective < 0 || perspective >= table.size())
        return {};
    const PerspectivePreset &preset = table.at(perspective);
    QVariantList faces;
    for (const auto &face : presets::cube(preset.ax, preset.ay, preset.dx).faces) {
        QString path = u"M "_s + point(face.outline.first());
        for (qsizetype i = 1; i < face.outline.size(); ++i)
            path += u" L "_s + point(face.outline.at(i));
        faces.append(QVariantMap{{u"path"_s, path + u" Z"_s}, {u"opacity"_s, face.opacity}});
    }
    return faces;
}

QString EditorPresets::cubeEdges(int perspective) const
{
    const auto &table = presets::perspectives();
    if (perspective < 0 || perspective >= table.size())
        return {};
    const PerspectivePreset &preset = table.at(perspective);
    QString path;
    for (const QLineF &edge : presets::cube(preset.ax, preset.ay, preset.dx).edges)
        path += u"M "_s + point(edge.p1()) + u" L "_s + point(edge.p2()) + u' ';
    return path.trimmed();
}

} // namespace zorv
