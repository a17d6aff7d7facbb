import QtQuick
import Zorv.Core

// A round button with one glyph, named for assistive technology by its label.
Rectangle {
    id: button
    property string glyph
    property string label
    property int size: 44
    property bool highlighted: false
    readonly property bool hovered: mouse.containsMouse
    signal activated()

    width: size
    height: size
    radius: size / 2
    color: highlighted ? Theme.accentSoft : mouse.containsMouse ? Theme.washHover : Theme.wash
    border.color: activeFocus || highlighted ? Theme.accent : Theme.hairline
    Behavior on color { ColorAnimation { duration: Theme.durationFast } }
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.activated()
    Keys.onReturnPressed: button.activated()
    Keys.onEnterPressed: button.activated()
    Keys.onSpacePressed: button.activated()

    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -2
        text: button.glyph
        color: Theme.text
        font.family: Theme.bodyFont
        font.pixelSize: button.size * 0.55
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activated()
    }
}
