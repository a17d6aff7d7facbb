import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Conversation

// One of the user's messages opened for editing in place of its bubble. Each time it is made it
// holds the message's text, takes the keyboard and puts the caret at the end.
Item {
    id: editor
    objectName: "messageEditor"
    property string text
    // What the field holds now, for the thread to keep while the editor's row is away.
    readonly property alias draft: field.text
    // Sending is refused while the chat runs or branches, or offline.
    property bool canSend: true
    // Whether the editor takes the keyboard when it is made.
    property bool takeFocus: true
    signal send(string text)
    signal cancel()

    function submit() {
        if (editor.canSend)
            editor.send(field.text)
    }

    implicitWidth: 560
    implicitHeight: box.height + 10 + actions.height

    Rectangle {
        id: box
        width: parent.width
        height: Math.min(field.implicitHeight, 200) + 2
        radius: 18
        color: Theme.surfaceRaised
        border.color: field.activeFocus ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.7) : Theme.hairlineStrong
        Behavior on border.color { ColorAnimation { duration: Theme.durationFast } }

        ScrollView {
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            ScrollBar.vertical.policy: field.implicitHeight > 200 ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff

            TextArea {
                id: field
                objectName: "messageEditorField"
                text: editor.text
                wrapMode: TextEdit.Wrap
                color: Theme.text
                selectionColor: Theme.accentSoft
                selectedTextColor: Theme.text
                placeholderTextColor: Theme.textFaint
                font.family: Theme.bodyFont
                font.pixelSize: 15
                leftPadding: 16
                rightPadding: 16
                topPadding: 12
                bottomPadding: 12
                background: null
                Accessible.name: Tr.t("msg.edit")

                // Enter sends, Escape cancels; Shift+Enter is left to the field, which breaks the line.
                Keys.onPressed: (event) => {
                    const action = ThreadValues.editKey(event.key, event.modifiers)
                    if (action === ThreadValues.SaveEdit)
                        editor.submit()
                    else if (action === ThreadValues.CancelEdit)
                        editor.cancel()
                    event.accepted = action !== ThreadValues.PassKey
                }
                Component.onCompleted: {
                    field.cursorPosition = field.length
                    if (editor.takeFocus)
                        field.forceActiveFocus()
                }
            }
        }
    }

    Item {
        id: actions
        anchors.top: box.bottom
        anchors.topMargin: 10
        width: parent.width
        height: 32

        Text {
            objectName: "messageEditorHint"
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.right: buttons.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: Tr.t("msg.editHint")
            elide: Text.ElideRight
            color: Theme.textFaint
            font.family: Theme.bodyFont
            font.pixelSize: 12
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            EditorButton {
                objectName: "messageEditorCancel"
                label: Tr.t("msg.editCancel")
                onClicked: editor.cancel()
            }
            EditorButton {
                objectName: "messageEditorSend"
                label: Tr.t("msg.editSave")
                primary: true
                enabled: editor.canSend
                onClicked: editor.submit()
            }
        }
    }

    component EditorButton: AbstractButton {
        id: button
        property string label
        property bool primary: false
        implicitHeight: 32
        implicitWidth: buttonLabel.implicitWidth + 28
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        Accessible.name: label
        Keys.onReturnPressed: button.clicked()
        Keys.onEnterPressed: button.clicked()
        opacity: enabled ? 1 : 0.4
        background: Rectangle {
            radius: height / 2
            color: button.primary ? (button.hovered ? Qt.lighter(Theme.accent, 1.12) : Theme.accent)
                                  : (button.hovered ? Theme.washHover : Theme.wash)
            border.width: button.visualFocus ? 2 : button.primary ? 0 : 1
            border.color: button.visualFocus ? Theme.text : Theme.hairline
            Behavior on color { ColorAnimation { duration: Theme.durationFast } }
        }
        contentItem: Text {
            id: buttonLabel
            text: button.label
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: button.primary ? "white" : Theme.text
            font.family: Theme.bodyFont
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        HoverHandler {
            enabled: button.enabled
            cursorShape: Qt.PointingHandCursor
        }
    }
}
