#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QQmlEngine>
#include <QString>
#include <QWindow>

#include <memory>

class QQuickItem;
class QWindow;

namespace zorv {

class EmblemTipWindow;

// The emblem's tooltip. The widget's window is barely larger than the emblem, so the tip is a
// little window of its own beside it; it is painted with QPainter, as a scene of its own would
// wait on the widget's render loop, which draws nothing while the emblem rests.
class EmblemTip : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    // An item of the window the tip stands beside (above it, or below when there is no room).
    Q_PROPERTY(QQuickItem *anchor READ anchor WRITE setAnchor NOTIFY anchorChanged)
    Q_PROPERTY(QColor color MEMBER m_color)
    Q_PROPERTY(QColor borderColor MEMBER m_borderColor)
    Q_PROPERTY(QColor textColor MEMBER m_textColor)
    Q_PROPERTY(QString fontFamily MEMBER m_fontFamily)

public:
    explicit EmblemTip(QObject *parent = nullptr);
    ~EmblemTip() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    QQuickItem *anchor() const { return m_anchor; }
    void setAnchor(QQuickItem *anchor);

    // The tip's window while it is shown, for tests.
    Q_INVOKABLE QWindow *window() const;

    // Where a tip of `size` stands beside `anchor` on a screen of `area`: centred above it,
    // below it when the screen has no room above, always inside the screen.
    static QRect placement(const QRect &anchor, const QSize &size, const QRect &area);

signals:
    void textChanged();
    void shownChanged();
    void anchorChanged();

private:
    void update();

    QString m_text;
    bool m_shown = false;
    QPointer<QQuickItem> m_anchor;
    QColor m_color{0x17, 0x17, 0x1d};
    QColor m_borderColor{255, 255, 255, 20};
    QColor m_textColor{0xf3, 0xf3, 0xf6};
    QString m_fontFamily;
    std::unique_ptr<EmblemTipWindow> m_window;
};

} // namespace zorv
