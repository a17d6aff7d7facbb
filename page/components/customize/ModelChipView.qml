import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Customize

// The sidebar's model chip: the current agent's model, and a searchable menu to change it.
Item {
    id: control
    required property CustomizeSession session
    readonly property ModelChip chip: session.modelChip
    readonly property alias menuOpen: menu.visible

    visible: chip.shown
    implicitHeight: 44

    Connections {
        target: control.chip
        function onCloseRequested() { menu.close() }
        function onSearchChanged() {
            if (search.text !== control.chip.search)
                search.text = control.chip.search
        }
    }

    Row {
        anchors.fill: parent
        spacing: 10
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: Tr.t("model.chipLabel")
            color: Theme.textFaint
            font.family: Theme.bodyFont
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        Rectangle {
            id: trigger
            objectName: "modelChipTrigger"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x
            height: 34
            radius: 17
            color: triggerMouse.containsMouse || menu.visible ? Theme.washHover : Theme.wash
            border.color: activeFocus ? Theme.focusRing : Theme.hairline
            border.width: activeFocus ? Theme.focusRingWidth : 1
            activeFocusOnTab: true
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: Tr.t("model.chipLabel") + " " + control.chip.triggerText
            Accessible.onPressAction: menu.open()
            Keys.onReturnPressed: menu.open()
            Keys.onEnterPressed: menu.open()
            Keys.onSpacePressed: menu.open()
            Text {
                textFormat: Text.PlainText
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                text: control.chip.triggerText
                color: Theme.text
                font.family: Theme.monoFont
                font.pixelSize: 12
            }
            MouseArea {
                id: triggerMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: menu.visible ? menu.close() : menu.open()
            }
            ToolTip.visible: triggerMouse.containsMouse && control.chip.triggerTooltip !== ""
            ToolTip.delay: 300
            ToolTip.text: control.chip.triggerTooltip
        }
    }

    Popup {
        id: menu
        objectName: "modelChipMenu"
        x: trigger.x
        y: -height - 8
        width: 300
        padding: 8
        closePolicy: Popup.CloseOnPressOutsideParent
        onAboutToShow: control.chip.opened()
        // The keys go back to where they were, so the window's own keys keep working.
        onClosed: trigger.forceActiveFocus()
        // The search field takes the focus once the menu is on screen.
        onOpened: Qt.callLater(() => search.input.forceActiveFocus())
        background: Rectangle {
            radius: Theme.radius
            color: Theme.surfaceRaised
            border.color: Theme.hairlineStrong
        }
        contentItem: FocusScope {
            implicitHeight: column.implicitHeight
            // Escape closes the menu and goes no further.
            Keys.onEscapePressed: (event) => {
                menu.close()
                event.accepted = true
            }
            Column {
                id: column
                width: parent.width
                spacing: 6
                ZorvField {
                    id: search
                    objectName: "modelSearch"
                    width: parent.width
                    placeholder: Tr.t("model.searchPlaceholder")
                    onTextChanged: control.chip.search = text
                    onAccepted: control.chip.applyFirst()
                    input.Keys.onDownPressed: results.forceActiveFocus()
                }
                Text {
                    textFormat: Text.PlainText
                    visible: results.count === 0
                    width: parent.width
                    padding: 10
                    text: control.chip.emptyText
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 13
                }
                ListView {
                    id: results
                    objectName: "modelResults"
                    width: parent.width
                    height: Math.min(contentHeight, 300)
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: control.chip.results
                    keyNavigationEnabled: true
                    Keys.onReturnPressed: if (currentItem) control.chip.apply(currentItem.key)
                    Keys.onEnterPressed: if (currentItem) control.chip.apply(currentItem.key)
                    Keys.onSpacePressed: if (currentItem) control.chip.apply(currentItem.key)
                    Keys.onUpPressed: (event) => {
                        if (currentIndex <= 0)
                            search.input.forceActiveFocus()
                        else
                            decrementCurrentIndex()
                    }
                    delegate: Rectangle {
                        id: row
                        required property string key
                        required property string description
                        readonly property string mark: key === control.chip.applyingId ? "\u2026"
                                                     : key === control.chip.modelInUse ? "\u2713" : ""
                        readonly property bool enabledRow: control.chip.applyingId === ""
                        width: ListView.view.width
                        height: 34
                        radius: Theme.radiusSmall
                        color: (rowMouse.containsMouse || (ListView.isCurrentItem && results.activeFocus)) && enabledRow
                               ? Theme.washHover : "transparent"
                        opacity: enabledRow || mark !== "" ? 1 : 0.5
                        Accessible.role: Accessible.MenuItem
                        Accessible.name: key
                        Text {
                            textFormat: Text.PlainText
                            anchors.left: parent.left
                            anchors.leftMargin: 10
                            anchors.right: markText.left
                            anchors.verticalCenter: parent.verticalCenter
                            elide: Text.ElideMiddle
                            text: row.key
                            color: Theme.text
                            font.family: Theme.monoFont
                            font.pixelSize: 12
                        }
                        Text {
                            textFormat: Text.PlainText
                            id: markText
                            anchors.right: parent.right
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.mark
                            color: Theme.accent
                            font.pixelSize: 13
                        }
                        MouseArea {
                            id: rowMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            enabled: row.enabledRow
                            cursorShape: Qt.PointingHandCursor
                            onClicked: control.chip.apply(row.key)
                        }
                        ToolTip.visible: rowMouse.containsMouse
                        ToolTip.delay: 400
                        ToolTip.text: row.description !== "" ? row.description : row.key
                    }
                }
            }
        }
    }
}
