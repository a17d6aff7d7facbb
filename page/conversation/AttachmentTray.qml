import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Conversation

// The images attached to the message being written: a scrolling row of thumbnails, each with
// its remove button, and one more tile while images are still being prepared.
ListView {
    id: tray
    required property Composer composer

    implicitHeight: 72
    orientation: ListView.Horizontal
    spacing: 10
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: composer.attachments
    // New images come in at the end; show them.
    onCountChanged: positionViewAtEnd()
    ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded; height: 4 }

    delegate: Item {
        id: tile
        required property var model
        required property string name
        required property string url
        width: 72
        height: 72
        Accessible.role: Accessible.Graphic
        Accessible.name: name

        Rectangle {
            id: frame
            anchors.fill: parent
            anchors.margins: 6
            radius: Theme.radiusSmall + 2
            color: Theme.surfaceRaised
            border.color: hover.hovered ? Theme.hairlineStrong : Theme.hairline

            Image {
                anchors.fill: parent
                anchors.margins: 3
                source: tile.url
                sourceSize: Qt.size(128, 128)
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                smooth: true
            }
        }
        HoverHandler { id: hover }

        AbstractButton {
            id: remove
            objectName: "removeAttachment"
            anchors.top: parent.top
            anchors.right: parent.right
            width: 20
            height: 20
            hoverEnabled: true
            focusPolicy: Qt.TabFocus
            opacity: hover.hovered || hovered || visualFocus ? 1 : 0.8
            Accessible.name: Tr.t("composer.removeAttachment")
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: Accessible.name
            onClicked: tray.composer.removeAttachment(tile.model.id)
            background: Rectangle {
                radius: width / 2
                color: remove.hovered ? Theme.danger : Theme.background
                border.color: remove.visualFocus ? Theme.accent : Theme.hairlineStrong
                Behavior on color { ColorAnimation { duration: Theme.durationFast } }
            }
            contentItem: PathGlyph {
                box: 20
                color: Theme.text
                lineWidth: 1.6
                path: "M7 7l6 6M13 7l-6 6"
            }
        }
    }

    footer: Item {
        width: tray.composer.preparing ? 72 + tray.spacing : 0
        height: 72
        visible: tray.composer.preparing
        Rectangle {
            x: tray.count > 0 ? tray.spacing + 6 : 6
            y: 6
            width: 60
            height: 60
            radius: Theme.radiusSmall + 2
            color: Theme.wash
            border.color: Theme.hairline
            Spinner {
                anchors.centerIn: parent
                width: 18
                height: 18
                color: Theme.textMuted
                running: tray.composer.preparing && tray.visible
            }
        }
    }
}
