/*
 * Presents the editor's saved results to Qt views as rows of roles. The model copies no entries:
 * it keeps a row count and reads the editor's list whenever a field is asked for. A changed list
 * leads to reload and a model reset, while a language change just announces new data, because
 * labels and times are worked out on reading. Both data and entry get their values from field, so
 * list rows and the detail view agree.
 */
#include "historymodel.h"

#include "editorprovider.h"
#include "editorreasons.h"
#include "imagereferences.h"
#include "texts.h"

#include <QDateTime>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace zorv {

namespace {

// Turns the service's time into local time, so the day compared with today is the user's: 22:30
// UTC reads as 00:30 of the next day at UTC+2. Text that does not parse gives an invalid time,
// which field shows as an empty string.
QDateTime parsedTime(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    return time.isValid() ? time.toLocalTime() : QDateTime();
}

// Spanish is the fallback, both without texts and for a language other than "en".
QLocale localeOf(const Texts *texts)
{
    return QLocale(texts && texts->language() == u"en" ? QLocale::English : QLocale::Spanish);
}

const QList<std::pair<QString, QString>> &parameterLabels()
{
    static const QList<std::pair<QString, QString>> labels{{u"model_name"_s, u"editor.history.param.model"_s},
                                                           {u"prompt"_s, u"editor.history.param.prompt"_s},
                                                           {u"aspect_ratio"_s, u"editor.history.param.aspect"_s},
                                                           {u"resolution"_s, u"editor.history.param.resolution"_s}};
    return labels;
}

} // namespace

EditorHistoryModel::EditorHistoryModel(EditorProvider *editor, Texts *texts, QUrl serviceBase, QObject *parent)
    : QAbstractListModel(parent), m_editor(editor), m_texts(texts), m_base(std::move(serviceBase))
{
    connect(editor, &EditorProvider::historyListChanged, this, &EditorHistoryModel::reload);
    if (texts)
        connect(texts, &Texts::languageChanged, this, [this] {
            // Without the row check, index(0) would be invalid. Naming no roles tells views to
            // read every role again.
            if (m_rows > 0)
                emit dataChanged(index(0), index(m_rows - 1));
        });
    // The history may already be loaded when the model is created, and no signal would report
    // that.
    m_rows = int(editor->history().size());
}

void EditorHistoryModel::reload()
{
    // The service's reply replaces the list as a whole, in its own order; this runs only when
    // that list really changed.
    const int rows = int(m_editor->history().size());
    // The count changes between begin and end, so views never see a new number of rows outside a
    // reset.
    beginResetModel();
    m_rows = rows;
    endResetModel();
    emit countChanged();
}

int EditorHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QHash<int, QByteArray> EditorHistoryModel::roleNames() const
{
    return {{IdRole, "entryId"},        {LabelRole, "label"},     {ReasonBaseNameRole, "saveName"},
            {TimeRole, "time"},         {FullDateRole, "fullDate"}, {ThumbnailRole, "thumbnail"},
            {ImageRole, "image"},       {ParametersRole, "parameters"}, {DetailRole, "detail"},
            {KindLabelRole, "kindLabel"}};
}

QVariant EditorHistoryModel::data(const QModelIndex &index, int role) const
{
    // The second bound covers the moment between the editor replacing its list and reload running:
    // with 5 rows counted and 3 entries left, row 4 gives an empty value instead of reading past
    // the end.
    if (!index.isValid() || index.row() >= m_rows || !m_editor || index.row() >= m_editor->history().size())
        return {};
    return field(index.row(), role);
}

QVariant EditorHistoryModel::field(int row, int role) const
{
    const EditorHistoryEntry &entry = m_editor->history().at(row);
    switch (role) {
    case IdRole:
        return entry.id;
    case LabelRole:
        return m_texts ? editorreasons::label(entry.reason, *m_texts) : entry.reason;
    case KindLabelRole: {
        const ReasonParts parts = editorreasons::read(entry.reason);
        return parts.kind.isEmpty() || !m_texts ? entry.reason.trimmed() : m_texts->text(editorreasons::labelKey(parts.kind));
    }
    case DetailRole:
        return editorreasons::read(entry.reason).detail;
    case ReasonBaseNameRole:
        return editorreasons::saveBaseName(entry.reason);
    case TimeRole: {
        const QDateTime time = parsedTime(entry.createdAt);
        return time.isValid() ? shortTime(time, QDate::currentDate(), localeOf(m_texts)) : QString();
    }
    case FullDateRole: {
        const QDateTime time = parsedTime(entry.createdAt);
        return time.isValid() ? fullDate(time, localeOf(m_texts)) : QString();
    }
    case ThumbnailRole:
        return imagereferences::savedThumbnailUrl(m_base, entry.id).toString();
    case ImageRole:
        return imagereferences::savedImageUrl(m_base, entry.id).toString();
    case ParametersRole: {
        QVariantList list;
        // The output follows the entry's own parameter order, not that of the label table, and a
        // key without a label there is left out.
        for (const auto &[key, value] : entry.parameters) {
            for (const auto &[name, label] : parameterLabels()) {
                if (name == key)
                    list.append(QVariantMap{{u"label"_s, m_texts ? m_texts->text(label) : key}, {u"value"_s, value}});
            }
        }
        return list;
    }
    default:
        return {};
    }
}

QVariantMap EditorHistoryModel::entry(const QString &id) const
{
    if (!m_editor)
        return {};
    for (int row = 0; row < m_editor->history().size(); ++row) {
        if (m_editor->history().at(row).id != id)
            continue;
        // The keys are the role names, so the detail view reads the same names as a list delegate.
        QVariantMap map;
        const auto names = roleNames();
        for (auto it = names.begin(); it != names.end(); ++it)
            map.insert(QString::fromLatin1(it.value()), field(row, it.key()));
        return map;
    }
    return {};
}

QString EditorHistoryModel::shortTime(const QDateTime &time, const QDate &today, const QLocale &locale)
{
    // With an English locale, a result from today reads "14:05" and one from 3 May reads "3 May
    // 14:05".
    const QString clock = locale.toString(time.time(), u"HH:mm"_s);
    if (time.date() == today)
        return clock;
    return locale.toString(time.date(), u"d MMM"_s) + u' ' + clock;
}

QString EditorHistoryModel::fullDate(const QDateTime &time, const QLocale &locale)
{
    return locale.toString(time, u"d MMMM yyyy, HH:mm"_s);
}

} // namespace zorv
