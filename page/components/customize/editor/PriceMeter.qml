import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Customize.Editor

// Where a model's price sits, from its pricing text: a bar and the tier's name. Hidden for texts
// without a usable number.
Item {
    id: meter
    property string pricing
    readonly property string tierKey: ModelInfo.priceTier(pricing)
    readonly property real fill: ModelInfo.priceFill(pricing)
    // Moves to a new value smoothly, at once while the window is hidden.
    property real shownFill: fill
    Behavior on shownFill {
        enabled: meter.Window.visibility !== Window.Hidden
        NumberAnimation { duration: 500; easing.type: Easing.OutCubic }
    }

    visible: tierKey !== ""
    implicitWidth: 240
    implicitHeight: visible ? column.implicitHeight : 0

    Column {
        id: column
        width: meter.width
        spacing: 6
        Text {
            textFormat: Text.PlainText
            text: meter.tierKey === "" ? "" : Tr.t(meter.tierKey)
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        Rectangle {
            width: parent.width
            height: 6
            radius: 3
            color: Theme.wash
            border.color: Theme.hairline
            Rectangle {
                width: parent.width * meter.shownFill
                height: parent.height
                radius: parent.radius
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Theme.success }
                    GradientStop { position: 1; color: Theme.accent }
                }
            }
        }
    }

    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }

    ToolTip {
        visible: hover.containsMouse && meter.visible
        delay: 300
        y: -height - 6
        contentItem: Text {
            textFormat: Text.PlainText
            text: meter.pricing + " · " + (meter.tierKey === "" ? "" : Tr.t(meter.tierKey))
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 12
        }
        background: Rectangle {
            radius: Theme.radiusSmall
            color: Theme.surfaceRaised
            border.color: Theme.hairline
        }
    }
}
