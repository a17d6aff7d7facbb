/*
 * Checks how an agent's Markdown answer turns into rows on screen and how its code and pictures
 * reach the clipboard. The tests go up layer by layer: address rules and the split into segments,
 * then the blocks from renderMarkdown, then the AgentTextDocument model that hands rows to views,
 * then Clipboard, and at the end the AgentText view in a real window. The helpers at the top
 * flatten results into strings a data table can hold, or build big texts and small pictures. Tests
 * share no fields, but they do share the application clipboard, so those that depend on its
 * content set or clear it first. Screenshots are saved just when ZORV_SCREENSHOT_DIR is set.
 */
#include "englishtexts.h"
#include "agenttext.h"
#include "clipboard.h"
#include "fakeserver.h"
#include "markdown.h"
#include "pagemodules.h"
#include "texts.h"
#include "translator.h"
#include "viewdriver.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHttpServerResponse>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <limits>
#include <QTextDocument>
#include <QThread>

using namespace zorv;
using viewdriver::timeScale;

namespace {


// Sanitizer builds run several times slower; time limits stretch with them.
// A segment list in a form a table can spell: "md:<text>" or "img:<url>|<alt>|<title>" with the
// images of a group joined by " + ".
QStringList describe(const QList<AgentSegment> &segments)
{
    // One entry comes out for each segment, in order, so a comparison checks the order and the
    // grouping at once. An image whose address was refused still shows up, with nothing before the
    // first bar, as in "img:|x|".
    QStringList described;
    for (const AgentSegment &segment : segments) {
        if (segment.kind == AgentSegment::Kind::Markdown) {
            described.append(QStringLiteral("md:") + segment.markdown);
            continue;
        }
        QStringList images;
        for (const AgentImage &image : segment.images)
            images.append(image.url + u'|' + image.alt + u'|' + image.title);
        // Two images in one group give a single entry, "img:<url>|a| + <url>|b|", while two groups
        // of one image give two entries. That is how the tables tell the two apart.
        described.append(QStringLiteral("img:") + images.join(QStringLiteral(" + ")));
    }
    return described;
}

// Joins the block kinds with commas, so prose, code, prose reads "rich,code,rich" and no blocks at
// all read as an empty string. The switch has no default: a kind added to the enum must be added
// here too, or its blocks drop out of the string unnoticed.
QString kindsOf(const QList<MarkdownBlock> &blocks)
{
    QStringList kinds;
    for (const MarkdownBlock &block : blocks) {
        switch (block.kind) {
        case MarkdownBlock::Kind::RichText:
            kinds.append(QStringLiteral("rich"));
            break;
        case MarkdownBlock::Kind::Code:
            kinds.append(QStringLiteral("code"));
            break;
        case MarkdownBlock::Kind::Rule:
            kinds.append(QStringLiteral("rule"));
            break;
        }
    }
    return kinds.join(u',');
}

// Joins the HTML of the blocks and loses where one ends and the next begins. Code blocks carry
// their text in another field and leave the HTML empty, so their content can't be searched this
// way.
QString htmlOf(const QList<MarkdownBlock> &blocks)
{
    QString html;
    for (const MarkdownBlock &block : blocks)
        html += block.html;
    return html;
}

QString repeated(const QString &part, int times)
{
    QString text;
    // Reserving the final length first avoids growing the string again and again; "word " taken
    // 262,144 times is 1,310,720 characters.
    text.reserve(part.size() * times);
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

// About 1 MB of what agents write: prose with inline markup, lists, tables, quotes and code.
QString longAnswer(qsizetype size)
{
    // Each %1 in the section is filled with the same number, the footnote label included. Section
    // 7 thus refers to and defines its own "n7", and no two sections share a definition.
    const QString section = QStringLiteral(
        "## Step %1\n\nThe **service** reads `config.toml` and then *retries* the request; see "
        "[the guide](https://example.com/guide) or https://example.org for ~~old~~ details.[^n%1]\n\n"
        "- [x] first item\n- [ ] second item with `code`\n  1. nested\n  2. nested again\n\n"
        "| name | value |\n|:-----|------:|\n| alpha | 1 |\n| beta | 2 |\n\n"
        "> A quoted remark\n> over two lines.\n\n"
        "```cpp\nint main()\n{\n    return %1;\n}\n```\n\n[^n%1]: A note.\n\n");
    QString text;
    // The size is a lower bound: whole sections are added until it is reached, so the text runs
    // over by less than one section and never ends in the middle of a table or fence.
    for (int i = 0; text.size() < size; ++i)
        text += section.arg(i);
    return text;
}

QByteArray pngBytes(const QColor &color)
{
    // The size of 8 by 6 matters: the JPEG in copyImage is 8 by 8, so the size of the pasted
    // picture tells which of the two was copied.
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Walks the visual tree breadth first, starting with the root itself, so items nearer the root
// come first and siblings keep their order. Hidden items are found too; callers that care must ask
// isVisible themselves.
QList<QQuickItem *> findAll(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> queue{root};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (item->objectName() == name)
            found.append(item);
        queue += item->childItems();
    }
    return found;
}

// The same breadth-first walk as findAll, but by C++ class name. inherits also accepts subclasses,
// so a QML type built on a TextEdit is found under "QQuickTextEdit" without including Qt's private
// header.
QList<QQuickItem *> itemsOfClass(QQuickItem *root, const char *className)
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> queue{root};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (item->inherits(className))
            found.append(item);
        queue += item->childItems();
    }
    return found;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot named X_data fills a table
// first and X then runs once per row, fetching the columns by name; a new column therefore has to
// be added in both places.
class MarkdownTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The graphics API has to be chosen before the first QQuickWindow is made, hence here and
        // not in the tests that open windows. The software renderer needs no GPU.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerPageModules();
    }

    // The address rule: which link and image addresses a view may use.
    void checkedLinkAddress_data()
    {
        // An address passes when it has no scheme at all or one from a short list. The rows pair
        // each accepted form with near misses, so a looser or stricter rule fails by name.
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("passes");

        QTest::newRow("http") << "http://example.com/a?b=c" << true;
        QTest::newRow("https") << "https://example.com" << true;
        // Schemes are compared without regard to case, for the refused ones further down as well
        // as for these.
        QTest::newRow("scheme in capitals") << "HTTPS://EXAMPLE.COM" << true;
        QTest::newRow("scheme in mixed case") << "hTtP://example.com" << true;
        QTest::newRow("irc") << "irc://irc.libera.chat/qt" << true;
        QTest::newRow("ircs") << "ircs://irc.libera.chat/qt" << true;
        QTest::newRow("mailto") << "mailto:someone@example.com" << true;
        QTest::newRow("Mailto") << "Mailto:someone@example.com" << true;
        QTest::newRow("xmpp") << "xmpp:someone@example.com" << true;
        QTest::newRow("relative path") << "docs/setup.md" << true;
        QTest::newRow("absolute path") << "/docs/setup.md" << true;
        QTest::newRow("fragment") << "#section" << true;
        QTest::newRow("query") << "?page=2" << true;
        QTest::newRow("scheme-relative") << "//example.com/a" << true;
        // A colon makes a scheme only when no slash, question mark or hash comes before it. In
        // "docs/a:b" the slash comes first, so the whole is a relative path.
        QTest::newRow("colon after a slash is a path") << "docs/a:b" << true;
        // A scheme must begin with a letter, so "1http" isn't one and the address counts as
        // relative.
        QTest::newRow("digit first is no scheme") << "1http:x" << true;
        // The application's own scheme passes for one destination, with up to two closing slashes
        // in these rows. Other names, a longer path or a form without the two slashes are refused.
        QTest::newRow("zorv recharge") << "zorv://recharge" << true;
        QTest::newRow("zorv recharge, slash") << "zorv://recharge/" << true;
        QTest::newRow("zorv recharge, two slashes") << "zorv://recharge//" << true;
        QTest::newRow("zorv unknown destination") << "zorv://settings" << false;
        QTest::newRow("zorv recharge with more") << "zorv://recharge/now" << false;
        QTest::newRow("zorv without slashes") << "zorv:recharge" << false;
        QTest::newRow("zorv payment") << "zorv://payment/" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("javascript in capitals") << "JAVASCRIPT:alert(1)" << false;
        // URL parsers commonly drop leading blanks and control characters, and tabs and line
        // breaks anywhere. An address that merely looks schemeless because of them must be
        // refused, or a view could still end up with the scheme behind them.
        QTest::newRow("javascript after blanks") << "  javascript:alert(1)" << false;
        QTest::newRow("javascript after a control") << QStringLiteral("\x01javascript:alert(1)") << false;
        QTest::newRow("javascript with a tab inside") << "java\tscript:alert(1)" << false;
        QTest::newRow("javascript with a line break inside") << "java\nscript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("FILE") << "FILE:///C:/Windows" << false;
        QTest::newRow("ftp") << "ftp://example.com/file" << false;
        QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
        QTest::newRow("vbscript") << "vbscript:msgbox" << false;
        // The drive letter reads as a scheme of one letter, "C", which is not on the list.
        QTest::newRow("drive letter") << "C:\\Windows\\notepad.exe" << false;
    }

    void checkedLinkAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, passes);
        QCOMPARE(zorv::checkedLinkAddress(address), passes ? address : QString());
    }

    void inAppDestination_data()
    {
        // An empty destination means the address names no place inside the application. The caller
        // gets no reason why, so the rows with an empty result cover several different causes.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("destination");

        QTest::newRow("recharge") << "zorv://recharge"
                                  << "recharge";
        QTest::newRow("one slash") << "zorv://recharge/"
                                   << "recharge";
        QTest::newRow("two slashes") << "zorv://recharge//"
                                     << "recharge";
        QTest::newRow("scheme in capitals") << "ZORV://recharge"
                                            << "recharge";
        QTest::newRow("name in capitals") << "zorv://Recharge"
                                          << "";
        QTest::newRow("unknown") << "zorv://settings"
                                 << "";
        QTest::newRow("nothing named") << "zorv://"
                                       << "";
        QTest::newRow("longer path") << "zorv://recharge/now"
                                     << "";
        // A query is not cut off before the name is compared, so "recharge?amount=5" matches
        // nothing.
        QTest::newRow("query") << "zorv://recharge?amount=5"
                               << "";
        QTest::newRow("other scheme") << "https://recharge"
                                      << "";
        QTest::newRow("bare name") << "recharge"
                                   << "";
    }

    void inAppDestination()
    {
        QFETCH(QString, address);
        // As in the test of addresses, zorv:: reaches past this slot to the function of the same
        // name.
        QTEST(zorv::inAppDestination(address), "destination");
    }

    // Image-only lines become image groups; everything else stays Markdown.
    void segments_data()
    {
        // The expected lists use the spelling that describe produces, with empty fields kept: an
        // image without a title ends in a bar.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("segments");

        // The blank line between the two image lines is what parts them; the next row has the same
        // shape without it and gives one group.
        QTest::newRow("prose, image, blank line, image: two groups")
            << "Here is what I made:\n![one](https://e.com/1.png)\n\n![two](https://e.com/2.png)"
            << QStringList{"md:Here is what I made:", "img:https://e.com/1.png|one|",
                           "img:https://e.com/2.png|two|"};
        QTest::newRow("consecutive image lines: one group")
            << "![a](https://e.com/a.png)\n![b](https://e.com/b.png)"
            << QStringList{"img:https://e.com/a.png|a| + https://e.com/b.png|b|"};
        QTest::newRow("title") << "![alt text](https://e.com/a.png \"A title\")"
                               << QStringList{"img:https://e.com/a.png|alt text|A title"};
        QTest::newRow("blanks around the image")
            << "  ![a](https://e.com/a.png)\t " << QStringList{"img:https://e.com/a.png|a|"};
        QTest::newRow("empty alternative text")
            << "![](https://e.com/a.png)" << QStringList{"img:https://e.com/a.png||"};
        QTest::newRow("Markdown around an image")
            << "Intro\n\n![a](https://e.com/a.png)\nOutro"
            << QStringList{"md:Intro", "img:https://e.com/a.png|a|", "md:Outro"};
        // A line must hold one image and nothing else to become a group. Anything more leaves the
        // line as Markdown, where the renderer turns the images into links.
        QTest::newRow("two images on one line stay Markdown")
            << "![a](https://e.com/a.png) ![b](https://e.com/b.png)"
            << QStringList{"md:![a](https://e.com/a.png) ![b](https://e.com/b.png)"};
        QTest::newRow("image inside a sentence stays Markdown")
            << "See ![a](https://e.com/a.png) here" << QStringList{"md:See ![a](https://e.com/a.png) here"};
        // The image is kept and just its address is emptied. The view can then still show a
        // placeholder with the alternative text.
        QTest::newRow("a refused address is emptied") << "![x](file:///etc/passwd)" << QStringList{"img:|x|"};
        QTest::newRow("Markdown trimmed") << "\n\n  Hello\n\n" << QStringList{"md:Hello"};
        // The carriage return must neither stay at the end of the prose nor keep the second line
        // from being seen as an image line.
        QTest::newRow("Windows line ends") << "Text\r\n![a](https://e.com/a.png)\r\n"
                                           << QStringList{"md:Text", "img:https://e.com/a.png|a|"};
        QTest::newRow("blank lines inside Markdown are kept") << "one\n\ntwo" << QStringList{"md:one\n\ntwo"};
        // The splitter has to follow fences: the first image line is sample code and stays in the
        // Markdown, while the one after the closing fence counts as an image again.
        QTest::newRow("an image line inside a fenced code block is code")
            << "```md\n![a](https://e.com/a.png)\n```\n![b](https://e.com/b.png)"
            << QStringList{"md:```md\n![a](https://e.com/a.png)\n```", "img:https://e.com/b.png|b|"};
        // A fence closes on a line with at least as many of the same characters. Three tildes
        // inside a block opened with four are content, so the image line after them is still code.
        QTest::newRow("a shorter fence does not close the block")
            << "~~~~\n~~~\n![a](https://e.com/a.png)\n~~~~" << QStringList{"md:~~~~\n~~~\n![a](https://e.com/a.png)\n~~~~"};
        // Empty and blank texts both give no segments at all, not one empty segment.
        QTest::newRow("empty text") << "" << QStringList{};
        QTest::newRow("blank text") << "  \n\t\n " << QStringList{};
    }

    void segments()
    {
        QFETCH(QString, text);
        // Comparing strings instead of the structs lets a failure print the segments in readable
        // form.
        QTEST(describe(splitAgentText(text)), "segments");
    }

    // The facts of the rendering that matter to the reader and to safety.
    void renderedHtml_data()
    {
        // Every string in "present" must occur in the joined HTML and none in "absent" may. An
        // empty list checks nothing on its side, so a row can test one direction alone.
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        // Raw HTML is never passed through as tags. The "present" strings show that it is escaped
        // and not dropped, so the reader still sees what the agent wrote.
        QTest::newRow("inline raw HTML is text")
            << "Press <kbd>Ctrl</kbd> <script>alert(1)</script>"
            << QStringList{"&lt;kbd&gt;Ctrl&lt;/kbd&gt;", "&lt;script&gt;alert(1)&lt;/script&gt;"}
            << QStringList{"<kbd>", "<script>"};
        QTest::newRow("block raw HTML is text")
            << "<div onclick=\"x()\">\nhello\n</div>"
            << QStringList{"&lt;div onclick=&quot;x()&quot;&gt;", "hello"} << QStringList{"<div onclick"};
        QTest::newRow("code spans are escaped")
            << "`<b>bold</b>`" << QStringList{"&lt;b&gt;bold&lt;/b&gt;"} << QStringList{"<b>bold"};
        // The lone bar under "absent" proves that the whole table was understood, since a line
        // left as prose would still contain its separators.
        QTest::newRow("table with alignments")
            << "| left | right | centre |\n|:--|--:|:-:|\n| 1 | 2 | 3 |"
            << QStringList{"<table", "<th align=\"left\">left</th>", "<th align=\"right\">right</th>",
                           "<th align=\"center\">centre</th>", "<td align=\"right\">2</td>"}
            << QStringList{"|"};
        QTest::newRow("task list") << "- [x] done\n- [ ] to do"
                                   << QStringList{"<li class=\"checked\">done</li>",
                                                  "<li class=\"unchecked\">to do</li>"}
                                   << QStringList{"[x]", "[ ]"};
        // One tilde on each side strikes text through just as two do.
        QTest::newRow("strike-through")
            << "~~gone~~ and ~kept~" << QStringList{"<s>gone</s>", "<s>kept</s>"} << QStringList{"~"};
        // The reference is numbered in place of its label: "src" becomes a raised 1, and the note
        // is listed with that same number.
        QTest::newRow("footnote") << "A claim.[^src]\n\n[^src]: The source."
                                  << QStringList{"<sup", ">1</sup>", "1. The source."}
                                  << QStringList{"[^src]"};
        QTest::newRow("autolink") << "See https://example.com/page now"
                                  << QStringList{"<a href=\"https://example.com/page\""} << QStringList{};
        QTest::newRow("www autolink")
            << "Visit www.example.com" << QStringList{"<a href=\"http://www.example.com\""} << QStringList{};
        // The link text survives and the whole href goes, so there is nothing left to click. The
        // same holds for each scheme that the address rule refuses.
        QTest::newRow("javascript link loses its address")
            << "[click me](javascript:alert(1))" << QStringList{"click me"}
            << QStringList{"href", "javascript"};
        QTest::newRow("ftp link loses its address")
            << "[files](ftp://example.com/x)" << QStringList{"files"} << QStringList{"href", "ftp:"};
        QTest::newRow("recharge link keeps its address")
            << "[here](zorv://recharge)" << QStringList{"<a href=\"zorv://recharge\""} << QStringList{};
        // The address contains a double quote. Written as it stands, it would end the href
        // attribute and the rest would become an attribute of its own; as an entity it stays part
        // of the address. The inner pair of brackets balances, so "(1)" belongs to the address
        // too.
        QTest::newRow("quotes in an address stay inside it")
            << "[x](https://e.com/\"onmouseover=alert(1))"
            << QStringList{"href=\"https://e.com/&quot;onmouseover=alert(1)\""}
            << QStringList{"\"onmouseover"};
        // Only an image alone on its line gets a card. One inside a sentence becomes a link to the
        // picture with the alternative text as its words.
        QTest::newRow("inline image becomes a link")
            << "Look: ![diagram](https://e.com/d.png) here"
            << QStringList{"<a href=\"https://e.com/d.png\"", "diagram"} << QStringList{"<img"};
        QTest::newRow("emphasis, strong, heading")
            << "# Title\n\n*it* and **bold**" << QStringList{"<h1>Title</h1>", "<i>it</i>", "<b>bold</b>"}
            << QStringList{};
        // Qt numbers its lists from 1: one that starts elsewhere is numbered by the renderer.
        QTest::newRow("ordered list keeps its start")
            << "3. three\n4. four"
            << QStringList{">3.&nbsp;</td><td>three</td>", ">4.&nbsp;</td><td>four</td>"}
            << QStringList{"<ol"};
        // Here Qt's own list gives the right numbers, so the plain ol element is used and no
        // number cells are written.
        QTest::newRow("ordered list from 1")
            << "1. one\n2. two" << QStringList{"<ol><li>one</li><li>two</li></ol>"}
            << QStringList{"&nbsp;</td>"};
        // A numbered list from 5 is written as table rows, where the "checked" class of a list
        // item is of no use. The renderer therefore writes a ballot box character after the
        // number.
        QTest::newRow("task in a numbered list")
            << "5. [x] done" << QStringList{"5.&nbsp;</td><td>\u2612 done"} << QStringList{"[x]"};
    }

    void renderedHtml()
    {
        QFETCH(QString, markdown);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        // The blocks are joined first, so a row need not know in which block its text ends up.
        const QString html = htmlOf(renderMarkdown(markdown));
        for (const QString &part : present)
            QVERIFY2(html.contains(part), qPrintable(part + QStringLiteral(" not in ") + html));
        for (const QString &part : absent)
            QVERIFY2(!html.contains(part), qPrintable(part + QStringLiteral(" in ") + html));
    }

    // Code blocks and rules stand on their own between the prose around them.
    void blocks_data()
    {
        // The kinds are given as kindsOf spells them, one word per block, which also pins down how
        // many blocks there are.
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("kinds");

        // Paragraphs and lists that follow one another share one rich block; a new block begins
        // when code or a rule comes between them.
        QTest::newRow("prose only") << "one\n\ntwo\n\n- three"
                                    << "rich";
        QTest::newRow("code between prose") << "Intro\n\n```python\nprint(1)\n```\n\nAfter"
                                            << "rich,code,rich";
        QTest::newRow("code alone") << "```\nx\n```"
                                    << "code";
        QTest::newRow("indented code") << "Intro\n\n    indented\n"
                                       << "rich,code";
        QTest::newRow("rule") << "above\n\n---\n\nbelow"
                              << "rich,rule,rich";
        // Footnotes add two blocks of their own at the end: the rule, then the list of notes.
        QTest::newRow("footnotes under a rule") << "Text[^1]\n\n[^1]: Note"
                                                << "rich,rule,rich";
        // Only code at the top level gets a block of its own. Taking it out of a list item would
        // tear the list apart, so nested code is rendered inside the rich text.
        QTest::newRow("code in a list stays in the prose") << "- item\n\n  ```\n  code\n  ```"
                                                           << "rich";
        QTest::newRow("nothing") << ""
                                 << "";
    }

    void blocks()
    {
        QFETCH(QString, markdown);
        QTEST(kindsOf(renderMarkdown(markdown)), "kinds");
    }

    // A reference finds its definition across an image line that splits the text in two.
    void definitionsReachAcrossImageLines()
    {
        // Both uses stand before the image line and both definitions after it. If each part were
        // rendered alone, "[^src]" would stay on screen as typed and "[the guide][g]" would have
        // no address.
        const QList<AgentTextRow> rows = agentTextRows(
            QStringLiteral("A claim.[^src] See [the guide][g].\n![pic](https://e.com/p.png)\n\n[^src]: The source.\n[g]: https://e.com/guide"),
            {});
        QCOMPARE(rows[0].kind, AgentTextRow::Kind::RichText);
        QVERIFY(rows[0].html.contains(QStringLiteral("href=\"https://e.com/guide\"")));
        // The footnote goes under its own rule, before the image row.
        QVERIFY(std::any_of(rows.begin(), rows.end(),
                            [](const AgentTextRow &row) { return row.html.contains(QStringLiteral("The source.")); }));
        // After the image there are only definitions, which show nothing where they stand. No
        // prose row may follow, so the images row is the last.
        QCOMPARE(rows.back().kind, AgentTextRow::Kind::Images);
        for (const AgentTextRow &row : rows)
            QVERIFY2(!row.html.contains(QStringLiteral("[^src]")), qPrintable(row.html));
    }

    void codeBlock()
    {
        // The language field keeps the whole line after the opening fence, title included. The
        // code is plain text, with "<" and quotes unescaped and no line break at the end, ready to
        // be copied as it is.
        const QList<MarkdownBlock> blocks = renderMarkdown(
            QStringLiteral("```python title=\"demo.py\"\nif a < b:\n    print(\"<ok>\")\n```"));
        QCOMPARE(blocks.size(), 1);
        QCOMPARE(blocks[0].kind, MarkdownBlock::Kind::Code);
        QCOMPARE(blocks[0].language, QStringLiteral("python title=\"demo.py\""));
        QCOMPARE(blocks[0].code, QStringLiteral("if a < b:\n    print(\"<ok>\")"));
        QVERIFY(blocks[0].html.isEmpty());
    }

    // Long prose is cut into several blocks, never inside a list item, and a cut ordered list
    // goes on with the next number.
    void longProseIsCut()
    {
        QString markdown;
        // The number is written twice in each item, as its marker and in its words. The check
        // below can then tell a wrong number from an item that is in the wrong place.
        for (int i = 1; i <= 3000; ++i)
            markdown += QStringLiteral("%1. item number %1 with some words\n").arg(i);
        const QList<MarkdownBlock> blocks = renderMarkdown(markdown);
        QVERIFY2(blocks.size() > 3, qPrintable(QString::number(blocks.size())));
        // Matches just the rows the renderer numbers itself. The first group is the number shown,
        // the second the one in the item's own words.
        static const QRegularExpression numbered(
            QStringLiteral(">(\\d+)\\.&nbsp;</td><td>item number (\\d+) "));
        // Runs on across all blocks. If the first block held 800 list items, the first numbered
        // row after it would have to show "801." and contain "item number 801".
        int items = 0;
        for (const MarkdownBlock &block : blocks) {
            QCOMPARE(block.kind, MarkdownBlock::Kind::RichText);
            // The first block is Qt's own list; the others number their rows themselves.
            items += int(block.html.count(QStringLiteral("<li>")));
            for (auto it = numbered.globalMatch(block.html); it.hasNext();) {
                const QRegularExpressionMatch row = it.next();
                ++items;
                QCOMPARE(row.captured(1).toInt(), items);
                QCOMPARE(row.captured(2).toInt(), items);
            }
            // Each text cell must be closed in the block that opens it, which fails if a cut falls
            // inside an item.
            QCOMPARE(block.html.count(QStringLiteral("<td>")),
                     block.html.count(QStringLiteral("</td></tr>")));
        }
        // Together with the steady count above, this shows that no item was lost or repeated at a
        // cut.
        QCOMPARE(items, 3000);
    }

    // Hostile input: deep nesting and megabytes finish quickly, keep their text, and give rich
    // text that Qt lays out quickly too.
    void hostileInput_data()
    {
        // "kept" is looked for in the rendered HTML, so it is spelled with entities where the text
        // has markup characters. It proves that speed was not bought by dropping the text.
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("kept");

        // Used as the nesting depth, and also as the number of columns in the table below.
        const int deep = 10000;
        QTest::newRow("block quotes")
            << repeated(QStringLiteral(">"), deep) + QStringLiteral(" innermost") << "innermost";
        QTest::newRow("block quotes with spaces")
            << repeated(QStringLiteral("> "), deep) + QStringLiteral("innermost") << "innermost";
        QTest::newRow("bullet lists")
            << repeated(QStringLiteral("- "), deep) + QStringLiteral("innermost") << "innermost";
        QTest::newRow("ordered lists")
            << repeated(QStringLiteral("1. "), deep) + QStringLiteral("innermost") << "innermost";
        QTest::newRow("emphasis") << repeated(QStringLiteral("*"), deep) + QStringLiteral("innermost") +
                                         repeated(QStringLiteral("*"), deep)
                                  << "innermost";
        QTest::newRow("underscores") << repeated(QStringLiteral("_"), deep) + QStringLiteral("innermost") +
                                            repeated(QStringLiteral("_"), deep)
                                     << "innermost";
        QTest::newRow("brackets") << repeated(QStringLiteral("["), deep) + QStringLiteral("innermost") +
                                         repeated(QStringLiteral("]"), deep)
                                  << "innermost";
        QTest::newRow("links") << repeated(QStringLiteral("["), deep) + QStringLiteral("innermost") +
                                      repeated(QStringLiteral("](https://e.com)"), deep)
                               << "innermost";
        QTest::newRow("images") << repeated(QStringLiteral("!["), deep) + QStringLiteral("innermost") +
                                       repeated(QStringLiteral("](https://e.com/i.png)"), deep)
                                << "innermost";
        QTest::newRow("strike-through")
            << repeated(QStringLiteral("~~x "), deep) + QStringLiteral("innermost") +
                   repeated(QStringLiteral(" y~~"), deep)
            << "innermost";
        // Each "> - " opens two levels, a quote and a list, so half as many repeats give the same
        // depth of 10,000.
        QTest::newRow("quotes and lists mixed")
            << repeated(QStringLiteral("> - "), deep / 2) + QStringLiteral("innermost") << "innermost";
        // The header, the line of dashes and the body row must have the same 10,000 cells, hence
        // "first" plus 9,999 others; a header and a dash line of different lengths would make no
        // table.
        QTest::newRow("table of 10,000 columns")
            << repeated(QStringLiteral("| h "), deep) + QStringLiteral("|\n") +
                   repeated(QStringLiteral("|---"), deep) + QStringLiteral("|\n") +
                   QStringLiteral("| first ") + repeated(QStringLiteral("| c "), deep - 1) +
                   QStringLiteral("|")
            << "first";
        // The last rows are long rather than deep: 1 << 20 is 1,048,576 characters, and 1 << 19
        // repeats of two characters come to the same length.
        QTest::newRow("1 MB answer") << longAnswer(1 << 20) << "A quoted remark";
        QTest::newRow("1 MB of one line")
            << repeated(QStringLiteral("word "), 1 << 18) + QStringLiteral("end") << "end";
        QTest::newRow("1 MB of emphasis pairs")
            << repeated(QStringLiteral("*a"), 1 << 19) + QStringLiteral(" end") << "end";
        QTest::newRow("1 MB of open brackets")
            << repeated(QStringLiteral("[a"), 1 << 19) + QStringLiteral(" end") << "end";
        // The escaped form is what has to survive, so this row also shows that raw tags are turned
        // into text at this size.
        QTest::newRow("1 MB of raw HTML") << repeated(QStringLiteral("<div>"), 1 << 18) << "&lt;div&gt;";
    }

    void hostileInput()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, kept);
        QElapsedTimer timer;
        timer.start();
        const QList<MarkdownBlock> blocks = renderMarkdown(markdown);
        // Taken before any check, so the limit covers the rendering alone. The four seconds are
        // stretched by timeScale for slow builds.
        const qint64 renderMs = timer.elapsed();
        QVERIFY2(renderMs < 4000 * timeScale(), qPrintable(QStringLiteral("%1 ms").arg(renderMs)));
        QVERIFY(!blocks.isEmpty());

        bool keptFound = false;
        qint64 layoutMs = 0;
        for (const MarkdownBlock &block : blocks) {
            // Long input is cut into many blocks and the text may land in any of them, so finding
            // it once is enough.
            keptFound = keptFound || block.html.contains(kept);
            // Qt's rich text must be able to take each block; deep nesting would make it crawl.
            QVERIFY2(block.html.count(QStringLiteral("<table")) <= 80, "nesting or cutting failed");
            // Counts the lists in one block, side by side or nested, so the limit bounds both.
            // "<ol" has no closing bracket here because the tag may carry attributes.
            QVERIFY2(block.html.count(QStringLiteral("<ul>")) + block.html.count(QStringLiteral("<ol")) <=
                         600,
                     "nesting or cutting failed");
            // Code has no HTML to lay out, and blocks above 200,000 characters are left out of the
            // timing. The checks above have already been made for them.
            if (block.kind != MarkdownBlock::Kind::RichText || block.html.size() > 200000)
                continue;
            timer.restart();
            QTextDocument document;
            document.setHtml(block.html);
            // With a width the text has to be wrapped, and asking for the size then makes Qt do
            // the layout. Without these two calls the time would cover little more than reading
            // the HTML.
            document.setTextWidth(600);
            (void)document.size();
            // The slowest single block counts, not the sum of them.
            layoutMs = std::max(layoutMs, timer.elapsed());
        }
        QVERIFY2(keptFound, qPrintable(kept));
        QVERIFY2(layoutMs < 1000 * timeScale(),
                 qPrintable(QStringLiteral("a block took %1 ms").arg(layoutMs)));
    }

    // The rows follow the text in place: unchanged rows are left alone.
    void documentRows()
    {
        AgentTextDocument document;
        // Listens to the model's signals and fails the test when they contradict its rows, for
        // example when rows are inserted without being announced. The other model tests below
        // attach one as well.
        QAbstractItemModelTester tester(&document, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Checked at the very end and never cleared: no change in this test may reset the model,
        // since a reset makes views build all their delegates again.
        QSignalSpy resets(&document, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&document, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&document, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&document, &QAbstractItemModel::rowsRemoved);

        document.setText(QStringLiteral("Intro\n\n```sh\nls\n```\n\nMiddle"));
        QCOMPARE(document.rowCount(), 3);
        QCOMPARE(document.data(document.index(0), AgentTextDocument::KindRole).toString(),
                 QStringLiteral("rich"));
        QCOMPARE(document.data(document.index(1), AgentTextDocument::KindRole).toString(),
                 QStringLiteral("code"));
        QCOMPARE(document.data(document.index(1), AgentTextDocument::CodeRole).toString(),
                 QStringLiteral("ls"));
        QCOMPARE(document.data(document.index(1), AgentTextDocument::LanguageRole).toString(),
                 QStringLiteral("sh"));
        // Forgets the first fill, so that the count below is about the growth alone. "changed" is
        // not cleared, so its count of one also shows that the first fill reported no changed
        // rows.
        inserted.clear();

        // The text grows: the last row changes, a new one comes at the end, the others stay.
        document.setText(
            QStringLiteral("Intro\n\n```sh\nls\n```\n\nMiddle part\n\n![pic](https://e.com/p.png \"P\")"));
        QCOMPARE(document.rowCount(), 4);
        QCOMPARE(changed.size(), 1);
        // The first two arguments of dataChanged are the top and bottom index. Both being row 2
        // means that "Middle" alone was updated and the rows above it were left untouched.
        QCOMPARE(changed[0][0].toModelIndex().row(), 2);
        QCOMPARE(changed[0][1].toModelIndex().row(), 2);
        QCOMPARE(inserted.size(), 1);
        // Argument 1 of rowsInserted is the first new row, after the parent index at 0.
        QCOMPARE(inserted[0][1].toInt(), 3);
        QCOMPARE(document.data(document.index(3), AgentTextDocument::KindRole).toString(),
                 QStringLiteral("images"));
        // For QML the images come as a list of maps with the keys "url", "alt" and "title".
        const QVariantList images = document.data(document.index(3), AgentTextDocument::ImagesRole).toList();
        QCOMPARE(images.size(), 1);
        QCOMPARE(images[0].toMap().value("url").toString(), QStringLiteral("https://e.com/p.png"));
        QCOMPARE(images[0].toMap().value("alt").toString(), QStringLiteral("pic"));
        QCOMPARE(images[0].toMap().value("title").toString(), QStringLiteral("P"));

        // The same text again changes nothing.
        changed.clear();
        inserted.clear();
        document.setText(document.text());
        QCOMPARE(changed.size(), 0);
        QCOMPARE(inserted.size(), 0);

        // A row that turns into another kind is replaced, so a view makes the right delegate.
        document.setText(QStringLiteral("Intro\n\n```sh\nls\n```\n\n---"));
        QCOMPARE(document.rowCount(), 3);
        QCOMPARE(document.data(document.index(2), AgentTextDocument::KindRole).toString(),
                 QStringLiteral("rule"));
        // A view picks its delegate by kind when the row is made, so turning prose into a rule by
        // dataChanged would leave the wrong delegate in place. The change has to come as a removal
        // and an insertion.
        QCOMPARE(changed.size(), 0);
        QVERIFY(!removed.isEmpty());

        // Shrinking to nothing empties the list.
        document.setText(QString());
        QCOMPARE(document.rowCount(), 0);
        QCOMPARE(resets.size(), 0);
    }

    // Many rows are handed out in slices: the first ones at once, the rest after the views have
    // had their turn, so a window never waits long for its next frame.
    void rowsInSlices()
    {
        AgentTextDocument document;
        QAbstractItemModelTester tester(&document, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A view that takes its time over every row.
        connect(&document, &QAbstractItemModel::rowsInserted, this, [] { QThread::msleep(2); });
        QString text;
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral("```\nblock %1\n```\n").arg(i);
        // Guards the setup: a text above the limit is rendered on a worker thread, and rows()
        // would not be filled yet when the next checks read it.
        QVERIFY(text.size() <= AgentTextDocument::SynchronousLimit);

        document.setText(text);
        // rows() holds the complete result at once, while rowCount() tells views only about the
        // rows handed out so far. rendering() stays true until the two agree.
        QCOMPARE(document.rows().size(), 40);
        QCOMPARE(document.rowCount(), AgentTextDocument::ImmediateRows);
        QCOMPARE(document.count(), AgentTextDocument::ImmediateRows);
        QVERIFY(document.rendering());
        // The waiting turns the event loop, which is what lets the remaining slices through.
        QTRY_COMPARE(document.rowCount(), 40);
        QVERIFY(!document.rendering());
        QCOMPARE(document.data(document.index(39), AgentTextDocument::CodeRole).toString(),
                 QStringLiteral("block 39"));

        // A shorter text while rows are still being handed out: no row beyond it appears.
        document.setText(text);
        // These calls follow one another without a turn of the event loop, so slices from the
        // first text are still due. They must be given up, or old rows would be added to the new
        // ones.
        document.setText(QString());
        // Cuts just before the fence of block 20: the four characters taken off are the three
        // backticks and the line break in front of its text. Blocks 0 to 19 remain, which makes 20
        // rows.
        document.setText(text.left(text.indexOf(QStringLiteral("block 20")) - 4));
        QTRY_VERIFY(!document.rendering());
        QCOMPARE(document.rowCount(), 20);
    }

    // A long text renders on a worker thread; of texts that arrive meanwhile, only the last shows.
    void longTextRendersInBackground()
    {
        AgentTextDocument document;
        QAbstractItemModelTester tester(&document, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Collects the first row's HTML at each insertion or change. Looking only at the final
        // state would miss an older text that was shown for a moment and then replaced.
        QStringList firstRows;
        const auto record = [&] {
            if (document.rowCount() > 0)
                firstRows.append(document.data(document.index(0), AgentTextDocument::HtmlRole).toString());
        };
        connect(&document, &QAbstractItemModel::dataChanged, this, record);
        connect(&document, &QAbstractItemModel::rowsInserted, this, record);

        // Long enough to pass the limit for rendering at once, which the two checks after the
        // first setText confirm.
        const QString body = longAnswer(200000);
        document.setText(QStringLiteral("# First\n\n") + body);
        QVERIFY(document.rendering());
        QCOMPARE(document.rowCount(), 0); // nothing was rendered on this thread
        // Both texts are set while the first is still being rendered. "Second" must never be
        // shown, even though it was the current text for a while.
        document.setText(QStringLiteral("# Second\n\n") + body);
        document.setText(QStringLiteral("# Third\n\n") + body);
        QTRY_VERIFY_WITH_TIMEOUT(!document.rendering(), 20000 * timeScale());
        // The worker must give the same rows as a direct call. The document's own codeFamily is
        // passed along, so that both sides render with the same options.
        QCOMPARE(document.rows(), agentTextRows(document.text(), {.codeFamily = document.codeFamily()}));
        // Without this, the loop after it would pass with nothing recorded.
        QVERIFY(!firstRows.isEmpty());
        for (const QString &html : firstRows)
            QVERIFY(html.contains(QStringLiteral("Third")));

        // A short text meanwhile is shown at once, and the long one under way does not replace it.
        document.setText(QStringLiteral("# Fourth\n\n") + body);
        // The short text must arrive while this one is still being rendered, or the rest of the
        // test would prove nothing.
        QVERIFY(document.rendering());
        document.setText(QStringLiteral("short"));
        QVERIFY(!document.rendering());
        QCOMPARE(document.rowCount(), 1);
        // There is no signal to wait for when something must not happen, so a fixed time is given
        // in which the abandoned rendering can finish and try to deliver.
        QTest::qWait(1500 * timeScale());
        QCOMPARE(document.rowCount(), 1);
        QVERIFY(document.data(document.index(0), AgentTextDocument::HtmlRole).toString().contains("short"));
    }

    void copyText()
    {
        Clipboard clipboard;
        QSignalSpy copiedChanges(&clipboard, &Clipboard::copiedChanged);
        QVERIFY(clipboard.copyText(QStringLiteral("some code")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("some code"));
        QVERIFY(clipboard.copied());
        QElapsedTimer timer;
        timer.start();
        // The flag falls back by itself while the event loop runs. It has to last at least 1.3
        // seconds, so that a reader can notice it, and be gone within 3.
        QTRY_VERIFY_WITH_TIMEOUT(!clipboard.copied(), 3000);
        QVERIFY2(timer.elapsed() >= 1300, qPrintable(QString::number(timer.elapsed())));
        // One change when the flag goes on and one when it goes off, with none in between.
        QCOMPARE(copiedChanges.size(), 2);
    }

    void dataUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("mediaType");

        // "AAEC" stands for the values 0, 0, 4 and 2 of six bits each, which make the three bytes
        // 0, 1 and 2. The length is given because the first byte is zero and would otherwise end
        // the array at once.
        QTest::newRow("base64") << "data:image/png;base64,AAEC" << QByteArray("\x00\x01\x02", 3)
                                << "image/png";
        // Without "base64" the data is percent-encoded, so %3C becomes "<". The charset is not
        // part of the media type that is returned.
        QTest::newRow("parameters dropped")
            << "data:image/svg+xml;charset=utf-8,%3Csvg%3E" << QByteArray("<svg>") << "image/svg+xml";
        // The scheme, the type and the word "base64" are all read without regard to case, and the
        // type comes back in lower case.
        QTest::newRow("capitals") << "DATA:Image/JPEG;BASE64,AAEC" << QByteArray("\x00\x01\x02", 3)
                                  << "image/jpeg";
        // Bad data gives no bytes but still a type, whereas the two rows after it, which aren't
        // data addresses at all, give neither.
        QTest::newRow("broken base64") << "data:image/png;base64,%%%" << QByteArray() << "image/png";
        QTest::newRow("no comma") << "data:image/png" << QByteArray() << "";
        QTest::newRow("not a data address") << "https://e.com/a.png" << QByteArray() << "";
    }

    void dataUrl()
    {
        QFETCH(QString, url);
        const Clipboard::Payload payload = Clipboard::decodeDataUrl(url);
        QTEST(payload.bytes, "bytes");
        QTEST(payload.mediaType, "mediaType");
    }

    // Copy image: a picture that can be read goes on the clipboard as PNG, whatever its type;
    // anything else fails and leaves the clipboard as it was.
    void copyImage_data()
    {
        QTest::addColumn<QString>("path"); // on the test server; a whole address when it has a scheme
        QTest::addColumn<bool>("copies");

        QTest::newRow("data address") << "data:image/png;base64," + QString::fromLatin1(pngBytes(Qt::red).toBase64())
                                      << true;
        QTest::newRow("served PNG") << "/picture.png" << true;
        QTest::newRow("served JPEG") << "/picture.jpg" << true;
        // Served as plain bytes, so the content has to decide whether it is a picture and not the
        // type the server states.
        QTest::newRow("served without a type") << "/untyped" << true;
        QTest::newRow("served page") << "/page" << false;
        QTest::newRow("served broken PNG") << "/broken.png" << false;
        QTest::newRow("broken data address") << "data:image/png;base64,iVBORw0KGgoAAAA" << false;
        QTest::newRow("missing") << "/missing.png" << false;
        QTest::newRow("unreachable") << "http://127.0.0.1:1/a.png" << false;
        // There is no page address to resolve it against, so it can't be fetched.
        QTest::newRow("relative address") << "images/a.png" << false;
        QTest::newRow("refused scheme") << "ftp://example.com/a.png" << false;
    }

    void copyImage()
    {
        QFETCH(QString, path);
        QFETCH(bool, copies);
        const QByteArray png = pngBytes(Qt::red);
        // Eight by eight, unlike the PNG, and in a format without transparency, which JPEG does
        // not have.
        QImage redImage(8, 8, QImage::Format_RGB32);
        redImage.fill(Qt::red);
        QByteArray jpeg;
        QBuffer jpegBuffer(&jpeg);
        jpegBuffer.open(QIODevice::WriteOnly);
        QVERIFY(redImage.save(&jpegBuffer, "JPEG"));
        FakeServer server;
        // The media type carries a parameter on purpose: it must not keep the answer from being
        // taken as a picture. The handlers hold their own copies of the bytes.
        server.http().route(QStringLiteral("/picture.png"), [png] {
            return QHttpServerResponse(QByteArrayLiteral("image/png; charset=binary"), png);
        });
        server.http().route(QStringLiteral("/picture.jpg"), [jpeg] {
            return QHttpServerResponse(QByteArrayLiteral("image/jpeg"), jpeg);
        });
        server.http().route(QStringLiteral("/untyped"), [png] {
            return QHttpServerResponse(QByteArrayLiteral("application/octet-stream"), png);
        });
        server.http().route(QStringLiteral("/page"), [] {
            return QHttpServerResponse(QByteArrayLiteral("text/html"), QByteArrayLiteral("<html></html>"));
        });
        // Twenty bytes reach just past the width in the PNG header, so the data begins like a
        // picture but can't be decoded.
        server.http().route(QStringLiteral("/broken.png"), [png] {
            return QHttpServerResponse(QByteArrayLiteral("image/png"), png.left(20));
        });
        QVERIFY(server.listen());
        const QString url = path.startsWith(u'/') ? server.url().toString() + path : path;

        // Known text is put on the clipboard first, so that a failed copy can be shown to have
        // left it alone.
        const QString before = QStringLiteral("held before the copy");
        QGuiApplication::clipboard()->setText(before);
        Clipboard clipboard;
        QSignalSpy copied(&clipboard, &Clipboard::imageCopied);
        clipboard.copyImage(url);
        // imageCopied comes exactly once for each copy, whether it worked or not, and its argument
        // says which.
        QTRY_COMPARE_WITH_TIMEOUT(copied.size(), 1, 10000 * timeScale());
        QCOMPARE(copied[0][0].toBool(), copies);
        QCOMPARE(clipboard.copied(), copies);
        // By the time the signal arrives the clipboard is no longer busy, so a listener may start
        // the next copy from it.
        QVERIFY(!clipboard.busy());
        const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(mime);
        if (!copies) {
            QCOMPARE(mime->text(), before);
            QVERIFY(!mime->hasImage());
            return;
        }
        QVERIFY(mime->hasImage());
        // JPEG loses a little colour, so nearly full red is accepted rather than exactly 255.
        QVERIFY(qvariant_cast<QImage>(mime->imageData()).pixelColor(0, 0).red() > 240);
        // The picture is offered as PNG data besides the plain image, whatever type it was fetched
        // as.
        const QByteArray written = mime->data(QStringLiteral("image/png"));
        QVERIFY(written.startsWith("\x89PNG"));
        const QImage pasted = QImage::fromData(written, "PNG");
        // The JPEG must keep its 8 by 8 and the others their 8 by 6, so the picture is converted
        // but not scaled.
        QCOMPARE(pasted.size(), path.endsWith(u".jpg") ? redImage.size() : QImage::fromData(png).size());
        QVERIFY(pasted.pixelColor(0, 0).red() > 240);
    }

    void copyImageWithoutAddress()
    {
        Clipboard clipboard;
        QSignalSpy copied(&clipboard, &Clipboard::imageCopied);
        clipboard.copyImage(QString());
        // Even with nothing to fetch the answer comes, as a failure, so a caller that waits for
        // the signal isn't left waiting.
        QTRY_COMPARE(copied.size(), 1);
        QVERIFY(!copied[0][0].toBool());
        QVERIFY(!clipboard.copied());
    }

    // The view: prose, code with its copy button, image cards; links reach the thread checked.
    void view()
    {
        // Declared before the window so that it is destroyed after it; the engine is given a
        // pointer to it and may use it for as long as the window lives.
        EnglishTexts texts;
        QQuickView window;
        Translator::provide(window.engine(), &texts);
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        const QString text =
            QStringLiteral("Top up [here](zorv://recharge) or [there](javascript:alert(1)).\n\n"
                           "```sh\nzorv --version\n```\n\n"
                           "![missing](ftp://example.com/a.png)\n");
        // The initial properties are read when the source is loaded, so they must be set before
        // setSource. The same goes for the texts and the import path above.
        window.setInitialProperties({{"text", text}});
        window.resize(600, 600);
        window.setColor(QColor(QStringLiteral("#050505")));
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Conversation/AgentText.qml")));
        QVERIFY2(window.rootObject(),
                 qPrintable(window.errors().isEmpty() ? QString() : window.errors().first().toString()));
        QQuickItem *root = window.rootObject();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // linkActivated is found on the QML object by name, so the string form of the signal is
        // used.
        QSignalSpy links(root, SIGNAL(linkActivated(QString)));

        // The walk is breadth first with siblings in order, so the prose, which comes first in the
        // text, is entry 0 and the code entry 1.
        const QList<QQuickItem *> edits = itemsOfClass(root, "QQuickTextEdit");
        QCOMPARE(edits.size(), 2); // the prose and the code
        QQuickItem *prose = edits[0];

        // Click on each link's text: the allowed one reaches the thread, the refused one does nothing.
        const auto clickWord = [&](const QString &word) {
            QString shown;
            QMetaObject::invokeMethod(prose, "getText", Q_RETURN_ARG(QString, shown), Q_ARG(int, 0),
                                      Q_ARG(int, prose->property("length").toInt()));
            // One past the start of the word puts the point inside it. The shown text begins "Top
            // up here or there", so "here" is found at 7 and clicked at 8. That it also occurs
            // inside "there" does no harm, as the first match counts.
            const int position = int(shown.indexOf(word)) + 1;
            QRectF rect;
            QMetaObject::invokeMethod(prose, "positionToRectangle", Q_RETURN_ARG(QRectF, rect),
                                      Q_ARG(int, position));
            // The rectangle is in the coordinates of the text item, while the mouse event needs
            // those of the window.
            const QPointF point = prose->mapToScene(rect.center());
            QTest::mouseClick(&window, Qt::LeftButton, {}, point.toPoint());
        };
        clickWord(QStringLiteral("here"));
        QTRY_COMPARE(links.size(), 1);
        QCOMPARE(links[0][0].toString(), QStringLiteral("zorv://recharge"));
        clickWord(QStringLiteral("there"));
        // A refused link sends nothing that could be waited for, so the test allows a short time
        // and checks that the count is still one.
        QTest::qWait(100);
        QCOMPARE(links.size(), 1);

        // The code block copies its text and says so.
        QGuiApplication::clipboard()->clear();
        QQuickItem *copy = viewdriver::find(window, QStringLiteral("codeCopy"));
        QVERIFY(copy);
        QCOMPARE(copy->property("text").toString(), QStringLiteral("Copy"));
        viewdriver::click(window, copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("zorv --version"));
        QCOMPARE(copy->property("text").toString(), QStringLiteral("Copied"));
        // The label goes back by itself when the copied state ends, and the button is then ready
        // for the next copy.
        QTRY_COMPARE_WITH_TIMEOUT(copy->property("text").toString(), QStringLiteral("Copy"), 3000);

        // The image with a refused address is a placeholder without actions.
        QQuickItem *unavailable = viewdriver::find(window, QStringLiteral("imageUnavailable"));
        QVERIFY(unavailable && unavailable->isVisible());
        // With no address there is nothing to enlarge, so the button for it must not be shown.
        QVERIFY(!viewdriver::shown(window, QStringLiteral("imageExpand")));

        if (const QByteArray folder = qgetenv("ZORV_SCREENSHOT_DIR"); !folder.isEmpty())
            window.grabWindow().save(QString::fromLocal8Bit(folder) + "/agenttext.png");
    }

    // Of a long answer only the rows in the part of it in view are drawn: the thread tells each
    // answer which part that is.
    void rowsOutsideTheViewAreNotDrawn_data()
    {
        // The two numbers bound the visible part along the answer's height. "drawn" lists the rows
        // from top to bottom.
        QTest::addColumn<double>("viewTop");
        QTest::addColumn<double>("viewBottom");
        QTest::addColumn<QList<bool>>("drawn");
        // Infinite bounds stand for a view that was never told a range, where no row may be
        // hidden.
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("all of it, unless told") << -inf << inf << QList<bool>{true, true, true, true, true};
        QTest::newRow("the top only") << -100.0 << 10.0 << QList<bool>{true, false, false, false, false};
        QTest::newRow("below the end") << 1e6 << 2e6 << QList<bool>{false, false, false, false, false};
    }
    void rowsOutsideTheViewAreNotDrawn()
    {
        QFETCH(double, viewTop);
        QFETCH(double, viewBottom);
        QFETCH(QList<bool>, drawn);
        EnglishTexts texts;
        QQuickView window;
        Translator::provide(window.engine(), &texts);
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        QString text;
        // Prose and code take turns: blocks 0, 2 and 4 are long paragraphs, 1 and 3 have twenty
        // lines of code. The first row is then far taller than 10 pixels, so a view ending at 10
        // touches that row alone.
        for (int block = 0; block < 5; ++block) {
            text += block % 2 ? QStringLiteral("```\n%1\n```\n\n").arg(QStringLiteral("code line\n").repeated(20))
                              : QStringLiteral("%1\n\n").arg(QStringLiteral("A paragraph of prose. ").repeated(60));
        }
        window.setInitialProperties({{"text", text}});
        window.resize(600, 600);
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Conversation/AgentText.qml")));
        QVERIFY2(window.rootObject(),
                 qPrintable(window.errors().isEmpty() ? QString() : window.errors().first().toString()));
        QQuickItem *root = window.rootObject();
        // setProperty returns true only for a property the object really declares, so a renamed
        // property in the QML file fails here instead of being silently added to the object.
        QVERIFY(root->setProperty("viewTop", viewTop));
        QVERIFY(root->setProperty("viewBottom", viewBottom));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<QQuickItem *> rows;
        // The function is called anew on each try, so the children are collected again until all
        // five rows are there and laid out.
        QTRY_VERIFY([&] {
            rows.clear();
            for (QQuickItem *child : root->childItems()) {
                // Passes over children that take up no height, which includes rows whose layout is
                // not done yet.
                if (child->height() > 0)
                    rows << child;
            }
            // childItems gives the stacking order, which need not be the order from top to bottom.
            std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
            // Laid out: each row below the one before.
            return rows.size() == 5 && !root->property("rendering").toBool() && rows[1]->y() > 0 &&
                   rows[4]->y() > rows[3]->y();
        }());
        // Rows out of view become transparent and are not removed, so they keep their height and
        // the rows below them stay in place.
        for (qsizetype row = 0; row < rows.size(); ++row)
            QCOMPARE(rows[row]->opacity() > 0, drawn[row]);
    }

    // A picture that fails to load turns its card into the placeholder; one that loads keeps its
    // actions, and Expand opens the lightbox, which any click closes.
    void imageCards()
    {
        const QByteArray png = pngBytes(Qt::blue);
        FakeServer server;
        server.http().route(QStringLiteral("/ok.png"),
                            [png] { return QHttpServerResponse(QByteArrayLiteral("image/png"), png); });
        QVERIFY(server.listen());
        const QString base = server.url().toString();
        // Must be set before the picture is requested. Qt Test also fails the test if the warning
        // never comes, so this checks that the second picture really was asked for and refused.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("broken.png - server replied: Not Found")));

        EnglishTexts texts;
        QQuickView window;
        Translator::provide(window.engine(), &texts);
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        // Both %1 marks get the server's address. The two image lines follow one another directly,
        // so they form one group with two cards.
        window.setInitialProperties(
            {{"text", QStringLiteral("![fine](%1/ok.png)\n![broken](%1/broken.png)").arg(base)}});
        window.resize(600, 500);
        window.setColor(QColor(QStringLiteral("#050505")));
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Conversation/AgentText.qml")));
        QVERIFY(window.rootObject());
        QQuickItem *root = window.rootObject();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Both cards contain the placeholder and the expand button from the start; what differs
        // later is which of them is visible.
        const QList<QQuickItem *> cards = findAll(root, QStringLiteral("imageCard"));
        QCOMPARE(cards.size(), 2);
        // Loading runs in the background, so the broken card is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(findAll(cards[1], QStringLiteral("imageUnavailable")).value(0)->isVisible(),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!findAll(cards[0], QStringLiteral("imageUnavailable")).value(0)->isVisible(),
                                 10000);
        QQuickItem *expand = findAll(cards[0], QStringLiteral("imageExpand")).value(0);
        QVERIFY(expand && expand->isVisible());
        QVERIFY(!findAll(cards[1], QStringLiteral("imageExpand")).value(0)->isVisible());

        viewdriver::click(window, expand);
        QTRY_VERIFY(viewdriver::shown(window, QStringLiteral("lightboxCollapse")));
        if (const QByteArray folder = qgetenv("ZORV_SCREENSHOT_DIR"); !folder.isEmpty()) {
            QTest::qWait(400);
            window.grabWindow().save(QString::fromLocal8Bit(folder) + "/lightbox.png");
        }
        // Near the middle of the 600 by 500 window, without aiming at a control.
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(320, 250));
        QTRY_VERIFY(!viewdriver::shown(window, QStringLiteral("lightboxCollapse")));
    }
};

// Makes the application object and runs the test class. The class is declared in a source file and
// not in a header, so its moc output has to be included right after.
QTEST_MAIN(MarkdownTest)
#include "tst_markdown.moc"
