import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Zorv.Core
import Zorv.Support

// The problem-report and suggestion dialog. A modal Popup in the window's overlay layer: it is
// drawn above every item of the page whatever their z, blocks the input of everything under it,
// dims it with its own backdrop and keeps the keyboard inside. Whether it may be left (Escape,
// the backdrop, Cancel) is the state holder's to say: nothing closes it on its own. The form
// scrolls when the window is short; its buttons stay in view under it.
Popup {
    id: dialog
    required property SupportDialogState support
    readonly property bool wanted: support.open
    // Takes the keyboard when the dialog closes and what had it before is gone (or was nothing).
    property alias focusFallback: focusReturn.fallback

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(600, (parent ? parent.width : 600) - 48)
    height: Math.min(body.implicitHeight + footer.height + topPadding + bottomPadding,
                     (parent ? parent.height : 800) - 48)
    padding: 32
    rightPadding: 20 // room for the scroll bar
    modal: true
    dim: true
    focus: true
    closePolicy: support.canClose ? Popup.CloseOnPressOutside : Popup.NoAutoClose

    onWantedChanged: wanted ? open() : close()
    Component.onCompleted: if (wanted) open()
    // A press on the backdrop is closing the popup: the dialog goes too.
    onAboutToHide: support.requestClose()
    onAboutToShow: focusReturn.remember(parent ? parent.Window.window : null)
    onClosed: focusReturn.restore()

    FocusReturn {
        id: focusReturn
    }

    Connections {
        target: dialog.support
        function onFocusMainField() { form.focusMain() }
    }

    T.Overlay.modal: Rectangle {
        objectName: "supportBackdrop"
        color: Qt.rgba(0, 0, 0, 0.62)
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.durationFast; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: Theme.duration; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; to: 0; duration: Theme.durationFast }
    }

    background: Rectangle {
        objectName: "supportBox"
        radius: Theme.radiusLarge
        color: Theme.surface
        border.width: 1
        border.color: Theme.hairlineStrong
    }

    contentItem: FocusScope {
        objectName: "supportContent"
        focus: true
        // Escape asks to leave; refused while a report is on its way. Either way it stops here,
        // so nothing under the dialog reacts to it.
        Keys.onEscapePressed: (event) => { event.accepted = true; dialog.support.requestClose() }

        Flickable {
            id: scroller
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: footer.top
            contentWidth: width
            contentHeight: body.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

            Column {
                id: body
                width: scroller.width - 12
                bottomPadding: 8

                SupportForm {
                    id: form
                    objectName: "supportForm"
                    visible: !dialog.support.hasReceipt
                    width: body.width
                    support: dialog.support
                }
                SupportDoneView {
                    objectName: "supportDone"
                    visible: dialog.support.hasReceipt
                    width: body.width
                    support: dialog.support
                }
            }
        }

        Column {
            id: footer
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.bottom: parent.bottom
            topPadding: 16
            spacing: 10

            // What became of the last attempt, in view however far the form is scrolled.
            Text {
                textFormat: Text.PlainText
                objectName: "supportError"
                visible: text !== ""
                width: parent.width
                wrapMode: Text.Wrap
                text: dialog.support.error
                color: Theme.danger
                font.family: Theme.bodyFont
                font.pixelSize: 13
            }

            Rectangle {
                objectName: "signInNotice"
                visible: dialog.support.signInNeeded
                width: parent.width
                height: notice.implicitHeight + 24
                radius: Theme.radiusSmall
                color: Theme.accentSoft
                border.width: 1
                border.color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.4)
                Text {
                    textFormat: Text.PlainText
                    id: notice
                    anchors.fill: parent
                    anchors.margins: 12
                    wrapMode: Text.Wrap
                    text: dialog.support.signInText
                    color: Theme.text
                    font.family: Theme.bodyFont
                    font.pixelSize: 13
                    lineHeight: 1.15
                }
            }

            // The form's way out and its two ways to hand the report over.
            Row {
                visible: !dialog.support.hasReceipt
                anchors.right: parent.right
                spacing: 10
                ZorvButton {
                    objectName: "supportCancel"
                    kind: "quiet"
                    label: Tr.t("support.cancel")
                    active: dialog.support.canClose
                    onClicked: dialog.support.requestClose()
                }
                ZorvButton {
                    objectName: "supportSave"
                    kind: "outline"
                    label: dialog.support.saveText
                    busy: dialog.support.action === SupportDialogState.Save
                    active: dialog.support.canSubmit
                    Accessible.description: Tr.t("support.save.hint")
                    onClicked: dialog.support.save()
                }
                ZorvButton {
                    objectName: "supportSend"
                    label: dialog.support.sendText
                    busy: dialog.support.action === SupportDialogState.Send
                    active: dialog.support.canSubmit
                    onClicked: dialog.support.send()
                }
            }
            Text {
                visible: !dialog.support.hasReceipt
                width: parent.width
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.Wrap
                text: Tr.t("support.save.hint")
                color: Theme.textFaint
                font.family: Theme.bodyFont
                font.pixelSize: 12
            }

            // The receipt's buttons; the first takes the keyboard when the receipt shows.
            Row {
                id: doneButtons
                visible: dialog.support.hasReceipt
                anchors.right: parent.right
                spacing: 10
                // Once the receipt's bindings have settled: the buttons show together with it.
                function takeKeyboard() { (dialog.support.canReveal ? openButton : closeButton).forceActiveFocus(Qt.OtherFocusReason) }
                onVisibleChanged: if (visible) Qt.callLater(takeKeyboard)
                ZorvButton {
                    id: openButton
                    objectName: "supportReveal"
                    visible: dialog.support.canReveal
                    kind: "outline"
                    label: Tr.t("support.done.open")
                    onClicked: dialog.support.revealArchive()
                }
                ZorvButton {
                    id: closeButton
                    objectName: "supportClose"
                    label: Tr.t("support.done.close")
                    onClicked: dialog.support.requestClose()
                }
            }
        }
    }
}
