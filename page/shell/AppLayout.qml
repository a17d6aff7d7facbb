import QtQuick
import Zorv.Core
import Zorv.Shell
import Zorv.Account
import Zorv.Customize
import Zorv.Customize.Editor
import Zorv.Conversation
import Zorv.Support
import Zorv.ImageEditor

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
    // The stage shows beside the sidebar, never through it.
    Binding {
        target: layout.customize.coreStage
        property: "openArea"
        value: content
    }

    Sidebar {
        id: sidebar
        objectName: "sidebar"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.margins: 14
        page: layout.page
        newsUnread: layout.page.support.news.hasUnread
        tutorialRevealing: layout.page.tutorial.phase === TutorialProvider.RevealHome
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
            composerOpacity: layout.page.tutorial.phase === TutorialProvider.RevealHome ? 0.3 : 1
            welcome: Component {
                WelcomeScreen {
                    objectName: "welcome"
                    lead: Tr.t("app.welcome.lead")
                    brand: Tr.t("app.welcome.brand")
                    version: Tr.t("app.version", { version: layout.page.updates.installedVersion })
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

        // The screens below are loaded by address: a screen named as a type here would be compiled,
        // with everything it uses, when the overlay's page is built, whether it is ever opened or not.
        Loader {
            id: stageLoader
            anchors.fill: parent
            active: layout.navigation.view === Navigation.Customize
            Component.onCompleted: setSource("qrc:/qt/qml/Zorv/Customize/AgentStageScreen.qml", {
                objectName: "agentStage", session: layout.customize, coreStage: layout.customize.coreStage })
            Connections {
                target: stageLoader.item
                function onConfigure(packageId) {
                    layout.customize.prepareEditor(packageId, [])
                    layout.navigation.navigate(Navigation.AgentEditor)
                }
                // "New agent" always starts the wizard over.
                function onNewAgent() {
                    layout.page.newAgent.reset()
                    layout.navigation.navigate(Navigation.NewAgent)
                }
            }
            Binding {
                target: stageLoader.item
                property: "tutorialActive"
                value: layout.page.tutorial.active
                when: stageLoader.item !== null
            }
        }

        Loader {
            id: editorLoader
            anchors.fill: parent
            active: layout.navigation.view === Navigation.AgentEditor
            Component.onCompleted: setSource("qrc:/qt/qml/Zorv/Customize/Editor/AgentEditorScreen.qml", {
                objectName: "agentEditor", session: layout.customize, coreStage: layout.customize.coreStage })
            Connections {
                target: editorLoader.item
                function onBack() { layout.navigation.back() }
                function onOpenWorkshop() { layout.navigation.navigate(Navigation.Workshop) }
            }
        }

        // The workshop and its screens; the install view goes back to whichever screen opened it.
        Loader {
            id: workshopLoader
            anchors.fill: parent
            active: layout.navigation.view === Navigation.Workshop
            Component.onCompleted: setSource("qrc:/qt/qml/Zorv/Customize/Tools/WorkshopScreen.qml", {
                objectName: "workshopScreen", session: layout.page.tools })
            Connections {
                target: workshopLoader.item
                function onBack() { layout.navigation.back() }
                function onOpenPlugins() { layout.navigation.navigate(Navigation.Plugins) }
                function onOpenMcp() { layout.navigation.navigate(Navigation.Mcp) }
            }
        }

        Loader {
            id: mcpLoader
            anchors.fill: parent
            active: layout.navigation.view === Navigation.Mcp
            Component.onCompleted: setSource("qrc:/qt/qml/Zorv/Customize/Tools/McpView.qml", {
                objectName: "mcpView", session: layout.page.tools })
            Connections {
                target: mcpLoader.item
                function onBack() { layout.navigation.back() }
                function onOpenInstall() { layout.navigation.navigate(Navigation.McpInstall) }
                function onInspect(packageId) {
                    layout.customize.prepareEditor(packageId, [])
                    layout.navigation.navigate(Navigation.AgentEditor)
                }
            }
        }

        Loader {
            id: mcpInstallLoader
            anchors.fill: parent
            active: layout.navigation.view === Navigation.McpInstall
            Component.onCompleted: setSource("qrc:/qt/qml/Zorv/Customize/Tools/McpInstallView.qml", {
                objectName: "mcpInstallView", session: layout.page.tools })
            Connections {
                target: mcpInstallLoader.item
                function onBack() { layout.navigation.back() }
                function onFinished() {
                    layout.page.tools.finishJob()
                    layout.navigation.navigate(Navigation.AgentEditor)
                }
            }
        }

        Loader {
            id: pluginsLoader
            anchors.fill: parent
            active: layout.navigation.view === Navigation.Plugins
            Component.onCompleted: setSource("qrc:/qt/qml/Zorv/Customize/Tools/PluginsView.qml", {
                objectName: "pluginsView", session: layout.page.tools })
            Connections {
                target: pluginsLoader.item
                function onBack() { layout.navigation.back() }
            }
        }

        Loader {
            id: wizardLoader
            anchors.fill: parent
            active: layout.navigation.view === Navigation.NewAgent
            Component.onCompleted: setSource("qrc:/qt/qml/Zorv/Customize/Editor/NewAgentScreen.qml", {
                objectName: "newAgentScreen", wizard: layout.page.newAgent, coreStage: layout.customize.coreStage })
            Connections {
                target: wizardLoader.item
                function onLeave() { layout.navigation.navigate(Navigation.Customize) }
                function onFinished(centre) { layout.page.tutorial.finishTutorial(centre) }
            }
            Binding {
                target: wizardLoader.item
                property: "tutorialActive"
                value: layout.page.tutorial.active
                when: wizardLoader.item !== null
            }
        }

        Loader {
            id: imageEditorLoader
            anchors.fill: parent
            active: layout.navigation.view === Navigation.ImageEditor
            Component.onCompleted: setSource("qrc:/qt/qml/Zorv/ImageEditor/ImageEditorScreen.qml", {
                objectName: "imageEditorScreen", session: layout.page.imageEditor, focus: true })
            Connections {
                target: imageEditorLoader.item
                function onLeave() { layout.navigation.navigate(Navigation.Main) }
            }
        }

        Loader {
            anchors.fill: parent
            active: layout.navigation.view === Navigation.News
            Component.onCompleted: setSource("qrc:/qt/qml/Zorv/Support/NewsScreen.qml", {
                objectName: "newsScreen", news: layout.page.support.news, focus: true })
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

        Loader {
            id: rechargeLoader
            anchors.fill: parent
            active: layout.navigation.view === Navigation.Recharge
            Component.onCompleted: setSource("qrc:/qt/qml/Zorv/Account/RechargeView.qml", {
                objectName: "rechargeView", recharge: layout.page.account.recharge })
            // "Done" after a payment returns to where the recharge was opened from.
            Connections {
                target: rechargeLoader.item
                ignoreUnknownSignals: true
                function onFinished() { layout.navigation.back() }
            }
        }

        Loader {
            anchors.fill: parent
            active: layout.navigation.view === Navigation.Settings
            Component.onCompleted: setSource("qrc:/qt/qml/Zorv/Shell/SettingsView.qml", {
                objectName: "settingsView", page: layout.page })
        }
    }
}
