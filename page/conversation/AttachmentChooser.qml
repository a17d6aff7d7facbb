import QtQuick
import QtQuick.Dialogs
import Zorv.Core
import Zorv.Conversation

// The chooser of the composer's attach button: images only, several at once. The platform's own
// file chooser where it offers one (a desktop's); elsewhere, a bare X server among them, ours over
// the window: Qt's non-native file dialog chooses one file only.
Item {
    id: chooser
    required property Composer composer
    // Our chooser is up over the window (and has the keys).
    readonly property bool menuOpen: images.visible

    function open() {
        if (images.systemChooserAvailable) {
            systemDialog.active = true
            systemDialog.item.open()
        } else {
            images.open()
        }
    }

    ImageChooserPopup {
        id: images
        nameFilters: chooser.composer.fileNameFilters
        onChosen: (files) => chooser.composer.addFiles(files)
    }

    Loader {
        id: systemDialog
        active: false
        sourceComponent: FileDialog {
            title: Tr.t("composer.attach")
            fileMode: FileDialog.OpenFiles
            nameFilters: chooser.composer.fileNameFilters
            onAccepted: chooser.composer.addFiles(selectedFiles)
        }
    }
}
