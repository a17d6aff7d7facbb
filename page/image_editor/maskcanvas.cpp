#include "maskcanvas.h"

#include "editorprovider.h"

#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTransformNode>
#include <QtConcurrent/QtConcurrentRun>

namespace zorv {

namespace {

// A tile of the mask as the texture shows it: the mask colour with the coverage as alpha.
QImage tileImage(const QImage &coverage, const QRect &rect)
{
    QImage tile(rect.size(), QImage::Format_ARGB32_Premultiplied);
    const QColor colour = MaskCanvas::maskColour();
    for (int y = 0; y < rect.height(); ++y) {
        const uchar *from = coverage.constScanLine(rect.y() + y) + rect.x();
        auto *to = reinterpret_cast<QRgb *>(tile.scanLine(y));
        for (int x = 0; x < rect.width(); ++x) {
            const int a = from[x];
            to[x] = qRgba(colour.red() * a / 255, colour.green() * a / 255, colour.blue() * a / 255, a);
        }
    }
    return tile;
}

} // namespace

MaskCanvas::MaskCanvas(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::LeftButton);
}

MaskCanvas::~MaskCanvas() = default;

void MaskCanvas::setEditor(EditorProvider *editor)
{
    if (m_editor == editor)
        return;
    if (m_editor)
        disconnect(m_editor, nullptr, this, nullptr);
    m_editor = editor;
    if (m_editor) {
        connect(m_editor, &EditorProvider::areaMaskChanged, this, [this] {
            if (m_editor->maskEpoch() != m_epoch)
                rebuild(false);
        });
    }
    rebuild(true);
    emit editorChanged();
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
    if (qFuzzyCompare(m_screenScale, scale) || scale <= 0)
        return;
    m_screenScale = scale;
    emit screenScaleChanged();
}

void MaskCanvas::rebuild(bool fromCommitted)
{
    m_epoch = m_editor ? m_editor->maskEpoch() : 0;
    if (m_imageSize.isEmpty()) {
        m_layer.reset();
    } else {
        const QImage initial = fromCommitted && m_editor ? m_editor->areaMask() : QImage();
        m_layer = std::make_unique<MaskLayer>(m_imageSize, initial);
    }
    m_rebuildNodes = true;
    update();
    emit historyChanged();
}

double MaskCanvas::brushWidth() const
{
    if (!m_layer || width() <= 0 || !m_editor)
        return 1;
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
        event->ignore();
        return;
    }
    const auto tool = m_editor->brushTool() == u"eraser" ? MaskLayer::Tool::Eraser : MaskLayer::Tool::Brush;
    changed(m_layer->beginStroke(toMask(event->position()), tool, brushWidth(), m_editor->brushSoftness()));
    event->accept();
}

void MaskCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (m_layer && m_layer->stroking())
        changed(m_layer->strokeTo(toMask(event->position())));
}

void MaskCanvas::mouseReleaseEvent(QMouseEvent *)
{
    finished();
}

void MaskCanvas::mouseUngrabEvent()
{
    finished();
}

void MaskCanvas::finished()
{
    if (!m_layer || !m_layer->endStroke())
        return;
    commit();
}

void MaskCanvas::changed(const QRect &maskRect)
{
    if (maskRect.isEmpty() || !m_layer)
        return;
    const int columns = (m_layer->size().width() + tileSide - 1) / tileSide;
    for (int row = maskRect.top() / tileSide; row <= maskRect.bottom() / tileSide; ++row) {
        for (int column = maskRect.left() / tileSide; column <= maskRect.right() / tileSide; ++column)
            m_dirtyTiles.insert(row * columns + column);
    }
    update();
}

// Tells the editor the new mask (none when back at the start) and packs the last step away.
void MaskCanvas::commit()
{
    emit historyChanged();
    if (m_editor)
        m_editor->setAreaMask(m_layer->index() > 0 ? m_layer->coverage() : QImage());
    const int position = m_layer->index() - 1;
    if (position < 0 || position >= m_layer->stepCount())
        return;
    QPointer<MaskCanvas> self(this);
    MaskLayer *layer = m_layer.get();
    QtConcurrent::run(&MaskLayer::packed, m_layer->step(position)).then(this, [self, layer, position](MaskLayer::Step step) {
        if (self && self->m_layer.get() == layer)
            self->m_layer->storePacked(position, step);
    });
}

void MaskCanvas::fill()
{
    if (m_layer) {
        changed(m_layer->fill());
        commit();
    }
}

void MaskCanvas::clear()
{
    if (m_layer) {
        changed(m_layer->clear());
        commit();
    }
}

void MaskCanvas::invert()
{
    if (m_layer) {
        changed(m_layer->invert());
        commit();
    }
}

void MaskCanvas::undo()
{
    if (m_layer && m_layer->canUndo()) {
        changed(m_layer->undo());
        commit();
    }
}

void MaskCanvas::redo()
{
    if (m_layer && m_layer->canRedo()) {
        changed(m_layer->redo());
        commit();
    }
}

QSGNode *MaskCanvas::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (!m_layer) {
        delete old;
        return nullptr;
    }
    auto *root = static_cast<QSGTransformNode *>(old);
    const QSize maskSize = m_layer->size();
    const int columns = (maskSize.width() + tileSide - 1) / tileSide;
    const int rows = (maskSize.height() + tileSide - 1) / tileSide;
    if (!root || m_rebuildNodes) {
        delete root;
        root = new QSGTransformNode;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                auto *tile = new QSGSimpleTextureNode;
                tile->setOwnsTexture(true);
                root->appendChildNode(tile);
                m_dirtyTiles.insert(row * columns + column);
            }
        }
        m_rebuildNodes = false;
    }
    QTransform scaling;
    scaling.scale(width() / maskSize.width(), height() / maskSize.height());
    root->setMatrix(QMatrix4x4(scaling));
    for (int index : std::as_const(m_dirtyTiles)) {
        const QRect rect = QRect(index % columns * tileSide, index / columns * tileSide, tileSide, tileSide)
                               .intersected(QRect(QPoint(0, 0), maskSize));
        auto *tile = static_cast<QSGSimpleTextureNode *>(root->childAtIndex(index));
        if (!tile || rect.isEmpty())
            continue;
        tile->setTexture(window()->createTextureFromImage(tileImage(m_layer->coverage(), rect)));
        tile->setRect(rect);
        tile->setFiltering(QSGTexture::Linear);
    }
    m_dirtyTiles.clear();
    return root;
}

} // namespace zorv
