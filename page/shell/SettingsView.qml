import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Shell
import Zorv.Support

// The settings card: language, global shortcut, local data, updates, help, restart and quit, and
// the developer's tutorial replay. Its state is made afresh each time the view is shown.
Item {
    id: view
    required property Page page
    // The view's state, for tests.
    property alias settings: panel

    SettingsPanel {
        id: panel
        page: view.page
        window: view.Window.window
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: card.height + 96
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        Rectangle {
            id: card
            objectName: "settingsCard"
            x: Math.round((scroller.width - width) / 2)
            y: Math.max(48, Math.round((scroller.height - height) / 2))
            width: Math.min(620, scroller.width - 64)
            height: sections.implicitHeight + 64
            radius: Theme.radiusLarge
            color: Theme.card
            border.color: Theme.hairline

            Column {
                id: sections
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 32
                spacing: 0

                Text {
                    text: Tr.t("sidebar.settings")
                    color: Theme.text
                    font.family: Theme.displayFont
                    font.pixelSize: 28
                    font.weight: Font.DemiBold
                    bottomPadding: 8
                }

                Section {
                    objectName: "languageSection"
                    title: Tr.t("settings.language.title")

                    Rectangle {
                        objectName: "languageSwitch"
                        width: languageRow.implicitWidth + 8
                        height: 40
                        radius: height / 2
                        color: Theme.wash
                        border.color: Theme.hairline
                        Row {
                            id: languageRow
                            anchors.centerIn: parent
                            spacing: 4
                            Repeater {
                                model: panel.languages
                                delegate: Rectangle {
                                    id: language
                                    required property var modelData
                                    readonly property bool current: panel.locale === modelData.code
                                    objectName: "language_" + modelData.code
                                    width: languageLabel.implicitWidth + 32
                                    height: 32
                                    radius: height / 2
                                    color: current ? Theme.accent : languageMouse.containsMouse ? Theme.washHover : "transparent"
                                    border.width: activeFocus ? 1 : 0
                                    border.color: Theme.text
                                    activeFocusOnTab: true
                                    Accessible.role: Accessible.Button
                                    Accessible.name: modelData.label
                                    Accessible.checked: current
                                    Keys.onReturnPressed: panel.setLocale(modelData.code)
                                    Keys.onEnterPressed: panel.setLocale(modelData.code)
                                    Keys.onSpacePressed: panel.setLocale(modelData.code)
                                    Behavior on color { ColorAnimation { duration: Theme.durationFast } }
                                    Text {
                                        textFormat: Text.PlainText
                                        id: languageLabel
                                        anchors.centerIn: parent
                                        text: language.modelData.label
                                        color: language.current ? "white" : Theme.textMuted
                                        font.family: Theme.bodyFont
                                        font.pixelSize: 14
                                        font.weight: Font.DemiBold
                                    }
                                    MouseArea {
                                        id: languageMouse
                                        anchors.fill: parent
                                        hoverEnabled: true
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: panel.setLocale(language.modelData.code)
                                    }
                                }
                            }
                        }
                    }
                }

                Section {
                    objectName: "shortcutSection"
                    title: Tr.t("settings.hotkey.title")
                    hint: panel.macOS ? Tr.t("settings.hotkey.unsupported") : Tr.t("settings.hotkey.hint")

                    Row {
                        visible: !panel.macOS
                        spacing: 10

                        Rectangle {
                            id: chip
                            objectName: "shortcutChip"
                            width: Math.max(120, chipText.implicitWidth + 32)
                            height: 38
                            radius: Theme.radiusSmall
                            color: panel.listening ? Theme.accentSoft : Theme.surfaceRaised
                            border.color: panel.listening ? Theme.accent : Theme.hairlineStrong
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                textFormat: Text.PlainText
                                id: chipText
                                objectName: "shortcutChipText"
                                anchors.centerIn: parent
                                text: panel.listening ? Tr.t("settings.hotkey.listening") : panel.shortcutLabel
                                color: panel.listening ? Theme.accent : Theme.text
                                font.family: panel.listening ? Theme.bodyFont : Theme.monoFont
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                            }
                            SequentialAnimation on opacity {
                                running: panel.listening
                                loops: Animation.Infinite
                                alwaysRunToEnd: true
                                NumberAnimation { to: 0.6; duration: 700; easing.type: Easing.InOutSine }
                                NumberAnimation { to: 1; duration: 700; easing.type: Easing.InOutSine }
                            }
                        }

                        Text {
                            objectName: "shortcutCancelHint"
                            visible: panel.listening
                            anchors.verticalCenter: parent.verticalCenter
                            text: Tr.t("settings.hotkey.cancel")
                            color: Theme.textFaint
                            font.family: Theme.bodyFont
                            font.pixelSize: 13
                        }

                        SmallButton {
                            objectName: "shortcutChange"
                            visible: !panel.listening
                            kind: "outline"
                            label: Tr.t("settings.hotkey.change")
                            onClicked: panel.startListening()
                        }

                        SmallButton {
                            objectName: "shortcutReset"
                            visible: panel.canReset
                            kind: "quiet"
                            label: Tr.t("settings.hotkey.reset")
                            onClicked: panel.resetShortcut()
                        }
                    }

                    ErrorLine {
                        objectName: "shortcutError"
                        visible: !panel.macOS && panel.shortcutError
                        text: Tr.t("settings.hotkey.invalid")
                    }
                }

                Section {
                    objectName: "dataSection"
                    title: Tr.t("settings.data.title")
                    hint: Tr.t("settings.data.hint")

                    SmallButton {
                        objectName: "clearData"
                        visible: !panel.clearConfirm
                        kind: "danger"
                        label: Tr.t("settings.data.clear")
                        onClicked: panel.askClear()
                    }

                    ConfirmRow {
                        objectName: "clearConfirmRow"
                        visible: panel.clearConfirm
                        text: Tr.t("settings.data.clearConfirm")
                        SmallButton {
                            objectName: "clearNo"
                            kind: "outline"
                            active: !panel.clearing
                            label: Tr.t("settings.data.clearNo")
                            onClicked: panel.declineClear()
                        }
                        SmallButton {
                            objectName: "clearYes"
                            kind: "danger"
                            active: !panel.clearing
                            busy: panel.clearing
                            label: Tr.t("settings.data.clearYes")
                            onClicked: panel.confirmClear()
                        }
                    }
                }

                Section {
                    objectName: "updatesSection"
                    title: Tr.t("settings.updates.title")

                    SmallButton {
                        objectName: "updateAvailable"
                        visible: panel.updateAvailable
                        kind: "primary"
                        label: Tr.t("settings.updates.available", {version: panel.latestVersion})
                        onClicked: panel.openUpdateDialog()
                    }

                    Row {
                        visible: !panel.updateAvailable
                        spacing: 14
                        SmallButton {
                            objectName: "checkUpdates"
                            kind: "outline"
                            active: !panel.checking
                            busy: panel.checking
                            label: panel.checking ? Tr.t("settings.updates.checking") : Tr.t("settings.updates.check")
                            onClicked: panel.checkForUpdates()
                        }
                        Row {
                            visible: panel.checked && !panel.checking
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            Text {
                                text: "\u2713"
                                color: Theme.success
                                font.family: Theme.bodyFont
                                font.pixelSize: 14
                            }
                            Text {
                                objectName: "upToDate"
                                text: Tr.t("settings.updates.upToDate")
                                color: Theme.success
                                font.family: Theme.bodyFont
                                font.pixelSize: 14
                            }
                        }
                    }
                }

                Section {
                    objectName: "supportSection"
                    title: Tr.t("settings.support.title")
                    hint: Tr.t("settings.support.hint")

                    Row {
                        spacing: 10
                        SmallButton {
                            objectName: "reportProblem"
                            kind: "outline"
                            label: Tr.t("settings.support.report")
                            onClicked: panel.openSupport("bug")
                        }
                        SmallButton {
                            objectName: "sendFeedback"
                            kind: "outline"
                            label: Tr.t("settings.support.feedback")
                            onClicked: panel.openSupport("feedback")
                        }
                    }
                }

                Section {
                    objectName: "powerSection"
                    title: Tr.t("settings.power.title")
                    hint: Tr.t("settings.power.hint")

                    Row {
                        visible: panel.powerPending === SettingsPanel.NoPowerChoice
                                 && panel.powerConfirm === SettingsPanel.NoPowerChoice
                        spacing: 10
                        SmallButton {
                            objectName: "restart"
                            kind: "outline"
                            label: Tr.t("settings.power.restart")
                            onClicked: panel.requestPower(SettingsPanel.Restart)
                        }
                        SmallButton {
                            objectName: "quit"
                            kind: "danger"
                            label: Tr.t("settings.power.quit")
                            onClicked: panel.requestPower(SettingsPanel.Quit)
                        }
                    }

                    ConfirmRow {
                        objectName: "powerConfirmRow"
                        visible: panel.powerConfirm !== SettingsPanel.NoPowerChoice
                        text: panel.powerConfirm === SettingsPanel.Quit ? Tr.t("settings.power.quitConfirm")
                                                                        : Tr.t("settings.power.restartConfirm")
                        SmallButton {
                            objectName: "powerCancel"
                            kind: "outline"
                            label: Tr.t("settings.power.cancel")
                            onClicked: panel.cancelPower()
                        }
                        SmallButton {
                            objectName: "powerYes"
                            kind: panel.powerConfirm === SettingsPanel.Quit ? "danger" : "primary"
                            label: panel.powerConfirm === SettingsPanel.Quit ? Tr.t("settings.power.quitYes")
                                                                             : Tr.t("settings.power.restartYes")
                            onClicked: panel.confirmPower()
                        }
                    }

                    Text {
                        textFormat: Text.PlainText
                        objectName: "powerPending"
                        visible: panel.powerPending !== SettingsPanel.NoPowerChoice
                        text: panel.powerPending === SettingsPanel.Quit ? Tr.t("settings.power.quitting")
                                                                        : Tr.t("settings.power.restarting")
                        color: Theme.accent
                        font.family: Theme.bodyFont
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        SequentialAnimation on opacity {
                            running: panel.powerPending !== SettingsPanel.NoPowerChoice
                            loops: Animation.Infinite
                            NumberAnimation { to: 0.45; duration: 800; easing.type: Easing.InOutSine }
                            NumberAnimation { to: 1; duration: 800; easing.type: Easing.InOutSine }
                        }
                    }

                    ErrorLine {
                        objectName: "powerError"
                        visible: panel.powerError !== ""
                        text: panel.powerError
                    }
                }

                Section {
                    objectName: "developerSection"
                    visible: panel.developerMode
                    title: Tr.t("settings.developer.title")

                    SmallButton {
                        objectName: "launchTutorial"
                        kind: "outline"
                        label: Tr.t("settings.developer.launchTutorial")
                        onClicked: panel.launchTutorial()
                    }
                }
            }
        }
    }

    // The help section's dialog: the panel opens it with its kind and follows when it closes.
    SupportDialog {
        objectName: "supportDialog"
        support: view.page.support.report
        focusFallback: view
    }

    // One topic of the card: a hairline above, its title, an optional hint, then its controls.
    component Section: Column {
        id: section
        property string title
        property string hint
        default property alias content: body.data

        width: parent ? parent.width : 0
        topPadding: 22
        bottomPadding: 4
        spacing: 10

        Rectangle { width: section.width; height: 1; color: Theme.hairline }
        Text {
            textFormat: Text.PlainText
            text: section.title
            color: Theme.text
            font.family: Theme.displayFont
            font.pixelSize: 17
            font.weight: Font.DemiBold
            topPadding: 8
        }
        Text {
            textFormat: Text.PlainText
            visible: section.hint !== ""
            width: section.width
            wrapMode: Text.WordWrap
            text: section.hint
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 14
        }
        Column {
            id: body
            width: section.width
            topPadding: 4
            spacing: 10
        }
    }

    component SmallButton: ZorvButton {
        implicitHeight: 38
    }

    // A question with its two answers, on a quiet band.
    component ConfirmRow: Rectangle {
        id: confirm
        property string text
        default property alias buttons: answers.data
        width: parent ? parent.width : 0
        height: Math.max(question.implicitHeight, answers.height) + 20
        radius: Theme.radius
        color: Theme.wash
        border.color: Theme.hairline
        Text {
            textFormat: Text.PlainText
            id: question
            anchors.left: parent.left
            anchors.right: answers.left
            anchors.leftMargin: 16
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.WordWrap
            text: confirm.text
            color: Theme.text
            font.family: Theme.bodyFont
            font.pixelSize: 14
        }
        Row {
            id: answers
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
        }
    }

    component ErrorLine: Text {
        textFormat: Text.PlainText
        width: parent ? parent.width : 0
        wrapMode: Text.WordWrap
        color: Theme.danger
        font.family: Theme.bodyFont
        font.pixelSize: 13
    }
}
