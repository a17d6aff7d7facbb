import QtQuick
import QtQuick.Controls.Basic
import Qt.labs.qmlmodels
import Zorv.Core
import Zorv.Conversation
import Zorv.Support

// An article: a way back to the list, its title, author and date, and its Markdown, typed out the
// first time and formatted after. Only the blocks near the screen exist, however long the article.
FocusScope {
    id: view
    required property NewsReader reader
    readonly property real columnWidth: Math.min(width - 64, 760)

    Rectangle {
        id: backButton
        objectName: "newsBack"
        x: (view.width - view.columnWidth) / 2 - 10
        y: 28
        width: backRow.implicitWidth + 24
        height: 36
        radius: height / 2
        color: backMouse.containsMouse ? Theme.washHover : "transparent"
        border.width: activeFocus ? 1 : 0
        border.color: Theme.accent
        focus: true
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: Tr.t("news.backToList")
        Keys.onReturnPressed: view.reader.back()
        Keys.onEnterPressed: view.reader.back()
        Keys.onSpacePressed: view.reader.back()

        Row {
            id: backRow
            anchors.centerIn: parent
            spacing: 8
            Glyph {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                color: Theme.textMuted
                path: "M19 12H5M11 6l-6 6 6 6"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Tr.t("news.backToList")
                color: backMouse.containsMouse ? Theme.text : Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 14
                font.weight: Font.Medium
            }
        }
        MouseArea {
            id: backMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: view.reader.back()
        }
    }

    ListView {
        id: blocks
        objectName: "newsBlocks"
        anchors.top: backButton.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        x: (view.width - view.columnWidth) / 2
        width: view.columnWidth
        clip: true
        spacing: 14
        bottomMargin: 48
        cacheBuffer: 600
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: true
        model: view.reader.document
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        Keys.onUpPressed: blocks.flick(0, 800)
        Keys.onDownPressed: blocks.flick(0, -800)
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_PageDown)
                blocks.contentY = Math.min(blocks.contentY + blocks.height * 0.9,
                                           Math.max(blocks.originY, blocks.originY + blocks.contentHeight - blocks.height))
            else if (event.key === Qt.Key_PageUp)
                blocks.contentY = Math.max(blocks.originY, blocks.contentY - blocks.height * 0.9)
            else
                return
            event.accepted = true
        }

        header: Column {
            width: blocks.width
            spacing: 8
            bottomPadding: 22
            Text {
                textFormat: Text.PlainText
                objectName: "newsTitle"
                width: parent.width
                text: view.reader.title
                wrapMode: Text.Wrap
                color: Theme.text
                font.family: Theme.displayFont
                font.pixelSize: 32
                font.weight: Font.DemiBold
                font.letterSpacing: -0.5
            }
            Text {
                textFormat: Text.PlainText
                objectName: "newsByline"
                visible: text !== ""
                text: view.reader.byline
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 13
            }
        }

        delegate: DelegateChooser {
            role: "kind"
            DelegateChoice {
                roleValue: "rich"
                MarkdownBlock {
                    width: blocks.width
                    onLinkActivated: (link) => view.reader.openLink(link)
                }
            }
            DelegateChoice {
                roleValue: "code"
                CodeBlock {
                    width: blocks.width
                    fontFamily: view.reader.document.codeFamily
                }
            }
            DelegateChoice {
                roleValue: "rule"
                Item {
                    width: blocks.width
                    height: 9
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        color: Theme.hairlineStrong
                    }
                }
            }
            DelegateChoice {
                roleValue: "images"
                NewsMediaGroup {
                    width: blocks.width
                }
            }
        }

        footer: Column {
            width: blocks.width
            topPadding: blocks.count > 0 ? 14 : 0

            // The first showing: the typewriter types what the document does not show yet.
            Loader {
                width: parent.width
                active: view.reader.revealing
                sourceComponent: StreamTypewriterView {
                    objectName: "newsTypewriter"
                    width: parent ? parent.width : 0
                    messageId: "news:" + view.reader.openId
                    text: view.reader.revealText
                    live: false
                    base: view.reader.typedBase
                    font.family: Theme.bodyFont
                    font.pixelSize: 15
                    onClosedPrefix: (prefix) => view.reader.takeClosedPrefix(prefix)
                    onSettled: view.reader.revealSettled()
                }
            }

            Row {
                objectName: "newsContentLoading"
                visible: view.reader.contentStatus === NewsReader.Loading
                spacing: 12
                Spinner {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    running: parent.visible
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Tr.t("news.loading")
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 14
                }
            }

            Column {
                objectName: "newsContentError"
                visible: view.reader.contentStatus === NewsReader.Error
                width: parent.width
                spacing: 12
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: Tr.t("news.contentError")
                    color: Theme.danger
                    font.family: Theme.bodyFont
                    font.pixelSize: 15
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    visible: text !== ""
                    wrapMode: Text.Wrap
                    text: view.reader.contentError
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 13
                }
                ZorvButton {
                    objectName: "newsContentRetry"
                    label: Tr.t("news.retry")
                    kind: "outline"
                    height: 40
                    onClicked: view.reader.retry()
                }
            }
        }
    }

    // Styled like the chat's answers.
    Binding { target: view.reader.document; property: "linkColor"; value: Theme.accent }
    Binding { target: view.reader.document; property: "mutedColor"; value: Theme.textMuted }
    Binding { target: view.reader.document; property: "codeBackground"; value: Theme.surfaceRaised }
    Binding { target: view.reader.document; property: "borderColor"; value: Theme.hairlineStrong }
}
