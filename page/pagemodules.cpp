#include "pagemodules.h"

#include "fonts.h"

#include <QGuiApplication>
#include <QPalette>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Zorv_CorePlugin)
Q_IMPORT_QML_PLUGIN(Zorv_ServicesPlugin)
Q_IMPORT_QML_PLUGIN(Zorv_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Zorv_CustomizePlugin)
Q_IMPORT_QML_PLUGIN(Zorv_Customize_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Zorv_ConversationPlugin)
Q_IMPORT_QML_PLUGIN(Zorv_SupportPlugin)
Q_IMPORT_QML_PLUGIN(Zorv_ShellPlugin)

namespace zorv {

void registerPageModules()
{
    registerEmbeddedFonts();
    // Tooltips of the standard controls in the dark style.
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::ToolTipBase, QColor(0x17, 0x17, 0x1d));
    palette.setColor(QPalette::ToolTipText, QColor(0xf3, 0xf3, 0xf6));
    QGuiApplication::setPalette(palette);
}

} // namespace zorv
