#include "utf8streamdecoder.h"

namespace zorv {
namespace {

// Length of the complete prefix: a trailing lead byte whose sequence is not finished yet is cut.
qsizetype completePrefix(const QByteArray &data)
{
    const qsizetype size = data.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = uchar(data[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // continuation byte: look further back for its lead
        int expected = 1;
        if ((byte & 0xE0) == 0xC0)
            expected = 2;
        else if ((byte & 0xF0) == 0xE0)
            expected = 3;
        else if ((byte & 0xF8) == 0xF0)
            expected = 4;
        return expected > back ? size - back : size;
    }
    return size;
}

} // namespace

QString Utf8StreamDecoder::decode(QByteArrayView piece)
{
    m_pending.append(piece.data(), piece.size());
    const qsizetype complete = completePrefix(m_pending);
    const QString text = QString::fromUtf8(m_pending.constData(), complete);
    m_pending.remove(0, complete);
    return text;
}

QString Utf8StreamDecoder::flush()
{
    // Only the start of one unfinished character can be pending: it ends as one replacement.
    const bool unfinished = !m_pending.isEmpty();
    m_pending.clear();
    return unfinished ? QStringLiteral("\uFFFD") : QString();
}

} // namespace zorv
