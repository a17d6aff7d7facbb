import QtQuick
import Zorv.Core
import Zorv.Account

// The account: balance, name, address and sign-out.
Rectangle {
    id: card
    required property AuthProvider auth
    required property TokensProvider tokens
    // Whether the recharge view can be opened: only then is the balance a button with a "+".
    property bool canRecharge: false
    signal openRecharge()
    signal signOut()

    width: 380
    height: content.implicitHeight + 56
    radius: Theme.radiusLarge
    color: Theme.card
    border.color: Theme.hairline

    Component.onCompleted: tokens.refreshLater()

    Column {
        id: content
        anchors.fill: parent
        anchors.margins: 28
        spacing: 18

        Row {
            spacing: 16
            Avatar {
                initial: card.auth.initial
                size: 64
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    text: card.auth.displayName
                    color: Theme.text
                    font.family: Theme.displayFont
                    font.pixelSize: 22
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "accountEmail"
                    text: card.auth.email
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 14
                }
            }
        }

        Rectangle {
            objectName: "balanceButton"
            width: content.width
            height: 52
            radius: Theme.radius
            id: balanceButton
            color: balance.containsMouse || activeFocus ? Theme.surfaceRaised : Theme.surface
            border.color: activeFocus ? Theme.accent : Theme.hairline
            activeFocusOnTab: card.canRecharge
            Accessible.role: card.canRecharge ? Accessible.Button : Accessible.StaticText
            Accessible.name: card.tokens.balanceText + " " + Tr.t("recharge.tokens")
            Accessible.description: card.canRecharge ? Tr.t("recharge.addAria") : ""
            Accessible.onPressAction: if (card.canRecharge) card.openRecharge()
            Keys.onReturnPressed: if (card.canRecharge) card.openRecharge()
            Keys.onEnterPressed: if (card.canRecharge) card.openRecharge()
            Keys.onSpacePressed: if (card.canRecharge) card.openRecharge()
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    text: card.tokens.balanceText
                    color: Theme.text
                    font.family: Theme.monoFont
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                }
                Text {
                    anchors.baseline: parent.children[0].baseline
                    text: Tr.t("recharge.tokens")
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 14
                }
            }
            Text {
                objectName: "rechargeMark"
                visible: card.canRecharge
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "+"
                color: Theme.accent
                font.pixelSize: 22
                font.weight: Font.DemiBold
            }
            MouseArea {
                id: balance
                anchors.fill: parent
                enabled: card.canRecharge
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: card.openRecharge()
            }
        }

        Rectangle { width: content.width; height: 1; color: Theme.hairline }

        ZorvButton {
            objectName: "signOutButton"
            width: content.width
            kind: "danger"
            label: Tr.t("auth.account.logout")
            onClicked: card.signOut()
        }
    }
}
