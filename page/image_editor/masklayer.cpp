#include "masklayer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace zorv {

namespace {
MaskLayer::Tile tileOf(const QImage &coverage, const QPoint &origin);
} // namespace

struct MaskLayer::Stroke {
    Tool tool;
    double width;
    double softness;
    QPointF last;
    QRect changed;
    bool started = false; // the first point's dot is down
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
    QByteArray packed = qCompress(raw, 1);
    // qCompress leaves room for the worst case, as large as the tile itself: let it go.
    packed.squeeze();
    return packed;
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

namespace {

// One soft segment's falloff, sampled and blended a row at a time in loops the compiler can
// vectorise.
struct SoftSegment {
    float outer = 0, band = 1, ax = 0, ay = 0, dx = 0, dy = 0, inverse = 0;

    // Raises `out` to this segment's coverage (0..255) at `count` pixel centres of row centre `y`,
    // from `x` every `step`.
    void sampleRow(float *out, float y, float x, float step, int count) const
    {
        const float py = y - ay;
        const float start = x - ax;
        for (int i = 0; i < count; ++i) {
            const float px = start + float(i) * step;
            const float t = std::min(std::max((px * dx + py * dy) * inverse, 0.0f), 1.0f);
            const float ox = px - t * dx, oy = py - t * dy;
            const float k = std::min(std::max((outer - std::sqrt(ox * ox + oy * oy)) / band, 0.0f), 1.0f);
            out[i] = std::max(out[i], k * k * (3.0f - 2.0f * k) * 255.0f);
        }
    }

    template<bool Erase>
    static void blendRow(uchar *row, const float *values, int count)
    {
        for (int i = 0; i < count; ++i) {
            const int value = int(values[i] + 0.5f);
            const int old = row[i];
            row[i] = uchar(Erase ? std::min(old, 255 - value) : std::max(old, value));
        }
    }
};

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
    m_stroke = std::make_unique<Stroke>(Stroke{tool, std::max(1.0, width), std::clamp(softness, 0.0, 1.0), point, {}});
    m_pending.clear();
    return paintPath({point});
}

QRect MaskLayer::strokeTo(QPointF point)
{
    return strokeThrough({point});
}

QRect MaskLayer::strokeThrough(const QList<QPointF> &points)
{
    if (!m_stroke || points.isEmpty())
        return {};
    QList<QPointF> path{m_stroke->last};
    for (const QPointF &point : points) {
        if (point != path.last())
            path.append(point);
    }
    const QRect changed = paintPath(path);
    m_stroke->last = path.last();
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
// raster engine paints antialiased round strokes directly. Soft strokes: each pixel near the path
// takes the brush's falloff at its distance from it, kept where it is stronger than what is there
// (weaker for the eraser); so a stroke is the same however its moves split it. `path` starts at the
// stroke's last point (alone for the first dot).
QRect MaskLayer::paintPath(const QList<QPointF> &path)
{
    Stroke &stroke = *m_stroke;
    const double blur = stroke.softness * stroke.width * 0.5;
    const double reach = stroke.width / 2 + blur + 2;
    const bool first = !stroke.started;
    stroke.started = true;
    if (path.isEmpty() || (!first && path.size() < 2))
        return {};
    // (Rectangles of no size are left out of a union, so the extent is gathered by hand.)
    QPointF least = path.first(), most = path.first();
    for (const QPointF &point : path) {
        least = {std::min(least.x(), point.x()), std::min(least.y(), point.y())};
        most = {std::max(most.x(), point.x()), std::max(most.y(), point.y())};
    }
    const QRect bounds = QRectF(least, most).adjusted(-reach, -reach, reach, reach).toAlignedRect()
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
        // Segment by segment, as moves painted one at a time are (a polyline's joins differ).
        if (path.size() == 1)
            painter.drawPoint(path.first());
        for (qsizetype i = 0; i + 1 < path.size(); ++i)
            painter.drawLine(path.at(i), path.at(i + 1));
    } else {
        // Whole inside the inner radius, nothing beyond the outer one, a smooth step between.
        std::vector<SoftSegment> segments;
        const float outer = float(stroke.width / 2 + blur);
        const float band = outer - float(std::max(0.0, stroke.width / 2 - blur));
        for (qsizetype i = 0; i == 0 || i + 1 < path.size(); ++i) {
            const QPointF from = path.at(i);
            const QPointF to = path.at(std::min(i + 1, path.size() - 1));
            SoftSegment segment{outer, band, float(from.x()), float(from.y()), float(to.x() - from.x()),
                                float(to.y() - from.y()), 0};
            const float length2 = segment.dx * segment.dx + segment.dy * segment.dy;
            segment.inverse = length2 > 0 ? 1.0f / length2 : 0.0f;
            segments.push_back(segment);
        }
        const auto sample = [&segments](float *out, float y, float x, float step, int count) {
            std::fill(out, out + count, 0.0f);
            for (const SoftSegment &segment : segments)
                segment.sampleRow(out, y, x, step, count);
        };
        // A single segment after the first dot only changes what lies past its start: the rest has
        // its value from the previous segment's end already.
        const SoftSegment *only = !first && segments.size() == 1 ? &segments.front() : nullptr;
        // A wide falloff is smooth: it is sampled every `step` pixels and filled in between.
        const int step = std::clamp(int(band / 16), 1, 16);
        const int columns = (bounds.width() + step - 1) / step + 1;
        const int rows = step == 1 ? 0 : (bounds.height() + step - 1) / step + 1;
        std::vector<float> grid(static_cast<size_t>(columns) * static_cast<size_t>(rows));
        for (int j = 0; j < rows; ++j)
            sample(&grid[size_t(j) * columns], float(bounds.top() + j * step) + 0.5f, float(bounds.left()) + 0.5f,
                   float(step), columns);
        std::vector<float> line(static_cast<size_t>(columns));
        std::vector<float> values(static_cast<size_t>(columns) * static_cast<size_t>(step));
        for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
            int left = bounds.left();
            int right = bounds.right();
            if (only) {
                const float py = float(y) + 0.5f - only->ay;
                if (only->dx == 0) {
                    if (py * only->dy <= 0)
                        continue;
                } else {
                    const float edge = only->ax - 0.5f - py * only->dy / only->dx;
                    if (only->dx > 0)
                        left = std::max(left, int(std::floor(edge)));
                    else
                        right = std::min(right, int(std::ceil(edge)));
                }
            }
            if (left > right)
                continue;
            if (step == 1) {
                sample(values.data(), float(y) + 0.5f, float(left) + 0.5f, 1, right - left + 1);
            } else {
                const int j = (y - bounds.top()) / step;
                const float fy = float((y - bounds.top()) % step) / float(step);
                const float *above = &grid[size_t(j) * columns];
                const float *below = &grid[size_t(std::min(j + 1, rows - 1)) * columns];
                for (int i = 0; i < columns; ++i)
                    line[size_t(i)] = above[i] + (below[i] - above[i]) * fy;
                const float fraction = 1.0f / float(step);
                for (int i = 0; i + 1 < columns; ++i) {
                    const float a = line[size_t(i)];
                    const float slope = (line[size_t(i) + 1] - a) * fraction;
                    float *to = &values[size_t(i) * step];
                    for (int k = 0; k < step; ++k)
                        to[k] = a + slope * float(k);
                }
            }
            const float *from = step == 1 ? values.data() : values.data() + (left - bounds.left());
            uchar *row = m_coverage.scanLine(y) + left;
            if (erase)
                SoftSegment::blendRow<true>(row, from, right - left + 1);
            else
                SoftSegment::blendRow<false>(row, from, right - left + 1);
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

// A copy of the tile at `origin`; one of a single value (most of a mask: empty or fully painted)
// keeps only that value.
MaskLayer::Tile tileOf(const QImage &coverage, const QPoint &origin)
{
    const QRect part = QRect(origin, QSize(MaskLayer::tileSide, MaskLayer::tileSide)).intersected(coverage.rect());
    const uchar first = *(coverage.constScanLine(part.y()) + part.x());
    bool uniform = true;
    for (int y = 0; y < part.height() && uniform; ++y) {
        const uchar *row = coverage.constScanLine(part.y() + y) + part.x();
        uniform = std::all_of(row, row + part.width(), [first](uchar value) { return value == first; });
    }
    if (uniform)
        return {origin, {}, {}, first};
    // Tiles at the right and bottom edges are padded with empty coverage.
    QImage tile(MaskLayer::tileSide, MaskLayer::tileSide, QImage::Format_Grayscale8);
    tile.fill(0);
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(tile.scanLine(y), coverage.constScanLine(part.y() + y) + part.x(), size_t(part.width()));
    return {origin, tile, {}, -1};
}

} // namespace

// The stroke's "before" tiles become the step as they are: its end copies nothing.
void MaskLayer::recordTiles()
{
    Step step;
    step.serial = ++m_serial;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        step.tiles.append(it.value());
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
        const int uniform = tile.uniform;
        const QImage content = uniform >= 0 ? QImage()
                               : tile.raw.isNull() ? unpack(tile.packed, QSize(tileSide, tileSide)) : tile.raw;
        const QPoint origin = tile.origin;
        tile = tileOf(m_coverage, origin);
        if (uniform < 0 && content.isNull())
            continue;
        const QRect part = QRect(origin, QSize(tileSide, tileSide)).intersected(m_coverage.rect());
        for (int y = 0; y < part.height(); ++y) {
            uchar *row = m_coverage.scanLine(part.y() + y) + part.x();
            if (uniform >= 0)
                std::memset(row, uniform, size_t(part.width()));
            else
                std::memcpy(row, content.constScanLine(y), size_t(part.width()));
        }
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
