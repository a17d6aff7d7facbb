import QtQuick
import QtQuick.Particles
import Zorv.Core
import Zorv.Shell

// The first-run tutorial's welcome, over the whole overlay: the heading typed out, the thanks and
// "Get started". Its button sweeps it away in a growing circle that uncovers the home view.
Item {
    id: tutorialLayer
    required property TutorialProvider tutorial
    // Systems that ask for less motion get the sweep without its particles.
    readonly property bool reducedMotion: tutorial.reducedMotion

    // The software renderer has no shaders: there the welcome fades out instead of being swept.
    readonly property bool shaders: GraphicsInfo.api !== GraphicsInfo.Software
    readonly property bool welcoming: tutorial.phase === TutorialProvider.Welcome
    readonly property bool revealing: tutorial.hasRevealOrigin
    visible: welcoming || revealing

    property real sweep: 0
    readonly property real fullRadius: tutorial.radiusFor(tutorial.revealOrigin, Qt.size(width, height))

    NumberAnimation {
        id: reveal
        target: tutorialLayer
        property: "sweep"
        from: 0
        to: tutorialLayer.fullRadius
        duration: tutorialLayer.tutorial.revealDuration
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.22, 0.68, 0.24, 1, 1, 1]
        onFinished: tutorialLayer.tutorial.endReveal()
    }
    Connections {
        target: tutorialLayer.tutorial
        function onOriginsChanged() {
            if (tutorialLayer.tutorial.hasRevealOrigin && !reveal.running) {
                tutorialLayer.sweep = 0
                reveal.start()
            } else if (!tutorialLayer.tutorial.hasRevealOrigin) {
                reveal.stop()
            }
        }
    }

    Item {
        id: intro
        objectName: "tutorialWelcome"
        anchors.fill: parent

        // Before the sweep the welcome covers everything; during it, a flat colour with a growing
        // hole does, which costs one cheap pass per frame instead of a full-window texture.
        Rectangle {
            anchors.fill: parent
            visible: !tutorialLayer.revealing || !tutorialLayer.shaders
            opacity: tutorialLayer.revealing ? 1 - tutorialLayer.sweep / Math.max(1, tutorialLayer.fullRadius) : 1
            color: Theme.background
        }
        Backdrop { anchors.fill: parent; visible: !tutorialLayer.revealing }
        ShaderEffect {
            anchors.fill: parent
            visible: tutorialLayer.revealing && tutorialLayer.shaders
            property point centre: tutorialLayer.tutorial.revealOrigin
            property size size: Qt.size(width, height)
            property real radius: tutorialLayer.sweep
            property real feather: 24
            property color colour: Theme.background
            fragmentShader: "qrc:/qt/qml/Zorv/Shell/shaders/circlehole.frag.qsb"
        }
        // Takes the pointer, so nothing under the welcome reacts.
        MouseArea { anchors.fill: parent; hoverEnabled: true }

        WelcomeScreen {
            id: welcomeHeading
            anchors.fill: parent
            opacity: tutorialLayer.revealing ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: 160 } }
            anchors.bottomMargin: 140
            lead: Tr.t("app.welcome.lead")
            brand: Tr.t("app.welcome.brand")
            version: ""
            typed: true
            // Less motion: the heading shows at once instead of being typed out.
            instant: !tutorialLayer.welcoming || tutorialLayer.reducedMotion
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.verticalCenter
            anchors.topMargin: 90
            spacing: 26
            opacity: welcomeHeading.headingShown && !tutorialLayer.revealing ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 160 } }

            Text {
                objectName: "tutorialSubtitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: Tr.t("tutorial.welcome.subtitle")
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 18
            }
            ZorvButton {
                id: begin
                objectName: "tutorialBegin"
                anchors.horizontalCenter: parent.horizontalCenter
                label: Tr.t("tutorial.welcome.begin")
                active: !tutorialLayer.revealing && tutorialLayer.welcoming
                onClicked: {
                    const centre = begin.width > 0 ? begin.mapToItem(tutorialLayer, begin.width / 2, begin.height / 2)
                                                   : Qt.point(tutorialLayer.width / 2, tutorialLayer.height / 2)
                    tutorialLayer.tutorial.beginReveal(centre)
                }
            }
        }
    }

    // A ring of drifting sparks rides the edge of the sweep.
    ParticleSystem {
        id: sparks
        objectName: "tutorialSparks"
        running: tutorialLayer.revealing && !tutorialLayer.reducedMotion
    }
    Emitter {
        system: sparks
        enabled: sparks.running
        x: tutorialLayer.tutorial.revealOrigin.x - tutorialLayer.sweep
        y: tutorialLayer.tutorial.revealOrigin.y - tutorialLayer.sweep
        width: tutorialLayer.sweep * 2
        height: tutorialLayer.sweep * 2
        shape: EllipseShape { fill: false }
        maximumEmitted: tutorialLayer.tutorial.particleCount
        emitRate: tutorialLayer.tutorial.particleCount * 2
        lifeSpan: 420
        lifeSpanVariation: 160
        size: 10
        sizeVariation: 6
        velocity: AngleDirection { angleVariation: 360; magnitude: 40; magnitudeVariation: 30 }
    }
    ImageParticle {
        system: sparks
        source: "qrc:///particleresources/glowdot.png"
        color: Theme.accent
        colorVariation: 0.2
        alpha: 0.8
        entryEffect: ImageParticle.Fade
    }
}
