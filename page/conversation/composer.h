#pragma once

#include "attachmentsmodel.h"
#include "imageattachment.h"
#include "imagepreparation.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <limits>

class QMimeData;

namespace zorv {

class LocalIds;

// The input under the thread: the text being written, the tray of attached images, the choice
// of layout, the send/stop button and the drag of files over it. Images from every route (the
// chooser, a paste, a drop) are shrunk to JPEG off the UI thread and land in the order given.
class Composer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(AttachmentsModel *attachments READ attachments CONSTANT)
    // Text on its own row above the buttons, instead of one row with everything side by side.
    Q_PROPERTY(bool multiLine READ multiLine NOTIFY multiLineChanged)
    // The text for the view to measure on one line: empty when it is too long or has a line break,
    // as it then takes its own row whatever its width (measuring a long draft at every key costs
    // more than a frame).
    Q_PROPERTY(QString measuredText READ measuredText NOTIFY measuredTextChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    // Image files among what is being dragged over the composer.
    Q_PROPERTY(int dragCount READ dragCount NOTIFY dragCountChanged)
    // Set by the page from the chat: the connection, the agent's work and a stop under way.
    Q_PROPERTY(bool online READ online WRITE setOnline NOTIFY onlineChanged)
    Q_PROPERTY(bool working READ working WRITE setWorking NOTIFY workingChanged)
    Q_PROPERTY(bool stopRequested READ stopRequested WRITE setStopRequested NOTIFY stopRequestedChanged)
    // A chat is there to take the message; without one the text stays in the field.
    Q_PROPERTY(bool chatReady READ chatReady WRITE setChatReady NOTIFY chatReadyChanged)
    // While the first-run tutorial runs, the field never takes the focus by itself.
    Q_PROPERTY(bool tutorialActive READ tutorialActive WRITE setTutorialActive NOTIFY tutorialActiveChanged)
    Q_PROPERTY(bool hasContent READ hasContent NOTIFY buttonChanged)
    // The button stops the agent instead of sending.
    Q_PROPERTY(bool stopMode READ stopMode NOTIFY buttonChanged)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY buttonChanged)
    // Dictionary keys of the field's placeholder and of the drag overlay's text ({count}).
    Q_PROPERTY(QString placeholderKey READ placeholderKey NOTIFY onlineChanged)
    Q_PROPERTY(QString dropTextKey READ dropTextKey NOTIFY dragCountChanged)
    // Images are being prepared and will join the tray.
    Q_PROPERTY(bool preparing READ preparing NOTIFY preparingChanged)
    // The file chooser's filter: the image files this build can decode.
    Q_PROPERTY(QStringList fileNameFilters READ fileNameFilters CONSTANT)
public:
    Composer(LocalIds *ids, QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    AttachmentsModel *attachments() const { return m_attachments; }
    bool multiLine() const { return m_multiLine; }
    // No single row holds more characters than this, at any width the window can have.
    static constexpr qsizetype OneLineAtMost = 400;
    QString measuredText() const;
    bool dragging() const { return m_dragging; }
    int dragCount() const { return m_dragCount; }
    int dragDepth() const { return m_dragDepth; }
    bool online() const { return m_online; }
    void setOnline(bool online);
    bool working() const { return m_working; }
    void setWorking(bool working);
    bool stopRequested() const { return m_stopRequested; }
    void setStopRequested(bool stopRequested);
    bool chatReady() const { return m_chatReady; }
    void setChatReady(bool ready);
    bool tutorialActive() const { return m_tutorialActive; }
    void setTutorialActive(bool tutorialActive);
    bool hasContent() const;
    bool stopMode() const;
    bool sendEnabled() const;
    QString placeholderKey() const;
    QString dropTextKey() const;
    bool preparing() const { return m_nextBatch != m_nextToAppend; }
    QStringList fileNameFilters() const;

    // Enter without Shift, or the send button: hands the trimmed text and the attachments on
    // and empties the field and the tray at once. False when there was nothing to send, or no
    // chat to send it to (the field keeps it).
    Q_INVOKABLE bool submit();
    Q_INVOKABLE void stop();
    // A click on the button: Stop in stop mode, otherwise Send.
    Q_INVOKABLE void activateButton();
    // The field's keys that are the composer's: Enter without Shift sends, and a paste that
    // carries images adds them instead. True when the key was taken.
    Q_INVOKABLE bool handleKey(int key, int modifiers);
    // Files picked in the chooser, in the order picked.
    Q_INVOKABLE void addFiles(const QList<QUrl> &files);
    // True when the clipboard held images and they are being added: the field must not paste.
    Q_INVOKABLE bool paste();
    bool paste(const QMimeData *clipboard);
    // The drag over the composer. A drag moving between the composer's parts enters the new
    // part before it leaves the old one, so a depth count keeps the overlay steady. False
    // when the composer refuses the drag (offline).
    Q_INVOKABLE bool dragEnter(const QList<QUrl> &urls);
    Q_INVOKABLE void dragLeave();
    Q_INVOKABLE bool drop(const QList<QUrl> &urls);
    Q_INVOKABLE void removeAttachment(const QString &id);
    // Measurements from the view: the text's width on one line and the bar's parts.
    Q_INVOKABLE void updateLayout(qreal textOneLineWidth, qreal barInnerWidth, qreal controlsWidth,
                                  qreal attachButtonWidth);

    // Prepares the images and appends those that could be decoded. Nothing when offline.
    void addImages(const QList<ImageSource> &sources);

signals:
    void textChanged();
    void multiLineChanged();
    void measuredTextChanged();
    void draggingChanged();
    void dragCountChanged();
    void onlineChanged();
    void workingChanged();
    void stopRequestedChanged();
    void chatReadyChanged();
    void tutorialActiveChanged();
    void buttonChanged();
    void preparingChanged();
    void sendRequested(const QString &text, const zorv::ImageAttachments &attachments);
    void stopClicked();

private:
    struct ButtonState {
        bool hasContent;
        bool stopMode;
        bool sendEnabled;
        bool operator==(const ButtonState &) const = default;
    };

    QCoro::Task<> prepareBatch(QList<ImageSource> sources);
    void appendFinishedBatches();
    void updateButton();
    void updateMultiLine();
    void setDragCount(int count);
    void setDragging(bool dragging);
    static QList<ImageSource> imageFiles(const QList<QUrl> &urls);

    LocalIds *m_ids;
    AttachmentsModel *m_attachments;
    QString m_text;
    bool m_multiLine = false;
    bool m_dragging = false;
    int m_dragCount = 0;
    int m_dragDepth = 0;
    bool m_online = true;
    bool m_working = false;
    bool m_stopRequested = false;
    bool m_chatReady = true;
    bool m_submitWhenPrepared = false; // Enter came while images were being prepared
    bool m_tutorialActive = false;
    ButtonState m_button;
    // The last measurements, for choosing the layout again when only the text changed.
    qreal m_textOneLineWidth = 0;
    qreal m_room = std::numeric_limits<qreal>::infinity();
    // Batches are numbered as they start and appended in that order, whichever finishes first.
    quint64 m_nextBatch = 0;
    quint64 m_nextToAppend = 0;
    QHash<quint64, ImageAttachments> m_finishedBatches;
};

} // namespace zorv
