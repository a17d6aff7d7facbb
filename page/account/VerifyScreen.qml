import QtQuick
import Zorv.Core
import Zorv.Account

// Waiting for the link in the verification e-mail to be opened.
Item {
    id: screen
    required property AuthProvider auth
    required property Verification verification
    // The subtitle with the address filled in, computed by the page.
    required property string subtitle

    Rectangle {
        anchors.centerIn: parent
        width: 460
        height: content.implicitHeight + 72
        radius: Theme.radiusLarge
        color: Theme.card
        border.color: Theme.hairline

        Column {
            id: content
            anchors.fill: parent
            anchors.margins: 36
            spacing: 18

            Rectangle {
                width: 52; height: 52; radius: 16
                color: Theme.accentSoft
                Text { anchors.centerIn: parent; text: "\u2709"; color: Theme.accent; font.pixelSize: 26 }
            }
            Text {
                text: Tr.t("auth.verify.title")
                color: Theme.text
                font.family: Theme.displayFont
                font.pixelSize: 28
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                objectName: "verifySubtitle"
                width: content.width
                wrapMode: Text.WordWrap
                text: screen.subtitle
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 15
                lineHeight: 1.2
            }
            Row {
                spacing: 10
                Item {
                    width: 14; height: 14
                    anchors.verticalCenter: parent.verticalCenter
                    Rectangle { anchors.fill: parent; radius: 7; color: "transparent"; border.width: 2; border.color: Theme.hairlineStrong }
                    Item {
                        anchors.fill: parent
                        RotationAnimator on rotation {
                            from: 0; to: 360; duration: 1100; loops: Animation.Infinite
                            running: screen.visible && screen.Window.visibility !== Window.Hidden
                        }
                        Rectangle { width: 4; height: 4; radius: 2; color: Theme.accent; x: 5; y: -1 }
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Tr.t("auth.verify.waiting")
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 14
                }
            }
            Text {
                textFormat: Text.PlainText
                visible: screen.verification.notice !== Verification.NoNotice
                width: content.width
                wrapMode: Text.WordWrap
                text: screen.verification.notice === Verification.Sent ? Tr.t("auth.verify.sent") : Tr.t("auth.verify.error")
                color: screen.verification.notice === Verification.Sent ? Theme.success : Theme.danger
                font.family: Theme.bodyFont
                font.pixelSize: 13
                Accessible.role: screen.verification.notice === Verification.Failed ? Accessible.AlertMessage : Accessible.StaticText
            }
            Row {
                spacing: 12
                ZorvButton {
                    objectName: "resendButton"
                    kind: "outline"
                    label: screen.verification.sending ? Tr.t("auth.verify.sending")
                         : screen.verification.cooldown > 0
                           ? Tr.t("auth.verify.resendIn", { seconds: screen.verification.cooldown })
                           : Tr.t("auth.verify.resend")
                    active: !screen.verification.sending && screen.verification.cooldown === 0
                    onClicked: screen.verification.resend()
                }
                ZorvButton {
                    objectName: "otherAccountButton"
                    kind: "quiet"
                    label: Tr.t("auth.verify.otherAccount")
                    onClicked: screen.verification.otherAccount()
                }
            }
        }
    }
}
