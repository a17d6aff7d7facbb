/*
 * Holds the image editor's fixed choices (camera angles, genre and lighting effects, prompt
 * improvement styles) and computes the wireframe cube drawn for a camera angle. The tables are
 * function-local statics, built on the first call and returned by reference, so later calls share
 * one copy and pointers into them stay valid while the program runs. A preset's key ties things
 * together: findEffect searches by it and the file functions turn it into a picture path. The ax,
 * ay and dx of a perspective entry are in the units and order that cube takes, and prompts are
 * stored complete, with their closing sentence already added.
 */
#include "presets.h"

#include <QStringList>

#include <array>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace zorv {

// The path is derived from the key, so renaming a key means renaming its picture too: izquierda_45
// leads to editor/perspective/izquierda_45.png.
QString PerspectivePreset::reference() const
{
    return presets::perspectiveFile(key);
}

namespace presets {

namespace {

// The angle table is written in degrees for reading, while std::sin and std::cos in cube expect
// radians: 45 becomes about 0.785.
constexpr double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// The second image of a perspective request is the preset's picture; every prompt says so.
QString guided(const QString &text)
{
    return text + u" La segunda imagen es solo una guía del ángulo de cámara deseado."_s;
}

// The added sentence starts with a space, so `text` has to end with its own full stop. It sets a
// limit to the restyling that the first part of the prompt asks for.
QString keeping(const QString &text)
{
    return text + u" Conserva el sujeto principal, la composición y el encuadre de la imagen original."_s;
}

} // namespace

// Fields run key, name, ax, ay, dx, prompt. A positive ax looks from above and a negative one from
// below; a negative ay shows the left side of the cube and a positive one the right. The two shift
// entries leave both angles at 0 and use dx alone, since they move the subject without turning it.
const QList<PerspectivePreset> &perspectives()
{
    // The isometric tilt, about 35.26° or 0.615 radians. Together with a 45° turn it gives the
    // three visible faces the same slant: each normal ends up with a depth of about -0.577 in
    // cube. It must stay above the table, whose initialiser reads it.
    static const double iso = std::atan(1.0 / std::sqrt(2.0));
    static const QList<PerspectivePreset> table{
        {u"frontal"_s, u"Frontal"_s, 0, 0, 0,
         guided(u"Vuelve a representar el sujeto de la primera imagen desde una vista frontal directa, sin rotación."_s)},
        {u"izquierda_45"_s, u"Izquierda 45°"_s, radians(8), radians(-45), 0,
         guided(u"Gira la cámara 45° hacia la izquierda del sujeto de la primera imagen, conservándolo."_s)},
        {u"izquierda_90"_s, u"Izquierda 90°"_s, radians(6), radians(-90), 0,
         guided(u"Muestra el sujeto de la primera imagen de perfil, con la cámara girada 90° a la izquierda."_s)},
        {u"derecha_45"_s, u"Derecha 45°"_s, radians(8), radians(45), 0,
         guided(u"Gira la cámara 45° hacia la derecha del sujeto de la primera imagen, conservándolo."_s)},
        {u"derecha_90"_s, u"Derecha 90°"_s, radians(6), radians(90), 0,
         guided(u"Muestra el sujeto de la primera imagen de perfil, con la cámara girada 90° a la derecha."_s)},
        {u"picado"_s, u"Picado"_s, radians(30), 0, 0,
         guided(u"Representa el sujeto de la primera imagen en picado, con la cámara mirándolo desde arriba."_s)},
        {u"contrapicado"_s, u"Contrapicado"_s, radians(-30), 0, 0,
         guided(u"Representa el sujeto de la primera imagen en contrapicado, con la cámara mirándolo desde abajo."_s)},
        {u"iso_izquierda"_s, u"Iso izq."_s, iso, radians(-45), 0,
         guided(u"Adopta una vista isométrica de tres cuartos del sujeto de la primera imagen desde la esquina superior izquierda."_s)},
        {u"iso_derecha"_s, u"Iso der."_s, iso, radians(45), 0,
         guided(u"Adopta una vista isométrica de tres cuartos del sujeto de la primera imagen desde la esquina superior derecha."_s)},
        {u"shift_izquierda"_s, u"Shift izq."_s, 0, 0, -15,
         guided(u"Desplaza el sujeto de la primera imagen hacia la izquierda del encuadre, manteniéndolo exactamente en la misma orientación (sin rotarlo)."_s)},
        {u"shift_derecha"_s, u"Shift der."_s, 0, 0, 15,
         guided(u"Desplaza el sujeto de la primera imagen hacia la derecha del encuadre, manteniéndolo exactamente en la misma orientación (sin rotarlo)."_s)},
        {u"trasera"_s, u"Trasera"_s, radians(10), radians(180), 0,
         guided(u"Muestra el sujeto de la primera imagen desde atrás, girando la cámara casi 180°."_s)},
    };
    return table;
}

// Each key is also the file name that genreFile builds, so it has to match the picture exactly,
// hyphens included. The name beside it can change without touching any path.
const QList<EffectPreset> &genres()
{
    static const QList<EffectPreset> table{
        {u"anime"_s, u"Anime"_s, keeping(u"Reinterpreta la imagen en estilo anime japonés: líneas limpias, sombreado por celdas y colores vivos."_s)},
        {u"cartoon"_s, u"Cartoon"_s, keeping(u"Conviértela en una ilustración cartoon con contornos marcados, formas simplificadas y colores planos."_s)},
        {u"cinematographic"_s, u"Cinematográfico"_s, keeping(u"Dale un acabado cinematográfico: grano sutil, gradación de color tipo película y contraste dramático."_s)},
        {u"comic"_s, u"Cómic"_s, keeping(u"Transfórmala en una viñeta de cómic con tinta gruesa, tramas de semitono y colores saturados."_s)},
        {u"cyberpunk"_s, u"Cyberpunk"_s, keeping(u"Aplica una estética cyberpunk nocturna con luces de neón, reflejos húmedos y atmósfera densa."_s)},
        {u"dark-gloomy"_s, u"Oscuro"_s, keeping(u"Reinterprétala con una atmósfera oscura y sombría, paleta apagada, tonos fríos y niebla tenue."_s)},
        {u"disney"_s, u"Disney 3D"_s, keeping(u"Conviértela en un render 3D estilo película de animación, con formas suaves e iluminación cálida."_s)},
        {u"pixel-art"_s, u"Pixel Art"_s, keeping(u"Transfórmala en pixel art de baja resolución, con paleta limitada y bordes definidos."_s)},
    };
    return table;
}

// Works like genres, but its keys belong to lightingFile. The two tables are separate lists, so a
// search for a lighting key has to be given this one.
const QList<EffectPreset> &lighting()
{
    static const QList<EffectPreset> table{
        {u"backlight"_s, u"Contraluz"_s, keeping(u"Reilumina la escena con una fuerte luz de fondo (contraluz) que recorta el sujeto y crea un halo en los bordes."_s)},
        {u"candlelight"_s, u"Luz de vela"_s, keeping(u"Ilumínala con luz cálida y parpadeante de vela, sombras suaves y tonos anaranjados íntimos."_s)},
        {u"chiaroscuro"_s, u"Claroscuro"_s, keeping(u"Aplica un claroscuro marcado: un único foco lateral, altas luces intensas y sombras muy profundas."_s)},
        {u"hard-shadows"_s, u"Sombras duras"_s, keeping(u"Reilumina con una fuente puntual dura que produce sombras nítidas y bordes de sombra definidos."_s)},
        {u"light-flare"_s, u"Destello"_s, keeping(u"Añade un destello de lente brillante y reflejos anamórficos que entran en el encuadre."_s)},
        {u"moonlight"_s, u"Luz de luna"_s, keeping(u"Ilumínala con luz de luna azulada y fría, sombras tenues y ambiente nocturno."_s)},
        {u"neon-shading"_s, u"Neón"_s, keeping(u"Reilumina con luces de neón de colores (magenta y cian) que tiñen el sujeto y el entorno."_s)},
        {u"silhouetted-agains-the-bright-window"_s, u"Silueta"_s, keeping(u"Coloca al sujeto en silueta a contraluz frente a una ventana muy brillante detrás."_s)},
        {u"soft-bounced-lighting"_s, u"Rebote suave"_s, keeping(u"Ilumínala con luz suave rebotada, transiciones graduales y sombras muy difusas."_s)},
        {u"soft-fill-lighting"_s, u"Relleno suave"_s, keeping(u"Añade una luz de relleno suave y envolvente que reduce el contraste y aclara las sombras."_s)},
        {u"specular-lighting"_s, u"Especular"_s, keeping(u"Refuerza los reflejos especulares y los brillos nítidos sobre las superficies del sujeto."_s)},
        {u"warm-golden-hour-lighting"_s, u"Hora dorada"_s, keeping(u"Reilumina con la luz cálida y dorada de la hora mágica, sombras largas y suaves."_s)},
    };
    return table;
}

// Holds dictionary keys where the other tables hold finished text. The first field must match a
// style in the rows of instruction; a style added here alone would get an empty sentence there.
const QList<ImprovementStyle> &improvementStyles()
{
    static const QList<ImprovementStyle> table{
        {u"detail"_s, u"editor.meta.detail"_s, u"editor.meta.detailHint"_s},
        {u"stylize"_s, u"editor.meta.stylize"_s, u"editor.meta.stylizeHint"_s},
        {u"correct"_s, u"editor.meta.correct"_s, u"editor.meta.correctHint"_s},
        {u"simplify"_s, u"editor.meta.simplify"_s, u"editor.meta.simplifyHint"_s},
        {u"reimagine"_s, u"editor.meta.reimagine"_s, u"editor.meta.reimagineHint"_s},
    };
    return table;
}

// Exact, case-sensitive search in which the first match wins. The result points into the list
// passed in, so that list must outlive it and stay unmodified; the static tables above meet this,
// a temporary list would not.
const EffectPreset *findEffect(const QList<EffectPreset> &table, const QString &key)
{
    // Iterating by reference matters: with a copy, the returned address would be that of a loop
    // variable that is gone after the return.
    for (const auto &preset : table) {
        if (preset.key == key)
            return &preset;
    }
    return nullptr;
}

// The style selects a row and the intensity a column. For "stylize" and "medium" the level is 1,
// which gives the second sentence of the stylize row.
QString instruction(const QString &style, const QString &intensity)
{
    struct Row {
        const char16_t *style;
        std::array<const char16_t *, 3> sentences; // low, medium, high
    };
    // Constant pointers to UTF-16 literals, so the table needs no set-up at run time; a QString is
    // made just for the sentence returned.
    static constexpr std::array<Row, 5> rows{{
        {u"detail",
         {u"Añade unos pocos detalles concretos al prompt sin cambiar su intención.",
          u"Enriquece el prompt con detalles de sujeto, entorno y textura, manteniendo la idea original.",
          u"Amplía el prompt con detalles minuciosos de sujeto, materiales, entorno, cámara y ambiente, sin desviarte de la intención original."}},
        {u"stylize",
         {u"Refuerza ligeramente el estilo y la estética del prompt.",
          u"Refuerza el estilo, la paleta y el acabado artístico del prompt de forma clara.",
          u"Reescribe el prompt con un estilo artístico muy marcado, paleta y acabado potentes, sin perder el sujeto original."}},
        {u"correct",
         {u"Corrige errores y aclara la redacción del prompt sin cambiar su intención.",
          u"Corrige, aclara y estructura el prompt para que sea preciso y sin ambigüedades.",
          u"Reescribe el prompt para que sea totalmente claro, preciso y bien estructurado, resolviendo cualquier ambigüedad, sin cambiar la intención."}},
        {u"simplify",
         {u"Simplifica ligeramente el prompt eliminando redundancias.",
          u"Resume el prompt a sus elementos esenciales de forma concisa.",
          u"Reduce el prompt a lo mínimo imprescindible: una sola frase directa con lo esencial."}},
        {u"reimagine",
         {u"Propón una variación creativa leve del prompt manteniendo el concepto.",
          u"Reimagina el prompt con un enfoque creativo distinto, conservando el sujeto principal.",
          u"Reinventa el prompt con una interpretación creativa audaz y original, partiendo del sujeto original."}},
    }};
    // The position in intensities() is used directly as the column, so that list and each row's
    // sentences must keep the same order and length. An unknown intensity gives -1 and has to be
    // caught before the cast to size_t, which would turn it into a huge index.
    const qsizetype level = intensities().indexOf(intensity);
    if (level < 0)
        return {};
    for (const auto &row : rows) {
        if (style == QStringView(row.style))
            return QString::fromUtf16(row.sentences[size_t(level)]);
    }
    return {};
}

// Joins text and nothing more: neither the key nor the existence of the picture is checked.
QString perspectiveFile(const QString &key)
{
    return u"editor/perspective/"_s + key + u".png"_s;
}

QString genreFile(const QString &key)
{
    return u"editor/effects/genres/"_s + key + u".png"_s;
}

// Genres and lighting have folders of their own, so a key used in both tables would still lead to
// two different pictures.
QString lightingFile(const QString &key)
{
    return u"editor/effects/lighting/"_s + key + u".png"_s;
}

// Rotates the eight corners, projects them with perspective, then collects the faces turned to the
// viewer and the edges. The y axis points down, as on screen, so the face with normal (0, -1, 0)
// is the top one. dx is added after projection and therefore slides the drawing sideways without
// changing its shape.
CubeDrawing cube(double ax, double ay, double dx)
{
    struct Point3 {
        double x, y, z;
    };
    // Corners 0 to 3 go round the near square and 4 to 7 round the far one in the same order, so i
    // and i + 4 differ in z alone. The face and edge tables below index into this order.
    static constexpr std::array<Point3, 8> corners{{{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                                    {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}};
    const double cy = std::cos(ay), sy = std::sin(ay), cx = std::cos(ax), sx = std::sin(ax);
    // Turns about the vertical axis by ay first and then tilts by ax; the other order would give a
    // different view. It keeps lengths, so it serves for face normals as well as corners.
    const auto rotate = [&](const Point3 &p) {
        const double x1 = p.x * cy + p.z * sy;
        const double z1 = -p.x * sy + p.z * cy;
        return Point3{x1, p.y * cx - z1 * sx, p.y * sx + z1 * cx};
    };
    std::array<QPointF, 8> screen;
    for (size_t i = 0; i < corners.size(); ++i) {
        const Point3 r = rotate(corners[i]);
        // Perspective factor for a viewer 3.2 units in front of the centre: nearer points, with
        // negative z, are enlarged. A corner lies √3 from the centre, so the divisor stays above
        // 1.46 and cannot reach zero.
        const double f = 3.2 / (3.2 + r.z);
        // Centre 50, 24 view units per cube unit. In the front view corner 0 has f = 3.2 / 2.2 =
        // 1.4545 and lands at x = 50 - 34.9 = 15.1; a dx of -15 brings it to 0.1, just inside the
        // view, so a larger shift would leave it.
        screen[i] = QPointF(50 + dx + r.x * f * 24, 50 + r.y * f * 24);
    }

    struct Face {
        std::array<int, 4> corners;
        Point3 normal;
        double opacity;
    };
    // The corners of a face are listed walking round it; a crossed order would make the outline
    // fold over itself. Opposite faces share an opacity, so a side keeps its shade whichever of
    // the pair is visible.
    static constexpr std::array<Face, 6> faces{{{{4, 5, 6, 7}, {0, 0, 1}, 0.2},
                                                {{1, 0, 3, 2}, {0, 0, -1}, 0.2},
                                                {{0, 4, 7, 3}, {-1, 0, 0}, 0.1},
                                                {{5, 1, 2, 6}, {1, 0, 0}, 0.1},
                                                {{0, 1, 5, 4}, {0, -1, 0}, 0.055},
                                                {{7, 6, 2, 3}, {0, 1, 0}, 0.055}}};
    CubeDrawing drawing;
    // The small margin in the test treats a face seen edge-on as hidden even when rounding leaves
    // its depth slightly below zero. The front view thus yields one face, an isometric view three.
    for (const auto &face : faces) {
        // Faces turned towards the camera (negative depth) are the visible ones.
        if (rotate(face.normal).z >= -0.000001)
            continue;
        CubeFace filled;
        filled.opacity = face.opacity;
        // Index and projected point are appended together, so corners and outline run in parallel.
        for (int corner : face.corners) {
            filled.corners.append(corner);
            filled.outline.append(screen[size_t(corner)]);
        }
        drawing.faces.append(filled);
    }
    // Four edges of the near square, four of the far one and four joining them. They are added
    // without a visibility test, so hidden edges are drawn too and the list always has twelve
    // lines.
    static constexpr std::array<std::pair<int, int>, 12> edges{
        {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}};
    for (const auto &[from, to] : edges)
        drawing.edges.append(QLineF(screen[size_t(from)], screen[size_t(to)]));
    return drawing;
}

} // namespace presets

} // namespace zorv
