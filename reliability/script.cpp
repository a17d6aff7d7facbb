#include "script.h"

namespace zorv::reliability {

QList<Step> conversationScript()
{
    using Kind = Step::Kind;
    return {
        {u"markdown"_qs, Kind::Send, {u"enséñame el markdown"_qs}, false, u"YA"_qs},
        {u"a tool"_qs, Kind::Send, {u"busca con la herramienta"_qs}, false, u"YTA"_qs},
        {u"a picture"_qs, Kind::Send, {u"¿qué te parece esta foto?"_qs}, true, u"YIA"_qs},
        {u"a long answer"_qs, Kind::Send, {u"escribe algo largo"_qs}, false, u"YA"_qs},
        {u"a failing run"_qs, Kind::Send, {u"esto falla seguro"_qs}, false, u"YAE"_qs},
        // The queued message goes in after the answer that streams, so one more run answers it.
        {u"queued, then sent now"_qs, Kind::QueueAndSteer, {u"otra respuesta larga, por favor"_qs, u"y mientras tanto, esto"_qs},
         false, u"YAYA"_qs, -1, 2},
        {u"stopped"_qs, Kind::Stop, {u"un texto largo que pararé"_qs}, false, u"YA"_qs, 3},
        // The first is answered; the two queued meanwhile are posted at its end and answered together.
        {u"several in a row"_qs, Kind::InARow, {u"primero"_qs, u"segundo"_qs, u"tercero"_qs}, false, u"YAYYA"_qs, -1, 2},
    };
}

} // namespace zorv::reliability
