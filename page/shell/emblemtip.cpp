#include "emblemtip.h"

#include <QFontMetrics>
#include <algorithm>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QScreen>

namespace zorv {

namespace {
constexpr int paddingX = 10;
constexpr int paddingY = 6;
constexpr int gap = 4;
constexpr int fontPixels = 12;
} // namespace

class EmblemTipWindow : public QRasterWindow {
public:
    EmblemTipWindow()
    {
        setObjectName(QStringLiteral("emblemTip"));
        setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint
                 | Qt::WindowTransparentForInput);
    }

    QString text;
    QColor color, borderColor, textColor;
    QFont font;

    QSize sizeFor() const
    {
        const QFontMetrics metrics(font);
        return {metrics.horizontalAdvance(text) + 2 * paddingX, metrics.height() + 2 * paddingY};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QRect area(QPoint(), size());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(area, color);
        painter.setPen(borderColor);
        painter.drawRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(textColor);
        painter.setFont(font);
        painter.drawText(area, Qt::AlignCenter, text);
    }
};

EmblemTip::EmblemTip(QObject *parent) : QObject(parent) {}

EmblemTip::~EmblemTip() = default;

void EmblemTip::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
    update();
}

void EmblemTip::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
    update();
}

void EmblemTip::setAnchor(QQuickItem *anchor)
{
    if (anchor == m_anchor)
        return;
    m_anchor = anchor;
    emit anchorChanged();
    update();
}

QWindow *EmblemTip::window() const
{
    return m_window.get();
}

QRect EmblemTip::placement(const QRect &anchor, const QSize &size, const QRect &area)
{
    const int above = anchor.top() - gap - size.height();
    const int y = above >= area.top() ? above : anchor.bottom() + 1 + gap;
    const int centred = anchor.x() + (anchor.width() - size.width()) / 2;
    const int x = std::clamp(centred, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    return {QPoint(x, std::min(y, std::max(area.top(), area.bottom() + 1 - size.height()))), size};
}

void EmblemTip::update()
{
    QQuickWindow *owner = m_anchor ? m_anchor->window() : nullptr;
    if (!m_shown || m_text.isEmpty() || !owner || !owner->isVisible()) {
        // Made only while shown: the tip holds no window while the emblem rests.
        m_window.reset();
        return;
    }
    if (!m_window)
        m_window = std::make_unique<EmblemTipWindow>();
    m_window->text = m_text;
    m_window->color = m_color;
    m_window->borderColor = m_borderColor;
    m_window->textColor = m_textColor;
    QFont font(m_fontFamily);
    font.setPixelSize(fontPixels);
    m_window->font = font;
    // Beside the anchor's whole window: over any part of it, the tip would take the pointer's
    // place over the emblem.
    const QRect anchorRect = owner->geometry();
    QScreen *screen = owner->screen();
    const QRect area = screen ? screen->availableGeometry() : anchorRect;
    m_window->setScreen(screen);
    m_window->setGeometry(placement(anchorRect, m_window->sizeFor(), area));
    m_window->show();
    m_window->update();
}

} // namespace zorv
