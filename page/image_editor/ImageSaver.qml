import QtQuick
import Zorv.ImageEditor

// Saves an image for the viewer and the history detail: the actions fetch and check it first, so
// the dialog suggests the extension of what it holds; when no dialog can be used, the image goes
// to the download folder instead.
QtObject {
    id: saver
    required property ImageActions actions
    property int ticket: 0
    property QtObject picker: null

    function save(url, baseName) {
        ticket = actions.prepareSave(url, baseName)
    }

    property Connections answers: Connections {
        target: saver.actions
        function onSaveReady(ticket, fileName) {
            if (ticket !== saver.ticket)
                return
            const component = Qt.createComponent("SavePicker.qml")
            const dialog = component.status === Component.Ready
                ? component.createObject(saver, { startFolder: saver.actions.picturesFolder, suggestedName: fileName }) : null
            if (!dialog) {
                saver.actions.saveWithoutPicker(ticket, component.errorString() || "the dialog could not be made")
                return
            }
            if (saver.picker)
                saver.picker.destroy()
            saver.picker = dialog
            dialog.accepted.connect(() => {
                if (dialog.selectedFile.toString().startsWith("file:"))
                    saver.actions.saveChosen(ticket, dialog.selectedFile)
                else
                    saver.actions.saveWithoutPicker(ticket, "the dialog gave no file: " + dialog.selectedFile)
            })
            dialog.rejected.connect(() => saver.actions.saveCancelled(ticket))
            dialog.open()
        }
    }
}
