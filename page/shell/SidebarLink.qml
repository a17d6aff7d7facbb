import QtQuick
import Zorv.Core
import Zorv.Conversation

// One entry of the sidebar: a mark and a label, marked while its view is shown; optionally a dot
// (something new), a chevron (a group that opens) or the tutorial's highlight.
Rectangle {
    id: link
    // The mark, as an SVG path in a 24 × 24 box.
    property string path
    property string label
    property bool selected: false
    property bool dot: false
    property color dotColor: Theme.accent
    property bool highlighted: false
    property bool expandable: false
    property bool expanded: false
    // Sub-entries sit lower and lighter.
    property bool small: false
    signal activated()

    implicitHeight: small ? 34 : 40
    radius: Theme.radiusSmall + 2
    color: selected ? Theme.accentSoft : mouse.containsMouse ? Theme.washHover : "transparent"
    border.width: activeFocus ? Theme.focusRingWidth : highlighted ? 1 : 0
    border.color: activeFocus ? Theme.focusRing : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.55)
    Behavior on color { ColorAnimation { duration: Theme.durationFast } }
    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: label
    Accessible.onPressAction: link.activated()
    Keys.onReturnPressed: link.activateFromKeyboard()
    Keys.onEnterPressed: link.activateFromKeyboard()
    Keys.onSpacePressed: link.activateFromKeyboard()

    // The screen the entry opens may take the keyboard as it is made; from the keyboard, the
    // entry keeps it, so the next Tab goes on down the sidebar instead of back to its top.
    function activateFromKeyboard() {
        link.activated()
        if (link.visible)
            link.forceActiveFocus(Qt.TabFocusReason)
    }

    Glyph {
        id: mark
        anchors.left: parent.left
        anchors.leftMargin: link.small ? 14 : 12
        anchors.verticalCenter: parent.verticalCenter
        width: link.small ? 15 : 17
        height: width
        path: link.path
        color: link.selected || link.highlighted ? Theme.accent : mouse.containsMouse ? Theme.text : Theme.textMuted
    }

    Text {
        textFormat: Text.PlainText
        anchors.left: mark.right
        anchors.leftMargin: 11
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: link.label
        elide: Text.ElideRight
        color: link.selected || link.highlighted || mouse.containsMouse ? Theme.text : Theme.textMuted
        font.family: Theme.bodyFont
        font.pixelSize: link.small ? 13 : 14
        font.weight: Font.Medium
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Rectangle {
            objectName: "linkDot"
            anchors.verticalCenter: parent.verticalCenter
            visible: link.dot || link.highlighted
            width: 7
            height: 7
            radius: 3.5
            color: link.highlighted ? Theme.accent : link.dotColor
            // The tutorial's highlight breathes, so the eye finds it.
            SequentialAnimation on opacity {
                running: link.highlighted
                loops: Animation.Infinite
                alwaysRunToEnd: true
                NumberAnimation { from: 1; to: 0.35; duration: 700; easing.type: Easing.InOutSine }
                NumberAnimation { from: 0.35; to: 1; duration: 700; easing.type: Easing.InOutSine }
            }
        }

        Glyph {
            anchors.verticalCenter: parent.verticalCenter
            visible: link.expandable
            width: 14
            height: 14
            lineWidth: 2
            path: "M7 10l5 5 5-5"
            color: Theme.textMuted
            rotation: link.expanded ? 180 : 0
            Behavior on rotation { NumberAnimation { duration: 280; easing.type: Easing.OutCubic } }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: link.activated()
    }
}
