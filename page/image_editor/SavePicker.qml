import QtQuick
import QtQuick.Dialogs

// The system's save dialog for one image, on the name its actions suggested.
FileDialog {
    required property url startFolder
    required property string suggestedName
    fileMode: FileDialog.SaveFile
    currentFolder: startFolder
    selectedFile: startFolder + "/" + suggestedName
    nameFilters: ["Image (*." + (suggestedName.lastIndexOf(".") >= 0 ? suggestedName.slice(suggestedName.lastIndexOf(".") + 1) : "png") + ")"]
}
