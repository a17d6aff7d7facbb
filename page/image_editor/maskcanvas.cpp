/*
 * Shows a paintable mask over an image and turns strokes and whole-mask commands into edits of a
 * MaskLayer. An edit returns the mask rectangle it touched; changed() marks the tiles under it
 * dirty, and updatePaintNode() uploads only those. commit() then gives the editor a source for the
 * mask and packs the affected step on a worker thread. m_level, the mask pixels per shown pixel
 * along one side, determines the tile grid, so a new level or layer must also set m_rebuildNodes.
 */
#include "maskcanvas.h"

#include "editorprovider.h"

#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTransformNode>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>
#include <array>
#include <vector>

namespace zorv {

namespace {

// A tile of the mask as the texture shows it: the mask colour with the coverage as alpha, each
// shown pixel the mean of a level × level block of mask pixels (a power of two).
QImage tileImage(const QImage &coverage, const QRect &shown, int level)
{
    QImage tile(shown.size(), QImage::Format_ARGB32_Premultiplied);
    // The premultiplied colour for every coverage value, made once.
    static const std::array<QRgb, 256> colours = [] {
        std::array<QRgb, 256> table{};
        const QColor colour = MaskCanvas::maskColour();
        for (int a = 0; a < 256; ++a)
            table[size_t(a)] = qRgba(colour.red() * a / 255, colour.green() * a / 255, colour.blue() * a / 255, a);
        return table;
    }();
    const int maskWidth = coverage.width();
    const int maskHeight = coverage.height();
    int shift = 0;
    // shift is the base-2 logarithm of level, so the mean over level × level pixels is a right
    // shift: level 4 gives shift 2, and sum >> 4 divides by 16.
    while ((1 << shift) < level)
        ++shift;
    std::vector<int> sums(size_t(shown.width()) * size_t(level));
    for (int y = 0; y < shown.height(); ++y) {
        auto *to = reinterpret_cast<QRgb *>(tile.scanLine(y));
        const int top = (shown.y() + y) * level;
        // Blocks at the lower edge may reach past the mask: with height 10 and level 4 the third
        // block starts at 8 and has 2 rows. span does the same for the right edge.
        const int rows = std::clamp(maskHeight - top, 0, level);
        const int left = shown.x() * level;
        const int span = std::clamp(maskWidth - left, 0, shown.width() * level);
        // Columns summed over the block's rows first (a plain loop over bytes), then across.
        std::fill(sums.begin(), sums.end(), 0);
        for (int row = 0; row < rows; ++row) {
            const uchar *from = coverage.constScanLine(top + row) + left;
            for (int x = 0; x < span; ++x)
                sums[size_t(x)] += from[x];
        }
        for (int x = 0; x < shown.width(); ++x) {
            const int *block = &sums[size_t(x) * size_t(level)];
            int sum = 0;
            for (int column = 0; column < level; ++column)
                sum += block[column];
            // Missing pixels past the mask's edge count as empty, as the mask ends there.
            to[x] = colours[size_t(std::min(255, sum >> (2 * shift)))];
        }
    }
    return tile;
}

QSize shownSize(const QSize &mask, int level)
{
    // Rounded up so that a partial block still gets a pixel: 1001 mask pixels at level 4 need 251.
    return {(mask.width() + level - 1) / level, (mask.height() + level - 1) / level};
}

} // namespace

MaskCanvas::MaskCanvas(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag Qt Quick does not call updatePaintNode().
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::LeftButton);
}

MaskCanvas::~MaskCanvas()
{
    handOverMask();
}

void MaskCanvas::setEditor(EditorProvider *editor)
{
    if (m_editor == editor)
        return;
    if (m_editor) {
        // Must run before m_editor changes, or the mask would go to the new editor.
        handOverMask();
        disconnect(m_editor, nullptr, this, nullptr);
    }
    m_editor = editor;
    if (m_editor) {
        connect(m_editor, &EditorProvider::areaMaskChanged, this, [this] {
            // Only a new epoch discards the layer; reacting to each signal would throw away the
            // strokes and their undo steps.
            if (m_editor->maskEpoch() != m_epoch)
                rebuild(false);
        });
    }
    rebuild(true);
    emit editorChanged();
}

// The editor keeps the committed mask when this canvas goes (the mask itself, not a copy).
void MaskCanvas::handOverMask()
{
    if (m_editor && m_layer)
        m_editor->releaseAreaMaskSource(this, m_layer->coverage());
}

void MaskCanvas::setImageSize(const QSize &size)
{
    if (m_imageSize == size)
        return;
    m_imageSize = size;
    rebuild(true);
    emit imageSizeChanged();
}

void MaskCanvas::setScreenScale(double scale)
{
    // displayLevel() and brushWidth() divide by the scale, so zero and negative values are
    // refused.
    if (qFuzzyCompare(m_screenScale, scale) || scale <= 0)
        return;
    m_screenScale = scale;
    emit screenScaleChanged();
    followDisplayLevel();
}

void MaskCanvas::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    followDisplayLevel();
    // The node transform depends on the item's size even when the level stays the same.
    update();
}

int MaskCanvas::displayLevel() const
{
    if (!m_layer || width() <= 0)
        return 1;
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Mask pixels per device pixel: a 4000 wide mask on a 500 wide item at scale 1 and pixel ratio
    // 2 gives 4, hence level 4. Rounding down to a power of two keeps at least one mask pixel for
    // each device pixel.
    const double maskPerShown = m_layer->size().width() / (width() * m_screenScale * ratio);
    int level = 1;
    while (level < 16 && level * 2 <= maskPerShown)
        level *= 2;
    return level;
}

void MaskCanvas::followDisplayLevel()
{
    const int level = displayLevel();
    if (level == m_level)
        return;
    m_level = level;
    // Tile count and indices depend on the level, so the old nodes cannot be reused.
    m_rebuildNodes = true;
    update();
}

void MaskCanvas::rebuild(bool fromCommitted)
{
    m_epoch = m_editor ? m_editor->maskEpoch() : 0;
    // Queued moves belong to a stroke on the layer being replaced.
    m_moves.clear();
    if (m_imageSize.isEmpty()) {
        m_layer.reset();
    } else {
        // Read while the old layer still exists, because the source set in commit() takes the mask
        // from that layer.
        const QImage initial = fromCommitted && m_editor ? m_editor->areaMask() : QImage();
        handOverMask();
        m_layer = std::make_unique<MaskLayer>(m_imageSize, initial);
    }
    // Needs the new layer in place, as the level follows from its size.
    m_level = displayLevel();
    m_rebuildNodes = true;
    update();
    emit historyChanged();
}

double MaskCanvas::brushWidth() const
{
    if (!m_layer || width() <= 0 || !m_editor)
        return 1;
    // Keeps the brush the same size on screen at any zoom: size 40 at scale 2, with a 3000 wide
    // mask on a 1000 wide item, is 40 / 2 * 3 = 60 mask pixels.
    return m_editor->brushSize() / m_screenScale * (m_layer->size().width() / width());
}

QPointF MaskCanvas::toMask(QPointF itemPoint) const
{
    if (!m_layer || width() <= 0 || height() <= 0)
        return {};
    return {itemPoint.x() * m_layer->size().width() / width(), itemPoint.y() * m_layer->size().height() / height()};
}

void MaskCanvas::mousePressEvent(QMouseEvent *event)
{
    if (!m_layer || !m_editor || event->button() != Qt::LeftButton) {
        // An ignored press passes on to the items below.
        event->ignore();
        return;
    }
    const auto tool = m_editor->brushTool() == u"eraser" ? MaskLayer::Tool::Eraser : MaskLayer::Tool::Brush;
    changed(m_layer->beginStroke(toMask(event->position()), tool, brushWidth(), m_editor->brushSoftness()));
    event->accept();
}

void MaskCanvas::mouseMoveEvent(QMouseEvent *event)
{
    // Moves are painted together once per frame, just before it is drawn.
    if (m_layer && m_layer->stroking()) {
        m_moves.append(toMask(event->position()));
        // Asks Qt Quick to call updatePolish() before the next frame.
        polish();
    }
}

void MaskCanvas::mouseReleaseEvent(QMouseEvent *)
{
    finished();
}

void MaskCanvas::mouseUngrabEvent()
{
    // A grab lost in mid-stroke ends the stroke as a release does, so it is still committed.
    finished();
}

void MaskCanvas::updatePolish()
{
    paintMoves();
}

void MaskCanvas::paintMoves()
{
    if (m_moves.isEmpty())
        return;
    const QList<QPointF> moves = std::exchange(m_moves, {});
    // Moves left over after the stroke has ended are dropped.
    if (m_layer && m_layer->stroking())
        changed(m_layer->strokeThrough(moves));
}

void MaskCanvas::finished()
{
    // Points still queued must be painted before the stroke closes, or its last stretch would be
    // missing.
    paintMoves();
    if (!m_layer || !m_layer->endStroke())
        return;
    // index() counts the steps in effect, so the step just made is at index() - 1.
    commit(m_layer->index() - 1);
}

void MaskCanvas::changed(const QRect &maskRect)
{
    if (maskRect.isEmpty() || !m_layer)
        return;
    const QSize shown = shownSize(m_layer->size(), m_level);
    const int columns = (shown.width() + tileSide - 1) / tileSide;
    const int span = tileSide * m_level; // mask pixels per tile
    // Tiles are numbered row by row, as in updatePaintNode(). QRect's bottom() and right() lie
    // inside the rectangle, hence <=.
    for (int row = maskRect.top() / span; row <= maskRect.bottom() / span; ++row) {
        for (int column = maskRect.left() / span; column <= maskRect.right() / span; ++column)
            m_dirtyTiles.insert(row * columns + column);
    }
    update();
}

// Tells the editor the new mask (none when back at the start) and packs the step that changed.
void MaskCanvas::commit(int position)
{
    emit historyChanged();
    if (m_editor) {
        if (m_layer->index() > 0) {
            QPointer<MaskCanvas> canvas(this);
            // The editor gets a function instead of an image, so the mask is read when asked for.
            // The weak pointer makes it return a null image once the canvas is gone.
            m_editor->setAreaMaskSource(this, [canvas] {
                return canvas && canvas->m_layer ? canvas->m_layer->coverage() : QImage();
            });
        } else {
            m_editor->setAreaMask({});
        }
    }
    // Position is -1 when no step is in effect, and then there is nothing to pack.
    if (position < 0 || position >= m_layer->stepCount())
        return;
    QPointer<MaskCanvas> self(this);
    MaskLayer *layer = m_layer.get();
    // The worker gets its own Step value, and the continuation runs in this object's thread. The
    // layer may have been replaced meanwhile, so its raw pointer is only compared, never followed.
    QtConcurrent::run(&MaskLayer::packed, m_layer->step(position)).then(this, [self, layer, position](MaskLayer::Step step) {
        if (self && self->m_layer.get() == layer)
            self->m_layer->storePacked(position, step);
    });
}

void MaskCanvas::fill()
{
    if (m_layer) {
        changed(m_layer->fill());
        commit(m_layer->index() - 1);
    }
}

void MaskCanvas::clear()
{
    if (m_layer) {
        changed(m_layer->clear());
        commit(m_layer->index() - 1);
    }
}

void MaskCanvas::invert()
{
    if (m_layer) {
        changed(m_layer->invert());
        commit(m_layer->index() - 1);
    }
}

void MaskCanvas::undo()
{
    if (m_layer && m_layer->canUndo()) {
        changed(m_layer->undo());
        // An undo lowers index() to the step it took back: from 3 steps it becomes 2, and step 2
        // is the one that changed. A redo raises it again, so there the step is index() - 1.
        commit(m_layer->index());
    }
}

void MaskCanvas::redo()
{
    if (m_layer && m_layer->canRedo()) {
        changed(m_layer->redo());
        commit(m_layer->index() - 1);
    }
}

// Runs on the render thread while the GUI thread is blocked, which is why the layer and the dirty
// set can be read without a lock.
QSGNode *MaskCanvas::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (!m_layer) {
        delete old;
        return nullptr;
    }
    auto *root = static_cast<QSGTransformNode *>(old);
    const QSize maskSize = m_layer->size();
    const QSize shown = shownSize(maskSize, m_level);
    const int columns = (shown.width() + tileSide - 1) / tileSide;
    const int rows = (shown.height() + tileSide - 1) / tileSide;
    if (!root || m_rebuildNodes) {
        delete root;
        root = new QSGTransformNode;
        // Indices from the former grid mean nothing in the new one; each new tile is marked
        // instead, as it has no texture yet.
        m_dirtyTiles.clear();
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                auto *tile = new QSGSimpleTextureNode;
                // The node then deletes its texture when it gets another or is deleted itself.
                tile->setOwnsTexture(true);
                root->appendChildNode(tile);
                m_dirtyTiles.insert(row * columns + column);
            }
        }
        m_rebuildNodes = false;
    }
    // Tiles are laid out in shown pixels; the transform stretches them over the item.
    QTransform scaling;
    // With a 1000 wide mask at level 2 on a 250 wide item the factor is 250 * 2 / 1000 = 0.5, so
    // 500 shown pixels fill the 250.
    scaling.scale(width() * m_level / maskSize.width(), height() * m_level / maskSize.height());
    root->setMatrix(QMatrix4x4(scaling));
    for (int index : std::as_const(m_dirtyTiles)) {
        // Turns the index back into column and row; tiles at the right and lower edges are cut to
        // the shown size.
        const QRect rect = QRect(index % columns * tileSide, index / columns * tileSide, tileSide, tileSide)
                               .intersected(QRect(QPoint(0, 0), shown));
        auto *tile = index < root->childCount() ? static_cast<QSGSimpleTextureNode *>(root->childAtIndex(index)) : nullptr;
        if (!tile || rect.isEmpty())
            continue;
        tile->setTexture(window()->createTextureFromImage(tileImage(m_layer->coverage(), rect, m_level)));
        tile->setRect(rect);
        tile->setFiltering(QSGTexture::Linear);
    }
    m_dirtyTiles.clear();
    return root;
}

} // namespace zorv
