import QtQuick
import QtQuick.Dialogs
import Zorv.Conversation

// One file, chosen with the platform's chooser where there is one, else with the composer's own
// chooser over the window.
Item {
    id: chooser
    property var nameFilters: []
    signal chosen(url file)
    signal dismissed()

    function open() {
        if (popup.systemChooserAvailable)
            dialog.open()
        else
            popup.open()
    }

    ImageChooserPopup {
        id: popup
        nameFilters: chooser.nameFilters
        onChosen: (files) => { if (files.length > 0) chooser.chosen(files[0]) }
        onClosed: chooser.dismissed()
    }

    FileDialog {
        id: dialog
        fileMode: FileDialog.OpenFile
        nameFilters: chooser.nameFilters
        onAccepted: chooser.chosen(selectedFile)
        onRejected: chooser.dismissed()
    }
}
