#include "masklayer.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <cstring>

namespace zorv {

struct MaskLayer::Stroke {
    Tool tool;
    double width;
    double softness;
    QPointF last;
    QImage before; // the whole mask when the stroke began (shared, copied on first change)
    QRect changed;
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

QImage MaskLayer::Step::beforeImage() const
{
    return before.isNull() ? unpack(packedBefore, rect.size()) : before;
}

QImage MaskLayer::Step::afterImage() const
{
    return after.isNull() ? unpack(packedAfter, rect.size()) : after;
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
                                                m_coverage, {}});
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
    if (!stroke->changed.isEmpty())
        record(stroke->changed, stroke->before.copy(stroke->changed));
    return true;
}

// Coverage is drawn as the alpha of an Alpha8 view over the same bytes: the raster engine paints
// antialiased round strokes there directly.
QRect MaskLayer::paintSegment(QPointF from, QPointF to)
{
    const Stroke &stroke = *m_stroke;
    const double blur = stroke.softness * stroke.width * 0.5;
    const double reach = stroke.width / 2 + blur + 2;
    const QRect bounds = QRectF(from, to).normalized().adjusted(-reach, -reach, reach, reach).toAlignedRect()
                             .intersected(m_coverage.rect());
    if (bounds.isEmpty())
        return {};
    QImage alpha(m_coverage.bits(), m_coverage.width(), m_coverage.height(), m_coverage.bytesPerLine(),
                 QImage::Format_Alpha8);
    QPainter painter(&alpha);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(stroke.tool == Tool::Eraser ? QPainter::CompositionMode_DestinationOut
                                                           : QPainter::CompositionMode_SourceOver);
    if (blur <= 0.5) {
        painter.setPen(QPen(Qt::black, stroke.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (from == to)
            painter.drawPoint(from);
        else
            painter.drawLine(from, to);
    } else {
        // A soft brush is a row of dabs whose edge fades over the blur distance.
        const double radius = stroke.width / 2 + blur;
        const double solid = std::max(0.0, stroke.width / 2 - blur) / radius;
        const double length = QLineF(from, to).length();
        const double spacing = std::max(1.0, stroke.width * 0.08);
        const int dabs = std::max(1, int(std::ceil(length / spacing)));
        painter.setPen(Qt::NoPen);
        for (int i = (from == to ? 0 : 1); i <= dabs; ++i) {
            const QPointF centre = from + (to - from) * (double(i) / dabs);
            QRadialGradient gradient(centre, radius);
            gradient.setColorAt(0, QColor(0, 0, 0, 255));
            gradient.setColorAt(solid, QColor(0, 0, 0, 255));
            gradient.setColorAt(1, QColor(0, 0, 0, 0));
            painter.setBrush(gradient);
            painter.drawEllipse(centre, radius, radius);
        }
    }
    painter.end();
    m_stroke->changed |= bounds;
    return bounds;
}

void MaskLayer::record(const QRect &rect, const QImage &before)
{
    m_steps.resize(m_index);
    m_steps.append(Step{++m_serial, rect, before, m_coverage.copy(rect), {}, {}});
    m_index = m_steps.size();
}

QRect MaskLayer::command(const std::function<void(QImage &)> &change)
{
    if (m_stroke)
        endStroke();
    const QImage before = m_coverage.copy();
    change(m_coverage);
    record(m_coverage.rect(), before);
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
    const Step &step = m_steps.at(--m_index);
    put(m_coverage, step.beforeImage(), step.rect.topLeft());
    return step.rect;
}

QRect MaskLayer::redo()
{
    if (!canRedo())
        return {};
    const Step &step = m_steps.at(m_index++);
    put(m_coverage, step.afterImage(), step.rect.topLeft());
    return step.rect;
}

MaskLayer::Step MaskLayer::packed(Step step)
{
    if (!step.before.isNull()) {
        step.packedBefore = pack(step.before);
        step.before = QImage();
    }
    if (!step.after.isNull()) {
        step.packedAfter = pack(step.after);
        step.after = QImage();
    }
    return step;
}

void MaskLayer::storePacked(int position, const Step &step)
{
    if (position < 0 || position >= m_steps.size() || m_steps.at(position).serial != step.serial)
        return;
    Step &kept = m_steps[position];
    if (kept.before.isNull() && kept.after.isNull())
        return;
    kept = step;
}

} // namespace zorv
