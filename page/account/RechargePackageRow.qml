import QtQuick
import Zorv.Core

// One package of the recharge list: its token marks, tokens, tag and price. Pointer and keyboard
// both mark it hovered; a click, Enter or Space chooses it.
Rectangle {
    id: row
    required property int index
    required property string tokensText
    required property string tagKey
    required property string priceText
    required property int marks
    required property bool hovered
    required property bool selected
    property bool usable: true
    signal hoverStarted(int index)
    signal hoverEnded(int index)
    signal chosen(int index)

    implicitHeight: 66
    radius: Theme.radius
    color: selected ? Theme.accentSoft : hovered ? Theme.washHover : Theme.wash
    border.width: 1
    border.color: selected ? Theme.accent : activeFocus ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.6)
                : hovered ? Theme.hairlineStrong : Theme.hairline
    opacity: usable ? 1 : 0.5
    Behavior on color { ColorAnimation { duration: Theme.durationFast } }
    Behavior on border.color { ColorAnimation { duration: Theme.durationFast } }

    // Always in the Tab chain (the focus must not vanish while a purchase locks the list).
    activeFocusOnTab: true
    Accessible.role: Accessible.RadioButton
    Accessible.checked: selected
    Accessible.name: tokensText + " " + Tr.t("recharge.tokens") + ", " + priceText
    Accessible.onPressAction: if (usable) row.chosen(index)
    Keys.onReturnPressed: if (usable) row.chosen(index)
    Keys.onEnterPressed: if (usable) row.chosen(index)
    Keys.onSpacePressed: if (usable) row.chosen(index)
    onActiveFocusChanged: activeFocus ? row.hoverStarted(index) : row.hoverEnded(index)

    TokenMarks {
        id: cluster
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        count: row.marks
        lit: row.hovered || row.selected
        scale: row.hovered ? 1.08 : 1
        Behavior on scale { NumberAnimation { duration: Theme.duration; easing.type: Easing.OutBack } }
    }

    Column {
        anchors.left: cluster.right
        anchors.leftMargin: 14
        anchors.right: price.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Row {
            spacing: 6
            Text {
                textFormat: Text.PlainText
                id: amount
                text: row.tokensText
                color: Theme.text
                font.family: Theme.monoFont
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            Text {
                anchors.baseline: amount.baseline
                text: Tr.t("recharge.tokens")
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 13
            }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            elide: Text.ElideRight
            text: Tr.t(row.tagKey)
            color: row.selected ? Theme.text : Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 13
        }
    }

    Text {
        textFormat: Text.PlainText
        id: price
        anchors.right: parent.right
        anchors.rightMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        text: row.priceText
        color: row.selected || row.hovered ? Theme.text : Theme.accent
        font.family: Theme.displayFont
        font.pixelSize: 20
        font.weight: Font.DemiBold
    }

    // Hover is followed even while the list is disabled, so it is right again afterwards.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: row.usable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onEntered: row.hoverStarted(row.index)
        onExited: row.hoverEnded(row.index)
        onClicked: if (row.usable) row.chosen(row.index)
    }
}
