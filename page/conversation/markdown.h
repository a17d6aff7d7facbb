#pragma once

#include <QList>
#include <QString>

namespace zorv {

// The address of a link or an image as a view may use it: unchanged when it is relative, uses
// http, https, irc, ircs, mailto or xmpp (any case), or names a known in-app destination;
// otherwise empty, so a `javascript:` or `file:` link cannot do anything.
QString checkedLinkAddress(const QString &address);

// The in-app destination a `zorv://` address names ("recharge"; trailing slashes are ignored),
// or empty when it names none.
QString inAppDestination(const QString &address);

// What the rich text of a block is drawn with: the values of the dark theme by default, set by
// the view from its Theme.
struct MarkdownStyle {
    QString linkColor = QStringLiteral("#8b7cff");
    QString mutedColor = QStringLiteral("#9a9aa8");
    QString codeBackground = QStringLiteral("#17171d");
    QString borderColor = QStringLiteral("#34343b");
    QString codeFamily; // empty: the system's fixed-pitch family

    bool operator==(const MarkdownStyle &) const = default;
};

// One block of a rendered Markdown text. Prose (paragraphs, headings, lists, quotes, tables,
// footnotes) is rich text in the HTML subset a read-only Qt text view shows; code blocks and
// thematic breaks are blocks of their own so views can give them their own look and actions.
struct MarkdownBlock {
    enum class Kind { RichText, Code, Rule };

    Kind kind = Kind::RichText;
    QString html;     // RichText
    QString code;     // Code: the text without its fences
    QString language; // Code: the info string

    bool operator==(const MarkdownBlock &) const = default;
};

// CommonMark with the GitHub extensions (tables, task lists, strike-through, autolinks,
// footnotes). Raw HTML in the source comes out as literal text, every address goes through
// checkedLinkAddress(), and nesting beyond a few levels is flattened, so any input, however deep
// or long, renders in time proportional to its length. Safe to call from any thread.
QList<MarkdownBlock> renderMarkdown(const QString &markdown, const MarkdownStyle &style = {});

} // namespace zorv
