#include "pagemodules.h"

#include "fonts.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Zorv_CorePlugin)
Q_IMPORT_QML_PLUGIN(Zorv_ServicesPlugin)
Q_IMPORT_QML_PLUGIN(Zorv_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Zorv_CustomizePlugin)
Q_IMPORT_QML_PLUGIN(Zorv_Customize_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Zorv_ShellPlugin)

namespace zorv {

void registerPageModules()
{
    registerEmbeddedFonts();
}

} // namespace zorv
