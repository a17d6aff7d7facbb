#include "welcometypewriter.h"

#include <QTextBoundaryFinder>

namespace zorv {

WelcomeTypewriter::WelcomeTypewriter(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(38);
    connect(&m_timer, &QTimer::timeout, this, &WelcomeTypewriter::step);
}

void WelcomeTypewriter::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_boundaries.clear();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        m_boundaries.append(at);
    m_typed = 0;
    m_shownLength = 0;
    emit textChanged();
    emit shownChanged();
    if (m_boundaries.isEmpty())
        m_timer.stop();
    else
        m_timer.start();
}

void WelcomeTypewriter::setInterval(int milliseconds)
{
    if (milliseconds == m_timer.interval() || milliseconds <= 0)
        return;
    m_timer.setInterval(milliseconds);
    emit intervalChanged();
}

void WelcomeTypewriter::step()
{
    if (m_typed >= m_boundaries.size()) {
        m_timer.stop();
        return;
    }
    m_shownLength = m_boundaries.at(m_typed++);
    emit shownChanged();
    if (m_typed >= m_boundaries.size())
        m_timer.stop();
}

} // namespace zorv
