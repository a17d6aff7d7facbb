import QtQuick
import Zorv.Core
import Zorv.Customize
import Zorv.Customize.Editor
import Zorv.Customize.Tools

// The workshop: the way to plugins and to MCP servers. Pointing at an option shows its picture
// behind the whole window; the pictures load with this screen and go with it.
Item {
    id: screen
    required property ToolsSession session
    signal back()
    signal openPlugins()
    signal openMcp()

    property string shown: ""   // the option whose picture is behind the window

    // The pictures sit right above the overlay's own backdrop, under the stage, the sidebar and
    // this screen: the whole layout's bottom layer (the window's, shown alone).
    readonly property Item pictureLayer: {
        for (let item = screen.parent; item; item = item.parent) {
            if (item.objectName === "appLayout")
                return item
        }
        return screen.Window.contentItem
    }

    Item {
        parent: screen.pictureLayer
        anchors.fill: parent
        z: -1
        Repeater {
        model: [{ key: "plugins", source: "backdrops/plugins.svg" }, { key: "mcp", source: "backdrops/mcp.svg" }]
        delegate: Image {
            required property var modelData
            anchors.fill: parent
            source: Qt.resolvedUrl(modelData.source)
            sourceSize: Qt.size(1920, 1080)
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            opacity: screen.shown === modelData.key ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: Theme.duration } }
        }
        }
    }

    CoreStageClaim {
        stage: screen.session.coreStage
        active: screen.visible && screen.session.hasStageAgent
        visuals: screen.session.stageVisuals
        pets: screen.session.stagePets
        emphasis: CoreStageClaim.Core
        box: coreArea
        fill: 0.8
        selectable: false
    }

    Item {
        id: coreArea
        anchors.left: options.left
        anchors.bottom: options.top
        anchors.bottomMargin: 20
        width: 320
        height: Math.min(320, options.y - 100)
    }

    BackButton {
        id: backButton
        objectName: "workshopBack"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 28
        onClicked: screen.back()
    }

    Column {
        id: options
        objectName: "workshopOptions"
        anchors.left: parent.left
        anchors.leftMargin: 72
        anchors.verticalCenter: parent.verticalCenter
        spacing: 18

        // Leaving the list takes the picture away.
        HoverHandler {
            id: listHover
            onHoveredChanged: if (!hovered) Qt.callLater(screen.dropPictureIfLeft)
        }

        Repeater {
            model: [{ key: "plugins", label: "workshop.plugins" }, { key: "mcp", label: "workshop.mcp" }]
            delegate: Text {
                textFormat: Text.PlainText
                id: option
                required property var modelData
                objectName: "workshopOption_" + modelData.key
                readonly property bool lit: screen.shown === modelData.key
                text: Tr.t(modelData.label)
                color: lit ? Theme.text : Theme.textMuted
                font.family: Theme.displayFont
                font.pixelSize: 84
                font.weight: Font.DemiBold
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: option.choose()
                Keys.onReturnPressed: option.choose()
                Keys.onSpacePressed: option.choose()
                onActiveFocusChanged: {
                    if (activeFocus)
                        screen.shown = modelData.key
                    else
                        Qt.callLater(screen.dropPictureIfLeft)
                }
                Behavior on color { ColorAnimation { duration: Theme.durationFast } }
                function choose() {
                    if (modelData.key === "plugins")
                        screen.openPlugins()
                    else
                        screen.openMcp()
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.top: parent.bottom
                    height: 3
                    radius: 1.5
                    width: option.lit ? parent.width : 0
                    color: Theme.accent
                    Behavior on width { NumberAnimation { duration: Theme.duration; easing.type: Easing.OutCubic } }
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onContainsMouseChanged: if (containsMouse) screen.shown = option.modelData.key
                    onClicked: option.choose()
                }
            }
        }
    }

    // Once the pointer and the keyboard focus have both left the options (checked after the
    // focus has settled on its new item).
    function dropPictureIfLeft() {
        const item = Window.activeFocusItem
        const focusInList = item !== null && item.objectName.startsWith("workshopOption_")
        if (!listHover.hovered && !focusInList)
            shown = ""
    }
}
