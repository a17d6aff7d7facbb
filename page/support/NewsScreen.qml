import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Conversation
import Zorv.Support

// The news view: the feed as a list, and the reader of the article opened from it.
FocusScope {
    id: screen
    required property NewsProvider news
    readonly property alias reader: reader

    NewsReader {
        id: reader
        provider: screen.news
        language: Tr.language
    }

    // The list.
    Item {
        id: listPane
        objectName: "newsList"
        anchors.fill: parent
        visible: !reader.articleOpen
        focus: visible

        Column {
            id: heading
            x: (parent.width - width) / 2
            y: 40
            width: Math.min(parent.width - 64, 760)
            spacing: 6

            Text {
                text: Tr.t("news.eyebrow")
                color: Theme.accent
                font.capitalization: Font.AllUppercase
                font.family: Theme.bodyFont
                font.pixelSize: 12
                font.weight: Font.DemiBold
                font.letterSpacing: 1.8
            }
            Text {
                width: parent.width
                text: Tr.t("news.heading")
                color: Theme.text
                wrapMode: Text.Wrap
                font.family: Theme.displayFont
                font.pixelSize: 34
                font.weight: Font.DemiBold
                font.letterSpacing: -0.6
            }
        }

        // While the first load runs.
        Column {
            objectName: "newsLoading"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: heading.bottom
            anchors.topMargin: 64
            spacing: 14
            visible: screen.news.status === NewsProvider.Loading && screen.news.items.count === 0

            Spinner {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 26
                height: 26
                running: parent.visible
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Tr.t("news.loading")
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 14
            }
        }

        Text {
            objectName: "newsEmpty"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: heading.bottom
            anchors.topMargin: 64
            width: heading.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: screen.news.status === NewsProvider.Ready && screen.news.items.count === 0
            text: Tr.t("news.empty")
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 15
        }

        Column {
            id: failure
            objectName: "newsError"
            anchors.top: heading.bottom
            anchors.topMargin: 28
            x: heading.x
            width: heading.width
            spacing: 14
            visible: screen.news.status === NewsProvider.Error

            Text {
                textFormat: Text.PlainText
                objectName: "newsErrorText"
                width: parent.width
                wrapMode: Text.Wrap
                text: screen.news.error !== "" ? screen.news.error : Tr.t("news.listError")
                color: Theme.danger
                font.family: Theme.bodyFont
                font.pixelSize: 14
            }
            ZorvButton {
                objectName: "newsRetry"
                label: Tr.t("news.retry")
                kind: "outline"
                height: 40
                onClicked: screen.news.reload()
            }
        }

        ListView {
            id: rows
            objectName: "newsRows"
            anchors.top: failure.visible ? failure.bottom : heading.bottom
            anchors.topMargin: 24
            anchors.bottom: parent.bottom
            x: heading.x - 12
            width: heading.width + 24
            clip: true
            spacing: 6
            bottomMargin: 32
            reuseItems: true
            cacheBuffer: 400
            boundsBehavior: Flickable.StopAtBounds
            model: screen.news.items
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            delegate: NewsRow {
                width: ListView.view.width
                onOpen: reader.open(newsId)
                // A row reached with Tab is scrolled into view, so the next one exists too.
                onActiveFocusChanged: if (activeFocus) ListView.view.positionViewAtIndex(index, ListView.Contain)
            }
        }
    }

    NewsArticleView {
        objectName: "newsArticle"
        anchors.fill: parent
        visible: reader.articleOpen
        focus: visible
        reader: reader
    }
}
