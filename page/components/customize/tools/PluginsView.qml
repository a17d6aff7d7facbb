import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Customize
import Zorv.Customize.Editor
import Zorv.Customize.Tools

// The plugin marketplace: a searchable grid of the tools service's plugins beside the detail of
// the focused one, where it is installed or removed. One plugin is worked on at a time.
Item {
    id: view
    required property ToolsSession session
    signal back()

    PluginMarket {
        id: market
        session: view.session
    }

    CoreStageClaim {
        stage: view.session.coreStage
        active: view.visible && view.session.hasStageAgent
        visuals: view.session.stageVisuals
        pets: view.session.stagePets
        emphasis: CoreStageClaim.Core
        box: coreArea
        fill: 0.82
        selectable: false
    }

    BackButton {
        id: backButton
        objectName: "pluginsBack"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 28
        onClicked: view.back()
    }

    Rectangle {
        id: panel
        anchors.top: backButton.bottom
        anchors.topMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 84 // room for the overlay's Back and Esc hint below
        anchors.left: parent.left
        anchors.leftMargin: 28
        anchors.right: parent.right
        anchors.rightMargin: 28
        radius: Theme.radiusLarge
        color: Theme.card
        border.color: Theme.hairline

        Column {
            id: header
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 28
            width: Math.max(320, grid.width - 240)
            spacing: 6
            Text {
                text: Tr.t("plugins.eyebrow")
                color: Theme.accent
                font.family: Theme.bodyFont
                font.pixelSize: 12
                font.weight: Font.DemiBold
                font.capitalization: Font.AllUppercase
                font.letterSpacing: 1.4
            }
            Text {
                text: Tr.t("plugins.title")
                color: Theme.text
                font.family: Theme.displayFont
                font.pixelSize: 34
                font.weight: Font.DemiBold
            }
            Item { width: 1; height: 6 }
            Rectangle {
                width: parent.width
                height: 42
                radius: 21
                color: Theme.background
                border.color: search.activeFocus ? Theme.accent : Theme.hairline
                TextInput {
                    id: search
                    objectName: "pluginsSearch"
                    anchors.left: parent.left
                    anchors.right: counter.left
                    anchors.leftMargin: 18
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    clip: true
                    color: Theme.text
                    font.family: Theme.bodyFont
                    font.pixelSize: 14
                    selectByMouse: true
                    text: market.search
                    onTextEdited: market.search = text
                    Text {
                        visible: search.text === ""
                        text: Tr.t("plugins.search.placeholder")
                        color: Theme.textFaint
                        font: search.font
                    }
                }
                Row {
                    id: counter
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: market.matchCount
                        color: Theme.textMuted
                        font.family: Theme.monoFont
                        font.pixelSize: 12
                    }
                    RoundIconButton {
                        visible: market.search !== ""
                        size: 26
                        glyph: "×"
                        label: Tr.t("plugins.search.clear")
                        onActivated: market.search = ""
                    }
                }
            }
        }

        Item {
            id: coreArea
            anchors.top: parent.top
            anchors.left: header.right
            anchors.right: detail.left
            anchors.margins: 12
            height: header.height + 40
        }

        GridView {
            id: grid
            objectName: "pluginsGrid"
            anchors.top: header.bottom
            anchors.topMargin: 18
            anchors.left: parent.left
            anchors.leftMargin: 28
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            width: Math.floor((parent.width - 56 - detail.width - 28) / cellWidth) * cellWidth
            cellWidth: 124
            cellHeight: 136
            clip: true
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            model: market
            ScrollBar.vertical: ScrollBar { policy: grid.contentHeight > grid.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
            delegate: Item {
                id: cell
                required property string pluginId
                required property string displayName
                required property bool installed
                required property string icon
                width: grid.cellWidth
                height: grid.cellHeight
                Tile {
                    anchors.horizontalCenter: parent.horizontalCenter
                    objectName: "pluginTile_" + cell.pluginId
                    tileId: cell.pluginId
                    label: cell.displayName
                    caption: cell.displayName
                    active: cell.installed
                    busy: market.busyId === cell.pluginId
                    fresh: market.freshId === cell.pluginId
                    current: market.focusedId === cell.pluginId
                    enabled: !market.working || market.busyId === cell.pluginId
                    onFocused: market.focus(cell.pluginId)
                    onActivated: market.focus(cell.pluginId)
                    CubeGlyph {
                        anchors.fill: parent
                        icon: cell.icon
                        lit: cell.installed
                    }
                }
            }

            // Placeholders while the list loads.
            Grid {
                visible: market.status === PluginMarket.Loading && market.pluginCount === 0
                columns: Math.max(1, Math.floor(grid.width / grid.cellWidth))
                Repeater {
                    model: 8
                    delegate: Item {
                        required property int index
                        width: grid.cellWidth
                        height: grid.cellHeight
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 92
                            height: 92
                            radius: Theme.radius
                            color: Theme.surface
                            SequentialAnimation on opacity {
                                loops: Animation.Infinite
                                running: market.status === PluginMarket.Loading
                                PauseAnimation { duration: index * 90 }
                                NumberAnimation { from: 0.4; to: 1; duration: 600; easing.type: Easing.InOutQuad }
                                NumberAnimation { from: 1; to: 0.4; duration: 600; easing.type: Easing.InOutQuad }
                            }
                        }
                    }
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "pluginsNotice"
                anchors.centerIn: parent
                width: parent.width - 40
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                visible: text !== ""
                text: market.status === PluginMarket.Loading && market.pluginCount === 0 ? ""
                    : market.status === PluginMarket.Error && market.pluginCount === 0
                      ? (market.loadError !== "" ? market.loadError : Tr.t("plugins.loadError"))
                    : market.matchCount === 0 ? (market.search !== "" ? Tr.t("plugins.searchEmpty") : Tr.t("plugins.empty"))
                    : ""
                color: market.status === PluginMarket.Error ? Theme.danger : Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 14
            }
        }

        // The focused plugin.
        Rectangle {
            id: detail
            objectName: "pluginDetail"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 20
            width: Math.min(380, parent.width * 0.36)
            radius: Theme.radius
            color: Theme.surface
            border.color: Theme.hairline
            readonly property var plugin: market.focused
            readonly property bool has: plugin.id !== undefined
            readonly property bool loading: market.status === PluginMarket.Loading

            Column {
                anchors.fill: parent
                anchors.margins: 22
                spacing: 12
                Text {
                    text: Tr.t("plugins.detailEyebrow")
                    color: Theme.accent
                    font.family: Theme.bodyFont
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    font.capitalization: Font.AllUppercase
                    font.letterSpacing: 1.4
                }
                Rectangle {
                    visible: detail.loading
                    width: parent.width * 0.6
                    height: 26
                    radius: 6
                    color: Theme.surfaceRaised
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "pluginDetailTitle"
                    visible: !detail.loading && detail.has
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: detail.plugin.displayName || ""
                    color: Theme.text
                    font.family: Theme.displayFont
                    font.pixelSize: 26
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: detail.loading ? Tr.t("plugins.loading")
                        : !detail.has ? Tr.t("tools.detailHint")
                        : (detail.plugin.description !== "" ? detail.plugin.description : Tr.t("mcp.noDescription"))
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 14
                }
                Flow {
                    visible: detail.has
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: detail.has ? [].concat(detail.plugin.version !== "" ? ["v" + detail.plugin.version] : [],
                                                      detail.plugin.installed ? [Tr.t("plugins.installed")] : [],
                                                      detail.plugin.categories) : []
                        delegate: Rectangle {
                            required property string modelData
                            height: 26
                            width: chip.implicitWidth + 20
                            radius: 13
                            color: modelData === Tr.t("plugins.installed") ? Qt.rgba(0.24, 0.86, 0.59, 0.14) : Theme.wash
                            border.color: Theme.hairline
                            Text {
                                textFormat: Text.PlainText
                                id: chip
                                anchors.centerIn: parent
                                text: modelData
                                color: Theme.text
                                font.family: Theme.bodyFont
                                font.pixelSize: 12
                            }
                        }
                    }
                }
                ErrorLine {
                    objectName: "pluginError"
                    width: parent.width
                    text: market.actionError
                    onDismissed: market.dismissError()
                }
                ZorvButton {
                    objectName: "pluginInstall"
                    visible: detail.has && !detail.plugin.installed
                    width: parent.width
                    label: market.busyId === detail.plugin.id ? Tr.t("plugins.installing") : Tr.t("plugins.install")
                    busy: market.busyId === detail.plugin.id
                    active: !market.working
                    onClicked: if (active) market.install(detail.plugin.id)
                }
                ZorvButton {
                    objectName: "pluginUninstall"
                    visible: detail.has && detail.plugin.installed && market.confirmingId !== detail.plugin.id
                    width: parent.width
                    kind: "outline"
                    label: Tr.t("plugins.uninstall")
                    active: !market.working
                    onClicked: if (active) market.askUninstall(detail.plugin.id)
                }
                Column {
                    visible: detail.has && market.confirmingId === detail.plugin.id
                    width: parent.width
                    spacing: 8
                    Text {
                        text: Tr.t("plugins.uninstallAsk")
                        color: Theme.text
                        font.family: Theme.bodyFont
                        font.pixelSize: 14
                    }
                    Row {
                        spacing: 8
                        ZorvButton {
                            kind: "quiet"
                            implicitHeight: 38
                            label: Tr.t("mcp.cancel")
                            active: !market.working
                            onClicked: if (active) market.cancelUninstall()
                        }
                        ZorvButton {
                            objectName: "pluginUninstallConfirm"
                            kind: "danger"
                            implicitHeight: 38
                            label: market.busyId === detail.plugin.id ? Tr.t("mcp.uninstalling") : Tr.t("plugins.uninstall")
                            busy: market.busyId === detail.plugin.id
                            active: !market.working
                            onClicked: if (active) market.uninstall(detail.plugin.id)
                        }
                    }
                }
            }
        }
    }
}
