import QtQuick
import Zorv.Core
import Zorv.Shell
import Zorv.Account

// The overlay window: the start-up notice until the agent service answers, then the sign-in
// screens or the application, by account status.
Item {
    id: root
    required property Page page
    readonly property var text: page.i18n.strings
    readonly property Overlay overlay: page.overlay
    readonly property Navigation navigation: page.navigation
    readonly property AuthProvider auth: page.auth
    readonly property bool ready: overlay.startup.ready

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
        visible: !root.ready
        text: root.text["app.initializing"]
    }

    Loader {
        id: application
        anchors.fill: parent
        active: root.ready
        sourceComponent: root.auth.status === "authenticated" ? appLayout
                       : root.auth.status === "unverified" ? verifyScreen
                       : root.auth.status === "unauthenticated" ? signInScreen : null
        onLoaded: item.opacity = 1
    }

    Component {
        id: signInScreen
        SignInScreen {
            objectName: "signInScreen"
            form: root.page.signInForm
            text: root.text
            opacity: 0
            Behavior on opacity { NumberAnimation { duration: Theme.duration } }
        }
    }

    Component {
        id: verifyScreen
        VerifyScreen {
            objectName: "verifyScreen"
            auth: root.auth
            verification: root.page.verification
            text: root.text
            subtitle: root.page.verifySubtitle
            opacity: 0
            Behavior on opacity { NumberAnimation { duration: Theme.duration } }
        }
    }

    Component {
        id: appLayout
        AppLayout {
            objectName: "appLayout"
            page: root.page
            text: root.text
            opacity: 0
            Behavior on opacity { NumberAnimation { duration: Theme.duration } }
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
        anchors.leftMargin: root.auth.loggedInLayout ? 296 : 28
        anchors.bottomMargin: 28
        visible: root.ready && root.overlay.hintVisible
        canGoBack: root.navigation.canGoBack
        backLabel: root.text["nav.back"]
        escLabel: root.text["overlay.escHint"]
        onBack: root.overlay.goBack()
    }
}
