import QtQuick
import Zorv.Core
import Zorv.Conversation
import Zorv.Support

// The pictures and videos an article puts on lines of their own, one under the other. Pictures load
// when their block comes near the screen, with their alternative text under them and in their place
// until they arrive; videos play inline. A source that resolves to nothing shows nothing.
Column {
    id: group
    // Each {url, alt, title, video}: addresses already resolved for the article.
    required property var images

    spacing: 14

    Repeater {
        model: group.images

        delegate: Loader {
            id: media
            required property var modelData
            width: group.width
            visible: modelData.url !== ""
            active: visible
            sourceComponent: modelData.video ? videoCard : pictureCard

            Component {
                id: videoCard
                NewsVideo {
                    source: media.modelData.url
                    alt: media.modelData.alt
                }
            }

            Component {
                id: pictureCard
                Column {
                    objectName: "newsPicture"
                    readonly property int status: picture.status
                    spacing: 8

                    Rectangle {
                        width: media.width
                        height: picture.status === Image.Ready
                                ? Math.round(Math.min(media.width, picture.implicitWidth)
                                             * picture.implicitHeight / Math.max(1, picture.implicitWidth))
                                : 180
                        radius: Theme.radius
                        color: Theme.surface
                        border.color: Theme.hairline
                        clip: true

                        Image {
                            id: picture
                            anchors.fill: parent
                            source: media.modelData.url
                            asynchronous: true
                            fillMode: Image.PreserveAspectFit
                            sourceSize.width: 1520
                            opacity: status === Image.Ready ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: Theme.duration } }
                            Accessible.role: Accessible.Graphic
                            Accessible.name: media.modelData.alt
                        }

                        // In the picture's place until it arrives: its alternative text.
                        Column {
                            anchors.centerIn: parent
                            width: parent.width - 40
                            spacing: 10
                            visible: picture.status !== Image.Ready

                            Spinner {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 20
                                height: 20
                                visible: picture.status === Image.Loading
                                running: visible
                            }
                            Glyph {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 26
                                height: 26
                                visible: picture.status === Image.Error
                                color: Theme.textFaint
                                path: "M21 15V5a2 2 0 0 0-2-2H9M3 7v12a2 2 0 0 0 2 2h12M3 17l5-5 4 4M15 12l1-1 5 5M2 2l20 20"
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                text: media.modelData.alt !== "" ? media.modelData.alt
                                      : picture.status === Image.Error ? Tr.t("image.unavailable") : ""
                                visible: text !== ""
                                color: Theme.textMuted
                                font.family: Theme.bodyFont
                                font.pixelSize: 13
                            }
                        }
                    }

                    Text {
                        textFormat: Text.PlainText
                        width: media.width
                        visible: media.modelData.alt !== "" && picture.status === Image.Ready
                        text: media.modelData.alt
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        color: Theme.textFaint
                        font.family: Theme.bodyFont
                        font.pixelSize: 12
                    }
                }
            }
        }
    }
}
