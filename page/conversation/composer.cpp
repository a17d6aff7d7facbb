/*
 * Collects a draft and its images and hands them on as one send request. Files, pastes and drops
 * all reach addImages(), which starts a numbered batch that is prepared on a worker thread;
 * appendFinishedBatches() then moves finished batches into the tray in the order they were
 * started. A submit() during preparation is only noted, and runs again once the last batch is in.
 * The setters store a value, announce it and, where the button depends on it, let updateButton()
 * compare the three button values together, so they change under one signal.
 */
#include "composer.h"

#include "localids.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace zorv {

namespace {

bool isImageType(const QMimeType &type)
{
    return type.name().startsWith(QLatin1String("image/"));
}

// What a paste brought when it is not files: the encoded bytes of the first image format on
// offer (PNG first, as screenshots come), else the image the platform decoded itself.
std::optional<ImageSource> clipboardImage(const QMimeData *clipboard)
{
    QStringList formats;
    // Offered as BMP then PNG, the list becomes PNG then BMP; the other formats keep the order of
    // the clipboard.
    for (const QString &format : clipboard->formats()) {
        if (format == QLatin1String("image/png"))
            formats.prepend(format);
        else if (format.startsWith(QLatin1String("image/")))
            formats.append(format);
    }
    for (const QString &format : std::as_const(formats)) {
        const QByteArray bytes = clipboard->data(format);
        // A format may be listed and still deliver no bytes, in which case the next one is tried.
        if (!bytes.isEmpty())
            return ImageSource::encoded(bytes, QStringLiteral("image"));
    }
    if (clipboard->hasImage()) {
        const QImage image = qvariant_cast<QImage>(clipboard->imageData());
        if (!image.isNull())
            return ImageSource::decoded(image, QStringLiteral("image"));
    }
    return std::nullopt;
}

} // namespace

Composer::Composer(LocalIds *ids, QObject *parent)
    : QObject(parent), m_ids(ids), m_attachments(new AttachmentsModel(this))
{
    // The button state has no defaults of its own, so it is filled in before any signal can make
    // updateButton() compare against it.
    m_button = {hasContent(), stopMode(), sendEnabled()};
    connect(m_attachments, &AttachmentsModel::countChanged, this, &Composer::updateButton);
}

void Composer::setText(const QString &text)
{
    if (m_text == text)
        return;
    // Read before the text is replaced, because measuredText() is derived from it. A draft growing
    // from 500 to 501 characters is empty to the view both times, so no signal goes out.
    const bool measured = !measuredText().isEmpty();
    m_text = text;
    emit textChanged();
    if (measured || !measuredText().isEmpty())
        emit measuredTextChanged();
    updateMultiLine();
    updateButton();
}

void Composer::setOnline(bool online)
{
    if (m_online == online)
        return;
    m_online = online;
    emit onlineChanged();
    updateButton();
}

void Composer::setWorking(bool working)
{
    if (m_working == working)
        return;
    m_working = working;
    emit workingChanged();
    updateButton();
}

void Composer::setChatReady(bool ready)
{
    if (m_chatReady == ready)
        return;
    m_chatReady = ready;
    emit chatReadyChanged();
    updateButton();
}

void Composer::setStopRequested(bool stopRequested)
{
    if (m_stopRequested == stopRequested)
        return;
    m_stopRequested = stopRequested;
    emit stopRequestedChanged();
}

void Composer::setTutorialActive(bool tutorialActive)
{
    if (m_tutorialActive == tutorialActive)
        return;
    m_tutorialActive = tutorialActive;
    emit tutorialActiveChanged();
}

bool Composer::hasContent() const
{
    return !m_text.trimmed().isEmpty() || m_attachments->count() > 0;
}

bool Composer::stopMode() const
{
    // Typing or attaching something while the agent works turns the button back into Send.
    return m_working && !hasContent();
}

bool Composer::sendEnabled() const
{
    // Stopping needs only the connection, while sending also needs a chat that can take the
    // message.
    return m_online && (stopMode() || (hasContent() && m_chatReady));
}

QString Composer::placeholderKey() const
{
    return m_online ? QStringLiteral("composer.placeholder") : QStringLiteral("composer.offline");
}

QString Composer::dropTextKey() const
{
    if (m_dragCount == 0)
        return QStringLiteral("composer.drop");
    return m_dragCount == 1 ? QStringLiteral("composer.dropOne") : QStringLiteral("composer.dropMany");
}

QStringList Composer::fileNameFilters() const
{
    const QMimeDatabase database;
    QStringList patterns;
    for (const QByteArray &name : QImageReader::supportedMimeTypes()) {
        const QMimeType type = database.mimeTypeForName(QString::fromLatin1(name));
        if (type.isValid() && isImageType(type))
            patterns.append(type.globPatterns());
    }
    // Several image types can share a pattern, and all patterns end up in one filter entry,
    // separated by spaces.
    patterns.removeDuplicates();
    return {patterns.join(u' ')};
}

bool Composer::submit()
{
    if (!m_online || !m_chatReady)
        return false;
    const QString text = m_text.trimmed();
    if (text.isEmpty() && m_attachments->count() == 0 && !preparing())
        return false;
    // Nothing is captured at this point: the later submit() reads the field again, so edits made
    // in the meantime are sent too. The text stays visible until then.
    if (preparing()) {
        // Images still being shrunk belong to this message: it goes once they are in the tray.
        m_submitWhenPrepared = true;
        return true;
    }
    const ImageAttachments attachments = m_attachments->attachments();
    // Emptied before the outcome is known: the controller echoes or queues the message itself.
    setText({});
    m_attachments->clear();
    emit sendRequested(text, attachments);
    return true;
}

void Composer::stop()
{
    if (m_online && stopMode())
        emit stopClicked();
}

void Composer::activateButton()
{
    if (stopMode())
        stop();
    else
        submit();
}

bool Composer::handleKey(int key, int modifiers)
{
    const auto keyModifiers = Qt::KeyboardModifiers::fromInt(modifiers);
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !keyModifiers.testFlag(Qt::ShiftModifier)) {
        // Taken even when there is nothing to send: Enter never breaks the line.
        submit();
        return true;
    }
    // The event exists only so that Qt can match the key against the platform's own paste
    // shortcuts. When paste() finds no image it returns false, and the field pastes the text
    // itself.
    const QKeyEvent event(QEvent::KeyPress, key, keyModifiers);
    if (event.matches(QKeySequence::Paste))
        return paste();
    return false;
}

void Composer::addFiles(const QList<QUrl> &files)
{
    QList<ImageSource> sources;
    for (const QUrl &url : files) {
        if (url.isLocalFile())
            sources.append(ImageSource::file(url.toLocalFile()));
    }
    addImages(sources);
}

bool Composer::paste()
{
    return paste(QGuiApplication::clipboard()->mimeData());
}

bool Composer::paste(const QMimeData *clipboard)
{
    if (!clipboard)
        return false;
    QList<ImageSource> sources = clipboard->hasUrls() ? imageFiles(clipboard->urls()) : QList<ImageSource>();
    // Addresses that are not local image files, such as a web link offered beside a copied
    // picture, do not block the picture itself from being used.
    if (sources.isEmpty()) {
        if (std::optional<ImageSource> image = clipboardImage(clipboard))
            sources.append(*image);
    }
    if (sources.isEmpty())
        return false;
    addImages(sources);
    return true;
}

bool Composer::dragEnter(const QList<QUrl> &urls)
{
    if (!m_online)
        return false;
    // Moving from one part to another counts 1, 2, 1, so the overlay goes only when the last part
    // is left and the count reaches 0.
    ++m_dragDepth;
    setDragCount(int(imageFiles(urls).size()));
    setDragging(true);
    return true;
}

void Composer::dragLeave()
{
    // Counted down even offline, so a drag that started online still ends.
    if (--m_dragDepth > 0)
        return;
    // A drag refused while offline was not counted, so its leave takes the depth to -1; without
    // this reset the next drag would start one too low.
    m_dragDepth = 0;
    setDragging(false);
}

bool Composer::drop(const QList<QUrl> &urls)
{
    // A drop ends the drag whatever the depth is, and the overlay is cleared before the online
    // check so that a refused drop does not leave it standing.
    m_dragDepth = 0;
    setDragging(false);
    if (!m_online)
        return false;
    addImages(imageFiles(urls));
    return true;
}

void Composer::removeAttachment(const QString &id)
{
    m_attachments->remove(id);
}

void Composer::updateLayout(qreal textOneLineWidth, qreal barInnerWidth, qreal controlsWidth,
                            qreal attachButtonWidth)
{
    // 36 px: the gaps around the field and its own padding in the single-row layout.
    m_textOneLineWidth = textOneLineWidth;
    // With a bar of 600, controls of 120 and an attach button of 40, 404 remain: text 410 wide
    // takes its own row, text 404 wide still fits.
    m_room = barInnerWidth - controlsWidth - attachButtonWidth - 36;
    updateMultiLine();
}

void Composer::addImages(const QList<ImageSource> &sources)
{
    if (!m_online || sources.isEmpty())
        return;
    // The returned task is not kept: the coroutine starts at once and carries on by itself after
    // its first wait.
    prepareBatch(sources);
}

QCoro::Task<> Composer::prepareBatch(QList<ImageSource> sources)
{
    // The composer may be destroyed while the worker runs, so no member may be touched after the
    // wait until this pointer has been checked. The sources are a parameter by value for the same
    // reason: the caller's list may be gone by then.
    QPointer<Composer> self(this);
    // Must be read before the batch number is taken, since that is what makes preparing() true; a
    // second overlapping batch then emits no further signal.
    const bool wasPreparing = preparing();
    const quint64 batch = m_nextBatch++;
    if (!wasPreparing)
        emit preparingChanged();
    ImageAttachments prepared = co_await QtConcurrent::run(&imagepreparation::prepareAll, sources);
    if (!self)
        co_return;
    m_finishedBatches.insert(batch, std::move(prepared));
    appendFinishedBatches();
}

void Composer::appendFinishedBatches()
{
    // If batch 1 finishes before batch 0 it waits in the hash; when batch 0 arrives, the loop
    // appends both. The number advances for a batch dropped offline as well, otherwise preparing()
    // would never end.
    while (m_finishedBatches.contains(m_nextToAppend)) {
        ImageAttachments batch = m_finishedBatches.take(m_nextToAppend++);
        // Offline, images are added by no route, also not those that were on their way.
        if (!m_online)
            continue;
        for (ImageAttachment &attachment : batch)
            attachment.id = m_ids->next(QStringLiteral("att-"));
        m_attachments->append(batch);
    }
    if (!preparing()) {
        emit preparingChanged();
        // The flag is cleared before submitting, so one Enter sends at most once. submit() checks
        // the connection and the chat again, and if either is missing by now the draft and the
        // images stay.
        if (std::exchange(m_submitWhenPrepared, false))
            submit();
    }
}

void Composer::updateButton()
{
    const ButtonState button{hasContent(), stopMode(), sendEnabled()};
    if (button == m_button)
        return;
    m_button = button;
    emit buttonChanged();
}

QString Composer::measuredText() const
{
    return m_text.size() > OneLineAtMost || m_text.contains(u'\n') ? QString() : m_text;
}

void Composer::updateMultiLine()
{
    // Until the view has measured, the room is infinite, so only length or a line break can choose
    // the tall layout.
    const bool multiLine = m_text.size() > OneLineAtMost || m_text.contains(u'\n') || m_textOneLineWidth > m_room;
    if (m_multiLine == multiLine)
        return;
    m_multiLine = multiLine;
    emit multiLineChanged();
}

void Composer::setDragCount(int count)
{
    if (m_dragCount == count)
        return;
    m_dragCount = count;
    emit dragCountChanged();
}

void Composer::setDragging(bool dragging)
{
    if (m_dragging == dragging)
        return;
    m_dragging = dragging;
    emit draggingChanged();
}

// The drag count and the drop both use this filter, so the number shown is judged by the same rule
// as what is added. Folders and remote addresses are left out, and the order is kept.
QList<ImageSource> Composer::imageFiles(const QList<QUrl> &urls)
{
    const QMimeDatabase database;
    QList<ImageSource> sources;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (QFileInfo(path).isFile() && isImageType(database.mimeTypeForFile(path)))
            sources.append(ImageSource::file(path));
    }
    return sources;
}

} // namespace zorv
