#pragma once

// The pipe between the page and the stage renderer (zorv-stage). The page writes one request per
// line: a JSON object with what the scene shows. The renderer answers each with one frame: a
// 16-byte header ("ZSF1", then the request's sequence number, the width and the height, each a
// little-endian 32-bit number) followed by width × height premultiplied ARGB32 pixels.
#include <QByteArray>
#include <QImage>
#include <QtEndian>

#include <cstring>
#include <optional>

namespace zorv::stageframes {

inline constexpr char magic[4] = {'Z', 'S', 'F', '1'};
inline constexpr qsizetype headerSize = 16;
// No side of a frame is larger: a bigger number in a header is a broken stream.
inline constexpr quint32 maximumSide = 8192;

inline QByteArray header(quint32 sequence, quint32 width, quint32 height)
{
    QByteArray bytes(headerSize, '\0');
    std::memcpy(bytes.data(), magic, 4);
    qToLittleEndian<quint32>(sequence, bytes.data() + 4);
    qToLittleEndian<quint32>(width, bytes.data() + 8);
    qToLittleEndian<quint32>(height, bytes.data() + 12);
    return bytes;
}

struct Frame {
    quint32 sequence = 0;
    QImage image;
};

// Cuts frames out of the bytes as they arrive, in any pieces.
class FrameReader {
public:
    void append(const QByteArray &bytes) { m_buffer += bytes; }
    // Once the stream is broken nothing more is read from it.
    bool failed() const { return m_failed; }

    std::optional<Frame> next()
    {
        if (m_failed || m_buffer.size() < headerSize)
            return std::nullopt;
        if (std::memcmp(m_buffer.constData(), magic, 4) != 0)
            return fail();
        const quint32 sequence = qFromLittleEndian<quint32>(m_buffer.constData() + 4);
        const quint32 width = qFromLittleEndian<quint32>(m_buffer.constData() + 8);
        const quint32 height = qFromLittleEndian<quint32>(m_buffer.constData() + 12);
        if (width == 0 || height == 0 || width > maximumSide || height > maximumSide)
            return fail();
        const qsizetype pixels = qsizetype(width) * height * 4;
        if (m_buffer.size() < headerSize + pixels)
            return std::nullopt;
        // 32-bit pixels: the rows of an image follow each other without padding.
        QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
        std::memcpy(image.bits(), m_buffer.constData() + headerSize, size_t(pixels));
        m_buffer.remove(0, headerSize + pixels);
        return Frame{sequence, image};
    }

private:
    std::optional<Frame> fail()
    {
        m_failed = true;
        m_buffer.clear();
        return std::nullopt;
    }

    QByteArray m_buffer;
    bool m_failed = false;
};

} // namespace zorv::stageframes
