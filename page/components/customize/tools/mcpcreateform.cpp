/*
 * Holds the short-lived state of the create dialog and passes what the user settles on to a
 * McpCreateInput, which it points to but does not own. Categories go over as they are completed;
 * pictures are converted on a worker thread and stored as data URLs once the coroutine resumes.
 * Error marks are computed on demand from the input and the submit attempt, so marksChanged is
 * raised whenever either of them changes. Without an input, the methods leave the picture and
 * categories unstored and submit returns false.
 */
#include "mcpcreateform.h"

#include "iconimage.h"
#include "mcpcreateinput.h"
#include "mcpscreen.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QtConcurrent>

namespace zorv {
namespace {

// Only the extension decides here, so the file is not opened and a drag gets its verdict quickly.
// Whether the content really is an image shows later, when convertFile decodes it.
QString imageTypeOf(const QUrl &url)
{
    static const QMimeDatabase database;
    return database.mimeTypeForFile(url.toLocalFile(), QMimeDatabase::MatchExtension).name();
}

// Runs on a worker thread and so touches nothing of the form. A file that cannot be opened, is too
// large or does not decode gives the same empty result.
std::optional<QString> convertFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > icons::MaxFileBytes)
        return std::nullopt;
    return icons::iconDataUrl(file.read(icons::MaxFileBytes));
}

} // namespace

McpCreateForm::McpCreateForm(QObject *parent) : QObject(parent)
{
    m_copiedTimer.setSingleShot(true);
    m_copiedTimer.setInterval(CopiedMs);
    connect(&m_copiedTimer, &QTimer::timeout, this, [this] {
        m_copied = false;
        emit iconChanged();
    });
}

void McpCreateForm::setInput(McpCreateInput *input)
{
    if (input == m_input)
        return;
    // The old input must be disconnected, or its changes would go on raising marksChanged for a
    // form that no longer shows it.
    if (m_input)
        disconnect(m_input, nullptr, this, nullptr);
    m_input = input;
    if (m_input)
        connect(m_input, &McpCreateInput::changed, this, &McpCreateForm::marksChanged);
    emit inputChanged();
    emit marksChanged();
}

void McpCreateForm::setCategoryText(const QString &text)
{
    // Each piece before a comma is a category; a pasted "a, b, c" gives a and b, and c stays
    // typed. A comma typed at the end leaves the field empty.
    const qsizetype lastComma = text.lastIndexOf(u',');
    // For "a, b, c" the last comma is at 4, so "a" and " b" are added, addCategory trims them, and
    // "c" remains. Without an input the text is kept whole, commas included.
    if (lastComma >= 0 && m_input) {
        for (const QString &piece : text.left(lastComma).split(u','))
            m_input->addCategory(piece);
        m_categoryText = text.mid(lastComma + 1).trimmed();
    } else {
        m_categoryText = text;
    }
    // Raised even when the stored text is the same: a "," typed into an empty field leaves it
    // empty, and a bound field still has to drop the comma.
    emit categoryTextChanged();
}

void McpCreateForm::commitCategory()
{
    if (m_input)
        m_input->addCategory(m_categoryText);
    if (m_categoryText.isEmpty())
        return;
    m_categoryText.clear();
    emit categoryTextChanged();
}

bool McpCreateForm::backspace()
{
    if (!m_categoryText.isEmpty() || !m_input || m_input->categories().isEmpty())
        return false;
    m_input->removeLastCategory();
    return true;
}

QString McpCreateForm::serversErrorKey() const
{
    if (!m_input)
        return {};
    // An empty text is an error only after a submit attempt, so a fresh dialog shows no mark. Text
    // that is present but wrong is reported at once.
    if (m_input->servers().trimmed().isEmpty())
        return m_submitAttempted ? QStringLiteral("mcp.err.serversRequired") : QString();
    const QString code = m_input->serversError();
    return code.isEmpty() ? QString() : u"mcp.err."_qs + code;
}

bool McpCreateForm::nameInvalid() const
{
    // Tests the derived id, not the name: a name such as "!!!" gives no id and is marked, while a
    // usable custom id clears the mark even when the name is empty.
    return m_submitAttempted && m_input && m_input->packageId().isEmpty();
}

bool McpCreateForm::descriptionInvalid() const
{
    return m_submitAttempted && m_input && m_input->description().trimmed().isEmpty();
}

bool McpCreateForm::submit()
{
    // The attempt is never taken back in this class, so the marks then follow each edit of the
    // input.
    if (!m_submitAttempted) {
        m_submitAttempted = true;
        emit marksChanged();
    }
    return m_input && m_input->valid();
}

void McpCreateForm::iconDragEntered(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        m_iconVerdict = McpScreen::NoVerdict;
    else if (urls.size() > 1)
        m_iconVerdict = McpScreen::Reject;
    else
        m_iconVerdict = imageTypeOf(urls.first()).startsWith(u"image/") ? McpScreen::Accept : McpScreen::Reject;
    emit iconChanged();
}

void McpCreateForm::iconDragLeft()
{
    m_iconVerdict = McpScreen::NoVerdict;
    emit iconChanged();
}

void McpCreateForm::iconDropped(const QList<QUrl> &urls)
{
    // The verdict belongs to the drag and ends with it. takeIcon checks the file again itself, and
    // only the first of several dropped files is used.
    m_iconVerdict = McpScreen::NoVerdict;
    emit iconChanged();
    if (!urls.isEmpty())
        takeIcon(urls.first());
}

QCoro::Task<> McpCreateForm::takeIcon(QUrl url)
{
    const QString path = url.toLocalFile();
    // A refused file sets the error but leaves the icon already in the input as it was.
    if (path.isEmpty() || !QFile::exists(path) || !imageTypeOf(url).startsWith(u"image/")) {
        setIconError(true);
        co_return;
    }
    QPointer<McpCreateForm> self(this);
    m_converting = true;
    emit iconChanged();
    const std::optional<QString> icon = co_await QtConcurrent::run(&convertFile, path);
    // The form may have been destroyed while the worker ran, so no member may be touched before
    // this check.
    if (!self)
        co_return;
    m_converting = false;
    if (icon && m_input)
        m_input->setIcon(*icon);
    // setIconError signals only when the error flag changes, so the signal after it is needed to
    // announce that converting has ended.
    setIconError(!icon);
    emit iconChanged();
}

QCoro::Task<bool> McpCreateForm::takeIconBytes(QByteArray bytes)
{
    QPointer<McpCreateForm> self(this);
    const std::optional<QString> icon = co_await QtConcurrent::run(&icons::iconDataUrl, bytes);
    if (!self || !icon)
        co_return false;
    if (m_input)
        m_input->setIcon(*icon);
    // Only success clears the error mark; bytes that do not decode are reported through the false
    // result and leave the mark alone.
    setIconError(false);
    co_return true;
}

void McpCreateForm::removeIcon()
{
    if (m_input)
        m_input->setIcon({});
}

void McpCreateForm::copyIcon()
{
    if (!m_input || m_input->icon().isEmpty())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    const auto decoded = icons::decodeDataUrl(m_input->icon());
    QImage image;
    if (decoded)
        image.loadFromData(decoded->bytes);
    if (!image.isNull()) {
        // The clipboard takes ownership of the data. It offers both the decoded picture and the
        // original bytes under their own type; an icon that cannot be decoded is copied as text
        // below.
        auto *data = new QMimeData;
        data->setImageData(image);
        data->setData(QString::fromLatin1(decoded->mimeType), decoded->bytes);
        clipboard->setMimeData(data);
    } else {
        clipboard->setText(m_input->icon());
    }
    m_copied = true;
    // Starting a running timer restarts it, so a second copy shows the mark for the full time
    // again.
    m_copiedTimer.start();
    emit iconChanged();
}

void McpCreateForm::setIconError(bool error)
{
    if (error == m_iconError)
        return;
    m_iconError = error;
    emit iconChanged();
}

void McpCreateForm::setGeneratorOpen(bool open)
{
    if (open == m_generatorOpen)
        return;
    m_generatorOpen = open;
    emit generatorOpenChanged();
}

} // namespace zorv
