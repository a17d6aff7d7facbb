import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Conversation

// One detail of a tool card: a name and a value, inline or in a scrollable box. Clicking the value
// copies the text it shows.
Item {
    id: row
    property string name
    property string text
    property bool block: false
    property bool copied: false

    implicitWidth: block ? 320 : inlineRow.implicitWidth
    implicitHeight: block ? blockColumn.implicitHeight : inlineRow.implicitHeight

    function copy() {
        if (clipboard.copyText(row.text)) {
            row.copied = true
            copiedTimer.restart()
        }
    }

    Clipboard { id: clipboard }
    Timer {
        id: copiedTimer
        interval: 1400
        onTriggered: row.copied = false
    }

    component NameLabel: Text {
        textFormat: Text.PlainText
        text: row.name
        visible: row.name !== ""
        color: Theme.textMuted
        font.family: ThreadValues.codeFamily
        font.pixelSize: 12
        elide: Text.ElideRight
    }

    component CopiedTag: Rectangle {
        implicitWidth: copiedRow.implicitWidth + 12
        implicitHeight: 20
        radius: 10
        color: Theme.surfaceRaised
        border.color: Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.35)
        opacity: row.copied ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Theme.durationFast } }
        Row {
            id: copiedRow
            anchors.centerIn: parent
            spacing: 4
            Glyph {
                anchors.verticalCenter: parent.verticalCenter
                width: 11
                height: 11
                path: "M5 12.5l4.5 4.5L19 7.5"
                color: Theme.success
                lineWidth: 2.8
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Tr.t("msg.copied")
                color: Theme.success
                font.family: Theme.bodyFont
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
        }
    }

    component CopyTip: ThreadToolTip {
        text: Tr.t("msg.copy")
    }

    Row {
        id: inlineRow
        visible: !row.block
        width: row.width
        spacing: 10

        NameLabel {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, row.width * 0.4)
        }
        AbstractButton {
            id: inlineValue
            objectName: "toolValue"
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: Math.min(inlineText.implicitWidth + 16,
                                    Math.max(40, row.width - x - copiedInline.implicitWidth - 10))
            implicitHeight: 24
            hoverEnabled: true
            Accessible.name: row.text
            Accessible.description: Tr.t("msg.copy")
            onClicked: row.copy()
            background: Rectangle {
                radius: 6
                color: inlineValue.hovered ? Theme.washHover : Theme.wash
                border.width: 1
                border.color: row.copied ? Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.45) : Theme.hairline
                Behavior on color { ColorAnimation { duration: Theme.durationFast } }
            }
            contentItem: Text {
                textFormat: Text.PlainText
                id: inlineText
                leftPadding: 8
                rightPadding: 8
                verticalAlignment: Text.AlignVCenter
                text: row.text
                elide: Text.ElideRight
                color: Theme.text
                font.family: ThreadValues.codeFamily
                font.pixelSize: 12
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            CopyTip { visible: inlineValue.hovered && !row.copied }
        }
        CopiedTag {
            id: copiedInline
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Column {
        id: blockColumn
        visible: row.block
        width: row.width
        spacing: 6

        NameLabel {
            width: parent.width
        }

        Rectangle {
            id: blockValue
            objectName: "toolValue"
            width: parent.width
            height: Math.min(blockText.implicitHeight + 2, 240)
            radius: Theme.radiusSmall
            color: Qt.rgba(0, 0, 0, 0.32)
            border.width: 1
            border.color: row.copied ? Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.45)
                        : blockHover.hovered ? Theme.hairlineStrong : Theme.hairline
            Behavior on border.color { ColorAnimation { duration: Theme.durationFast } }
            Accessible.role: Accessible.Button
            Accessible.name: row.text
            Accessible.description: Tr.t("msg.copy")
            Accessible.onPressAction: row.copy()

            HoverHandler {
                id: blockHover
                cursorShape: Qt.PointingHandCursor
            }

            // Long values scroll inside their box; a click (not a drag) copies.
            Flickable {
                id: blockScroll
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                contentWidth: width
                contentHeight: blockText.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height
                ScrollBar.vertical: ScrollBar { policy: blockScroll.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

                Text {
                    id: blockText
                    width: blockScroll.width
                    padding: 10
                    text: row.text
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    color: Theme.text
                    lineHeight: 1.15
                    font.family: ThreadValues.codeFamily
                    font.pixelSize: 12
                }
                MouseArea {
                    width: blockScroll.width
                    height: Math.max(blockScroll.height, blockScroll.contentHeight)
                    onClicked: row.copy()
                }
            }
            CopiedTag {
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 8
            }
            CopyTip { visible: blockHover.hovered && !row.copied }
        }
    }
}
