import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Conversation

// One row of the thread: a user bubble or image row, an agent answer (typed, revealed or
// formatted), an agent image row, a list of sources or a tool card, with its foot of actions.
Item {
    id: row
    required property ChatViewModel chat
    required property int index
    required property string itemId
    required property string kind
    required property string side
    required property string text
    required property bool streaming
    required property bool reveal
    required property bool typewriterMode
    required property bool isError
    required property bool failedRun
    required property var images
    required property string toolName
    required property string toolStatus
    required property var toolArgRows
    required property var toolResultRows
    required property var toolErrorRows
    required property bool toolExpandable
    required property string toolMcp
    required property string toolDetail
    required property bool toolSystem
    required property bool toolSimple
    required property real toolProgress
    required property var sources
    required property string sourcesMessage
    required property int versionIndex
    required property int versionTotal
    required property var versions

    // The part of the row in the thread's view, in the row's own coordinates (all of it unless told).
    property real viewTop: -Infinity
    property real viewBottom: Infinity

    readonly property bool userSide: side === "user"
    readonly property bool editing: kind === "user-text" && chat.editingId === itemId
    readonly property bool hasActions: (kind === "user-text" && !editing)
                                       || (kind === "assistant-text" && !streaming && !isError)
    readonly property bool hasVersions: versionTotal >= 2
    signal expandImage(string url, string alt)
    signal grew()

    implicitHeight: body.height + (foot.visible ? foot.height + 4 : 0)

    Clipboard {
        id: clipboard
    }

    Loader {
        id: body
        width: parent.width
        sourceComponent: {
            switch (row.kind) {
            case "user-text": return row.editing ? messageEditor : userText
            case "user-images": return userImages
            case "assistant-text":
                if (row.isError)
                    return errorText
                // Typing and formatted are one component: the formatted rows shown while the
                // answer was typed stay when the typewriter goes.
                if (row.typewriterMode)
                    return answerText
                if (row.reveal)
                    return revealedText
                return answerText
            case "assistant-images": return agentImages
            case "sources": return sourcesList
            case "tool": return toolCard
            }
            return null
        }
    }

    // The versions and the actions of the item, on its side; the navigator sits at the outer end.
    Row {
        id: foot
        objectName: "itemFoot"
        anchors.top: body.bottom
        anchors.topMargin: 4
        anchors.right: row.userSide ? parent.right : undefined
        anchors.left: row.userSide ? undefined : parent.left
        anchors.leftMargin: row.userSide ? 0 : 2
        anchors.rightMargin: 4
        visible: row.hasActions || row.hasVersions || row.failedRun
        layoutDirection: row.userSide ? Qt.RightToLeft : Qt.LeftToRight
        spacing: 6

        BranchNavigator {
            visible: row.hasVersions
            index: row.versionIndex
            total: row.versionTotal
            versions: row.versions
            onSwitchTo: (branchId) => row.chat.switchBranch(branchId)
        }

        // The run this item ended failed: said here for good, also once its error has gone.
        Row {
            objectName: "runFailedMark"
            visible: row.failedRun
            height: 26
            spacing: 5
            Glyph {
                anchors.verticalCenter: parent.verticalCenter
                width: 13
                height: 13
                lineWidth: 2.2
                path: "M7 7l10 10M17 7L7 17"
                color: Theme.danger
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Tr.t("thread.runFailed")
                color: Theme.danger
                font.family: Theme.bodyFont
                font.pixelSize: 12
            }
        }

        Row {
            id: actions
            visible: row.hasActions
            spacing: 2
            // Quiet until the row is pointed at or one of its buttons has the keyboard.
            opacity: hover.hovered || copyButton.copied || copyButton.visualFocus || retryButton.visualFocus
                     || editButton.visualFocus ? 1 : 0.55
            Behavior on opacity { NumberAnimation { duration: Theme.durationFast } }

            FootButton {
                id: copyButton
                objectName: "copyButton"
                // The clipboard keeps its copied state for 1400 ms after a copy that worked.
                readonly property bool copied: clipboard.copied
                label: copied ? Tr.t("msg.copied") : Tr.t("msg.copy")
                path: copied ? "M5 12.5l4.5 4.5L19 7.5"
                             : "M9 9.5A1.5 1.5 0 0 1 10.5 8h8A1.5 1.5 0 0 1 20 9.5v9a1.5 1.5 0 0 1-1.5 1.5h-8A1.5 1.5 0 0 1 9 18.5zM15 8V5.5A1.5 1.5 0 0 0 13.5 4h-8A1.5 1.5 0 0 0 4 5.5v9A1.5 1.5 0 0 0 5.5 16H9"
                onClicked: clipboard.copyText(row.text)
            }
            FootButton {
                id: retryButton
                objectName: "retryButton"
                visible: row.kind === "user-text" && row.chat.canEditOrRetry
                label: Tr.t("msg.retry")
                path: "M19.5 12a7.5 7.5 0 1 1-2.2-5.3M19.5 4.5v4h-4"
                onClicked: row.chat.retryFrom(row.itemId)
            }
            FootButton {
                id: editButton
                objectName: "editButton"
                visible: row.kind === "user-text"
                label: Tr.t("msg.edit")
                path: "M4.5 19.5h3.8L19 8.8l-3.8-3.8L4.5 15.7v3.8zM13.2 7l3.8 3.8"
                onClicked: row.chat.beginEdit(row.itemId)
            }
        }
    }

    HoverHandler {
        id: hover
    }

    component FootButton: AbstractButton {
        id: footButton
        property string label
        property string path
        implicitHeight: 26
        implicitWidth: footRow.implicitWidth + 16
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        Accessible.name: label
        Keys.onReturnPressed: footButton.clicked()
        Keys.onEnterPressed: footButton.clicked()
        background: Rectangle {
            radius: 13
            color: footButton.hovered ? Theme.washHover : "transparent"
            border.width: footButton.visualFocus ? 1 : 0
            border.color: Theme.accent
        }
        contentItem: Item {
            implicitWidth: footRow.implicitWidth
            implicitHeight: footRow.implicitHeight
            Row {
                id: footRow
                anchors.centerIn: parent
                spacing: 5
                Glyph {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 13
                    height: 13
                    lineWidth: 1.9
                    path: footButton.path
                    color: footLabel.color
                }
                Text {
                    textFormat: Text.PlainText
                    id: footLabel
                    anchors.verticalCenter: parent.verticalCenter
                    text: footButton.label
                    color: footButton.hovered || footButton.visualFocus ? Theme.text : Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 12
                }
            }
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    Component {
        id: userText
        Item {
            width: row.width
            height: bubble.height
            Rectangle {
                id: bubble
                objectName: "userBubble"
                anchors.right: parent.right
                width: Math.min(row.width * 0.78, bubbleText.implicitWidth + 32)
                height: bubbleText.implicitHeight + 22
                radius: 18
                color: Theme.surfaceRaised
                border.color: Theme.hairline
                TextEdit {
                    id: bubbleText
                    x: 16
                    y: 11
                    width: Math.min(implicitWidth, row.width * 0.78 - 32)
                    text: row.text
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    readOnly: true
                    selectByMouse: true
                    color: Theme.text
                    selectionColor: Theme.accentSoft
                    font.family: Theme.bodyFont
                    font.pixelSize: 15
                }
            }
        }
    }

    Component {
        id: messageEditor
        Item {
            width: row.width
            height: editorItem.implicitHeight
            MessageEditor {
                id: editorItem
                anchors.right: parent.right
                width: row.width * 0.78
                // A draft kept while the row was away comes back instead of the message's text.
                text: {
                    const kept = row.chat.items.memory.draft(row.itemId)
                    return kept !== undefined ? kept : row.text
                }
                onDraftChanged: row.chat.items.memory.keepDraft(row.itemId, draft)
                // Once per editing: a row made again off screen leaves the keyboard where it is.
                takeFocus: row.chat.items.memory.takeEditorFocus(row.itemId)
                canSend: row.chat.canEditOrRetry
                onSend: (newText) => row.chat.editAndResend(row.itemId, newText)
                onCancel: row.chat.cancelEdit()
            }
        }
    }

    Component {
        id: userImages
        Item {
            width: row.width
            height: thumbs.height
            Row {
                id: thumbs
                anchors.right: parent.right
                spacing: 8
                Repeater {
                    model: row.images
                    delegate: Rectangle {
                        required property var modelData
                        width: 132
                        height: 132
                        radius: Theme.radius
                        color: Theme.surface
                        border.color: Theme.hairline
                        clip: true
                        Image {
                            anchors.fill: parent
                            anchors.margins: 3
                            // One that could not be fetched is not asked for again.
                            source: MissingImages.revision >= 0 && MissingImages.contains(modelData.url) ? "" : modelData.url
                            onStatusChanged: if (status === Image.Error) MissingImages.note(modelData.url)
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            sourceSize.width: 264
                            Accessible.name: modelData.name
                        }
                        TapHandler {
                            onTapped: row.expandImage(modelData.url, modelData.name)
                        }
                    }
                }
            }
        }
    }

    Component {
        id: errorText
        Rectangle {
            objectName: "runError"
            width: row.width
            height: errorLabel.implicitHeight + 24
            radius: Theme.radius
            color: Qt.rgba(1, 0.42, 0.48, 0.08)
            border.color: Qt.rgba(1, 0.42, 0.48, 0.35)
            TextEdit {
                id: errorLabel
                x: 16
                y: 12
                width: parent.width - 32
                text: row.text
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                readOnly: true
                selectByMouse: true
                color: Theme.danger
                font.family: Theme.bodyFont
                font.pixelSize: 14
            }
        }
    }

    Component {
        id: answerText
        Column {
            id: answer
            width: row.width
            spacing: 12
            // The typewriter has shown everything: the formatted part takes the rest of the text,
            // and the typewriter goes once that shows (so the tail is never missing in between).
            property bool typedOut: false
            readonly property bool typing: row.typewriterMode
            readonly property bool handedOver: answer.typedOut && handBack.handed === row.text
            onHandedOverChanged: if (handedOver) row.chat.items.typewriterSettled(row.itemId)

            // What the formatted part renders: while typing, the closed prefix the typewriter
            // reported; only the part of it that shows whole is taken from the typewriter, so no
            // block is missing while a long prefix renders.
            ClosedPrefixHandBack {
                id: handBack
                document: formatted.document
                prefix: !answer.typing || answer.typedOut ? row.text
                        : typewriterLoader.item ? typewriterLoader.item.typewriter.closedPrefix : ""
            }
            AgentText {
                id: formatted
                width: parent.width
                visible: !answer.typing || handBack.handed.length > 0
                text: handBack.prefix
                wholeRows: answer.typing
                viewTop: row.viewTop - y
                viewBottom: row.viewBottom - y
                onLinkActivated: (address) => row.chat.openLink(address)
                onOpenExternally: (address) => row.chat.openExternally(address)
            }
            Loader {
                id: typewriterLoader
                width: parent.width
                active: answer.typing
                visible: active
                sourceComponent: StreamTypewriterView {
                    objectName: "streamTypewriter"
                    width: typewriterLoader.width
                    store: row.chat.store
                    messageId: row.itemId
                    text: row.text
                    live: row.streaming
                    base: handBack.handed
                    memory: row.chat.items.memory
                    font.family: Theme.bodyFont
                    font.pixelSize: 15
                    onGrew: row.grew()
                    onSettled: answer.typedOut = true
                }
            }
        }
    }

    Component {
        id: revealedText
        Text {
            id: revealed
            objectName: "revealedText"
            width: row.width
            property int shown: 0
            readonly property int duration: Math.min(1600, 320 + 7 * row.text.length)
            text: row.text.substring(0, shown) + (shown < row.text.length ? "\u258f" : "")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.text
            font.family: Theme.bodyFont
            font.pixelSize: 15
            lineHeight: 1.25
            NumberAnimation on shown {
                from: 0
                to: row.text.length
                duration: revealed.duration
                running: true
                onFinished: row.chat.items.revealFinished(row.itemId)
            }
        }
    }

    Component {
        id: agentImages
        ImageGroup {
            width: row.width
            images: row.images
            onExpand: (url, alt) => row.expandImage(url, alt)
            onOpenExternally: (address) => row.chat.openExternally(address)
        }
    }

    Component {
        id: sourcesList
        SourcesView {
            width: row.width
            sources: row.sources
            message: row.sourcesMessage
            onOpenExternally: (url) => row.chat.openExternally(url)
        }
    }

    Component {
        id: toolCard
        ToolCard {
            width: row.width
            name: row.toolName
            status: row.toolStatus
            argRows: row.toolArgRows
            resultRows: row.toolResultRows
            errorRows: row.toolErrorRows
            expandable: row.toolExpandable
            mcp: row.toolMcp
            detail: row.toolDetail
            system: row.toolSystem
            simple: row.toolSimple
            progress: row.toolProgress
            // Open or closed as the reader left it, also after the row was built again.
            expanded: row.chat.items.memory.toolOpen(row.itemId)
            onExpandedChanged: row.chat.items.memory.setToolOpen(row.itemId, expanded)
        }
    }
}
