import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zorv.Core
import Zorv.Shell
import Zorv.Account
import Zorv.Customize
import Zorv.Conversation

// The sidebar of the signed-in layout, top to bottom: the word mark, new chat and temporary chat,
// the links to the other screens, the conversations, the model chip and the user chip.
Rectangle {
    id: sidebar
    required property Page page
    // Unread news, from the news feed once it arrives.
    property bool newsUnread: false
    // The tutorial's reveal: everything but the Customize link steps back.
    property bool tutorialRevealing: false

    readonly property Navigation navigation: page.navigation
    readonly property ConversationSession conversation: page.conversation
    readonly property int view: navigation.view
    readonly property bool customizeShown: view === Navigation.Customize || view === Navigation.NewAgent
                                           || view === Navigation.AgentEditor || view === Navigation.Workshop
                                           || view === Navigation.Mcp || view === Navigation.McpInstall
                                           || view === Navigation.Plugins
    readonly property bool imageEditorShown: view === Navigation.ImageEditor
    readonly property real dimmed: tutorialRevealing ? 0.22 : 1
    property bool appsOpen: imageEditorShown

    // The Apps group opens by itself with the image editor, and stays as the user leaves it.
    onImageEditorShownChanged: if (imageEditorShown) appsOpen = true

    implicitWidth: 268
    radius: Theme.radiusLarge
    color: Theme.sidebar
    border.color: Theme.hairline

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 18
        anchors.bottomMargin: 12
        spacing: 0

        Text {
            Layout.leftMargin: 10
            opacity: sidebar.dimmed
            text: Tr.t("app.welcome.brand")
            color: Theme.text
            font.family: Theme.displayFont
            font.pixelSize: 26
            font.weight: Font.DemiBold
            font.letterSpacing: -0.5
            Behavior on opacity { NumberAnimation { duration: Theme.duration } }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 18
            spacing: 8
            opacity: sidebar.dimmed
            Behavior on opacity { NumberAnimation { duration: Theme.duration } }

            AbstractButton {
                id: newChat
                objectName: "newChatButton"
                Layout.fillWidth: true
                implicitHeight: 40
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                Accessible.name: Tr.t("sidebar.newChat")
                Keys.onReturnPressed: newChat.clicked()
                Keys.onEnterPressed: newChat.clicked()
                onClicked: {
                    sidebar.conversation.newChat()
                    sidebar.navigation.navigate(Navigation.Main)
                }
                background: Rectangle {
                    radius: Theme.radiusSmall + 4
                    color: newChat.pressed ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.3)
                         : newChat.hovered ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.24)
                         : Theme.accentSoft
                    border.width: newChat.visualFocus ? Theme.focusRingWidth : 1
                    border.color: newChat.visualFocus ? Theme.focusRing : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.32)
                    Behavior on color { ColorAnimation { duration: Theme.durationFast } }
                }
                contentItem: Item {
                    Row {
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        Glyph {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 17
                            height: 17
                            lineWidth: 2
                            path: "M12 5v14M5 12h14"
                            color: Theme.accent
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Tr.t("sidebar.newChat")
                            color: Theme.text
                            font.family: Theme.bodyFont
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                    }
                }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }

            AbstractButton {
                id: temporaryChat
                objectName: "temporaryChatButton"
                implicitWidth: 40
                implicitHeight: 40
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                Accessible.name: Tr.t("sidebar.newTemporary")
                Keys.onReturnPressed: temporaryChat.clicked()
                Keys.onEnterPressed: temporaryChat.clicked()
                onClicked: {
                    sidebar.conversation.newTemporaryChat()
                    sidebar.navigation.navigate(Navigation.Main)
                }
                background: Rectangle {
                    radius: Theme.radiusSmall + 4
                    color: temporaryChat.pressed ? Theme.washHover : temporaryChat.hovered ? Theme.washHover : Theme.wash
                    border.width: temporaryChat.visualFocus ? Theme.focusRingWidth : 1
                    border.color: temporaryChat.visualFocus ? Theme.focusRing : Theme.hairline
                    Behavior on color { ColorAnimation { duration: Theme.durationFast } }
                }
                contentItem: Item {
                    Glyph {
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        path: "M6 19.5V11a6 6 0 0 1 12 0v8.5l-2-1.5-2 1.5-2-1.5-2 1.5-2-1.5-2 1.5zM10 10.5V12M14 10.5V12"
                        color: temporaryChat.hovered ? Theme.text : Theme.textMuted
                    }
                }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                ToolTip {
                    visible: temporaryChat.hovered || temporaryChat.visualFocus
                    delay: 400
                    y: temporaryChat.height + 6
                    x: temporaryChat.width - width
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: Tr.t("sidebar.newTemporary")
                        color: Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 12
                    }
                    background: Rectangle {
                        radius: Theme.radiusSmall
                        color: Theme.surfaceRaised
                        border.color: Theme.hairline
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 14
            spacing: 2

            SidebarLink {
                id: appsLink
                objectName: "appsLink"
                Layout.fillWidth: true
                opacity: sidebar.dimmed
                Behavior on opacity { NumberAnimation { duration: Theme.duration } }
                path: "M5.5 4.5h3a1 1 0 0 1 1 1v3a1 1 0 0 1-1 1h-3a1 1 0 0 1-1-1v-3a1 1 0 0 1 1-1zM15.5 4.5h3a1 1 0 0 1 1 1v3a1 1 0 0 1-1 1h-3a1 1 0 0 1-1-1v-3a1 1 0 0 1 1-1zM5.5 14.5h3a1 1 0 0 1 1 1v3a1 1 0 0 1-1 1h-3a1 1 0 0 1-1-1v-3a1 1 0 0 1 1-1zM15.5 14.5h3a1 1 0 0 1 1 1v3a1 1 0 0 1-1 1h-3a1 1 0 0 1-1-1v-3a1 1 0 0 1 1-1z"
                label: Tr.t("sidebar.apps")
                selected: sidebar.imageEditorShown
                expandable: true
                expanded: sidebar.appsOpen
                Accessible.role: Accessible.Button
                onActivated: sidebar.appsOpen = !sidebar.appsOpen
            }

            // The Apps sub-list, opening and closing over 0.28 s.
            Item {
                id: apps
                objectName: "appsList"
                property real openHeight: sidebar.appsOpen ? appsColumn.implicitHeight : 0
                Behavior on openHeight { NumberAnimation { duration: 280; easing.type: Easing.OutCubic } }
                Layout.fillWidth: true
                Layout.preferredHeight: openHeight
                visible: openHeight > 0
                clip: true
                opacity: sidebar.dimmed

                Column {
                    id: appsColumn
                    width: parent.width
                    topPadding: 2
                    bottomPadding: 4
                    leftPadding: 10
                    spacing: 2

                    SidebarLink {
                        objectName: "imageEditorLink"
                        width: appsColumn.width - appsColumn.leftPadding
                        small: true
                        path: "M5 4.5h14a1.5 1.5 0 0 1 1.5 1.5v12a1.5 1.5 0 0 1-1.5 1.5H5A1.5 1.5 0 0 1 3.5 18V6A1.5 1.5 0 0 1 5 4.5zM3.5 16l5-5 4.5 4.5 2.5-2.5 5 5M15.5 9.5a1 1 0 1 1 0-.01z"
                        label: Tr.t("apps.imageEditor.name")
                        selected: sidebar.imageEditorShown
                        activeFocusOnTab: apps.visible && sidebar.appsOpen
                        onActivated: sidebar.navigation.navigate(Navigation.ImageEditor)
                    }

                    // Not a link: tools that are yet to come.
                    Item {
                        objectName: "appsSoon"
                        width: appsColumn.width - appsColumn.leftPadding
                        height: 32
                        Glyph {
                            id: soonMark
                            anchors.left: parent.left
                            anchors.leftMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            width: 15
                            height: 15
                            path: "M12 4.5v4M12 15.5v4M4.5 12h4M15.5 12h4M7.5 7.5l1.6 1.6M14.9 14.9l1.6 1.6M16.5 7.5l-1.6 1.6M9.1 14.9l-1.6 1.6"
                            color: Theme.textFaint
                        }
                        Text {
                            anchors.left: soonMark.right
                            anchors.leftMargin: 11
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: Tr.t("apps.soon.name")
                            elide: Text.ElideRight
                            color: Theme.textFaint
                            font.family: Theme.bodyFont
                            font.pixelSize: 12
                            font.italic: true
                        }
                    }
                }
            }

            SidebarLink {
                objectName: "customizeLink"
                Layout.fillWidth: true
                path: "M4.5 7.5h8.5M17 7.5h2.5M4.5 16.5h2.5M11 16.5h8.5M15 5v5M9 14v5"
                label: Tr.t("sidebar.customize")
                selected: sidebar.customizeShown
                highlighted: sidebar.tutorialRevealing
                onActivated: sidebar.navigation.navigate(Navigation.Customize)
            }

            SidebarLink {
                objectName: "newsLink"
                Layout.fillWidth: true
                opacity: sidebar.dimmed
                Behavior on opacity { NumberAnimation { duration: Theme.duration } }
                path: "M5.5 4.5h9.5a1 1 0 0 1 1 1v13a1.5 1.5 0 0 0 1.5 1.5H6.5a1.5 1.5 0 0 1-1.5-1.5V5a.5.5 0 0 1 .5-.5zM16 9h3v9.5a1.5 1.5 0 0 1-1.5 1.5M8 8.5h5M8 12h5M8 15.5h3"
                label: Tr.t("sidebar.news")
                selected: sidebar.view === Navigation.News
                dot: sidebar.newsUnread
                onActivated: sidebar.navigation.navigate(Navigation.News)
            }

            SidebarLink {
                objectName: "updateLink"
                Layout.fillWidth: true
                visible: sidebar.page.updates.available
                opacity: sidebar.dimmed
                Behavior on opacity { NumberAnimation { duration: Theme.duration } }
                path: "M12 4.5v10M7.5 10.5 12 15l4.5-4.5M5 19.5h14"
                label: Tr.t("sidebar.update")
                dot: true
                dotColor: Theme.success
                Accessible.role: Accessible.Button
                onActivated: sidebar.page.updates.openDialog()
            }
        }

        Text {
            Layout.fillWidth: true
            Layout.topMargin: 20
            Layout.leftMargin: 12
            Layout.bottomMargin: 6
            opacity: sidebar.dimmed
            text: Tr.t("history.title")
            elide: Text.ElideRight
            color: Theme.textFaint
            font.family: Theme.bodyFont
            font.pixelSize: 12
            font.weight: Font.DemiBold
            font.letterSpacing: 0.3
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        HistoryList {
            objectName: "historyPanel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            opacity: sidebar.dimmed
            session: sidebar.conversation
            onOpened: sidebar.navigation.navigate(Navigation.Main)
        }

        ModelChipView {
            objectName: "modelChip"
            Layout.fillWidth: true
            Layout.topMargin: 10
            Layout.leftMargin: 4
            opacity: sidebar.dimmed
            session: sidebar.page.customize
        }

        UserChip {
            objectName: "userChip"
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Layout.topMargin: 10
            opacity: sidebar.tutorialRevealing ? 0.3 : 1
            auth: sidebar.page.account.auth
            showSettings: sidebar.view !== Navigation.ImageEditor
            onOpenAccount: sidebar.navigation.navigate(Navigation.Account)
            onOpenSettings: sidebar.navigation.navigate(Navigation.Settings)
        }
    }
}
