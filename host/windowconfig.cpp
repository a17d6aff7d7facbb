#include "windowconfig.h"

namespace zorv {

const QList<WindowConfig> &windowConfigs()
{
    static const QList<WindowConfig> configs{
        {QStringLiteral("main"), QStringLiteral("index.html?window=widget"), QStringLiteral("Zorv"),
         QSize(90, 90), /*visibleAtStart*/ true, /*alwaysOnTop*/ true, /*skipTaskbar*/ true,
         /*focusOnCreate*/ false, /*pageReceivesDrops*/ false},
        {QStringLiteral("overlay"), QStringLiteral("index.html?window=overlay"), QStringLiteral("Zorv"),
         QSize(1280, 800), /*visibleAtStart*/ false, /*alwaysOnTop*/ false, /*skipTaskbar*/ true,
         /*focusOnCreate*/ true, /*pageReceivesDrops*/ true},
    };
    return configs;
}

} // namespace zorv
