#include "pagemodules.h"

#include "fonts.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSignalBlocker>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Zorv_CorePlugin)
Q_IMPORT_QML_PLUGIN(Zorv_ServicesPlugin)
Q_IMPORT_QML_PLUGIN(Zorv_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Zorv_CustomizePlugin)
Q_IMPORT_QML_PLUGIN(Zorv_Customize_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Zorv_Customize_ToolsPlugin)
Q_IMPORT_QML_PLUGIN(Zorv_ConversationPlugin)
Q_IMPORT_QML_PLUGIN(Zorv_SupportPlugin)
Q_IMPORT_QML_PLUGIN(Zorv_ImageEditorPlugin)
Q_IMPORT_QML_PLUGIN(Zorv_ShellPlugin)

namespace zorv {

void registerPageModules()
{
    {
        // Fonts are added before any text is on screen, so no window needs to hear of them: a
        // window told of a change of the font database drops every font engine at its next frame
        // and lays all its text out again (the widget, made before the fonts, would throw away
        // the engines the overlay's page had just made).
        const QSignalBlocker quiet(qApp);
        registerEmbeddedFonts();
    }
    // Tooltips of the standard controls in the dark style.
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::ToolTipBase, QColor(0x17, 0x17, 0x1d));
    palette.setColor(QPalette::ToolTipText, QColor(0xf3, 0xf3, 0xf6));
    QGuiApplication::setPalette(palette);
}

} // namespace zorv
