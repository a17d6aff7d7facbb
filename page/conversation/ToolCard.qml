import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zorv.Core
import Zorv.Conversation

// A tool call in the thread. The full card opens on its arguments, result and error; the simple
// form is one quiet line; the system form is the cloud server's warm-up with its progress bar.
Item {
    id: card
    property string name
    property string status: "running"
    property var argRows: []
    property var resultRows: []
    property var errorRows: []
    property bool expandable: false
    property string mcp
    property string detail
    property bool system: false
    property bool simple: false
    // 0..1 for the warm-up bar; may be left undefined.
    property var progress
    property bool expanded: false

    readonly property bool running: status === "running"
    readonly property string wrenchPath: "M14.6 3.6a5.2 5.2 0 0 0-4.9 7L3.9 16.4a2.3 2.3 0 0 0 3.3 3.3l5.8-5.8a5.2 5.2 0 0 0 7-4.9l-3.1 3.1-3-.6-.6-3 3.1-3.1c-.3 0-.5 0-.8 0z"

    implicitWidth: form.implicitWidth
    implicitHeight: form.implicitHeight

    Loader {
        id: form
        width: card.width
        height: implicitHeight
        sourceComponent: card.system ? warmupForm : card.simple ? simpleForm : fullForm
    }

    // The wrench, turning back and forth while the tool works.
    component ToolGlyph: Glyph {
        id: toolGlyph
        property bool working: false
        width: 16
        height: 16
        path: card.wrenchPath
        color: working ? Theme.accent : Theme.textMuted
        lineWidth: 1.7
        Behavior on color { ColorAnimation { duration: Theme.duration } }
        SequentialAnimation on rotation {
            running: toolGlyph.working && toolGlyph.visible
            loops: Animation.Infinite
            onRunningChanged: if (!running) toolGlyph.rotation = 0
            NumberAnimation { to: -22; duration: 260; easing.type: Easing.OutQuad }
            NumberAnimation { to: 14; duration: 360; easing.type: Easing.InOutQuad }
            NumberAnimation { to: 0; duration: 240; easing.type: Easing.InQuad }
            PauseAnimation { duration: 520 }
        }
    }

    component McpLabel: Rectangle {
        property string label
        visible: label !== ""
        implicitWidth: mcpText.implicitWidth + 12
        implicitHeight: 18
        radius: 5
        color: Theme.accentSoft
        Text {
            textFormat: Text.PlainText
            id: mcpText
            anchors.centerIn: parent
            text: parent.label
            color: Theme.accent
            font.family: Theme.bodyFont
            font.pixelSize: 11
            font.weight: Font.DemiBold
            font.letterSpacing: 0.2
        }
    }

    component DetailGroup: Column {
        id: group
        property string title
        property var rows: []
        visible: rows.length > 0
        spacing: 8

        Text {
            textFormat: Text.PlainText
            text: group.title
            color: Theme.textFaint
            font.family: Theme.bodyFont
            font.pixelSize: 11
            font.weight: Font.DemiBold
            font.letterSpacing: 0.8
            font.capitalization: Font.AllUppercase
        }
        Repeater {
            model: group.rows
            delegate: ToolValueRow {
                required property var modelData
                width: group.width
                name: modelData.name
                text: modelData.text
                block: modelData.block
            }
        }
    }

    Component {
        id: fullForm

        Rectangle {
            id: frame
            implicitWidth: 460
            implicitHeight: header.height + (details.visible ? details.implicitHeight : 0)
            radius: 12
            color: Theme.surface
            border.color: header.hovered && header.enabled ? Theme.hairlineStrong : Theme.hairline
            clip: true
            Behavior on border.color { ColorAnimation { duration: Theme.durationFast } }

            AbstractButton {
                id: header
                objectName: "toolHeader"
                width: parent.width
                height: 44
                enabled: card.expandable
                hoverEnabled: true
                leftPadding: 14
                rightPadding: 12
                Accessible.name: Tr.t(card.expanded && card.expandable ? "tool.collapse" : "tool.expand")
                Accessible.description: card.name
                onClicked: card.expanded = !card.expanded

                background: Rectangle {
                    radius: frame.radius
                    color: header.hovered && header.enabled ? Theme.wash : "transparent"
                    Behavior on color { ColorAnimation { duration: Theme.durationFast } }
                }
                contentItem: RowLayout {
                    spacing: 10
                    ToolGlyph { working: card.running }
                    ShimmerText {
                        Layout.fillWidth: true
                        Layout.maximumWidth: implicitWidth
                        text: card.name
                        active: card.running
                        font.family: Theme.bodyFont
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    McpLabel { label: card.mcp }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: card.detail
                        elide: Text.ElideRight
                        color: Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 13
                    }
                    ToolStatusMark { status: card.status }
                    Glyph {
                        visible: card.expandable
                        width: 14
                        height: 14
                        path: "M6 9l6 6 6-6"
                        color: header.hovered ? Theme.text : Theme.textMuted
                        lineWidth: 2.2
                        rotation: card.expanded ? 180 : 0
                        Behavior on rotation { NumberAnimation { duration: Theme.duration; easing.type: Easing.OutCubic } }
                    }
                }
                HoverHandler {
                    enabled: header.enabled
                    cursorShape: Qt.PointingHandCursor
                }
            }

            Rectangle {
                visible: details.visible
                x: 14
                y: header.height
                width: parent.width - 28
                height: 1
                color: Theme.hairline
            }

            Column {
                id: details
                objectName: "toolDetails"
                y: header.height
                width: parent.width
                visible: card.expanded && card.expandable
                topPadding: 12
                bottomPadding: 14
                leftPadding: 14
                rightPadding: 14
                spacing: 16

                DetailGroup {
                    width: parent.width - 28
                    title: Tr.t("tool.args")
                    rows: card.argRows
                }
                DetailGroup {
                    width: parent.width - 28
                    title: Tr.t("tool.result")
                    rows: card.resultRows
                }
                DetailGroup {
                    width: parent.width - 28
                    title: Tr.t("tool.error")
                    rows: card.errorRows
                }
            }
        }
    }

    Component {
        id: simpleForm

        Item {
            implicitWidth: pill.implicitWidth
            implicitHeight: pill.implicitHeight

            Rectangle {
                id: pill
                implicitWidth: simpleRow.implicitWidth + 24
                implicitHeight: 32
                width: Math.min(implicitWidth, parent.width)
                height: implicitHeight
                radius: height / 2
                color: Theme.surface
                border.color: Theme.hairline

                RowLayout {
                    id: simpleRow
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 8
                    ToolGlyph {
                        width: 14
                        height: 14
                        working: card.running
                    }
                    ShimmerText {
                        Layout.fillWidth: true
                        Layout.maximumWidth: implicitWidth
                        text: card.name
                        active: card.running
                        font.family: Theme.bodyFont
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                    McpLabel { label: card.mcp }
                    ToolStatusMark {
                        width: 14
                        height: 14
                        status: card.status
                    }
                }
            }
        }
    }

    Component {
        id: warmupForm

        Rectangle {
            id: warmup
            readonly property int percent: ThreadValues.progressPercent(card.progress)
            readonly property color tone: card.running ? Theme.accent
                                        : card.status === "completed" ? Theme.success : Theme.danger
            implicitWidth: 460
            implicitHeight: warmupRow.implicitHeight + 28
            radius: 12
            color: Theme.surface
            border.color: Theme.hairline

            RowLayout {
                id: warmupRow
                anchors.fill: parent
                anchors.margins: 14
                spacing: 12

                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 34
                    implicitHeight: 34
                    radius: 10
                    color: Qt.rgba(warmup.tone.r, warmup.tone.g, warmup.tone.b, 0.14)
                    Behavior on color { ColorAnimation { duration: Theme.duration } }
                    Glyph {
                        id: cloud
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        path: "M7.2 18.5a4.2 4.2 0 0 1-.6-8.4 5.6 5.6 0 0 1 10.8-1.2 4.8 4.8 0 0 1-.4 9.6z"
                        color: warmup.tone
                        lineWidth: 1.7
                        SequentialAnimation on opacity {
                            running: card.running
                            loops: Animation.Infinite
                            onRunningChanged: if (!running) cloud.opacity = 1
                            NumberAnimation { to: 0.45; duration: 700; easing.type: Easing.InOutSine }
                            NumberAnimation { to: 1; duration: 700; easing.type: Easing.InOutSine }
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        ShimmerText {
                            objectName: "warmupLabel"
                            Layout.fillWidth: true
                            text: Tr.t(ThreadValues.warmupLabelKey(card.status))
                            active: card.running
                            font.family: Theme.bodyFont
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                        ToolStatusMark { status: card.status }
                    }
                    Text {
                        visible: card.running
                        text: Tr.t("warmup.estimate")
                        color: Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 12
                    }
                    Rectangle {
                        id: track
                        visible: card.running
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        implicitHeight: 4
                        radius: 2
                        color: Theme.wash

                        Rectangle {
                            objectName: "warmupFill"
                            height: parent.height
                            width: parent.width * warmup.percent / 100
                            radius: 2
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0; color: Qt.darker(Theme.accent, 1.3) }
                                GradientStop { position: 1; color: Theme.accent }
                            }
                            Behavior on width { NumberAnimation { duration: 320; easing.type: Easing.OutCubic } }
                        }
                    }
                }
            }
        }
    }
}
