import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Zorv.Core
import Zorv.Customize.Editor

// The Packages tab: the catalogue's packages as tiles (a click turns one on or off for the agent)
// and the adding tile, beside the detail of the focused package.
Item {
    id: view
    required property AgentEditor editor
    signal openWorkshop()

    PackagesTab {
        id: packages
        editor: view.editor
    }
    readonly property PackagesTab packages: packages

    Item {
        id: gridArea
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width * 0.6

        Text {
            textFormat: Text.PlainText
            objectName: "packagesNotice"
            visible: packages.gridNotice !== ""
            anchors.centerIn: parent
            width: Math.min(parent.width, 420)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: packages.gridNoticeIsKey ? Tr.t(packages.gridNotice) : packages.gridNotice
            color: packages.gridNoticeIsKey ? Theme.textMuted : Theme.danger
            font.family: Theme.bodyFont
            font.pixelSize: 14
        }

        GridView {
            id: grid
            objectName: "packageGrid"
            anchors.fill: parent
            visible: packages.gridNotice === ""
            clip: true
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            readonly property int columns: Math.max(1, Math.floor(width / 116))
            cellWidth: width / columns
            cellHeight: 142
            topMargin: 10
            model: packages
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            // The focused tile comes into view by the nearest edge, smoothly.
            NumberAnimation { id: scroller; target: grid; property: "contentY"; duration: Theme.duration; easing.type: Easing.OutCubic }
            function reveal(row) {
                if (row < 0 || height <= 0)
                    return
                const top = Math.floor(row / columns) * cellHeight - topMargin
                const bottom = top + cellHeight + topMargin
                let target = contentY
                if (top < contentY)
                    target = top
                else if (bottom > contentY + height)
                    target = bottom - height
                target = Math.max(-topMargin, Math.min(target, contentHeight - height))
                if (Math.abs(target - contentY) < 1)
                    return
                scroller.stop()
                scroller.from = contentY
                scroller.to = target
                scroller.start()
            }
            Connections {
                target: packages
                function onDetailChanged() { Qt.callLater(grid.reveal, packages.focusedRow) }
            }
            Component.onCompleted: Qt.callLater(grid.reveal, packages.focusedRow)

            delegate: Item {
                id: cell
                required property string packageId
                required property string label
                required property bool adder
                required property bool active
                required property bool direct
                required property string owner
                required property bool busy
                required property bool fresh
                required property string icon
                required property int index
                width: grid.cellWidth
                height: grid.cellHeight

                Tile {
                    objectName: cell.adder ? "packageAdder" : "package_" + cell.packageId
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width - 12, 104)
                    faceSize: 88
                    tileId: cell.packageId
                    label: cell.adder ? Tr.t("packages.addMore") : cell.label
                    caption: cell.adder ? Tr.t("packages.workshop") : cell.label
                    adder: cell.adder
                    active: cell.active
                    busy: cell.busy
                    fresh: cell.fresh
                    current: !cell.adder && cell.packageId === view.editor.focusedPackage
                    onFocused: if (!cell.adder) packages.focus(cell.packageId)
                    onActivated: cell.adder ? view.openWorkshop() : packages.toggle(cell.packageId)

                    Image {
                        id: picture
                        anchors.centerIn: parent
                        width: 44
                        height: 44
                        visible: !cell.adder && cell.icon !== "" && status === Image.Ready
                        source: cell.adder ? "" : cell.icon
                        sourceSize: Qt.size(88, 88)
                        fillMode: Image.PreserveAspectFit
                        asynchronous: true
                        opacity: cell.active ? 1 : 0.55
                    }
                    // Without a picture (or when it fails), a cube: green when brought along,
                    // blue when enabled directly, unlit otherwise.
                    Shape {
                        id: cube
                        anchors.centerIn: parent
                        width: 44
                        height: 44
                        visible: !cell.adder && !picture.visible
                        readonly property color lit: cell.direct ? "#4CC9F0" : cell.owner !== "" ? Theme.success : Theme.textFaint
                        ShapePath {
                            strokeColor: cube.lit
                            strokeWidth: 1.4
                            fillColor: Qt.rgba(cube.lit.r, cube.lit.g, cube.lit.b, cell.active ? 0.38 : 0.08)
                            startX: 22; startY: 4
                            PathLine { x: 40; y: 13 }
                            PathLine { x: 22; y: 22 }
                            PathLine { x: 4; y: 13 }
                            PathLine { x: 22; y: 4 }
                        }
                        ShapePath {
                            strokeColor: cube.lit
                            strokeWidth: 1.4
                            fillColor: Qt.rgba(cube.lit.r, cube.lit.g, cube.lit.b, cell.active ? 0.22 : 0.04)
                            startX: 4; startY: 13
                            PathLine { x: 22; y: 22 }
                            PathLine { x: 22; y: 42 }
                            PathLine { x: 4; y: 33 }
                            PathLine { x: 4; y: 13 }
                        }
                        ShapePath {
                            strokeColor: cube.lit
                            strokeWidth: 1.4
                            fillColor: Qt.rgba(cube.lit.r, cube.lit.g, cube.lit.b, cell.active ? 0.12 : 0.02)
                            startX: 40; startY: 13
                            PathLine { x: 40; y: 33 }
                            PathLine { x: 22; y: 42 }
                            PathLine { x: 22; y: 22 }
                            PathLine { x: 40; y: 13 }
                        }
                    }
                }
            }
        }
    }

    Column {
        objectName: "packageDetail"
        anchors.left: gridArea.right
        anchors.leftMargin: 24
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 10
        spacing: 12
        visible: packages.focusedRow >= 0

        Text {
            textFormat: Text.PlainText
            text: packages.detailEyebrow !== "" ? packages.detailEyebrow : Tr.t("packages.title").toUpperCase()
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 12
            font.letterSpacing: 1.4
            font.weight: Font.DemiBold
        }
        Text {
            textFormat: Text.PlainText
            objectName: "packageTitle"
            width: parent.width
            wrapMode: Text.Wrap
            text: packages.detailTitle
            color: Theme.text
            font.family: Theme.displayFont
            font.pixelSize: 26
            font.weight: Font.DemiBold
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.Wrap
            text: packages.detailBody
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 14
        }
        Flow {
            width: parent.width
            spacing: 6
            Repeater {
                model: packages.detailChips
                delegate: Rectangle {
                    required property var modelData
                    readonly property color tint: modelData.kind === "active" ? "#4CC9F0"
                                                : modelData.kind === "via" ? Theme.success
                                                : modelData.kind === "unavailable" ? Theme.danger : Theme.textMuted
                    objectName: "packageChip_" + modelData.kind
                    width: chipText.implicitWidth + 18
                    height: 26
                    radius: 13
                    color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
                    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.4)
                    Text {
                        textFormat: Text.PlainText
                        id: chipText
                        anchors.centerIn: parent
                        text: parent.modelData.text
                        color: Theme.text
                        font.family: Theme.bodyFont
                        font.pixelSize: 12
                    }
                }
            }
        }
        ErrorLine {
            objectName: "packagesError"
            width: parent.width
            text: packages.error
            onDismissed: packages.dismissError()
        }
    }
}
