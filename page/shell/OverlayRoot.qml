import QtQuick
import QtQuick.Controls.Basic as Controls
import Zorv.Core
import Zorv.Shell
import Zorv.Account
import Zorv.Services

// The overlay window: the start-up notice until the agent service answers, then the sign-in
// screens or the application, by account status.
Item {
    id: root
    required property Page page
    readonly property Overlay overlay: page.overlay
    readonly property Navigation navigation: page.navigation
    readonly property AccountSession account: page.account
    readonly property AuthProvider auth: account.auth
    readonly property bool ready: overlay.startup.ready
    readonly property TutorialProvider tutorial: page.tutorial

    // The shared tooltip shows agents' names and the services' reasons: as text, never as markup
    // (which could fetch images or pass for the app's own controls). It wears the app's dark
    // colours rather than the style's light ones.
    Component.onCompleted: {
        const tip = Controls.ToolTip.toolTip
        tip.contentItem.textFormat = Text.PlainText
        tip.palette.toolTipBase = Theme.surfaceRaised
        tip.palette.toolTipText = Theme.text
        tip.palette.dark = Theme.hairline
    }

    // The tutorial's end: the whole overlay shrinks into a circle around the new agent's core,
    // then hands over to the widget.
    property real collapseRadius: 0
    readonly property bool collapsing: root.tutorial !== null && root.tutorial.hasCollapseOrigin
    // Without shaders (the software renderer) the overlay fades as the circle would shrink.
    readonly property bool shaders: GraphicsInfo.api !== GraphicsInfo.Software
    opacity: root.collapsing && !root.shaders ? root.collapseRadius / Math.max(1, collapseSweep.from) : 1
    NumberAnimation {
        id: collapseSweep
        target: root
        property: "collapseRadius"
        to: 0
        duration: root.tutorial ? root.tutorial.collapseDuration : 0
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.52, 0.02, 0.3, 1, 1, 1]
        onFinished: root.tutorial.completeCollapse()
    }
    Connections {
        target: root.tutorial
        function onOriginsChanged() {
            // A tutorial ended another way (a sign-out, a new start) takes its sweep with it.
            if (!root.tutorial.hasCollapseOrigin) {
                collapseSweep.stop()
                return
            }
            if (!collapseSweep.running) {
                collapseSweep.from = root.tutorial.radiusFor(root.tutorial.collapseOrigin, Qt.size(root.width, root.height))
                collapseSweep.start()
            }
        }
    }

    focus: true
    Keys.onEscapePressed: (event) => {
        root.overlay.handleEscape()
        event.accepted = true
    }

    // The window is cleared to the backdrop's colour, which costs nothing more than clearing it
    // to transparent; only while the closing sweep clips the overlay does the backdrop paint it.
    Binding {
        target: root.Window.window
        property: "color"
        value: root.collapsing ? "transparent" : Theme.backdrop
        when: root.Window.window !== null
    }
    // Everything the overlay shows; the closing sweep draws it from a still picture instead.
    Item {
        id: content
        objectName: "overlayContent"
        anchors.fill: parent

        Backdrop {
            anchors.fill: parent
            paintsColour: root.collapsing
        }

        StartupNotice {
            objectName: "startupNotice"
            anchors.centerIn: parent
            visible: !root.ready
            text: Tr.t("app.initializing")
        }

        Loader {
            id: application
            anchors.fill: parent
            active: root.ready
            // Under the update dialog nothing takes the keyboard or the pointer.
            enabled: !(updateLayer.item && updateLayer.item.shown)
            sourceComponent: root.auth.status === AuthProvider.Authenticated ? appLayout
                           : root.auth.status === AuthProvider.Unverified ? verifyScreen
                           : root.auth.status === AuthProvider.Unauthenticated ? signInScreen : null
            onLoaded: item.opacity = 1
        }

        Component {
            id: signInScreen
            SignInScreen {
                objectName: "signInScreen"
                form: root.account.signInForm
                opacity: 0
                Behavior on opacity { NumberAnimation { duration: Theme.duration } }
            }
        }

        Component {
            id: verifyScreen
            VerifyScreen {
                objectName: "verifyScreen"
                auth: root.auth
                verification: root.account.verification
                subtitle: root.account.verifySubtitle
                opacity: 0
                Behavior on opacity { NumberAnimation { duration: Theme.duration } }
            }
        }

        Component {
            id: appLayout
            AppLayout {
                objectName: "appLayout"
                page: root.page
                opacity: 0
                Behavior on opacity { NumberAnimation { duration: Theme.duration } }
            }
        }

        // Only while it runs: a finished tutorial costs nothing.
        Loader {
            objectName: "tutorialLayer"
            anchors.fill: parent
            active: root.ready && root.tutorial !== null && root.auth.loggedInLayout
                    && (root.tutorial.phase === TutorialProvider.Welcome || root.tutorial.hasRevealOrigin)
            sourceComponent: TutorialLayer { tutorial: root.tutorial }
        }

        CloseButton {
            objectName: "closeButton"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 24
            visible: root.overlay.closeVisible
            label: Tr.t("overlay.close")
            onActivated: root.overlay.collapse()
        }

        NavigationHint {
            objectName: "navigationHint"
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.leftMargin: root.auth.loggedInLayout ? 296 : 28
            anchors.bottomMargin: 28
            visible: root.overlay.hintVisible
            canGoBack: root.navigation.canGoBack
            backLabel: Tr.t("nav.back")
            escLabel: Tr.t("overlay.escHint")
            canCancel: root.overlay.cancelVisible
            cancelLabel: Tr.t("wizard.cancel")
            onBack: root.overlay.goBack()
            onCancel: root.overlay.cancel()
        }

        // Above everything else, outside the navigation, once the start-up notice is gone.
        Loader {
            id: updateLayer
            anchors.fill: parent
            active: root.ready
            sourceComponent: UpdateDialog {
                objectName: "updateDialog"
                updates: root.page.updates
                focusFallback: root
            }
        }
    }

    // The closing sweep: the overlay is drawn once into a texture at its start, and only a circle
    // of that picture is drawn in each frame, over the circle's square alone. Drawing the live
    // overlay into a layer every frame cost a software rasteriser a whole redraw per frame.
    Loader {
        objectName: "collapseSweep"
        anchors.fill: parent
        active: root.collapsing && root.shaders
        sourceComponent: Item {
            ShaderEffectSource {
                id: still
                anchors.fill: parent
                sourceItem: content
                live: false
                hideSource: true
                visible: false
            }
            CircleMask {
                // The circle's square, kept inside the window: outside it nothing is drawn.
                readonly property real cutLeft: Math.max(0, Math.floor(centre.x - radius))
                readonly property real cutTop: Math.max(0, Math.floor(centre.y - radius))
                x: cutLeft
                y: cutTop
                width: Math.max(0, Math.min(root.width, Math.ceil(centre.x + radius)) - cutLeft)
                height: Math.max(0, Math.min(root.height, Math.ceil(centre.y + radius)) - cutTop)
                visible: width > 0 && height > 0
                property variant source: still
                window: Qt.size(root.width, root.height)
                centre: root.tutorial ? root.tutorial.collapseOrigin : Qt.point(0, 0)
                radius: root.collapseRadius
            }
        }
    }
}
