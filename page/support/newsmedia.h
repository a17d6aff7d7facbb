#pragma once

#include <QString>
#include <QUrl>

namespace zorv {

// Where a picture or video of a news article is fetched from. Addresses that start with "http:",
// "https:" or "data:" (any case) are used unchanged. Any other source is a file beside the article:
// its leading "./" and "/" go, and it is placed after the article's folder on the agent service,
// `{service}/news/{encoded id}/{source}`. Dot segments are resolved inside that folder and can never
// climb out of it ("../x.png" and "a/../../x.png" both name `{folder}/x.png`), so an article cannot
// point its media at another article or another endpoint. A blank source resolves to nothing (empty).
QString newsMediaAddress(const QUrl &service, const QString &newsId, const QString &source);

// Whether a resolved media address is a video: its path ends in ".mp4", ".webm", ".mov" or ".m4v"
// (any case), optionally followed by a query or a fragment.
bool isNewsVideo(const QString &address);

// A news date as year, abbreviated month and day: "10 dic 2026" for Spanish ("es"), "Dec 10, 2026"
// for any other language. Date-times are shown in local time; a bare date as it stands. A text
// that is not a date comes back unchanged; an empty one gives nothing.
QString newsDateText(const QString &createdAt, const QString &language);

} // namespace zorv
