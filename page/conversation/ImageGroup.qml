import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Conversation

// A row of image cards. The picture opens the lightbox; under it, Expand, Copy image and Open in
// browser. A picture that cannot be shown turns its card into a placeholder.
Flow {
    id: group
    // Each {url, alt, title}; the addresses are checked already (a refused one is empty).
    required property var images
    signal expand(string url, string alt)
    signal openExternally(string address)

    spacing: 10

    Repeater {
        model: group.images

        delegate: Rectangle {
            id: card
            required property var modelData
            // Known to be missing: not asked for again.
            readonly property bool missing: MissingImages.revision >= 0 && MissingImages.contains(modelData.url)
            readonly property bool unavailable: modelData.url === "" || missing || picture.status === Image.Error

            objectName: "imageCard"
            width: 248
            height: unavailable ? 120 : 248 + 2
            radius: Theme.radius
            color: Theme.surface
            border.color: Theme.hairline
            clip: true

            Clipboard {
                id: clipboard
            }

            AbstractButton {
                id: pictureButton
                visible: !card.unavailable
                x: 6
                y: 6
                width: card.width - 12
                height: 192
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                Accessible.name: card.modelData.alt !== "" ? card.modelData.alt : Tr.t("image.expand")
                onClicked: group.expand(card.modelData.url, card.modelData.alt)

                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: Theme.wash
                    border.width: pictureButton.visualFocus ? 1 : 0
                    border.color: Theme.accent

                    Spinner {
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        visible: picture.status === Image.Loading
                        running: visible
                    }
                }
                contentItem: Image {
                    id: picture
                    source: card.missing ? "" : card.modelData.url
                    asynchronous: true
                    onStatusChanged: if (status === Image.Error) MissingImages.note(card.modelData.url)
                    fillMode: Image.PreserveAspectCrop
                    sourceSize.width: 480
                    sourceSize.height: 384
                    opacity: status === Image.Ready ? (pictureButton.hovered ? 0.88 : 1) : 0
                    Behavior on opacity { NumberAnimation { duration: Theme.duration } }
                }
                ThreadToolTip {
                    objectName: "imageTitleTip"
                    visible: pictureButton.hovered && card.modelData.title !== ""
                    text: card.modelData.title
                }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }

            Row {
                visible: !card.unavailable
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 8
                spacing: 2

                GlyphButton {
                    objectName: "imageExpand"
                    label: Tr.t("image.expand")
                    path: "M15 3h6v6M9 21H3v-6M21 3l-7 7M3 21l7-7"
                    onClicked: group.expand(card.modelData.url, card.modelData.alt)
                }
                GlyphButton {
                    objectName: "imageCopy"
                    label: clipboard.copied ? Tr.t("msg.copied") : Tr.t("image.copy")
                    enabled: !clipboard.busy
                    path: clipboard.copied ? "M20 6L9 17l-5-5"
                                           : "M10 8h10a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H10a2 2 0 0 1-2-2V10a2 2 0 0 1 2-2zM4 16a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h10a2 2 0 0 1 2 2"
                    glyphColor: clipboard.copied ? Theme.success : hovered ? Theme.text : Theme.textMuted
                    onClicked: clipboard.copyImage(card.modelData.url)
                }
                GlyphButton {
                    objectName: "imageOpen"
                    label: Tr.t("image.open")
                    path: "M15 3h6v6M10 14L21 3M18 13v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h6"
                    onClicked: group.openExternally(card.modelData.url)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: 4
                    visible: clipboard.copied
                    text: Tr.t("msg.copied")
                    color: Theme.success
                    font.family: Theme.bodyFont
                    font.pixelSize: 12
                }
            }

            Column {
                objectName: "imageUnavailable"
                visible: card.unavailable
                anchors.centerIn: parent
                spacing: 10
                Accessible.role: Accessible.StaticText
                Accessible.name: Tr.t("image.unavailable")

                Glyph {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 28
                    height: 28
                    color: Theme.textFaint
                    path: "M21 15V5a2 2 0 0 0-2-2H9M3 7v12a2 2 0 0 0 2 2h12M3 17l5-5 4 4M15 12l1-1 5 5M2 2l20 20"
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Tr.t("image.unavailable")
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 13
                }
            }
        }
    }
}
