#include "colors.h"

#include <algorithm>

namespace zorv {

QColor colorFromHex(QStringView text)
{
    const QStringView digits = text.startsWith(u'#') ? text.mid(1) : QStringView();
    const auto isHexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    if ((digits.size() != 6 && digits.size() != 8) || !std::all_of(digits.begin(), digits.end(), isHexDigit))
        return {};
    const uint value = digits.toUInt(nullptr, 16);
    if (digits.size() == 6)
        return QColor::fromRgb(QRgb(0xff000000u | value));
    return QColor(int(value >> 24), int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
}

} // namespace zorv
