import QtQuick
import Zorv.Core
import Zorv.Shell

// The overlay window: the start-up notice until the agent service answers, then the application.
Item {
    id: root
    required property Page page
    readonly property var text: page.i18n.strings
    readonly property Overlay overlay: page.overlay
    readonly property Navigation navigation: page.navigation

    focus: true
    Keys.onEscapePressed: (event) => {
        root.overlay.handleEscape()
        event.accepted = true
    }

    Backdrop {
        anchors.fill: parent
    }

    StartupNotice {
        objectName: "startupNotice"
        anchors.centerIn: parent
        visible: !root.overlay.startup.ready
        text: root.text["app.initializing"]
    }

    Loader {
        id: application
        anchors.fill: parent
        active: root.overlay.startup.ready
        sourceComponent: WelcomeScreen {
            objectName: "welcome"
            lead: root.text["app.welcome.lead"]
            brand: root.text["app.welcome.brand"]
            version: root.text["app.version"]
            opacity: 0
            Component.onCompleted: opacity = 1
            Behavior on opacity { NumberAnimation { duration: Theme.duration * 2 } }
        }
    }

    CloseButton {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 24
        visible: root.overlay.closeVisible
        label: root.text["overlay.close"]
        onActivated: root.overlay.collapse()
    }

    NavigationHint {
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 28
        visible: root.overlay.startup.ready && root.overlay.hintVisible
        canGoBack: root.navigation.canGoBack
        backLabel: root.text["nav.back"]
        escLabel: root.text["overlay.escHint"]
        onBack: root.overlay.goBack()
    }
}
