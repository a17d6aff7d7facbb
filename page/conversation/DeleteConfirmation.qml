import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Conversation

// Asks before a chat is deleted, beside the delete button that asked: 10 px right of it and 8 px
// above its top, over everything else. Its `parent` is the list it serves: a press there leaves
// it open (another row's button moves it, its own button closes it), a press anywhere else
// closes it. Never leaves the window.
Popup {
    id: confirmation
    // The chat the box asks about.
    property string chatId
    signal confirmed(string chatId)

    // A row's delete button was pressed: close the box if it is open for that row, otherwise
    // show it beside that button.
    function toggle(button, rowChatId) {
        if (confirmation.visible && confirmation.chatId === rowChatId) {
            confirmation.close()
            return
        }
        confirmation.chatId = rowChatId
        confirmation.follow(button)
        confirmation.open()
    }

    // Stands beside that button again (its row moved: a chat above it came or went).
    function follow(button) {
        const place = confirmation.parent.mapFromItem(button, button.width + 10, -8)
        confirmation.x = place.x
        confirmation.y = place.y
    }

    modal: false
    dim: false
    focus: true
    margins: 8
    padding: 14
    topPadding: 12
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    // The keyboard goes back where it was (the list, when nothing else had it).
    onAboutToShow: focusReturn.remember(parent ? parent.Window.window : null)
    onClosed: focusReturn.restore()

    FocusReturn {
        id: focusReturn
        fallback: confirmation.parent
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: 120; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; to: 0; duration: 90 }
    }

    // The box itself: shown exactly while the box is.
    background: Item {
        objectName: "deleteConfirmation"
        implicitWidth: 236
        // A soft shade under the box, so it reads as lifted over the screen.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 6
            anchors.leftMargin: -2
            anchors.rightMargin: -2
            anchors.bottomMargin: -8
            radius: 16
            color: Qt.rgba(0, 0, 0, 0.32)
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Theme.surfaceRaised
            border.color: Theme.hairlineStrong
        }
    }

    contentItem: Column {
        spacing: 12

        Text {
            objectName: "deleteConfirmText"
            width: Math.max(implicitWidth, 208)
            text: Tr.t("history.deleteConfirm")
            color: Theme.text
            font.family: Theme.bodyFont
            font.pixelSize: 13
            font.weight: Font.Medium
        }

        Row {
            anchors.right: parent.right
            spacing: 8

            BoxButton {
                objectName: "deleteConfirmNo"
                label: Tr.t("history.deleteNo")
                onClicked: confirmation.close()
            }
            BoxButton {
                objectName: "deleteConfirmYes"
                label: Tr.t("history.deleteYes")
                warning: true
                onClicked: {
                    const chatId = confirmation.chatId
                    confirmation.close()
                    confirmation.confirmed(chatId)
                }
            }
        }
    }

    component BoxButton: AbstractButton {
        id: button
        property string label
        property bool warning: false
        implicitHeight: 30
        implicitWidth: buttonLabel.implicitWidth + 26
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        Accessible.name: label
        Keys.onReturnPressed: button.clicked()
        Keys.onEnterPressed: button.clicked()
        background: Rectangle {
            radius: height / 2
            color: button.warning
                   ? Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, button.hovered ? 0.28 : 0.16)
                   : button.hovered ? Theme.washHover : Theme.wash
            border.width: button.visualFocus ? 2 : 1
            border.color: button.visualFocus ? Theme.text
                        : button.warning ? Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.5) : Theme.hairline
            Behavior on color { ColorAnimation { duration: Theme.durationFast } }
        }
        contentItem: Text {
            id: buttonLabel
            text: button.label
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: button.warning ? Theme.danger : Theme.text
            font.family: Theme.bodyFont
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
}
