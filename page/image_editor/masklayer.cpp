#include "masklayer.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <cstring>

namespace zorv {

namespace {
QImage tileOf(const QImage &coverage, const QPoint &origin);
} // namespace

struct MaskLayer::Stroke {
    Tool tool;
    double width;
    double softness;
    QPointF last;
    QRect changed;
    QImage stamp;     // a soft brush's dab (coverage), made once per stroke
    double carry = 0; // distance walked since the last dab
};

namespace {

QByteArray pack(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray raw;
    raw.reserve(qsizetype(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y)
        raw.append(reinterpret_cast<const char *>(image.constScanLine(y)), image.width());
    return qCompress(raw, 1);
}

QImage unpack(const QByteArray &packed, const QSize &size)
{
    const QByteArray raw = qUncompress(packed);
    QImage image(size, QImage::Format_Grayscale8);
    if (raw.size() < qsizetype(size.width()) * size.height())
        return {};
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(image.scanLine(y), raw.constData() + qsizetype(y) * size.width(), size_t(size.width()));
    return image;
}

void put(QImage &target, const QImage &part, const QPoint &at)
{
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(target.scanLine(at.y() + y) + at.x(), part.constScanLine(y), size_t(part.width()));
}

} // namespace

bool MaskLayer::Step::packed() const
{
    return std::all_of(tiles.begin(), tiles.end(), [](const Tile &tile) { return tile.raw.isNull(); });
}

QSize MaskLayer::maskSize(const QSize &imageSize)
{
    if (imageSize.isEmpty())
        return {1, 1};
    const int longest = std::max(imageSize.width(), imageSize.height());
    if (longest <= maximumSide)
        return imageSize;
    const double factor = double(maximumSide) / longest;
    return {std::max(1, int(std::lround(imageSize.width() * factor))),
            std::max(1, int(std::lround(imageSize.height() * factor)))};
}

MaskLayer::MaskLayer(const QSize &imageSize, const QImage &initial)
    : m_coverage(maskSize(imageSize), QImage::Format_Grayscale8)
{
    m_coverage.fill(0);
    if (initial.isNull())
        return;
    const QImage start = initial.convertToFormat(QImage::Format_Grayscale8)
                             .scaled(m_coverage.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    put(m_coverage, start.convertToFormat(QImage::Format_Grayscale8), {0, 0});
}

MaskLayer::~MaskLayer() = default;

bool MaskLayer::isEmpty() const
{
    for (int y = 0; y < m_coverage.height(); ++y) {
        const uchar *row = m_coverage.constScanLine(y);
        if (std::any_of(row, row + m_coverage.width(), [](uchar v) { return v != 0; }))
            return false;
    }
    return true;
}

QRect MaskLayer::beginStroke(QPointF point, Tool tool, double width, double softness)
{
    if (m_stroke)
        endStroke();
    m_stroke = std::make_unique<Stroke>(Stroke{tool, std::max(1.0, width), std::clamp(softness, 0.0, 1.0), point,
                                                {}, {}, 0});
    m_pending.clear();
    return paintSegment(point, point);
}

QRect MaskLayer::strokeTo(QPointF point)
{
    if (!m_stroke)
        return {};
    const QRect changed = paintSegment(m_stroke->last, point);
    m_stroke->last = point;
    return changed;
}

bool MaskLayer::endStroke()
{
    if (!m_stroke)
        return false;
    const std::unique_ptr<Stroke> stroke = std::move(m_stroke);
    // Only the touched tiles are copied; the packing job compresses them later.
    if (!stroke->changed.isEmpty())
        recordTiles();
    return true;
}

// Hard strokes: the coverage is drawn as the alpha of an Alpha8 view over the same bytes, where the
// raster engine paints antialiased round strokes directly. Soft strokes: a row of dabs, each one
// picture of the dab blended in by hand (the raster engine's general path is far slower here).
QRect MaskLayer::paintSegment(QPointF from, QPointF to)
{
    Stroke &stroke = *m_stroke;
    const double blur = stroke.softness * stroke.width * 0.5;
    const double reach = stroke.width / 2 + blur + 2;
    const QRect bounds = QRectF(from, to).normalized().adjusted(-reach, -reach, reach, reach).toAlignedRect()
                             .intersected(m_coverage.rect());
    if (bounds.isEmpty())
        return {};
    keepBefore(bounds);
    const bool erase = stroke.tool == Tool::Eraser;
    if (blur <= 0.5) {
        QImage alpha(m_coverage.bits(), m_coverage.width(), m_coverage.height(), m_coverage.bytesPerLine(),
                     QImage::Format_Alpha8);
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(erase ? QPainter::CompositionMode_DestinationOut : QPainter::CompositionMode_SourceOver);
        painter.setPen(QPen(Qt::black, stroke.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (from == to)
            painter.drawPoint(from);
        else
            painter.drawLine(from, to);
    } else {
        const double radius = stroke.width / 2 + blur;
        if (stroke.stamp.isNull()) {
            const int side = int(std::ceil(radius * 2)) + 2;
            QImage dab(side, side, QImage::Format_ARGB32_Premultiplied);
            dab.fill(Qt::transparent);
            QPainter painter(&dab);
            painter.setRenderHint(QPainter::Antialiasing);
            const QPointF centre(side / 2.0, side / 2.0);
            QRadialGradient gradient(centre, radius);
            const double solid = std::max(0.0, stroke.width / 2 - blur) / radius;
            gradient.setColorAt(0, QColor(0, 0, 0, 255));
            gradient.setColorAt(solid, QColor(0, 0, 0, 255));
            gradient.setColorAt(1, QColor(0, 0, 0, 0));
            painter.setPen(Qt::NoPen);
            painter.setBrush(gradient);
            painter.drawEllipse(centre, radius, radius);
            painter.end();
            stroke.stamp = QImage(side, side, QImage::Format_Grayscale8);
            for (int y = 0; y < side; ++y) {
                const auto *from = reinterpret_cast<const QRgb *>(dab.constScanLine(y));
                uchar *to = stroke.stamp.scanLine(y);
                for (int x = 0; x < side; ++x)
                    to[x] = uchar(qAlpha(from[x]));
            }
        }
        const auto stampAt = [&](QPointF centre) {
            const QPoint origin = (centre - QPointF(stroke.stamp.width() / 2.0, stroke.stamp.height() / 2.0)).toPoint();
            const QRect area = QRect(origin, stroke.stamp.size()).intersected(m_coverage.rect());
            for (int y = area.top(); y <= area.bottom(); ++y) {
                const uchar *dab = stroke.stamp.constScanLine(y - origin.y()) + (area.left() - origin.x());
                uchar *row = m_coverage.scanLine(y) + area.left();
                for (int x = 0; x < area.width(); ++x) {
                    const int s = dab[x];
                    row[x] = erase ? uchar(row[x] * (255 - s) / 255) : uchar(s + row[x] * (255 - s) / 255);
                }
            }
        };
        const double spacing = std::max(1.0, stroke.width * 0.12);
        const double length = QLineF(from, to).length();
        if (from == to) {
            stampAt(from);
        } else {
            double at = spacing - stroke.carry;
            for (; at <= length; at += spacing)
                stampAt(from + (to - from) * (at / length));
            stroke.carry = length - (at - spacing);
        }
    }
    stroke.changed |= bounds;
    return bounds;
}

void MaskLayer::keepBefore(const QRect &rect)
{
    for (int row = rect.top() / tileSide; row <= rect.bottom() / tileSide; ++row) {
        for (int column = rect.left() / tileSide; column <= rect.right() / tileSide; ++column) {
            const QPoint origin(column * tileSide, row * tileSide);
            if (!m_pending.contains(origin))
                m_pending.insert(origin, tileOf(m_coverage, origin));
        }
    }
}

namespace {

QImage tileOf(const QImage &coverage, const QPoint &origin)
{
    // Tiles at the right and bottom edges are padded with empty coverage.
    QImage tile(MaskLayer::tileSide, MaskLayer::tileSide, QImage::Format_Grayscale8);
    tile.fill(0);
    const QRect part = QRect(origin, tile.size()).intersected(coverage.rect());
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(tile.scanLine(y), coverage.constScanLine(part.y() + y) + part.x(), size_t(part.width()));
    return tile;
}

} // namespace

// The stroke's "before" tiles become the step as they are: its end copies nothing.
void MaskLayer::recordTiles()
{
    Step step;
    step.serial = ++m_serial;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        step.tiles.append(Tile{it.key(), it.value(), {}});
        step.rect |= QRect(it.key(), QSize(tileSide, tileSide)).intersected(m_coverage.rect());
    }
    m_pending.clear();
    m_steps.resize(m_index);
    m_steps.append(step);
    m_index = m_steps.size();
}

void MaskLayer::swap(Step &step)
{
    for (Tile &tile : step.tiles) {
        const QImage content = tile.raw.isNull() ? unpack(tile.packed, QSize(tileSide, tileSide)) : tile.raw;
        tile.raw = tileOf(m_coverage, tile.origin);
        tile.packed.clear();
        if (content.isNull())
            continue;
        const QRect part = QRect(tile.origin, QSize(tileSide, tileSide)).intersected(m_coverage.rect());
        for (int y = 0; y < part.height(); ++y)
            std::memcpy(m_coverage.scanLine(part.y() + y) + part.x(), content.constScanLine(y), size_t(part.width()));
    }
    ++step.version;
}

QRect MaskLayer::command(const std::function<void(QImage &)> &change)
{
    if (m_stroke)
        endStroke();
    m_pending.clear();
    keepBefore(m_coverage.rect());
    change(m_coverage);
    recordTiles();
    return m_coverage.rect();
}

QRect MaskLayer::fill()
{
    return command([](QImage &mask) { mask.fill(255); });
}

QRect MaskLayer::clear()
{
    return command([](QImage &mask) { mask.fill(0); });
}

QRect MaskLayer::invert()
{
    return command([](QImage &mask) {
        for (int y = 0; y < mask.height(); ++y) {
            uchar *row = mask.scanLine(y);
            for (int x = 0; x < mask.width(); ++x)
                row[x] = uchar(255 - row[x]);
        }
    });
}

QRect MaskLayer::undo()
{
    if (m_stroke)
        endStroke();
    if (!canUndo())
        return {};
    Step &step = m_steps[--m_index];
    swap(step);
    return step.rect;
}

QRect MaskLayer::redo()
{
    if (!canRedo())
        return {};
    Step &step = m_steps[m_index++];
    swap(step);
    return step.rect;
}

MaskLayer::Step MaskLayer::packed(Step step)
{
    for (Tile &tile : step.tiles) {
        if (!tile.raw.isNull()) {
            tile.packed = pack(tile.raw);
            tile.raw = QImage();
        }
    }
    return step;
}

void MaskLayer::storePacked(int position, const Step &step)
{
    if (position < 0 || position >= m_steps.size())
        return;
    const Step &kept = m_steps.at(position);
    if (kept.serial != step.serial || kept.version != step.version || kept.packed())
        return;
    m_steps[position] = step;
}

} // namespace zorv
