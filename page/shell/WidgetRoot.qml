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
    Accessible.description: tipText
    // Read again at each hover: the overlay's settings may have changed the shortcut.
    property string tipText: root.widget.toolTipText()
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
        onPressed: root.widget.pointerPressed()
        onReleased: root.widget.pointerReleased()
        onCanceled: root.widget.pointerReleased()
        onClicked: root.widget.clicked()
        onContainsMouseChanged: if (containsMouse) root.tipText = root.widget.toolTipText()
    }

    // The widget's window is too small for a tooltip: it gets a little window of its own beside
    // the emblem, made only while the pointer rests on it.
    Timer {
        id: tipDelay
        interval: 700
        running: mouse.containsMouse && !mouse.pressed
    }
    Loader {
        objectName: "emblemTipLoader"
        active: mouse.containsMouse && !mouse.pressed && !tipDelay.running
        sourceComponent: Window {
            id: tip
            objectName: "emblemTip"
            readonly property var widgetWindow: root.Window.window
            flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowStaysOnTopHint
            color: Theme.surfaceRaised
            width: tipLabel.implicitWidth + 20
            height: tipLabel.implicitHeight + 12
            // Above the emblem, or below it when there is no room; inside the screen either way.
            x: widgetWindow ? Math.max(root.Screen.virtualX,
                                       Math.min(widgetWindow.x + (widgetWindow.width - width) / 2,
                                                root.Screen.virtualX + root.Screen.width - width)) : 0
            y: !widgetWindow ? 0 : widgetWindow.y - height - 4 >= root.Screen.virtualY ? widgetWindow.y - height - 4
                                                                                      : widgetWindow.y + widgetWindow.height + 4
            visible: true
            Text {
                id: tipLabel
                objectName: "emblemTipText"
                anchors.centerIn: parent
                text: root.tipText
                textFormat: Text.PlainText
                color: Theme.text
                font.family: Theme.bodyFont
                font.pixelSize: 12
            }
        }
    }
}
