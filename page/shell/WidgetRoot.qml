import QtQuick
import Zorv.Core
import Zorv.Shell

// The widget window: the emblem alone on a transparent window.
Item {
    id: root
    required property Page page
    readonly property WidgetController widget: page.widget

    focus: true
    Accessible.role: Accessible.Button
    Accessible.name: "Zorv"
    // The shortcut that opens the panel, for assistive technology; read again at each hover, as
    // the overlay's settings may have changed it.
    Accessible.description: tipText
    property string tipText: root.widget.toolTipText()
    property bool tipPutAway: false
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            root.widget.activated()
            event.accepted = true
        }
    }

    // The disc behind the emblem.
    EmblemLayer {
        anchors.centerIn: parent
        width: emblem.width + 8
        height: width
        part: EmblemLayer.Backing
        tint: Theme.widgetBacking
    }

    Emblem {
        id: emblem
        anchors.centerIn: parent
        width: Math.min(root.widget.coreSize, Math.min(root.width, root.height) - 12)
        height: width
        pressed: mouse.pressed
        hovered: mouse.containsMouse
        coreState: root.widget.coreState
        // Always a whole theme: the default one until the overlay sends the agent's.
        cyan: Colors.hex(root.widget.coreTheme.cyan)
        blue: Colors.hex(root.widget.coreTheme.blue)
        fadeColor: Colors.hex(root.widget.coreTheme.fadeColor)
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: WidgetController.HandPointer
        onPressed: {
            // As any tooltip: a click puts it away until the pointer comes back.
            root.tipPutAway = true
            root.widget.pointerPressed()
        }
        onReleased: root.widget.pointerReleased()
        onCanceled: root.widget.pointerReleased()
        onClicked: root.widget.clicked()
        onContainsMouseChanged: {
            if (containsMouse) {
                root.tipText = root.widget.toolTipText()
                tipReturn.stop()
            } else {
                tipReturn.restart()
            }
        }
    }

    // The pointer resting on the emblem names the shortcut that opens the panel.
    // Only a pointer that really left brings it back after a click: the overlay spreading under
    // the widget makes the window lose and regain the pointer for a moment.
    Timer {
        id: tipReturn
        interval: 400
        onTriggered: root.tipPutAway = false
    }
    Timer {
        id: tipDelay
        interval: 700
        running: mouse.containsMouse && !root.tipPutAway
    }
    EmblemTip {
        objectName: "emblemTip"
        anchor: emblem
        text: root.tipText
        shown: mouse.containsMouse && !root.tipPutAway && !tipDelay.running
        color: Theme.surfaceRaised
        borderColor: Theme.hairline
        textColor: Theme.text
        fontFamily: Theme.bodyFont
    }
}
