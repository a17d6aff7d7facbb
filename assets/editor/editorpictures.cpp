// Draws the image editor's preset pictures: for each camera preset a lit object seen from that
// camera (the service takes it as a guide to the angle), and one small scene restyled for each
// genre and relit for each lighting style. Run at build time; writes PNG files under its argument.
#include "presets.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <array>
#include <cmath>
#include <functional>

using namespace zorv;

namespace {

// Paints square pictures with QPainter and saves one PNG for each entry of three preset lists,
// which main() walks in turn. A camera entry goes through cameraPicture(), which rotates and
// projects a small solid by the preset's angles. A genre entry goes through genre(), which picks a
// palette for drawScene() and may add effects on top, and a lighting entry goes through relit(),
// which starts from the daylight scene and blends light over it. The painting code shares only
// constants. Positions in the scene are fractions of side, while pen widths and the halftone grid
// are plain pixels, so another size changes their proportions.
constexpr int side = 512;

// A point or direction in model space: y grows downward as on the picture, and z grows away from
// the viewer, so the box's front is at negative z.
struct Vec {
    double x, y, z;
};

// Turns p about the vertical axis by ay first and then about the horizontal axis by ax, both in
// radians; swapping the two gives another view. A positive ax brings the top towards the viewer:
// the upward normal (0, -1, 0) gets z = -sin(ax), which is negative and so counts as visible.
Vec rotate(const Vec &p, double ax, double ay)
{
    const double x1 = p.x * std::cos(ay) + p.z * std::sin(ay);
    const double z1 = -p.x * std::sin(ay) + p.z * std::cos(ay);
    return {x1, p.y * std::cos(ax) - z1 * std::sin(ax), p.y * std::sin(ax) + z1 * std::cos(ax)};
}

// A figure on a plinth (a tall box with a marked front and a sphere on top) seen from the preset's
// camera, lit from the upper left, on a floor with its shadow.
QImage cameraPicture(const PerspectivePreset &preset)
{
    QImage image(side, side, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, side);
    sky.setColorAt(0, QColor(38, 42, 58));
    sky.setColorAt(1, QColor(14, 15, 20));
    painter.fillRect(image.rect(), sky);

    // Pixels per model unit at depth 0: 512 * 0.2 = 102.4.
    const double scale = side * 0.2;
    // The preset's dx is a percentage of the picture's width: 10 moves the figure 51.2 pixels to
    // the right.
    const QPointF centre(side / 2.0 + preset.dx * side / 100.0, side * 0.55);
    const auto project = [&](const Vec &p) {
        const Vec r = rotate(p, preset.ax, preset.ay);
        // The viewer is 4.5 units in front of the origin. Seen head on, the front at z -0.6 is
        // enlarged by 4.5 / 3.9 = 1.15 and the back at 0.6 shrinks to 4.5 / 5.1 = 0.88. The
        // divisor must stay positive; the farthest point projected here is about 2.75 units from
        // the origin, so it does at any angle.
        const double f = 4.5 / (4.5 + r.z);
        return std::pair{QPointF(centre.x() + r.x * f * scale, centre.y() + r.y * f * scale), r.z};
    };
    const Vec light{-0.5, -0.8, -0.35};

    // The floor's shadow under the box.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 110));
    QPolygonF shadow;
    // The y of 1.5 repeats the box's h below, which puts the shadow in the plane of its base;
    // change both together. It is painted before the faces so that the box covers it.
    for (const Vec &corner : std::array<Vec, 4>{{{-1.6, 1.5, -1.0}, {1.9, 1.5, -1.0}, {1.9, 1.5, 1.3}, {-1.6, 1.5, 1.3}}})
        shadow << project(corner).first;
    painter.drawPolygon(shadow);

    struct Face {
        std::array<Vec, 4> corners;
        Vec normal;
        QColor colour;
    };
    const QColor body(226, 120, 72);
    const QColor front(90, 180, 230);
    const double w = 0.8, h = 1.5, d = 0.6;
    // Each normal is written by hand and must match its corners: it alone decides below whether a
    // face is drawn, and the corners' winding plays no part.
    std::vector<Face> faces{
        {{{{-w, -h, -d}, {w, -h, -d}, {w, h, -d}, {-w, h, -d}}}, {0, 0, -1}, front},
        {{{{w, -h, d}, {-w, -h, d}, {-w, h, d}, {w, h, d}}}, {0, 0, 1}, body.darker(130)},
        {{{{-w, -h, d}, {-w, -h, -d}, {-w, h, -d}, {-w, h, d}}}, {-1, 0, 0}, body},
        {{{{w, -h, -d}, {w, -h, d}, {w, h, d}, {w, h, -d}}}, {1, 0, 0}, body},
        {{{{-w, -h, d}, {w, -h, d}, {w, -h, -d}, {-w, -h, -d}}}, {0, -1, 0}, body.lighter(115)},
        {{{{-w, h, -d}, {w, h, -d}, {w, h, d}, {-w, h, d}}}, {0, 1, 0}, body.darker(160)},
    };
    // Farthest face first, so that nearer ones paint over it. The sum of the four rotated depths
    // stands in for their mean: with both angles 0 the back has 2.4 and the front -2.4, so the
    // back comes first.
    std::sort(faces.begin(), faces.end(), [&](const Face &a, const Face &b) {
        double za = 0, zb = 0;
        for (int i = 0; i < 4; ++i) {
            za += project(a.corners[i]).second;
            zb += project(b.corners[i]).second;
        }
        return za > zb;
    });
    for (const Face &face : faces) {
        const Vec n = rotate(face.normal, preset.ax, preset.ay);
        // A normal with no component towards the viewer belongs to a face that is turned away or
        // edge-on. With both angles 0 only the front, at z -1, is left.
        if (n.z >= 0)
            continue;
        const double lit = std::max(0.0, -(face.normal.x * light.x + face.normal.y * light.y + face.normal.z * light.z));
        QColor colour = face.colour;
        colour = colour.darker(int(190 - 90 * lit));
        QPolygonF outline;
        for (const Vec &corner : face.corners)
            outline << project(corner).first;
        painter.setBrush(colour);
        painter.setPen(QPen(QColor(20, 20, 26), 2));
        painter.drawPolygon(outline);
    }
    // The sphere on top, shaded towards the light.
    const auto [top, depth] = project({0, -h - 0.55, 0});
    // The same perspective factor as in project(), so the ball grows with the box: 56 pixels at
    // depth 0, about 72 at depth -1. Its centre is 0.55 above the box's top, equal to this radius,
    // so the two touch.
    const double radius = 0.55 * scale * 4.5 / (4.5 + depth);
    // The highlight's offset is in picture pixels, so it stays at the upper left whatever the
    // camera. Past 1.3 radii the gradient keeps its last colour, which fills the ball's lower
    // right rim.
    QRadialGradient ball(top - QPointF(radius * 0.35, radius * 0.4), radius * 1.3);
    ball.setColorAt(0, QColor(255, 236, 190));
    ball.setColorAt(0.5, QColor(230, 180, 80));
    ball.setColorAt(1, QColor(90, 60, 20));
    painter.setBrush(ball);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(top, radius, radius);
    return image;
}

// Filled by position in the lists below. All the fields have the same type, so two colours in the
// wrong order still compile and only show in the picture.
struct Palette {
    QColor skyTop, skyBottom, sun, hillFar, hillNear, house, roof, window;
};

// The shared scene: sky, sun, two hills, a house with a lit window and a tree.
void drawScene(QPainter &painter, const Palette &p, double outline = 0)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, side);
    sky.setColorAt(0, p.skyTop);
    sky.setColorAt(1, p.skyBottom);
    painter.fillRect(QRect(0, 0, side, side), sky);
    // Zero has to mean no pen at all, as a QPen of width 0 draws a one-pixel line.
    const QPen pen = outline > 0 ? QPen(Qt::black, outline) : QPen(Qt::NoPen);
    painter.setPen(pen);
    painter.setBrush(p.sun);
    // This centre is written out again wherever genre() and relit() put a glow or flare on the
    // sun; moving the sun means moving those too.
    painter.drawEllipse(QPointF(side * 0.74, side * 0.24), side * 0.09, side * 0.09);
    // The hills are taken down to the bottom corners so that they fill as solid areas. The fill
    // closes the path by itself, while an outline leaves the left edge open.
    QPainterPath far;
    far.moveTo(0, side * 0.62);
    far.cubicTo(side * 0.3, side * 0.45, side * 0.6, side * 0.7, side, side * 0.55);
    far.lineTo(side, side);
    far.lineTo(0, side);
    painter.setBrush(p.hillFar);
    painter.drawPath(far);
    QPainterPath near;
    near.moveTo(0, side * 0.8);
    near.cubicTo(side * 0.4, side * 0.66, side * 0.7, side * 0.86, side, side * 0.74);
    near.lineTo(side, side);
    near.lineTo(0, side);
    painter.setBrush(p.hillNear);
    painter.drawPath(near);
    painter.setBrush(p.house);
    painter.drawRect(QRectF(side * 0.24, side * 0.56, side * 0.22, side * 0.16));
    painter.setBrush(p.roof);
    painter.drawPolygon(QPolygonF{QPointF(side * 0.21, side * 0.57), QPointF(side * 0.35, side * 0.45),
                                  QPointF(side * 0.49, side * 0.57)});
    painter.setBrush(p.window);
    painter.drawRect(QRectF(side * 0.29, side * 0.6, side * 0.05, side * 0.05));
    // The tree has no colours of its own: trunk and crown are a darker and a lighter shade of the
    // near hill.
    painter.setBrush(p.hillNear.darker(140));
    painter.drawRect(QRectF(side * 0.64, side * 0.56, side * 0.02, side * 0.12));
    painter.setBrush(p.hillNear.lighter(120));
    painter.drawEllipse(QPointF(side * 0.65, side * 0.53), side * 0.06, side * 0.07);
}

// The base of every lighting picture, and of the genre pictures that have no palette of their own.
const Palette daylight{QColor(120, 180, 240), QColor(230, 240, 250), QColor(255, 220, 90), QColor(110, 160, 110),
                       QColor(70, 130, 70), QColor(230, 210, 170), QColor(170, 60, 50), QColor(250, 230, 140)};

QImage scene(const Palette &palette, double outline = 0)
{
    // A new QImage holds undefined pixels; the sky in drawScene() covers them all before anything
    // else is painted.
    QImage image(side, side, QImage::Format_RGB32);
    QPainter painter(&image);
    drawScene(painter, palette, outline);
    return image;
}

// Shrinks to cells by cells pixels and enlarges again, taking the nearest pixel both ways;
// smoothing would blur the blocks' edges. With 48 cells a block is 10 or 11 pixels wide, as 512 /
// 48 is not whole.
QImage pixelated(QImage image, int cells)
{
    return image.scaled(cells, cells, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Lays translucent black dots on a 9-pixel grid, larger where the picture is darker: radius 0 on
// white, about 1.7 at grey 128, 3.5 on black, so neighbours stay apart. The grey is read from the
// source and the dots go to a copy, so no dot affects a later sample.
QImage halftone(const QImage &image)
{
    QImage out = image.copy();
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int y = 4; y < side; y += 9) {
        for (int x = 4; x < side; x += 9) {
            const int grey = qGray(image.pixel(x, y));
            painter.setBrush(QColor(0, 0, 0, 90));
            painter.drawEllipse(QPointF(x, y), (255 - grey) / 255.0 * 3.5, (255 - grey) / 255.0 * 3.5);
        }
    }
    return out;
}

// Adds noise in place. The fixed seed gives the same grain on every run, so repeated builds
// produce the same picture.
void grain(QImage &image, int amount)
{
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        // Reading a row as QRgb needs a 32-bit format, which scene() provides with RGB32.
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The upper bound is exclusive: an amount of 10 draws 0 to 20, giving -10 to 10. One
            // value for all three channels changes the brightness and not the tint, and the clamp
            // keeps 250 + 10 at 255 instead of wrapping.
            const int n = int(random.bounded(amount * 2 + 1)) - amount;
            row[x] = qRgb(std::clamp(qRed(row[x]) + n, 0, 255), std::clamp(qGreen(row[x]) + n, 0, 255),
                          std::clamp(qBlue(row[x]) + n, 0, 255));
        }
    }
}

QImage genre(const QString &key)
{
    if (key == u"anime")
        return scene({QColor(90, 170, 255), QColor(255, 200, 230), QColor(255, 255, 200), QColor(120, 220, 160),
                      QColor(60, 190, 120), QColor(255, 245, 230), QColor(240, 80, 120), QColor(255, 240, 120)}, 2);
    if (key == u"cartoon")
        return scene({QColor(80, 200, 255), QColor(80, 200, 255), QColor(255, 230, 0), QColor(130, 220, 60),
                      QColor(60, 180, 40), QColor(255, 200, 120), QColor(230, 40, 40), QColor(255, 255, 120)}, 6);
    if (key == u"cinematographic") {
        QImage image = scene({QColor(30, 70, 90), QColor(230, 150, 90), QColor(255, 190, 120), QColor(40, 80, 90),
                              QColor(20, 50, 60), QColor(200, 150, 110), QColor(120, 50, 40), QColor(255, 200, 130)});
        // The grain goes on before the bars, which therefore stay pure black.
        grain(image, 10);
        QPainter painter(&image);
        // Each bar is 64 pixels high, leaving rows 64 to 447 in sight.
        painter.fillRect(QRect(0, 0, side, side / 8), Qt::black);
        painter.fillRect(QRect(0, side - side / 8, side, side / 8), Qt::black);
        return image;
    }
    if (key == u"comic")
        return halftone(scene({QColor(255, 220, 0), QColor(255, 120, 0), QColor(255, 255, 255), QColor(0, 170, 220),
                               QColor(0, 120, 200), QColor(255, 255, 255), QColor(220, 0, 60), QColor(255, 240, 0)}, 5));
    if (key == u"cyberpunk") {
        QImage image = scene({QColor(20, 0, 40), QColor(120, 0, 120), QColor(0, 255, 240), QColor(40, 10, 70),
                              QColor(20, 0, 40), QColor(60, 20, 90), QColor(255, 0, 170), QColor(0, 255, 230)}, 1.5);
        QPainter painter(&image);
        painter.setPen(QPen(QColor(0, 255, 240, 120), 1));
        // Thirteen scan lines over the bottom quarter, from row 384 to row 504.
        for (int y = side * 3 / 4; y < side; y += 10)
            painter.drawLine(0, y, side, y);
        return image;
    }
    if (key == u"dark-gloomy") {
        QImage image = scene({QColor(30, 34, 44), QColor(70, 76, 86), QColor(150, 150, 160), QColor(40, 48, 52),
                              QColor(24, 30, 34), QColor(80, 80, 84), QColor(50, 40, 44), QColor(140, 130, 90)});
        QPainter painter(&image);
        // Above its start the gradient keeps its first, fully transparent colour, so the upper
        // half of the scene is unchanged.
        QLinearGradient fog(0, side * 0.5, 0, side);
        fog.setColorAt(0, QColor(180, 190, 200, 0));
        fog.setColorAt(1, QColor(180, 190, 200, 90));
        painter.fillRect(image.rect(), fog);
        return image;
    }
    if (key == u"disney") {
        QImage image(side, side, QImage::Format_RGB32);
        QPainter painter(&image);
        drawScene(painter, {QColor(130, 190, 255), QColor(255, 220, 190), QColor(255, 240, 170), QColor(140, 200, 130),
                            QColor(100, 180, 100), QColor(255, 230, 200), QColor(200, 90, 80), QColor(255, 230, 150)});
        QRadialGradient glow(side * 0.74, side * 0.24, side * 0.6);
        glow.setColorAt(0, QColor(255, 230, 180, 120));
        glow.setColorAt(1, QColor(255, 230, 180, 0));
        painter.fillRect(image.rect(), glow);
        return image;
    }
    if (key == u"pixel-art")
        return pixelated(scene(daylight), 48);
    // A key without a branch gets the plain day scene and no error, so a new genre needs its
    // branch here to look different.
    return scene(daylight);
}

// The day scene relit: a colour wash, a light source and the shadows it makes.
QImage relit(const QString &key)
{
    QImage image = scene(daylight);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplying scales each channel by the wash colour: 200 under a wash of 90 becomes about 71,
    // and a 255 leaves the channel alone. Normal blending is put back for whatever is painted
    // next.
    const auto wash = [&](QColor colour, QPainter::CompositionMode mode = QPainter::CompositionMode_Multiply) {
        painter.setCompositionMode(mode);
        painter.fillRect(image.rect(), colour);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    };
    // Screen blending can only brighten. The outer stop is the same colour with alpha 0, and it
    // carries on past the radius, so filling the whole picture changes just the disc.
    const auto glow = [&](QPointF at, double radius, QColor colour) {
        QRadialGradient gradient(at, radius);
        gradient.setColorAt(0, colour);
        colour.setAlpha(0);
        gradient.setColorAt(1, colour);
        painter.setCompositionMode(QPainter::CompositionMode_Screen);
        painter.fillRect(image.rect(), gradient);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    };
    // Where a branch has both, the wash comes before the glow; the other way round the wash would
    // darken the light as well.
    if (key == u"backlight") {
        wash(QColor(90, 80, 90));
        glow({side * 0.5, side * 0.45}, side * 0.6, QColor(255, 230, 180, 230));
    } else if (key == u"candlelight") {
        wash(QColor(70, 40, 20));
        // Centred on the house's window, as drawScene() places it.
        glow({side * 0.31, side * 0.62}, side * 0.45, QColor(255, 160, 60, 220));
    } else if (key == u"chiaroscuro") {
        wash(QColor(40, 40, 40));
        glow({side * 0.1, side * 0.5}, side * 0.55, QColor(255, 240, 220, 240));
    } else if (key == u"hard-shadows") {
        painter.setBrush(QColor(0, 0, 0, 140));
        painter.setPen(Qt::NoPen);
        // The upper edge is the foot of the house, x 0.24 to 0.46 at y 0.72, so the shadow starts
        // where the wall ends.
        painter.drawPolygon(QPolygonF{QPointF(side * 0.46, side * 0.72), QPointF(side * 0.24, side * 0.72),
                                      QPointF(side * 0.05, side * 0.9), QPointF(side * 0.3, side * 0.9)});
        wash(QColor(255, 250, 235));
    } else if (key == u"light-flare") {
        // Five discs running from the sun down to the lower left, ending at (0.26, 0.72), while
        // the radius falls from 0.18 to 0.08 and the alpha from 200 to 80. More steps would soon
        // bring the radius to zero.
        for (int i = 0; i < 5; ++i)
            glow({side * (0.74 - i * 0.12), side * (0.24 + i * 0.12)}, side * (0.18 - i * 0.025),
                 QColor(255, 220, 160, 200 - i * 30));
        // Set again because glow() has put normal blending back; nothing is painted after the
        // streak, so it is left on.
        painter.setCompositionMode(QPainter::CompositionMode_Screen);
        painter.fillRect(QRectF(0, side * 0.235, side, 4), QColor(140, 200, 255, 160));
    } else if (key == u"moonlight") {
        wash(QColor(60, 80, 140));
        glow({side * 0.74, side * 0.24}, side * 0.2, QColor(210, 225, 255, 200));
    } else if (key == u"neon-shading") {
        wash(QColor(80, 60, 110));
        glow({side * 0.1, side * 0.6}, side * 0.5, QColor(255, 0, 200, 200));
        glow({side * 0.9, side * 0.6}, side * 0.5, QColor(0, 230, 255, 200));
    } else if (key == u"silhouetted-agains-the-bright-window") {
        // This fill is opaque, so nothing of the day scene remains under the figure.
        painter.fillRect(image.rect(), QColor(250, 248, 240));
        painter.setBrush(QColor(20, 20, 24));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(side * 0.5, side * 0.35), side * 0.09, side * 0.1);
        painter.drawRoundedRect(QRectF(side * 0.36, side * 0.46, side * 0.28, side * 0.54), 40, 40);
        painter.setBrush(QColor(60, 60, 66));
        painter.drawRect(QRectF(side * 0.48, 0, side * 0.04, side));
        painter.drawRect(QRectF(0, side * 0.48, side, side * 0.04));
    } else if (key == u"soft-bounced-lighting") {
        wash(QColor(235, 230, 225));
        glow({side * 0.5, side}, side * 0.8, QColor(255, 240, 220, 120));
    } else if (key == u"soft-fill-lighting") {
        // Translucent white lifts dark tones more than light ones, which flattens the contrast: 0
        // becomes 70, while 200 becomes about 215.
        painter.fillRect(image.rect(), QColor(255, 255, 255, 70));
    } else if (key == u"specular-lighting") {
        for (const QPointF &at : {QPointF(side * 0.3, side * 0.57), QPointF(side * 0.66, side * 0.5),
                                  QPointF(side * 0.7, side * 0.2)})
            glow(at, side * 0.05, QColor(255, 255, 255, 255));
    } else if (key == u"warm-golden-hour-lighting") {
        wash(QColor(255, 190, 120));
        glow({side * 0.9, side * 0.55}, side * 0.7, QColor(255, 170, 60, 170));
    }
    // An unknown key arrives here with the day scene as it was, without an error.
    return image;
}

// Creates the missing folders first, as QImage::save() does not. The result of mkpath() is not
// checked, since a folder that could not be made shows up as a failed save.
bool save(const QImage &image, const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    return image.save(path, "PNG");
}

} // namespace

// Exits with 0 when all pictures were written, 1 when at least one save failed and 2 when the
// output folder is not given.
int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    // Checked after the application is made, because QGuiApplication removes the options it
    // handles itself, such as -platform, from argc and argv.
    if (argc < 2)
        return 2;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = true;
    // save() stands to the left of && so that it still runs after an earlier failure: one bad file
    // does not stop the others, and ok remembers it.
    for (const auto &preset : presets::perspectives())
        ok = save(cameraPicture(preset), out.filePath(presets::perspectiveFile(preset.key))) && ok;
    for (const auto &preset : presets::genres())
        ok = save(genre(preset.key), out.filePath(presets::genreFile(preset.key))) && ok;
    for (const auto &preset : presets::lighting())
        ok = save(relit(preset.key), out.filePath(presets::lightingFile(preset.key))) && ok;
    return ok ? 0 : 1;
}
