import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Conversation

// The sources an answer used: a summary line and one link per source, opened outside the app.
Column {
    id: view
    property var sources: []
    property string message
    signal openExternally(string url)

    readonly property var rows: ThreadValues.sourceRows(sources)

    spacing: 10

    Row {
        spacing: 8
        Glyph {
            anchors.verticalCenter: parent.verticalCenter
            width: 15
            height: 15
            path: "M21 12a9 9 0 1 1-18 0a9 9 0 1 1 18 0zM3.5 9h17M3.5 15h17M12 3c-2.6 2.4-3.9 5.4-3.9 9s1.3 6.6 3.9 9c2.6-2.4 3.9-5.4 3.9-9S14.6 5.4 12 3z"
            color: Theme.textMuted
            lineWidth: 1.6
        }
        Text {
            textFormat: Text.PlainText
            objectName: "sourcesSummary"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, view.width - 23)
            text: ThreadValues.sourcesSummary(view.message, view.rows.length, Tr.t)
            elide: Text.ElideRight
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 13
            font.weight: Font.Medium
        }
    }

    Flow {
        width: view.width
        spacing: 8

        Repeater {
            model: view.rows
            delegate: AbstractButton {
                id: source
                required property var modelData
                objectName: "sourceButton"
                implicitWidth: Math.min(Math.max(labelText.implicitWidth, hostText.implicitWidth + 18) + 24, 260)
                implicitHeight: 50
                width: Math.min(implicitWidth, view.width)
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                Accessible.name: modelData.label
                Accessible.description: modelData.url
                onClicked: view.openExternally(modelData.url)

                background: Rectangle {
                    radius: 10
                    color: source.pressed ? Theme.surfaceRaised : source.hovered ? Theme.surfaceRaised : Theme.surface
                    border.color: source.visualFocus ? Theme.accent : source.hovered ? Theme.hairlineStrong : Theme.hairline
                    Behavior on color { ColorAnimation { duration: Theme.durationFast } }
                }
                contentItem: Column {
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 8
                    spacing: 3
                    Text {
                        textFormat: Text.PlainText
                        id: labelText
                        width: source.width - 24
                        text: source.modelData.label
                        elide: Text.ElideRight
                        color: Theme.text
                        font.family: Theme.bodyFont
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    Row {
                        spacing: 5
                        Text {
                            textFormat: Text.PlainText
                            id: hostText
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, source.width - 24 - 17)
                            text: source.modelData.host
                            elide: Text.ElideRight
                            color: source.hovered ? Theme.accent : Theme.textMuted
                            font.family: Theme.bodyFont
                            font.pixelSize: 11
                            Behavior on color { ColorAnimation { duration: Theme.durationFast } }
                        }
                        Glyph {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 12
                            height: 12
                            path: "M14 4.5h5.5V10M19.5 4.5L11 13M17.5 14v4.5a1 1 0 0 1-1 1h-11a1 1 0 0 1-1-1v-11a1 1 0 0 1 1-1H10"
                            color: hostText.color
                            lineWidth: 2
                        }
                    }
                }

                HoverHandler { cursorShape: Qt.PointingHandCursor }

                ThreadToolTip {
                    visible: source.hovered
                    text: source.modelData.url
                }
            }
        }
    }
}
