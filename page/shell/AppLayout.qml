import QtQuick
import Zorv.Core
import Zorv.Shell
import Zorv.Account
import Zorv.Customize
import Zorv.Customize.Editor
import Zorv.Conversation

// The logged-in layout: the sidebar beside the current view.
Item {
    id: layout
    required property Page page
    readonly property Navigation navigation: page.navigation
    readonly property CustomizeSession customize: page.customize

    // The stage's Left and Right work anywhere in the window while it is shown, unless a text
    // field takes them.
    Keys.onPressed: (event) => {
        if (layout.navigation.view === Navigation.Customize
                && layout.customize.stage.handleKey(event.key, layout.Window.activeFocusItem))
            event.accepted = true
    }

    // The shared stage behind the screens and the sidebar: whichever screen claims it shows an
    // agent's core. It spans the window, so the places screens give it are window places.
    CoreStageView {
        anchors.fill: parent
        stage: layout.customize.coreStage
    }

    Rectangle {
        id: sidebar
        width: 268
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.margins: 14
        radius: Theme.radiusLarge
        color: Theme.sidebar
        border.color: Theme.hairline

        Text {
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.margins: 22
            text: Tr.t("app.welcome.brand")
            color: Theme.text
            font.family: Theme.displayFont
            font.pixelSize: 26
            font.weight: Font.DemiBold
            font.letterSpacing: -0.5
        }

        SidebarLink {
            objectName: "customizeLink"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: 78
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            glyph: "\u25c8"
            label: Tr.t("sidebar.customize")
            selected: layout.navigation.view === Navigation.Customize
                      || layout.navigation.view === Navigation.AgentEditor
                      || layout.navigation.view === Navigation.NewAgent
            onActivated: layout.navigation.navigate(Navigation.Customize)
        }

        ModelChipView {
            objectName: "modelChip"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: userChip.top
            anchors.leftMargin: 16
            anchors.rightMargin: 12
            anchors.bottomMargin: 10
            session: layout.customize
        }

        UserChip {
            id: userChip
            objectName: "userChip"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 12
            auth: layout.page.account.auth
            showSettings: layout.navigation.view !== Navigation.ImageEditor
            onOpenAccount: layout.navigation.navigate(Navigation.Account)
            onOpenSettings: layout.navigation.navigate(Navigation.Settings)
        }
    }

    Item {
        id: content
        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        ChatScreen {
            id: chatScreen
            objectName: "chatScreen"
            anchors.fill: parent
            visible: layout.navigation.view === Navigation.Main
            session: layout.page.conversation
            customize: layout.customize
            welcome: Component {
                WelcomeScreen {
                    objectName: "welcome"
                    lead: Tr.t("app.welcome.lead")
                    brand: Tr.t("app.welcome.brand")
                    version: Tr.t("app.version")
                }
            }
            onEscapePassed: layout.page.overlay.handleEscape()
            onVisibleChanged: if (visible) Qt.callLater(chatScreen.focusComposer)
        }

        // The composer's field takes the keyboard whenever the window does.
        Connections {
            target: layout.Window.window
            function onActiveChanged() {
                if (layout.Window.window.active && chatScreen.visible)
                    Qt.callLater(chatScreen.focusComposer)
            }
        }
        Component.onCompleted: Qt.callLater(chatScreen.focusComposer)

        Loader {
            anchors.fill: parent
            active: layout.navigation.view === Navigation.Customize
            sourceComponent: AgentStageScreen {
                objectName: "agentStage"
                session: layout.customize
                coreStage: layout.customize.coreStage
                onConfigure: (packageId) => {
                    layout.customize.prepareEditor(packageId, [])
                    layout.navigation.navigate(Navigation.AgentEditor)
                }
                onNewAgent: layout.navigation.navigate(Navigation.NewAgent)
            }
        }

        Loader {
            anchors.fill: parent
            active: layout.navigation.view === Navigation.AgentEditor
            sourceComponent: AgentEditorScreen {
                objectName: "agentEditor"
                session: layout.customize
                coreStage: layout.customize.coreStage
                onBack: layout.navigation.back()
            }
        }

        Loader {
            anchors.fill: parent
            active: layout.navigation.view === Navigation.NewAgent
            sourceComponent: NewAgentScreen {
                objectName: "newAgentScreen"
            }
        }

        Loader {
            anchors.centerIn: parent
            active: layout.navigation.view === Navigation.Account
            sourceComponent: AccountCard {
                objectName: "accountCard"
                auth: layout.page.account.auth
                tokens: layout.page.account.tokens
                canRecharge: layout.navigation.screens.includes(Navigation.Recharge)
                onOpenRecharge: layout.navigation.navigate(Navigation.Recharge)
                onSignOut: layout.page.account.signOut()
            }
        }
    }
}
