import QtQuick
import QtQuick.Controls
import Zorv.Core
import Zorv.Services

// The update offer, or the report of a failed update, as a modal over the whole overlay.
Item {
    id: dialog
    required property UpdatesProvider updates
    readonly property bool shown: offer.mode !== UpdateOffer.Hidden
    readonly property bool handoff: updates.phase === UpdatesProvider.Handoff
    readonly property bool starting: updates.phase === UpdatesProvider.Starting

    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: Theme.durationFast } }
    z: 1000

    UpdateOffer {
        id: offer
        updates: dialog.updates
    }

    // Gone again: the keyboard goes back to what had it (the fallback when that is gone).
    signal closed()
    property alias focusFallback: focusReturn.fallback
    onShownChanged: {
        if (shown) {
            focusReturn.remember(dialog.Window.window)
            box.forceActiveFocus()
        } else {
            focusReturn.restore()
            closed()
        }
    }
    FocusReturn {
        id: focusReturn
    }

    // The backdrop takes every press and wheel turn, so nothing behind the dialog reacts.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.62)
        MouseArea {
            objectName: "updateBackdrop"
            anchors.fill: parent
            // While fading out the dialog is gone already: clicks reach what is under it.
            enabled: dialog.shown
            hoverEnabled: true
            onClicked: offer.dismiss()
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    Rectangle {
        id: box
        objectName: "updateBox"
        anchors.centerIn: parent
        width: Math.min(520, parent.width - 48)
        height: content.implicitHeight + 64
        radius: Theme.radiusLarge
        color: Theme.surface
        border.width: 1
        border.color: offer.mode === UpdateOffer.Failure ? Qt.rgba(1, 0.42, 0.48, 0.35) : Theme.hairlineStrong
        scale: dialog.shown ? 1 : 0.96
        Behavior on scale { NumberAnimation { duration: Theme.duration; easing.type: Easing.OutCubic } }
        // Keys the box does not use (Escape) go on to the overlay, which closes the offer.
        activeFocusOnTab: false

        // Presses inside the box stay inside it.
        MouseArea {
            anchors.fill: parent
            enabled: dialog.shown
        }

        Column {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 32
            spacing: 14

            Row {
                spacing: 10
                Text {
                    textFormat: Text.PlainText
                    objectName: "updateLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: offer.mode === UpdateOffer.Failure ? "⚠  " + Tr.t("update.failed.label") : Tr.t("update.label")
                    color: offer.mode === UpdateOffer.Failure ? Theme.danger : Theme.accent
                    font.family: Theme.bodyFont
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1.2
                    font.capitalization: Font.AllUppercase
                }
                Rectangle {
                    objectName: "channelBadge"
                    visible: offer.mode === UpdateOffer.Offer && offer.channelBadge !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    width: badgeText.implicitWidth + 16
                    height: 22
                    radius: 11
                    color: Theme.accentSoft
                    Text {
                        textFormat: Text.PlainText
                        id: badgeText
                        anchors.centerIn: parent
                        text: offer.channelBadge
                        color: Theme.text
                        font.family: Theme.monoFont
                        font.pixelSize: 11
                    }
                }
                Rectangle {
                    objectName: "channelHint"
                    visible: offer.mode === UpdateOffer.Offer && offer.channelBadge !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    radius: 10
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.hairlineStrong
                    activeFocusOnTab: visible
                    Accessible.role: Accessible.StaticText
                    Accessible.name: Tr.t("update.channel.hint")
                    Text {
                        anchors.centerIn: parent
                        text: "i"
                        color: Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 12
                        font.italic: true
                    }
                    HoverHandler { id: hintHover }
                    ToolTip.visible: hintHover.hovered || activeFocus
                    ToolTip.text: Tr.t("update.channel.hint")
                    ToolTip.delay: 200
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "updateHeading"
                width: parent.width
                text: "Zorv " + (offer.mode === UpdateOffer.Failure ? offer.failureVersion : offer.latestVersion)
                color: Theme.text
                font.family: Theme.displayFont
                font.pixelSize: 30
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }

            Text {
                textFormat: Text.PlainText
                objectName: "updateFrom"
                width: parent.width
                visible: offer.mode === UpdateOffer.Offer && offer.currentVersion !== ""
                text: Tr.t("update.from", {version: offer.currentVersion})
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }

            Column {
                objectName: "updateComponents"
                width: parent.width
                spacing: 6
                visible: offer.mode === UpdateOffer.Offer && !dialog.handoff && offer.components.length > 0
                Repeater {
                    model: offer.components
                    delegate: Rectangle {
                        required property var modelData
                        width: parent.width
                        height: 34
                        radius: Theme.radiusSmall
                        color: Theme.wash
                        Text {
                            textFormat: Text.PlainText
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.right: versions.left
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.name
                            color: Theme.text
                            font.family: Theme.bodyFont
                            font.pixelSize: 13
                            elide: Text.ElideRight
                        }
                        Text {
                            textFormat: Text.PlainText
                            id: versions
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.current + "  →  " + modelData.target
                            color: Theme.textMuted
                            font.family: Theme.monoFont
                            font.pixelSize: 12
                        }
                    }
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "updateMessage"
                width: parent.width
                text: offer.mode === UpdateOffer.Failure
                      ? Tr.t(offer.failedDownload ? "update.failed.download" : "update.failed.reverted")
                      : Tr.t(dialog.handoff ? "update.warning.running" : "update.warning")
                color: offer.mode === UpdateOffer.Failure ? Theme.text : Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 14
                lineHeight: 1.25
                wrapMode: Text.Wrap
            }

            Rectangle {
                objectName: "updateError"
                width: parent.width
                readonly property string message: offer.mode === UpdateOffer.Failure ? offer.failureError
                    : dialog.updates.phase === UpdatesProvider.Error ? dialog.updates.error : ""
                visible: message !== ""
                height: errorText.implicitHeight + 20
                radius: Theme.radiusSmall
                color: Qt.rgba(1, 0.42, 0.48, 0.1)
                border.width: 1
                border.color: Qt.rgba(1, 0.42, 0.48, 0.3)
                Accessible.role: Accessible.AlertMessage
                Accessible.name: message
                Text {
                    textFormat: Text.PlainText
                    id: errorText
                    anchors.fill: parent
                    anchors.margins: 10
                    text: parent.message
                    color: Theme.danger
                    font.family: Theme.bodyFont
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
            }

            Item { width: 1; height: 4 }

            Item {
                width: parent.width
                height: 46

                Row {
                    anchors.centerIn: parent
                    spacing: 10
                    visible: offer.mode === UpdateOffer.Offer && dialog.handoff
                    Spinner { anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        objectName: "updateClosing"
                        anchors.verticalCenter: parent.verticalCenter
                        text: Tr.t("update.closing")
                        color: Theme.text
                        font.family: Theme.bodyFont
                        font.pixelSize: 15
                    }
                }

                Row {
                    anchors.right: parent.right
                    spacing: 10
                    visible: offer.mode === UpdateOffer.Offer && !dialog.handoff
                    ZorvButton {
                        objectName: "updateLater"
                        kind: "outline"
                        label: Tr.t("update.later")
                        active: !dialog.starting
                        onClicked: dialog.updates.closeDialog()
                    }
                    ZorvButton {
                        objectName: "updateConfirm"
                        label: Tr.t(dialog.starting ? "update.starting" : "update.confirm")
                        active: !dialog.starting
                        busy: dialog.starting
                        onClicked: dialog.updates.startUpdate()
                    }
                }

                ZorvButton {
                    objectName: "updateDismiss"
                    anchors.right: parent.right
                    visible: offer.mode === UpdateOffer.Failure
                    label: Tr.t("update.failed.dismiss")
                    onClicked: dialog.updates.dismissFailure()
                }
            }
        }
    }

    component Spinner: Item {
        width: 18
        height: 18
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: Theme.hairlineStrong
        }
        Rectangle {
            width: 6
            height: 6
            radius: 3
            color: Theme.accent
            x: parent.width / 2 - 3
            y: -1
        }
        RotationAnimation on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: parent.visible && dialog.visible
        }
    }
}
