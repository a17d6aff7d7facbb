// The stream decoder of UTF-8: the text is the same wherever the stream was split, as when all of
// it came in one piece.
#include "fuzzcheck.h"
#include "utf8streamdecoder.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes say where to split; the rest is the stream.
    const QByteArrayView stream(reinterpret_cast<const char *>(data) + 2, qsizetype(size) - 2);
    const qsizetype first = stream.isEmpty() ? 0 : data[0] % (stream.size() + 1);
    const qsizetype second = first + (stream.size() - first == 0 ? 0 : data[1] % (stream.size() - first + 1));

    // One statement per call: the order of the operands of + is not fixed.
    zorv::Utf8StreamDecoder whole;
    QString wholeText = whole.decode(stream);
    wholeText += whole.flush();
    // Only an unfinished character at the very end can read otherwise than Qt reads all of it.
    const QString qtText = QString::fromUtf8(stream);
    FUZZ_CHECK(wholeText.left(wholeText.size() - 1) == qtText.left(wholeText.size() - 1));

    zorv::Utf8StreamDecoder split;
    QString splitText = split.decode(stream.first(first));
    splitText += split.decode(stream.sliced(first, second - first));
    splitText += split.decode(stream.sliced(second));
    splitText += split.flush();
    FUZZ_CHECK(splitText == wholeText);

    if (stream.size() <= 64) {
        zorv::Utf8StreamDecoder bytewise;
        QString text;
        for (const char c : stream)
            text += bytewise.decode(QByteArrayView(&c, 1));
        text += bytewise.flush();
        FUZZ_CHECK(text == wholeText);
    }
    return 0;
}
