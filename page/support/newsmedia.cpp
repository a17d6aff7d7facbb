#include "newsmedia.h"

#include "replyvalue.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace zorv {

namespace {

// A segment that a URL parser would take for "..": the dots may be percent-encoded.
bool isParentSegment(QStringView segment)
{
    return segment.compare(u"..") == 0 || segment.compare(u".%2e", Qt::CaseInsensitive) == 0 ||
           segment.compare(u"%2e.", Qt::CaseInsensitive) == 0 ||
           segment.compare(u"%2e%2e", Qt::CaseInsensitive) == 0;
}

bool isCurrentSegment(QStringView segment)
{
    return segment.compare(u".") == 0 || segment.compare(u"%2e", Qt::CaseInsensitive) == 0;
}

// The path of a file in the article's folder, with its dot segments resolved without ever leaving
// the folder. Backslashes count as separators, as some servers and URL parsers read them.
QString pathInFolder(QStringView path)
{
    QStringList kept;
    const QList<QStringView> segments = path.split(QRegularExpression(u"[/\\\\]"_s));
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QStringView segment = segments[i];
        const bool last = i == segments.size() - 1;
        if (isParentSegment(segment)) {
            if (!kept.isEmpty())
                kept.removeLast();
            if (last)
                kept.append(QString()); // "a/.." names the folder "a" stood in
        } else if (isCurrentSegment(segment)) {
            if (last)
                kept.append(QString());
        } else if (!segment.isEmpty() || last) {
            kept.append(segment.toString());
        }
    }
    return kept.join(u'/');
}

} // namespace

QString newsMediaAddress(const QUrl &service, const QString &newsId, const QString &source)
{
    const QString trimmed = source.trimmed();
    if (trimmed.isEmpty())
        return {};
    for (const QLatin1StringView scheme : {"http:"_L1, "https:"_L1, "data:"_L1}) {
        if (trimmed.startsWith(scheme, Qt::CaseInsensitive))
            return trimmed;
    }
    // Only the path is resolved: a query or fragment travels unchanged.
    const qsizetype pathEnd = trimmed.indexOf(QRegularExpression(u"[?#]"_s));
    const QStringView path = QStringView(trimmed).left(pathEnd < 0 ? trimmed.size() : pathEnd);
    const QStringView rest = QStringView(trimmed).mid(path.size());
    QString base = service.toString(QUrl::FullyEncoded);
    while (base.endsWith(u'/'))
        base.chop(1);
    const QString folder = base + u"/news/"_s + encodePathSegment(newsId) + u'/';
    const QString file = pathInFolder(path);
    if (file.isEmpty())
        return {}; // the folder itself is no file
    return folder + file + rest.toString();
}

bool isNewsVideo(const QString &address)
{
    static const QRegularExpression video(u"\\.(mp4|webm|mov|m4v)([?#].*)?$"_s,
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    return video.match(address).hasMatch();
}

QString newsDateText(const QString &createdAt, const QString &language)
{
    const QString text = createdAt.trimmed();
    if (text.isEmpty())
        return {};
    const bool spanish = language == u"es";
    const QLocale locale(spanish ? QLocale::Spanish : QLocale::English,
                         spanish ? QLocale::Spain : QLocale::UnitedStates);
    const QString format = spanish ? u"d MMM yyyy"_s : u"MMM d, yyyy"_s;

    QDate date;
    static const QRegularExpression bareDate(u"^\\d{4}-\\d{2}-\\d{2}$"_s);
    if (bareDate.match(text).hasMatch()) {
        date = QDate::fromString(text, Qt::ISODate);
    } else {
        QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!moment.isValid())
            moment = QDateTime::fromString(text, Qt::RFC2822Date);
        if (moment.isValid())
            date = moment.toLocalTime().date();
    }
    return date.isValid() ? locale.toString(date, format) : createdAt;
}

} // namespace zorv
