#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace zorv {

// Types a fixed text out one character (grapheme) at a time. A new text starts over.
class WelcomeTypewriter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(QString shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool done READ done NOTIFY shownChanged)
public:
    explicit WelcomeTypewriter(QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    int interval() const { return m_timer.interval(); }
    void setInterval(int milliseconds);
    QString shown() const { return m_text.left(m_shownLength); }
    bool done() const { return m_shownLength >= m_text.size(); }

signals:
    void textChanged();
    void intervalChanged();
    void shownChanged();

private:
    void step();

    QString m_text;
    QList<qsizetype> m_boundaries; // end offset of each grapheme
    qsizetype m_typed = 0;         // graphemes shown
    qsizetype m_shownLength = 0;
    QTimer m_timer;
};

} // namespace zorv
