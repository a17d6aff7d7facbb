import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Account

// Buying tokens: the ZorvCore's charge beside the packages, the free amount and the payment.
FocusScope {
    id: view
    required property RechargeProvider recharge
    readonly property bool busy: recharge.phase === RechargeProvider.Busy
    readonly property bool succeeded: recharge.phase === RechargeProvider.Success
    // The user is done here: the success panel's "Done".
    signal finished()

    // The balance is read again on every visit; leaving drops what this visit chose.
    Component.onCompleted: recharge.show()
    Component.onDestruction: if (recharge) recharge.hide()

    readonly property real cardHeight: Math.min(height - 48, 660)

    Row {
        anchors.centerIn: parent
        spacing: 24

        // The ZorvCore: the vessel and its gauge.
        Rectangle {
            id: coreCard
            objectName: "corePanel"
            width: Math.min(420, (view.width - 72) * 0.42)
            height: view.cardHeight
            radius: Theme.radiusLarge
            color: Theme.card
            border.color: Theme.hairline
            clip: true

            Column {
                id: coreHeading
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 28
                spacing: 4
                Text {
                    text: Tr.t("recharge.core.name")
                    color: Theme.text
                    font.family: Theme.displayFont
                    font.pixelSize: 30
                    font.weight: Font.DemiBold
                    font.letterSpacing: -0.5
                }
                Text {
                    text: Tr.t("recharge.core.labelValue").toUpperCase()
                    color: Theme.textFaint
                    font.family: Theme.bodyFont
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1.6
                }
            }

            ChargeVessel {
                id: vessel
                objectName: "vessel"
                anchors.top: coreHeading.bottom
                anchors.bottom: gauge.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 12
                liquidColor: Theme.accent
                deepColor: "#3b2fb5"
                surgeColor: "#5ce1e6"
                // The charge eases to each new preview rather than jumping.
                level: view.recharge.level
                overcharge: view.recharge.overcharge
                Behavior on level { NumberAnimation { duration: 520; easing.type: Easing.OutCubic } }
                Behavior on overcharge { NumberAnimation { duration: 520; easing.type: Easing.OutCubic } }
            }

            FrameAnimation {
                running: vessel.visible && view.Window.window !== null
                         && view.Window.window.visibility !== Window.Hidden
                         && view.Window.window.visibility !== Window.Minimized
                onTriggered: vessel.wave += frameTime
            }

            Column {
                id: gauge
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 28
                spacing: 10

                Item {
                    width: parent.width
                    height: percentText.height
                    Text {
                        textFormat: Text.PlainText
                        objectName: "gaugeLabel"
                        anchors.left: parent.left
                        anchors.baseline: percentText.baseline
                        text: view.recharge.gaugeLabel
                        color: view.recharge.overcharged ? "#5ce1e6" : Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    Text {
                        textFormat: Text.PlainText
                        id: percentText
                        objectName: "gaugePercent"
                        anchors.right: parent.right
                        text: view.recharge.percentText
                        color: Theme.text
                        font.family: Theme.monoFont
                        font.pixelSize: 26
                        font.weight: Font.DemiBold
                    }
                }

                Rectangle {
                    id: track
                    width: parent.width
                    height: 10
                    radius: 5
                    color: Theme.surfaceRaised
                    border.color: Theme.hairline

                    Rectangle {
                        objectName: "gaugeFill"
                        height: parent.height
                        radius: parent.radius
                        width: parent.width * view.recharge.percent / 100
                        Behavior on width { NumberAnimation { duration: 520; easing.type: Easing.OutCubic } }
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: "#5a4bd6" }
                            GradientStop { position: 1; color: view.recharge.overcharged ? "#5ce1e6" : Theme.accent }
                        }
                    }
                }

                Item {
                    width: parent.width
                    height: gaugeTokens.height
                    Text {
                        textFormat: Text.PlainText
                        id: gaugeTokens
                        objectName: "gaugeTokens"
                        anchors.left: parent.left
                        text: view.recharge.gaugeTokensText
                        color: view.recharge.previewing ? Theme.accent : Theme.textFaint
                        font.family: Theme.monoFont
                        font.pixelSize: 13
                    }
                    // Tokens on the gauge that are not bought yet are marked as such.
                    Text {
                        textFormat: Text.PlainText
                        objectName: "previewMark"
                        anchors.right: parent.right
                        anchors.baseline: gaugeTokens.baseline
                        visible: view.recharge.previewing
                        text: view.recharge.previewText
                        color: Theme.accent
                        font.family: Theme.bodyFont
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        font.italic: true
                    }
                }
            }
        }

        // Choosing and paying, or the success panel once paid.
        Rectangle {
            id: purchaseCard
            width: Math.min(560, (view.width - 72) * 0.58)
            height: view.cardHeight
            radius: Theme.radiusLarge
            color: Theme.card
            border.color: Theme.hairline

            Item {
                id: form
                anchors.fill: parent
                anchors.margins: 28
                visible: !view.succeeded
                enabled: !view.succeeded

                Text {
                    id: title
                    anchors.top: parent.top
                    text: Tr.t("recharge.panel.title")
                    color: Theme.text
                    font.family: Theme.displayFont
                    font.pixelSize: 26
                    font.weight: Font.DemiBold
                }

                Column {
                    id: packageList
                    objectName: "packageList"
                    anchors.top: title.bottom
                    anchors.topMargin: 20
                    width: parent.width
                    spacing: 8

                    Repeater {
                        model: view.recharge.packages
                        RechargePackageRow {
                            objectName: "packageRow"
                            width: packageList.width
                            implicitHeight: Math.max(54, Math.min(66, (view.cardHeight - 380) / 5))
                            usable: !view.busy
                            onHoverStarted: (index) => view.recharge.hover(index)
                            onHoverEnded: (index) => view.recharge.unhover(index)
                            onChosen: (index) => view.recharge.select(index)
                        }
                    }
                }

                TextField {
                    id: customField
                    objectName: "customField"
                    anchors.top: packageList.bottom
                    anchors.topMargin: 14
                    width: parent.width
                    height: 50
                    enabled: !view.busy
                    text: view.recharge.customText
                    onTextEdited: view.recharge.customText = text
                    onActiveFocusChanged: view.recharge.customFocused = activeFocus
                    onAccepted: if (view.recharge.canPay) view.recharge.pay()
                    placeholderText: Tr.t("recharge.custom.placeholder")
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    validator: RegularExpressionValidator { regularExpression: /[0-9]*([.,][0-9]*)?/ }
                    color: Theme.text
                    placeholderTextColor: Theme.textFaint
                    selectionColor: Theme.accentSoft
                    selectedTextColor: Theme.text
                    font.family: Theme.monoFont
                    font.pixelSize: 16
                    leftPadding: 40
                    rightPadding: hint.width + 28
                    Accessible.name: Tr.t("recharge.custom.placeholder")
                    background: Rectangle {
                        radius: Theme.radius
                        color: customField.activeFocus ? Theme.surfaceRaised : Theme.surface
                        border.width: 1
                        border.color: customField.activeFocus ? Theme.accent : Theme.hairline
                        opacity: customField.enabled ? 1 : 0.5
                        Behavior on border.color { ColorAnimation { duration: Theme.durationFast } }
                        Text {
                            anchors.left: parent.left
                            anchors.leftMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            text: "€"
                            color: customField.activeFocus ? Theme.accent : Theme.textMuted
                            font.family: Theme.monoFont
                            font.pixelSize: 16
                        }
                        Text {
                            textFormat: Text.PlainText
                            id: hint
                            objectName: "customHint"
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            text: view.recharge.customHint
                            color: view.recharge.customValue > 0 ? Theme.accent : Theme.textFaint
                            font.family: Theme.bodyFont
                            font.pixelSize: 13
                        }
                    }
                }

                Column {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    spacing: 14

                    Rectangle { width: parent.width; height: 1; color: Theme.hairline }

                    Item {
                        width: parent.width
                        height: total.height
                        Text {
                            anchors.left: parent.left
                            anchors.baseline: total.baseline
                            text: Tr.t("recharge.total")
                            color: Theme.textMuted
                            font.family: Theme.bodyFont
                            font.pixelSize: 15
                        }
                        Text {
                            textFormat: Text.PlainText
                            id: total
                            objectName: "totalText"
                            anchors.right: parent.right
                            text: view.recharge.totalText
                            color: view.recharge.amountEuros > 0 ? Theme.text : Theme.textFaint
                            font.family: Theme.displayFont
                            font.pixelSize: 28
                            font.weight: Font.DemiBold
                        }
                    }

                    RechargeButton {
                        objectName: "payButton"
                        width: parent.width
                        label: view.recharge.buttonLabel
                        active: view.recharge.canPay
                        busy: view.busy
                        onClicked: view.recharge.pay()
                    }

                    Text {
                        textFormat: Text.PlainText
                        objectName: "notice"
                        width: parent.width
                        height: Math.max(18, implicitHeight)
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                        text: view.recharge.noticeText
                        color: view.recharge.noticeIsError ? Theme.danger : Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 13
                    }
                }
            }

            Column {
                id: successPanel
                objectName: "successPanel"
                visible: view.succeeded
                anchors.centerIn: parent
                width: parent.width - 80
                spacing: 14
                onVisibleChanged: if (visible) doneButton.forceActiveFocus()

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 76
                    height: 76
                    radius: 38
                    color: Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.14)
                    border.color: Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.5)
                    scale: successPanel.visible ? 1 : 0.6
                    Behavior on scale { NumberAnimation { duration: 420; easing.type: Easing.OutBack } }
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        // A payment the balance has not shown yet gets no check mark.
                        text: view.recharge.confirmed ? "\u2713" : "\u2026"
                        color: Theme.success
                        font.pixelSize: 36
                        font.weight: Font.Bold
                    }
                }
                Item { width: 1; height: 4 }
                Text {
                    textFormat: Text.PlainText
                    objectName: "successTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: view.recharge.successTitle
                    color: Theme.text
                    font.family: Theme.displayFont
                    font.pixelSize: 30
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    objectName: "successSubtitle"
                    text: view.recharge.successSubtitle
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 15
                }
                Item { width: 1; height: 10 }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, 320)
                    height: 84
                    radius: Theme.radius
                    color: Theme.surface
                    border.color: Theme.hairline
                    Column {
                        anchors.centerIn: parent
                        spacing: 4
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: Tr.t("recharge.success.balanceLabel")
                            color: Theme.textFaint
                            font.family: Theme.bodyFont
                            font.pixelSize: 13
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "successBalance"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: view.recharge.balanceText
                            color: Theme.text
                            font.family: Theme.monoFont
                            font.pixelSize: 24
                            font.weight: Font.DemiBold
                        }
                    }
                }
                Item { width: 1; height: 10 }
                ZorvButton {
                    id: doneButton
                    objectName: "doneButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 200
                    label: Tr.t("recharge.success.done")
                    onClicked: {
                        view.recharge.done()
                        view.finished()
                    }
                }
            }
        }
    }
}
