import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import Zorv.Core
import Zorv.ImageEditor

// The prompt box several panels share: a growing text field, optional attachments (chooser,
// paste, drop), extra controls beside the text, an optional button to the prompt improver, and
// the send button ("send" or "star").
Rectangle {
    id: box
    required property EditorProvider editor
    required property EditorImages images
    // Pasting pictures into the box adds them to its attachments.
    property ImageEditorSession session
    property string text
    property string placeholder
    property bool focusOnOpen: false
    property bool allowAttachments: false
    property var attachments: []
    property string attachmentTarget: "shared"
    property bool showMetaButton: false
    property string variant: "send"
    default property alias extras: extraRow.data
    signal textEdited(string text)
    signal send()
    signal removeAttachment(string id)
    signal pointerPressed()

    readonly property bool canSend: field.text.trim() !== "" && !editor.busy

    implicitHeight: column.implicitHeight + 20
    radius: Theme.radius
    color: Theme.surface
    border.color: field.activeFocus ? Theme.hairlineStrong : Theme.hairline

    function submit() {
        if (!editor.busy)
            box.send()
    }

    Component.onCompleted: if (focusOnOpen) field.forceActiveFocus()

    PointHandler {
        onActiveChanged: if (active) box.pointerPressed()
    }

    Column {
        id: column
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        Flow {
            width: parent.width
            spacing: 6
            visible: box.allowAttachments && box.attachments.length > 0
            Repeater {
                model: box.attachments
                delegate: Item {
                    required property var modelData
                    width: 52
                    height: 52
                    Image {
                        anchors.fill: parent
                        // The viewer's picture as an attachment shares the viewer's decoding.
                        readonly property bool viewerImage: parent.modelData.url === box.editor.image
                        source: box.images.source(parent.modelData.url)
                        sourceSize: viewerImage ? undefined : Qt.size(104, 104)
                        mipmap: viewerImage
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                    }
                    AbstractButton {
                        objectName: "removeAttachment"
                        anchors.right: parent.right
                        anchors.top: parent.top
                        width: 18
                        height: 18
                        Accessible.name: Tr.t("composer.removeAttachment")
                        background: Rectangle { radius: 9; color: Theme.surfaceRaised; border.color: Theme.hairlineStrong }
                        contentItem: Text { text: "×"; color: Theme.text; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                        onClicked: box.removeAttachment(parent.modelData.id)
                    }
                }
            }
        }

        Row {
            width: parent.width
            spacing: 8

            EditorButton {
                id: attach
                visible: box.allowAttachments
                compact: true
                path: "M12 5v14M5 12h14"
                hint: Tr.t("editor.viewer.add")
                anchors.verticalCenter: parent.verticalCenter
                onClicked: chooser.open()
            }

            Flickable {
                id: scroller
                width: parent.width - (attach.visible ? attach.width + 8 : 0) - extraRow.width - sendButton.width
                       - (meta.visible ? meta.width + 8 : 0) - 24
                height: Math.min(160, Math.max(32, field.implicitHeight))
                contentHeight: field.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                anchors.verticalCenter: parent.verticalCenter

                TextArea.flickable: TextArea {
                    id: field
                    objectName: "promptField"
                    text: box.text
                    placeholderText: box.placeholder
                    placeholderTextColor: Theme.textFaint
                    color: Theme.text
                    wrapMode: TextEdit.Wrap
                    font.family: Theme.bodyFont
                    font.pixelSize: 14
                    background: null
                    padding: 6
                    onTextChanged: if (text !== box.text) box.textEdited(text)
                    Keys.onPressed: (event) => {
                        if (event.matches(StandardKey.Paste) && box.allowAttachments && box.session
                                && box.session.pasteImage(box.attachmentTarget)) {
                            event.accepted = true
                            return
                        }
                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                && !(event.modifiers & Qt.ShiftModifier)) {
                            event.accepted = true
                            box.submit()
                        }
                    }
                }
            }

            Row {
                id: extraRow
                spacing: 6
                anchors.verticalCenter: parent.verticalCenter
            }

            EditorButton {
                id: meta
                objectName: "toMetaButton"
                visible: box.showMetaButton
                compact: true
                path: "M12 3l2.2 5.6L20 9.3l-4.4 3.8 1.4 5.9L12 16l-5 3 1.4-5.9L4 9.3l5.8-.7z"
                hint: Tr.t("editor.toMeta")
                anchors.verticalCenter: parent.verticalCenter
                onClicked: box.editor.sendToMeta(field.text)
            }

            EditorButton {
                id: sendButton
                objectName: "sendButton"
                compact: true
                active: box.canSend
                enabled: !box.editor.busy
                label: box.variant === "star" ? Tr.t("editor.improve") : Tr.t("editor.send")
                path: box.variant === "star" ? "M12 3l2.2 5.6L20 9.3l-4.4 3.8 1.4 5.9L12 16l-5 3 1.4-5.9L4 9.3l5.8-.7z"
                                             : "M4 12l16-8-6 16-2.5-6.5z"
                anchors.verticalCenter: parent.verticalCenter
                onClicked: box.submit()
            }
        }
    }

    // Dragged image files land at the end of the list.
    DropArea {
        id: drop
        anchors.fill: parent
        enabled: box.allowAttachments
        onDropped: (event) => {
            box.editor.addFiles(event.urls, box.attachmentTarget)
            event.accept()
        }
    }
    Rectangle {
        anchors.fill: parent
        visible: drop.containsDrag
        radius: box.radius
        color: Qt.rgba(0.05, 0.05, 0.08, 0.9)
        border.color: Theme.accent
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            color: Theme.text
            font.family: Theme.bodyFont
            font.pixelSize: 14
            readonly property int count: drop.drag.urls ? drop.drag.urls.length : 0
            text: count === 1 ? Tr.t("composer.dropOne")
                : count > 1 ? Tr.t("composer.dropMany", { count: count })
                : Tr.t("editor.drop")
        }
    }

    FileDialog {
        id: chooser
        fileMode: FileDialog.OpenFiles
        nameFilters: ["Images (*.png *.jpg *.jpeg *.webp *.gif *.bmp *.tif *.tiff)"]
        onAccepted: box.editor.addFiles(selectedFiles, box.attachmentTarget)
    }
}
