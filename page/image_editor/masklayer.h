#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>

namespace zorv {

// The painted mask of the area tool: coverage (0 empty .. 255 painted) in the image's own pixels,
// so strokes stay sharp whatever the viewer's size. Images with a long side over 4096 are masked at
// a reduced scale. Every stroke and command is one step of an undo history that keeps only the
// changed tiles, before and after; steps are compressed off the UI thread once recorded.
class MaskLayer {
public:
    static constexpr int maximumSide = 4096;

    enum class Tool { Brush, Eraser };

    // The mask size for an image of `imageSize`.
    static QSize maskSize(const QSize &imageSize);

    // A fresh, empty mask; `initial` (a committed mask of any size) is drawn in stretched.
    explicit MaskLayer(const QSize &imageSize, const QImage &initial = {});
    ~MaskLayer();

    const QImage &coverage() const { return m_coverage; }
    QSize size() const { return m_coverage.size(); }
    bool isEmpty() const;

    // Strokes, in mask pixels; `width` is the brush diameter in mask pixels. Each returns the
    // rectangle it changed.
    QRect beginStroke(QPointF point, Tool tool, double width, double softness);
    QRect strokeTo(QPointF point);
    // Several moves at once (those of one frame): the same result as one strokeTo each.
    QRect strokeThrough(const QList<QPointF> &points);
    // Ends the stroke and records it as one step; false when no stroke was going on.
    bool endStroke();
    bool stroking() const { return m_stroke != nullptr; }

    // Commands, each recorded as a step; they return the rectangle they changed.
    QRect fill();
    QRect clear();
    QRect invert();

    bool canUndo() const { return m_index > 0; }
    bool canRedo() const { return m_index < m_steps.size(); }
    QRect undo();
    QRect redo();
    // The number of steps from the start (0 when back at the creation state).
    int index() const { return int(m_index); }

    // One step of the history: the mask tiles it changed, holding the content of the other side of
    // the step (before it, until it is undone; after it, until it is redone), so undo and redo swap
    // them. Raw tiles are kept until the packing job (safe off the UI thread, on a copy) has
    // compressed them; a swap makes a new version, which a late packing result must not replace.
    struct Tile {
        QPoint origin;
        QImage raw;
        QByteArray packed;
        int uniform = -1; // when every pixel has this one value, no pixels are kept at all
    };
    struct Step {
        quint64 serial = 0;
        int version = 0;
        QRect rect; // what the tiles cover
        QList<Tile> tiles;
        bool packed() const;
    };
    static constexpr int tileSide = 256;
    static Step packed(Step step);
    // Replaces a raw step with its packed form when it is still the same step.
    void storePacked(int position, const Step &step);
    const Step &step(int position) const { return m_steps.at(position); }
    int stepCount() const { return int(m_steps.size()); }

private:
    struct Stroke;
    QRect paintPath(const QList<QPointF> &path);
    // Keeps the "before" of every tile `rect` touches that this stroke has not touched yet.
    void keepBefore(const QRect &rect);
    void recordTiles();
    void swap(Step &step);
    QRect command(const std::function<void(QImage &)> &change);

    QImage m_coverage;
    QList<Step> m_steps;
    qsizetype m_index = 0;
    quint64 m_serial = 0;
    QHash<QPoint, Tile> m_pending; // the current stroke's tiles as they were before it
    std::unique_ptr<Stroke> m_stroke;
};

} // namespace zorv
