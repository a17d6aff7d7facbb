#include "texts.h"

namespace zorv {

QString Texts::fill(QString text, const QVariantMap &args)
{
    for (auto it = args.constBegin(); it != args.constEnd(); ++it) {
        const QString placeholder = u'{' + it.key() + u'}';
        if (const qsizetype at = text.indexOf(placeholder); at >= 0)
            text.replace(at, placeholder.size(), it.value().toString());
    }
    return text;
}

} // namespace zorv
