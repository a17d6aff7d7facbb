#include "paths.h"

#include <QDir>

namespace zorv {

QString dataDirectory()
{
#ifdef Q_OS_WIN
    const QString base = qEnvironmentVariable("APPDATA", QDir::homePath());
#else
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
#endif
    return QDir(base).filePath(QString::fromLatin1(applicationIdentifier));
}

} // namespace zorv
