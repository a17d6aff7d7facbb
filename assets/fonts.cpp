/*
 * Loads each font file under the resource folder on the first call only; later calls return the
 * same stored family list.
 */
#include "fonts.h"

#include <QDirIterator>
#include <QFontDatabase>

namespace zorv {

QStringList registerEmbeddedFonts()
{
    static const QStringList families = [] {
        QStringList loaded;
        QDirIterator it(QStringLiteral(":/assets/fonts"), QDir::Files);
        while (it.hasNext()) {
            const int id = QFontDatabase::addApplicationFont(it.next());
            // A file that fails to load yields id -1, which has no families, so it is skipped.
            for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
                if (!loaded.contains(family))
                    loaded.append(family);
            }
        }
        return loaded;
    }();
    return families;
}

} // namespace zorv
