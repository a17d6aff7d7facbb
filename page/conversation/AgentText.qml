import QtQuick
import Qt.labs.qmlmodels
import Zorv.Core
import Zorv.Conversation

// An agent's answer: prose, code blocks, rules and image groups, in order. Link addresses are
// checked before they reach here; the thread decides where a clicked one goes.
Column {
    id: root
    required property string text
    // New rows come together (see AgentTextDocument.wholeRows).
    property bool wholeRows: false
    // A clicked link's address (never empty): a zorv:// destination or an outside address.
    signal linkActivated(string address)
    // "Open in browser" on an image.
    signal openExternally(string address)
    // Not all of the text is shown yet: a long one is still rendering, or its rows still coming.
    readonly property alias rendering: document.rendering
    // The rows' document, for a caller that needs to know which text they show whole.
    readonly property alias document: document
    // The part of the text in view, in its own coordinates. Rows outside it are not drawn: a long
    // answer otherwise keeps every glyph of it in the scene graph, whose batches merge them into
    // vertex buffers as large as the whole answer (and keep such buffers for as long as they live).
    property real viewTop: -Infinity
    property real viewBottom: Infinity
    function inView(top, height) { return top + height >= viewTop && top <= viewBottom }

    spacing: 12

    AgentTextDocument {
        id: document
        text: root.text
        wholeRows: root.wholeRows
        linkColor: Theme.accent
        mutedColor: Theme.textMuted
        codeBackground: Theme.surfaceRaised
        borderColor: Theme.hairlineStrong
    }

    Repeater {
        model: document

        delegate: DelegateChooser {
            role: "kind"

            DelegateChoice {
                roleValue: "rich"
                MarkdownBlock {
                    width: root.width
                    opacity: root.inView(y, height) ? 1 : 0
                    onLinkActivated: link => root.linkActivated(link)
                }
            }
            DelegateChoice {
                roleValue: "code"
                CodeBlock {
                    width: root.width
                    opacity: root.inView(y, height) ? 1 : 0
                    fontFamily: document.codeFamily
                }
            }
            DelegateChoice {
                roleValue: "rule"
                Item {
                    width: root.width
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
                ImageGroup {
                    width: root.width
                    opacity: root.inView(y, height) ? 1 : 0
                    onExpand: (url, alt) => {
                        lightbox.active = true
                        lightbox.item.source = url
                        lightbox.item.alt = alt
                        lightbox.item.open()
                    }
                    onOpenExternally: address => root.openExternally(address)
                }
            }
        }
    }

    // Made on first use: most answers never open it.
    Loader {
        id: lightbox
        active: false
        sourceComponent: ImageLightbox {}
    }
}
