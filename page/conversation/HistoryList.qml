import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Conversation

// The sidebar's conversations: the temporary chat first, then one row per chat of the history,
// each opening its chat and offering its deletion. Only the rows in sight exist, and they are
// reused as the list scrolls, so thousands of chats scroll like a handful.
Item {
    id: history
    required property ConversationSession session
    readonly property HistoryModel model: session.history
    // A chat was opened from here: the layout shows the chat screen.
    signal opened()

    implicitWidth: 240
    implicitHeight: 320
    // Room at the right for the scroll bar, so it never covers a delete button.
    readonly property int gutter: 8

    function open(chatId) {
        history.session.openChat(chatId)
        history.opened()
    }

    // Pinned above the list: the temporary chat is always in sight while it exists.
    Rectangle {
        id: temporaryRow
        objectName: "temporaryRow"
        anchors.top: parent.top
        width: parent.width - history.gutter
        height: 38
        visible: history.model.temporaryChatId !== ""
        radius: 10
        color: history.model.temporaryActive ? Theme.accentSoft
             : temporaryMouse.containsMouse ? Theme.washHover : "transparent"
        border.width: activeFocus ? Theme.focusRingWidth : 0
        border.color: Theme.focusRing
        Behavior on color { ColorAnimation { duration: Theme.durationFast } }
        activeFocusOnTab: visible
        Accessible.role: Accessible.Button
        Accessible.name: Tr.t("history.temporary")
        Accessible.onPressAction: history.open(history.model.temporaryChatId)
        Keys.onReturnPressed: history.open(history.model.temporaryChatId)
        Keys.onEnterPressed: history.open(history.model.temporaryChatId)
        Keys.onSpacePressed: history.open(history.model.temporaryChatId)

        Glyph {
            id: ghost
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 15
            height: 15
            path: "M6 19.5V11a6 6 0 0 1 12 0v8.5l-2-1.5-2 1.5-2-1.5-2 1.5-2-1.5-2 1.5zM10 10.5V12M14 10.5V12"
            color: history.model.temporaryActive ? Theme.accent : Theme.textMuted
        }
        Text {
            anchors.left: ghost.right
            anchors.leftMargin: 9
            anchors.right: temporarySpinner.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: Tr.t("history.temporary")
            elide: Text.ElideRight
            color: history.model.temporaryActive ? Theme.text : Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 13
            font.weight: Font.Medium
        }
        Spinner {
            id: temporarySpinner
            objectName: "temporarySpinner"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 12
            height: 12
            lineWidth: 1.6
            visible: history.model.temporaryRunning
            running: visible
        }
        MouseArea {
            id: temporaryMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: history.open(history.model.temporaryChatId)
        }
    }

    Text {
        id: emptyLine
        objectName: "historyEmpty"
        anchors.top: temporaryRow.visible ? temporaryRow.bottom : parent.top
        width: parent.width
        visible: history.model.count === 0 && history.model.temporaryChatId === ""
        leftPadding: 10
        topPadding: 6
        bottomPadding: 6
        text: Tr.t("history.empty")
        wrapMode: Text.WordWrap
        color: Theme.textFaint
        font.family: Theme.bodyFont
        font.pixelSize: 13
    }

    ListView {
        id: list
        objectName: "historyList"
        anchors.top: emptyLine.visible ? emptyLine.bottom : temporaryRow.visible ? temporaryRow.bottom : parent.top
        anchors.topMargin: temporaryRow.visible ? 2 : 0
        anchors.bottom: parent.bottom
        width: parent.width
        model: history.model
        reuseItems: true
        spacing: 2
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: false
        // No current row: the keyboard stays where Tab put it while chats come and go.
        currentIndex: -1
        keyNavigationEnabled: false
        // The row under the pointer, whose full title the one tooltip shows.
        property Item pointedRow: null

        // Tab goes down the rows as they stand, whichever was made first.
        VisualTabOrder {
            id: tabOrder
            container: list.contentItem
        }

        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
            contentItem: Rectangle {
                implicitWidth: 3
                radius: 1.5
                color: Theme.hairlineStrong
            }
        }

        // Scrolling moves the rows away from the box that names one of them.
        onContentYChanged: confirmation.close()

        delegate: Rectangle {
            id: entry
            objectName: "historyRow"
            required property int index
            required property string chatId
            required property string title
            required property string fullTitle
            required property bool untitled
            required property bool running
            required property bool active
            readonly property bool pointed: entryMouse.containsMouse || deleteButton.hovered
            readonly property bool confirming: confirmation.visible && confirmation.chatId === chatId

            width: ListView.view.width - history.gutter
            height: 36
            radius: 10
            color: entry.active ? Theme.accentSoft
                 : entry.pointed || entry.confirming ? Theme.washHover : "transparent"
            border.width: entry.activeFocus ? Theme.focusRingWidth : 0
            border.color: Theme.focusRing
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: entryTitle.text
            Accessible.onPressAction: history.open(entry.chatId)
            Keys.onReturnPressed: history.open(entry.chatId)
            Keys.onEnterPressed: history.open(entry.chatId)
            Keys.onSpacePressed: history.open(entry.chatId)
            onPointedChanged: {
                if (entry.pointed)
                    list.pointedRow = entry
                else if (list.pointedRow === entry)
                    list.pointedRow = null
            }
            // Chats coming or going above move the row; the box asking about it goes along.
            onYChanged: {
                if (entry.confirming)
                    confirmation.follow(deleteButton)
                Qt.callLater(tabOrder.arrange)
            }
            Component.onCompleted: Qt.callLater(tabOrder.arrange)
            ListView.onReused: {
                if (list.pointedRow === entry)
                    list.pointedRow = null
                Qt.callLater(tabOrder.arrange)
            }
            ListView.onPooled: if (list.pointedRow === entry) list.pointedRow = null

            MouseArea {
                id: entryMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: history.open(entry.chatId)
            }

            Text {
                id: entryTitle
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.right: entrySpinner.visible ? entrySpinner.left : deleteButton.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                text: entry.untitled ? Tr.t("history.untitled") : entry.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: entry.active ? Theme.text : entry.untitled ? Theme.textFaint : Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.78)
                font.family: Theme.bodyFont
                font.pixelSize: 13
                font.weight: entry.active ? Font.Medium : Font.Normal
            }

            Spinner {
                id: entrySpinner
                objectName: "historySpinner"
                anchors.right: deleteButton.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                lineWidth: 1.6
                visible: entry.running
                running: visible
            }

            AbstractButton {
                id: deleteButton
                objectName: "historyDelete"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                // Shown on the pointed, focused, open and confirming rows; always reachable with Tab.
                opacity: entry.pointed || entry.active || entry.confirming || entry.activeFocus || visualFocus ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Theme.durationFast } }
                Accessible.name: Tr.t("history.delete")
                Keys.onReturnPressed: deleteButton.clicked()
                Keys.onEnterPressed: deleteButton.clicked()
                onClicked: confirmation.toggle(deleteButton, entry.chatId)
                background: Rectangle {
                    radius: 8
                    color: deleteButton.hovered || entry.confirming ? Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.14) : "transparent"
                    border.width: deleteButton.visualFocus ? Theme.focusRingWidth : 0
                    border.color: Theme.focusRing
                }
                contentItem: Item {
                    Glyph {
                        anchors.centerIn: parent
                        width: 15
                        height: 15
                        path: "M4.5 7h15M9.5 7V5.5a1 1 0 0 1 1-1h3a1 1 0 0 1 1 1V7M6.5 7l.8 11.6a1.5 1.5 0 0 0 1.5 1.4h6.4a1.5 1.5 0 0 0 1.5-1.4L17.5 7M10 11v5M14 11v5"
                        color: deleteButton.hovered || entry.confirming ? Theme.danger : Theme.textMuted
                    }
                }
            }
        }

        ToolTip {
            id: titleTip
            parent: list.pointedRow
            visible: list.pointedRow !== null && list.pointedRow.fullTitle !== "" && !list.pointedRow.confirming
            delay: 700
            text: list.pointedRow ? list.pointedRow.fullTitle : ""
            x: 8
            y: parent ? parent.height + 4 : 0
            width: Math.min(implicitWidth, 360)
            contentItem: Text {
                textFormat: Text.PlainText
                text: titleTip.text
                wrapMode: Text.Wrap
                color: Theme.text
                font.family: Theme.bodyFont
                font.pixelSize: 12
            }
            background: Rectangle {
                radius: Theme.radiusSmall
                color: Theme.surfaceRaised
                border.color: Theme.hairlineStrong
            }
        }
    }

    // The list's edges fade into the sidebar while there is more beyond them.
    Rectangle {
        anchors.top: list.top
        width: list.width - history.gutter
        height: 18
        opacity: list.atYBeginning ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: Theme.durationFast } }
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(Theme.sidebar.r, Theme.sidebar.g, Theme.sidebar.b, 1) }
            GradientStop { position: 1; color: Qt.rgba(Theme.sidebar.r, Theme.sidebar.g, Theme.sidebar.b, 0) }
        }
    }
    Rectangle {
        anchors.bottom: list.bottom
        width: list.width - history.gutter
        height: 28
        opacity: list.atYEnd ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: Theme.durationFast } }
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(Theme.sidebar.r, Theme.sidebar.g, Theme.sidebar.b, 0) }
            GradientStop { position: 1; color: Qt.rgba(Theme.sidebar.r, Theme.sidebar.g, Theme.sidebar.b, 1) }
        }
    }

    DeleteConfirmation {
        id: confirmation
        // Presses inside the list neither close nor pass through it; elsewhere they close it.
        parent: history
        onConfirmed: (chatId) => history.session.deleteChat(chatId)
    }

    // A box whose chat has left the list (deleted elsewhere, cleaned up) has nothing to ask.
    Connections {
        target: history.session.history
        function onRowsRemoved() {
            if (confirmation.visible && !history.session.history.contains(confirmation.chatId))
                confirmation.close()
        }
    }
}
