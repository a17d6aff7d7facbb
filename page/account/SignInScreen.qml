import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Account

// Sign in or create an account.
Item {
    id: screen
    required property SignInForm form
    readonly property bool registering: form.mode === SignInForm.Register

    Component.onCompleted: {
        form.opened()
        email.input.forceActiveFocus()
    }

    // The other form starts at its first field, not where the last one left the cursor (often
    // the password, after a failed sign-in).
    Connections {
        target: screen.form
        function onModeChanged() { email.input.forceActiveFocus() }
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: 420
        height: content.implicitHeight + 72
        radius: Theme.radiusLarge
        color: Theme.card
        border.color: Theme.hairline

        Column {
            id: content
            anchors.fill: parent
            anchors.margins: 36
            spacing: 16

            Column {
                spacing: 2
                Text {
                    text: Tr.t("app.welcome.brand")
                    color: Theme.text
                    font.family: Theme.displayFont
                    font.pixelSize: 40
                    font.weight: Font.DemiBold
                    font.letterSpacing: -1
                }
                Text {
                    textFormat: Text.PlainText
                    text: screen.registering ? Tr.t("auth.register.title") : Tr.t("auth.login.title")
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 16
                }
            }

            Item { width: 1; height: 4 }

            ZorvField {
                id: email
                objectName: "emailField"
                width: content.width
                placeholder: Tr.t("auth.email.placeholder")
                text: screen.form.email
                error: screen.form.emailError
                enabledField: !screen.form.busy
                input.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                input.onTextEdited: screen.form.email = input.text
                onAccepted: password.input.forceActiveFocus()
            }
            ZorvField {
                id: password
                objectName: "passwordField"
                width: content.width
                placeholder: Tr.t("auth.password.placeholder")
                echoMode: TextInput.Password
                text: screen.form.password
                error: screen.form.passwordError
                enabledField: !screen.form.busy
                input.onTextEdited: screen.form.password = input.text
                onAccepted: screen.registering ? confirm.input.forceActiveFocus() : screen.form.submit()
            }
            ZorvField {
                id: confirm
                objectName: "confirmField"
                visible: screen.registering
                width: content.width
                placeholder: Tr.t("auth.confirm.placeholder")
                echoMode: TextInput.Password
                text: screen.form.confirm
                error: screen.form.confirmError
                enabledField: !screen.form.busy
                input.onTextEdited: screen.form.confirm = input.text
                onAccepted: screen.form.submit()
            }

            Row {
                visible: screen.registering
                width: content.width
                spacing: 10
                CheckBox {
                    id: terms
                    objectName: "termsBox"
                    checked: screen.form.terms
                    enabled: !screen.form.busy
                    onToggled: screen.form.terms = checked
                    padding: 0
                    indicator: Rectangle {
                        implicitWidth: 20; implicitHeight: 20; radius: 6
                        color: terms.checked ? Theme.accent : "transparent"
                        border.color: terms.checked ? Theme.accent : Theme.hairlineStrong
                        Text { anchors.centerIn: parent; text: "\u2713"; visible: terms.checked; color: "white"; font.pixelSize: 13 }
                    }
                }
                // Words and links side by side; a Text drops its trailing blank, so the blanks
                // between pieces are the Flow's spacing.
                Flow {
                    width: content.width - 30
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text {
                        text: Tr.t("auth.terms.prefix").trim()
                        color: Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 13
                    }
                    LinkText {
                        objectName: "termsLink"
                        text: Tr.t("auth.terms.link")
                        font.family: Theme.bodyFont
                        font.pixelSize: 13
                        onActivated: screen.form.openTerms()
                    }
                    Text {
                        text: Tr.t("auth.terms.and").trim()
                        color: Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 13
                    }
                    Row {
                        LinkText {
                            objectName: "privacyLink"
                            text: Tr.t("auth.terms.privacyLink")
                            font.family: Theme.bodyFont
                            font.pixelSize: 13
                            onActivated: screen.form.openPrivacy()
                        }
                        Text {
                            text: Tr.t("auth.terms.end")
                            color: Theme.textMuted
                            font.family: Theme.bodyFont
                            font.pixelSize: 13
                        }
                    }
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "formError"
                visible: screen.form.formError !== ""
                width: content.width
                wrapMode: Text.WordWrap
                text: screen.form.formError
                color: Theme.danger
                font.family: Theme.bodyFont
                font.pixelSize: 13
            }

            ZorvButton {
                objectName: "submitButton"
                width: content.width
                label: screen.registering ? Tr.t("auth.register.submit") : Tr.t("auth.login.submit")
                busy: screen.form.busy
                active: screen.form.canSubmit
                onClicked: screen.form.submit()
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: screen.registering ? Tr.t("auth.haveAccount") : Tr.t("auth.noAccount")
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 14
                }
                ZorvButton {
                    objectName: "switchMode"
                    kind: "quiet"
                    implicitHeight: 30
                    label: screen.registering ? Tr.t("auth.toLogin") : Tr.t("auth.toRegister")
                    active: !screen.form.busy
                    onClicked: screen.form.setMode(screen.registering ? SignInForm.Login : SignInForm.Register)
                }
            }
        }
    }
}
