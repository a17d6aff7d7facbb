import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core

// A square button showing a piece of art, with its caption below. Grids of tiles carry each
// tile's id so they can bring a given tile into view.
Item {
    id: tile
    property string tileId
    property string label
    property string caption
    property string badge
    property bool active: false     // in use: a check mark
    property bool busy: false       // being applied
    property bool fresh: false      // just added: highlighted
    property bool adder: false      // the tile that adds something: a "+" in place of art
    property bool current: false    // the one the detail shows
    property int faceSize: 92
    default property alias art: artHolder.data
    signal focused()
    signal activated()

    implicitWidth: faceSize
    implicitHeight: faceSize + 8 + captionText.implicitHeight
    opacity: enabled ? 1 : 0.45
    Behavior on opacity { NumberAnimation { duration: Theme.durationFast } }

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (tile.enabled) tile.activated()
    Keys.onReturnPressed: if (tile.enabled) tile.activated()
    Keys.onEnterPressed: if (tile.enabled) tile.activated()
    Keys.onSpacePressed: if (tile.enabled) tile.activated()
    onActiveFocusChanged: if (activeFocus) tile.focused()

    Rectangle {
        id: face
        width: tile.faceSize
        height: tile.faceSize
        anchors.horizontalCenter: parent.horizontalCenter
        radius: Theme.radius
        color: mouse.containsMouse || tile.current ? Theme.surfaceRaised : Theme.surface
        border.width: tile.activeFocus || tile.active || tile.fresh ? 2 : 1
        border.color: tile.activeFocus ? Theme.accent
                    : tile.active ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.7)
                    : tile.fresh ? Theme.success
                    : tile.current ? Theme.hairlineStrong : Theme.hairline
        Behavior on color { ColorAnimation { duration: Theme.durationFast } }

        // A soft wash over fresh tiles, so a just-added one is found at a glance.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            visible: tile.fresh
            color: Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.08)
        }

        Item {
            id: artHolder
            anchors.fill: parent
            anchors.margins: 16
            visible: !tile.adder
        }

        Text {
            visible: tile.adder
            anchors.centerIn: parent
            text: "+"
            color: mouse.containsMouse || tile.activeFocus ? Theme.text : Theme.textMuted
            font.family: Theme.displayFont
            font.pixelSize: tile.faceSize * 0.42
            font.weight: Font.Light
        }

        Rectangle {
            visible: tile.badge !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: parent.top
            width: Math.min(badgeText.implicitWidth + 12, parent.width + 8)
            height: badgeText.implicitHeight + 4
            radius: height / 2
            color: Theme.accent
            Text {
                textFormat: Text.PlainText
                id: badgeText
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 12)
                text: tile.badge
                elide: Text.ElideRight
                color: "white"
                font.family: Theme.bodyFont
                font.pixelSize: 10
                font.weight: Font.DemiBold
            }
        }

        Rectangle {
            visible: tile.active && !tile.busy
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 6
            width: 18
            height: 18
            radius: 9
            color: Theme.accent
            Text {
                anchors.centerIn: parent
                text: "✓"
                color: "white"
                font.pixelSize: 11
                font.weight: Font.Bold
            }
        }

        // Busy: a dimmed face with a turning dot.
        Rectangle {
            visible: tile.busy
            anchors.fill: parent
            radius: parent.radius
            color: Qt.rgba(0, 0, 0, 0.45)
            Item {
                anchors.centerIn: parent
                width: 22
                height: 22
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: "transparent"
                    border.width: 2
                    border.color: Qt.rgba(1, 1, 1, 0.25)
                }
                Rectangle {
                    width: 5; height: 5; radius: 2.5
                    color: "white"
                    x: 8.5; y: -1.5
                    transform: Rotation { origin.x: 2.5; origin.y: 12.5
                        RotationAnimation on angle { from: 0; to: 360; duration: 900; loops: Animation.Infinite
                            running: tile.busy && tile.visible && tile.Window.visibility !== Window.Hidden } }
                }
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        id: captionText
        anchors.top: face.bottom
        anchors.topMargin: 8
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: tile.caption
        elide: Text.ElideMiddle
        color: tile.current || tile.active ? Theme.text : Theme.textMuted
        font.family: Theme.bodyFont
        font.pixelSize: 12
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onContainsMouseChanged: if (containsMouse) tile.focused()
        onClicked: tile.activated()
    }

    ToolTip {
        visible: mouse.containsMouse && tile.label !== ""
        delay: 400
        y: -height - 6
        text: tile.label
        contentItem: Text {
            textFormat: Text.PlainText
            text: tile.label
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 12
        }
        background: Rectangle {
            radius: Theme.radiusSmall
            color: Theme.surfaceRaised
            border.color: Theme.hairline
        }
    }
}
