#include "markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <memory>
#include <mutex>

// The node types of the table and strike-through extensions; the library exports them without a
// public header.
extern "C" {
CMARK_GFM_EXTENSIONS_EXPORT extern cmark_node_type CMARK_NODE_TABLE;
CMARK_GFM_EXTENSIONS_EXPORT extern cmark_node_type CMARK_NODE_TABLE_ROW;
CMARK_GFM_EXTENSIONS_EXPORT extern cmark_node_type CMARK_NODE_TABLE_CELL;
CMARK_GFM_EXTENSIONS_EXPORT extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace zorv {

namespace {

// Deeper nesting is flattened: its text stays, its indentation and styling do not. Qt's rich text
// lays nested blocks out in time that grows with their depth; these are far beyond what a
// person writes.
constexpr int MaxQuoteDepth = 6;
constexpr int MaxListDepth = 8;
constexpr int MaxInlineDepth = 12;
constexpr int MaxTableColumns = 48;
// Prose is gathered into one rich block (one text view, selectable across paragraphs) until it
// reaches this much HTML; then the next top-level element starts a new block, so a growing
// message re-renders only its last block and a long one is not one enormous document.
constexpr qsizetype RichBlockBudget = 6000;
// A single list, quote or table larger than this is cut between its items or rows.
constexpr qsizetype RichBlockHardLimit = 4 * RichBlockBudget;

const QStringList allowedSchemes = {QStringLiteral("http"), QStringLiteral("https"),  QStringLiteral("irc"),
                                    QStringLiteral("ircs"), QStringLiteral("mailto"), QStringLiteral("xmpp")};

// The scheme a URL parser would see: leading controls and spaces are skipped and tabs and line
// breaks dropped, so "java\nscript:" cannot pass as relative.
QString schemeOf(const QString &address)
{
    QString scheme;
    bool started = false;
    for (const QChar c : address) {
        const char16_t u = c.unicode();
        if (!started && u <= 0x20)
            continue;
        if (u == u'\t' || u == u'\n' || u == u'\r')
            continue;
        started = true;
        if (u == u':')
            return scheme.isEmpty() ? QString() : scheme.toLower();
        const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        const bool other = (u >= u'0' && u <= u'9') || u == u'+' || u == u'-' || u == u'.';
        if (letter || (!scheme.isEmpty() && other))
            scheme.append(c);
        else
            return {};
    }
    return {};
}

cmark_syntax_extension *extension(const char *name)
{
    static std::once_flag registered;
    std::call_once(registered, cmark_gfm_core_extensions_ensure_registered);
    return cmark_find_syntax_extension(name);
}

struct ParserDeleter {
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};
struct IterDeleter {
    void operator()(cmark_iter *iter) const { cmark_iter_free(iter); }
};

std::unique_ptr<cmark_node, NodeDeleter> parse(const QString &markdown)
{
    std::unique_ptr<cmark_parser, ParserDeleter> parser(
        cmark_parser_new(CMARK_OPT_FOOTNOTES | CMARK_OPT_VALIDATE_UTF8));
    for (const char *name : {"table", "strikethrough", "autolink", "tasklist"})
        cmark_parser_attach_syntax_extension(parser.get(), extension(name));
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    return std::unique_ptr<cmark_node, NodeDeleter>(cmark_parser_finish(parser.get()));
}

QString literalOf(cmark_node *node)
{
    const char *literal = cmark_node_get_literal(node);
    return literal ? QString::fromUtf8(literal) : QString();
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Turns the cmark tree into blocks with one walk of its iterator: no recursion, so the depth of
// the input never reaches the call stack.
class BlockWriter {
public:
    explicit BlockWriter(const MarkdownStyle &style) : m_style(style), m_tasklist(extension("tasklist")) {}

    QList<MarkdownBlock> write(cmark_node *document)
    {
        m_document = document;
        std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(document));
        cmark_event_type event;
        while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
            cmark_node *node = cmark_iter_get_node(iter.get());
            if (event == CMARK_EVENT_ENTER)
                enter(node, iter.get());
            else
                exit(node);
        }
        flush();
        return m_blocks;
    }

private:
    // An emitted container: how to open it again after a cut, and how to close it. Ordered lists
    // count their items, so a list cut in two goes on with the right number.
    struct OpenTag {
        QString open;
        QString close;
        bool item = false;
        int next = -1;         // ordered lists: the number of the next item
        bool numbered = false; // ordered lists: numbered by us, as rows of a table
    };

    bool topLevel(cmark_node *node) const { return cmark_node_parent(node) == m_document; }

    void enter(cmark_node *node, cmark_iter *iter)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        switch (type) {
        case CMARK_NODE_DOCUMENT:
            break;
        case CMARK_NODE_BLOCK_QUOTE:
            if (++m_quoteDepth <= MaxQuoteDepth) {
                // Qt's rich text draws no left border: a narrow coloured cell stands in for it.
                push(QStringLiteral(
                         "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" "
                         "style=\"margin-top:4px; margin-bottom:8px\"><tr>"
                         "<td width=\"3\" bgcolor=\"%1\"></td><td style=\"padding-left:12px; color:%2\">")
                         .arg(m_style.borderColor, m_style.mutedColor),
                     QStringLiteral("</td></tr></table>"));
            }
            break;
        case CMARK_NODE_LIST: {
            ++m_listDepth;
            if (m_listDepth <= MaxListDepth) {
                if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST) {
                    const int start = cmark_node_get_list_start(node);
                    if (start == 1)
                        push(QStringLiteral("<ol>"), QStringLiteral("</ol>"));
                    else
                        pushNumberedList();
                    m_open.last().next = start;
                } else {
                    push(QStringLiteral("<ul>"), QStringLiteral("</ul>"));
                }
            }
            break;
        }
        case CMARK_NODE_ITEM: {
            const bool task = cmark_node_get_syntax_extension(node) == m_tasklist;
            const bool checked = task && cmark_gfm_extensions_get_tasklist_item_checked(node);
            if (m_listDepth > MaxListDepth) {
                if (task)
                    m_pendingPrefix = checked ? QStringLiteral("\u2612 ") : QStringLiteral("\u2610 ");
                break;
            }
            OpenTag &list = m_open.last();
            const int number = list.next >= 0 ? list.next++ : 0;
            if (list.numbered) {
                push(QStringLiteral("<tr><td width=\"40\" align=\"right\" valign=\"top\">%1.&nbsp;</td><td>")
                         .arg(number),
                     QStringLiteral("</td></tr>"));
                if (task)
                    m_pendingPrefix = checked ? QStringLiteral("\u2612 ") : QStringLiteral("\u2610 ");
            } else if (task) {
                // Qt draws these items with a box, ticked or not, in place of the bullet.
                push(checked ? QStringLiteral("<li class=\"checked\">")
                             : QStringLiteral("<li class=\"unchecked\">"),
                     QStringLiteral("</li>"));
            } else {
                push(QStringLiteral("<li>"), QStringLiteral("</li>"));
            }
            m_open.last().item = true;
            break;
        }
        case CMARK_NODE_CODE_BLOCK: {
            QString code = literalOf(node);
            if (code.endsWith(u'\n'))
                code.chop(1);
            if (topLevel(node)) {
                flush();
                m_blocks.append({MarkdownBlock::Kind::Code,
                                 {},
                                 code,
                                 QString::fromUtf8(cmark_node_get_fence_info(node)).trimmed()});
            } else {
                m_html += QStringLiteral("<pre style=\"background-color:%1; font-size:small;%2\">%3</pre>")
                              .arg(m_style.codeBackground, codeFamilyStyle(), escaped(code));
            }
            break;
        }
        case CMARK_NODE_HTML_BLOCK: {
            // Raw HTML is shown as the text it is.
            QString literal = literalOf(node);
            while (literal.endsWith(u'\n'))
                literal.chop(1);
            m_html += QStringLiteral("<p>") + escaped(literal).replace(u'\n', QStringLiteral("<br/>")) +
                      QStringLiteral("</p>");
            break;
        }
        case CMARK_NODE_PARAGRAPH:
            if (paragraphTags(node))
                m_html += QStringLiteral("<p>");
            takePrefix();
            break;
        case CMARK_NODE_HEADING: {
            const int level = cmark_node_get_heading_level(node);
            m_html += QStringLiteral("<h%1>").arg(level);
            takePrefix();
            break;
        }
        case CMARK_NODE_THEMATIC_BREAK:
            if (topLevel(node)) {
                flush();
                m_blocks.append({MarkdownBlock::Kind::Rule, {}, {}, {}});
            } else {
                m_html += QStringLiteral("<hr/>");
            }
            break;
        case CMARK_NODE_FOOTNOTE_DEFINITION:
            // Notes come last, under a rule, numbered in the order of their first reference.
            if (m_footnote++ == 0 && topLevel(node)) {
                flush();
                m_blocks.append({MarkdownBlock::Kind::Rule, {}, {}, {}});
            }
            m_html += QStringLiteral("<div style=\"color:%1; font-size:small\">").arg(m_style.mutedColor);
            m_pendingPrefix = QStringLiteral("%1. ").arg(m_footnote);
            break;
        case CMARK_NODE_TEXT:
            m_html += escaped(literalOf(node));
            break;
        case CMARK_NODE_SOFTBREAK:
            m_html += u'\n';
            break;
        case CMARK_NODE_LINEBREAK:
            m_html += QStringLiteral("<br/>");
            break;
        case CMARK_NODE_CODE:
            // Monospace runs large beside the body face: a size smaller keeps them in line.
            m_html += QStringLiteral(
                          "<code style=\"background-color:%1; font-size:small;%2\">&nbsp;%3&nbsp;</code>")
                          .arg(m_style.codeBackground, codeFamilyStyle(), escaped(literalOf(node)));
            break;
        case CMARK_NODE_HTML_INLINE:
            m_html += escaped(literalOf(node));
            break;
        case CMARK_NODE_EMPH:
            openInline(QStringLiteral("<i>"));
            break;
        case CMARK_NODE_STRONG:
            openInline(QStringLiteral("<b>"));
            break;
        case CMARK_NODE_LINK:
            openInline(anchor(QString::fromUtf8(cmark_node_get_url(node))));
            break;
        case CMARK_NODE_IMAGE:
            // An image inside prose is shown as a link to it, its alternative text as the label.
            openInline(anchor(QString::fromUtf8(cmark_node_get_url(node))));
            if (!cmark_node_first_child(node))
                m_html += escaped(QString::fromUtf8(cmark_node_get_url(node)));
            break;
        case CMARK_NODE_FOOTNOTE_REFERENCE:
            m_html += QStringLiteral("<sup style=\"color:%1\">%2</sup>")
                          .arg(m_style.linkColor, escaped(literalOf(node)));
            break;
        default:
            if (type == CMARK_NODE_STRIKETHROUGH) {
                openInline(QStringLiteral("<s>"));
            } else if (type == CMARK_NODE_TABLE) {
                m_tableAlignments = cmark_gfm_extensions_get_table_alignments(node);
                m_tableColumns = cmark_gfm_extensions_get_table_columns(node);
                push(QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"6\" "
                                    "style=\"border-collapse:collapse; border-color:%1; border-style:solid; "
                                    "margin-top:4px; margin-bottom:8px\">")
                         .arg(m_style.borderColor),
                     QStringLiteral("</table>"));
            } else if (type == CMARK_NODE_TABLE_ROW) {
                m_headerRow = cmark_gfm_extensions_get_table_row_is_header(node);
                m_cell = 0;
                m_html += QStringLiteral("<tr>");
            } else if (type == CMARK_NODE_TABLE_CELL) {
                if (m_cell >= MaxTableColumns) {
                    // Skips the cell's content, and counts it as its exit would.
                    cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
                    ++m_cell;
                    break;
                }
                m_html += QStringLiteral("<%1%2>").arg(
                    m_headerRow ? QStringLiteral("th") : QStringLiteral("td"), cellAlignment());
            }
            break;
        }
    }

    void exit(cmark_node *node)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        switch (type) {
        case CMARK_NODE_DOCUMENT:
            break;
        case CMARK_NODE_BLOCK_QUOTE:
            if (m_quoteDepth-- <= MaxQuoteDepth)
                pop();
            break;
        case CMARK_NODE_LIST:
            if (m_listDepth-- <= MaxListDepth)
                pop();
            break;
        case CMARK_NODE_ITEM:
            takePrefix();
            if (m_listDepth <= MaxListDepth)
                pop();
            break;
        case CMARK_NODE_PARAGRAPH:
            if (paragraphTags(node))
                m_html += QStringLiteral("</p>");
            break;
        case CMARK_NODE_HEADING:
            m_html += QStringLiteral("</h%1>").arg(cmark_node_get_heading_level(node));
            break;
        case CMARK_NODE_FOOTNOTE_DEFINITION:
            takePrefix();
            m_html += QStringLiteral("</div>");
            break;
        case CMARK_NODE_EMPH:
            closeInline(QStringLiteral("</i>"));
            break;
        case CMARK_NODE_STRONG:
            closeInline(QStringLiteral("</b>"));
            break;
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE:
            closeInline(m_anchorClose.isEmpty() ? QString() : m_anchorClose.takeLast());
            break;
        default:
            if (type == CMARK_NODE_STRIKETHROUGH) {
                closeInline(QStringLiteral("</s>"));
            } else if (type == CMARK_NODE_TABLE) {
                pop();
                m_tableAlignments = nullptr;
            } else if (type == CMARK_NODE_TABLE_ROW) {
                m_html += QStringLiteral("</tr>");
            } else if (type == CMARK_NODE_TABLE_CELL) {
                if (m_cell++ < MaxTableColumns)
                    m_html += m_headerRow ? QStringLiteral("</th>") : QStringLiteral("</td>");
            }
            break;
        }
        if (topLevel(node)) {
            if (m_html.size() >= RichBlockBudget)
                flush();
        } else if (m_html.size() >= RichBlockHardLimit && cutsBetween(node)) {
            cut();
        }
    }

    // A paragraph directly in an item of a tight list runs on without paragraph spacing.
    bool paragraphTags(cmark_node *paragraph) const
    {
        cmark_node *item = cmark_node_parent(paragraph);
        if (cmark_node_get_type(item) != CMARK_NODE_ITEM || m_listDepth > MaxListDepth)
            return true;
        return !cmark_node_get_list_tight(cmark_node_parent(item));
    }

    void takePrefix()
    {
        m_html += m_pendingPrefix;
        m_pendingPrefix.clear();
    }

    void push(const QString &open, const QString &close)
    {
        m_html += open;
        m_open.append({open, close});
    }

    void pop() { m_html += m_open.takeLast().close; }

    void openInline(const QString &tag)
    {
        if (++m_inlineDepth <= MaxInlineDepth)
            m_html += tag;
    }

    void closeInline(const QString &tag)
    {
        if (m_inlineDepth-- <= MaxInlineDepth)
            m_html += tag;
    }

    // A link keeps its look when its address was refused, but there is nothing to follow.
    QString anchor(const QString &address)
    {
        const QString checked = checkedLinkAddress(address);
        if (checked.isEmpty()) {
            m_anchorClose.append(QStringLiteral("</span>"));
            return QStringLiteral("<span style=\"color:%1\">").arg(m_style.linkColor);
        }
        m_anchorClose.append(QStringLiteral("</a>"));
        return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">")
            .arg(escaped(checked), m_style.linkColor);
    }

    QString cellAlignment() const
    {
        if (!m_tableAlignments || m_cell >= m_tableColumns)
            return {};
        switch (m_tableAlignments[m_cell]) {
        case 'c':
            return QStringLiteral(" align=\"center\"");
        case 'r':
            return QStringLiteral(" align=\"right\"");
        case 'l':
            return QStringLiteral(" align=\"left\"");
        default:
            return {};
        }
    }

    QString codeFamilyStyle() const
    {
        return m_style.codeFamily.isEmpty()
                   ? QString()
                   : QStringLiteral(" font-family:'%1';").arg(escaped(m_style.codeFamily));
    }

    // Cuts may fall between the items of a list, the rows of a table or the blocks of a quote, as
    // long as no list item is open around them (reopening one would draw a second bullet).
    bool cutsBetween(cmark_node *node) const
    {
        cmark_node *parent = cmark_node_parent(node);
        const cmark_node_type type = cmark_node_get_type(parent);
        const bool boundary =
            type == CMARK_NODE_LIST || type == CMARK_NODE_BLOCK_QUOTE || type == CMARK_NODE_TABLE;
        return boundary &&
               std::none_of(m_open.cbegin(), m_open.cend(), [](const OpenTag &tag) { return tag.item; });
    }

    void cut()
    {
        for (auto it = m_open.crbegin(); it != m_open.crend(); ++it)
            m_html += it->close;
        flush();
        for (OpenTag &tag : m_open) {
            // The rest of an ordered list does not start at 1: from here on we number it.
            if (tag.next > 1 && !tag.numbered) {
                const int next = tag.next;
                tag = numberedList();
                tag.next = next;
            }
            m_html += tag.open;
        }
    }

    // Qt's rich text numbers every list from 1: a list that starts elsewhere is a table of
    // numbers and items.
    static OpenTag numberedList()
    {
        return {
            QStringLiteral(
                "<table cellspacing=\"0\" cellpadding=\"1\" style=\"margin-top:2px; margin-bottom:6px\">"),
            QStringLiteral("</table>"), false, -1, true};
    }

    void pushNumberedList()
    {
        const OpenTag tag = numberedList();
        m_html += tag.open;
        m_open.append(tag);
    }

    void flush()
    {
        if (!m_html.isEmpty())
            m_blocks.append({MarkdownBlock::Kind::RichText, m_html, {}, {}});
        m_html.clear();
    }

    const MarkdownStyle &m_style;
    cmark_syntax_extension *m_tasklist;
    cmark_node *m_document = nullptr;
    QList<MarkdownBlock> m_blocks;
    QString m_html;
    QList<OpenTag> m_open;
    QStringList m_anchorClose;
    QString m_pendingPrefix;
    int m_quoteDepth = 0;
    int m_listDepth = 0;
    int m_inlineDepth = 0;
    int m_footnote = 0;
    uint8_t *m_tableAlignments = nullptr;
    int m_tableColumns = 0;
    int m_cell = 0;
    bool m_headerRow = false;
};

} // namespace

QString inAppDestination(const QString &address)
{
    static const QString prefix = QStringLiteral("zorv://");
    if (!address.startsWith(prefix, Qt::CaseInsensitive))
        return {};
    QStringView name = QStringView(address).mid(prefix.size());
    while (name.endsWith(u'/'))
        name.chop(1);
    return name == u"recharge" ? name.toString() : QString();
}

QString checkedLinkAddress(const QString &address)
{
    const QString scheme = schemeOf(address);
    if (scheme.isEmpty() || allowedSchemes.contains(scheme))
        return address;
    if (scheme == u"zorv" && !inAppDestination(address).isEmpty())
        return address;
    return {};
}

QList<MarkdownBlock> renderMarkdown(const QString &markdown, const MarkdownStyle &style)
{
    const auto document = parse(markdown);
    if (!document)
        return {};
    return BlockWriter(style).write(document.get());
}

} // namespace zorv
