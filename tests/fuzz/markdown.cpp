// Markdown rendering: any text renders, every address a view could follow passes the link rule,
// and the typewriter's closed prefix ends at a line and never shrinks as the text grows.
#include "closedprefix.h"
#include "fuzzcheck.h"
#include "markdown.h"

#include <QRegularExpression>
#include <QString>

namespace {

QString unescaped(QString text)
{
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 8192)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    static const QRegularExpression addresses(QStringLiteral(R"re((?:href|src)\s*=\s*"([^"]*)")re"),
                                              QRegularExpression::CaseInsensitiveOption);
    for (const zorv::MarkdownBlock &block : zorv::renderMarkdown(text)) {
        if (block.kind != zorv::MarkdownBlock::Kind::RichText)
            continue;
        // Raw HTML comes out as text: the only tags are the renderer's own.
        FUZZ_CHECK(!block.html.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
        FUZZ_CHECK(!block.html.contains(QStringLiteral("<iframe"), Qt::CaseInsensitive));
        for (auto match = addresses.globalMatch(block.html); match.hasNext();) {
            const QString address = unescaped(match.next().captured(1));
            FUZZ_CHECK(!zorv::checkedLinkAddress(address).isEmpty());
        }
    }

    const qsizetype end = zorv::closedPrefixEnd(text);
    FUZZ_CHECK(end >= 0 && end <= text.size());
    FUZZ_CHECK(end == 0 || text[end - 1] == u'\n');
    // A text that grows never closes less of itself.
    const qsizetype cut = text.isEmpty() ? 0 : qsizetype(data[0]) * text.size() / 256;
    FUZZ_CHECK(zorv::closedPrefixEnd(QStringView(text).left(cut)) <= end);
    return 0;
}
