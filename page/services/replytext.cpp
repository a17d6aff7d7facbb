#include "replytext.h"

namespace zorv::http {

namespace {

// Encoded addresses never hold a blank (a form encodes it as "+" or "%20"), so the first one
// ends the address. Unicode spaces do not: a value holding one is cut whole with the rest.
bool endsAddress(QChar character)
{
    return character == u' ' || character == u'\t' || character == u'\n' || character == u'\r' || character == u'\f'
           || character == u'\v';
}

} // namespace

QString withoutQueryValues(const QString &text)
{
    QString result;
    result.reserve(text.size());
    enum class Place { Outside, Path, Name, Value };
    Place place = Place::Outside;
    for (const QChar character : text) {
        if (endsAddress(character)) {
            place = Place::Outside;
            result += character;
            continue;
        }
        switch (place) {
        case Place::Outside:
        case Place::Path:
            if (character == u'?')
                place = Place::Name;
            else
                place = Place::Path;
            result += character;
            break;
        case Place::Name:
            if (character == u'=')
                place = Place::Value;
            else if (character == u'#')
                place = Place::Path; // the fragment holds no parameters
            result += character;
            break;
        case Place::Value:
            if (character == u'&' || character == u';') {
                place = Place::Name;
                result += character;
            } else if (character == u'#') {
                place = Place::Path;
                result += character;
            }
            break;
        }
    }
    return result;
}

} // namespace zorv::http
