#include "visualtaborder.h"

#include <algorithm>

namespace zorv {

void VisualTabOrder::setContainer(QQuickItem *container)
{
    if (container == m_container)
        return;
    m_container = container;
    emit containerChanged();
}

void VisualTabOrder::arrange()
{
    if (!m_container)
        return;
    QList<QQuickItem *> rows = m_container->childItems();
    const auto above = [](const QQuickItem *a, const QQuickItem *b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    };
    if (std::is_sorted(rows.cbegin(), rows.cend(), above))
        return;
    std::stable_sort(rows.begin(), rows.end(), above);
    for (qsizetype i = 1; i < rows.size(); ++i)
        rows[i]->stackAfter(rows[i - 1]);
}

} // namespace zorv
