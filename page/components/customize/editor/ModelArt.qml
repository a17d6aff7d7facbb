import QtQuick
import Zorv.Core
import Zorv.Customize.Editor

// A model's provider picture, or its monogram when no picture is shipped or it fails to load.
// A new provider slug loads its own picture again.
Item {
    id: art
    property string modelId
    readonly property string slug: ModelInfo.slug(modelId)

    implicitWidth: 64
    implicitHeight: 64

    Image {
        id: picture
        anchors.fill: parent
        source: ModelInfo.pictureSource(art.slug)
        sourceSize.width: width
        sourceSize.height: height
        fillMode: Image.PreserveAspectFit
        smooth: true
        visible: status === Image.Ready
    }

    Rectangle {
        visible: !picture.visible
        anchors.centerIn: parent
        width: Math.min(parent.width, parent.height)
        height: width
        radius: width * 0.22
        color: Theme.surfaceRaised
        border.color: Theme.hairlineStrong
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: ModelInfo.monogram(art.modelId)
            color: Theme.text
            font.family: Theme.displayFont
            font.pixelSize: Math.max(10, parent.height * 0.36)
            font.weight: Font.DemiBold
        }
    }
}
