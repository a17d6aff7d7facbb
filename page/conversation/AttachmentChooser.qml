import QtQuick
import QtQuick.Dialogs
import Zorv.Core
import Zorv.Conversation

// The file chooser of the composer's attach button: images only, several at once.
FileDialog {
    required property Composer composer

    title: Tr.t("composer.attach")
    fileMode: FileDialog.OpenFiles
    nameFilters: composer.fileNameFilters
    onAccepted: composer.addFiles(selectedFiles)
}
