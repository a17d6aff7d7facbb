/*
 * Keeps chats with branches, messages and pictures, and plays scripted agent runs over them that
 * clients follow through WebSockets. A POST to /runs/ registers a run; startDemo() picks a script
 * from the latest human message, and advance() plays it one timer step at a time, changing the
 * stored chat and publishing each change as a numbered event. The events of a run are kept, so
 * acceptSocket() can replay what a reconnecting client missed before it joins the live ones.
 * Chats, runs and one id counter are shared by all routes, and Faults may cut connections at
 * chosen points. The base address has to be set before links are built.
 */
#include "chatstandin.h"

#include "json.h"
#include "picturing.h"
#include "runstream.h"
#include "standinhttp.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QHttpServerResponder>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSet>
#include <QTimer>
#include <QUrlQuery>

#include <cmath>

namespace zorv::standin {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;
using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

constexpr double minimumTokens = 50; // below this the service refuses to work
// Charged once, when a run starts: a balance of exactly 50 is enough to begin and leaves 38.
constexpr double runCost = 12;
constexpr int toolWorkMs = 600;      // how long a tool call takes
constexpr int chunkTargetMs = 20;    // streamed chunks come about this often

// Gives an empty text when the message has no content object or no text in it, as with tool
// messages.
QString textOf(const object &message)
{
    if (const auto *content = message.if_contains("content"); content && content->is_object()) {
        if (const auto *text = content->get_object().if_contains("text"))
            return json::stringOr(*text);
    }
    return {};
}

// Prompts in English are answered in English; anything else in Spanish, the app's own language.
bool looksEnglish(const QString &prompt)
{
    static const QSet<QString> english{u"the"_qs, u"and"_qs, u"is"_qs, u"are"_qs, u"you"_qs, u"your"_qs, u"what"_qs,
                                       u"how"_qs, u"can"_qs, u"could"_qs, u"please"_qs, u"hello"_qs, u"hi"_qs, u"hey"_qs,
                                       u"show"_qs, u"i"_qs, u"i'm"_qs, u"it"_qs, u"this"_qs, u"that"_qs, u"with"_qs,
                                       u"of"_qs, u"to"_qs, u"do"_qs, u"does"_qs, u"my"_qs, u"thanks"_qs, u"want"_qs,
                                       u"would"_qs, u"about"_qs, u"give"_qs, u"tell"_qs, u"write"_qs};
    static const QSet<QString> spanish{u"el"_qs, u"la"_qs, u"los"_qs, u"las"_qs, u"de"_qs, u"del"_qs, u"que"_qs,
                                       u"qué"_qs, u"y"_qs, u"es"_qs, u"está"_qs, u"hola"_qs, u"por"_qs, u"favor"_qs,
                                       u"cómo"_qs, u"como"_qs, u"un"_qs, u"una"_qs, u"puedes"_qs, u"quiero"_qs,
                                       u"muestra"_qs, u"gracias"_qs, u"con"_qs, u"para"_qs, u"tu"_qs, u"mi"_qs,
                                       u"en"_qs, u"hazme"_qs, u"dame"_qs, u"dime"_qs, u"escribe"_qs, u"sobre"_qs};
    // The apostrophe counts as part of a word, so that "i'm" reaches the English set whole.
    static const QRegularExpression separators(u"[^\\p{L}']+"_qs);
    static const QRegularExpression spanishLetters(u"[ñáéíóú¿¡]"_qs, QRegularExpression::CaseInsensitiveOption);
    // An accented vowel, ñ or an opening mark counts two points for Spanish, once however many
    // there are. "show me the tool" scores 2 and is English; "markdown" alone scores 0 and is
    // answered in Spanish.
    int score = prompt.contains(spanishLetters) ? -2 : 0;
    for (const QString &word : prompt.toLower().split(separators, Qt::SkipEmptyParts))
        score += int(english.contains(word)) - int(spanish.contains(word));
    return score > 0;
}

// The answer to any other message: what was said, and which words show what.
QString helpText(const QString &prompt)
{
    // The prompt is the last thing put into the text, so percent signs typed by the user are not
    // taken for markers.
    if (looksEnglish(prompt)) {
        return uR"(You said: “%1”.

I'm Zorv's demo agent: I don't really think, but I can show you everything Zorv displays in a conversation. Send a message with one of these words:

- **demo** or **markdown**: formatted text, a table, a task list, code, an image and links.
- **tool**: a tool call with its arguments and a JSON result.
- **error**: a tool that fails, and the run with it.
- **image**: pictures drawn by the agent.
- **long**: a very long answer, about 20,000 characters.
- **fail**: the run ends with an error.
- **out of tokens**: spends your whole balance and the run runs out of tokens; top up from the notice.

The Spanish words work too (*herramienta*, *imagen*, *largo*, *falla*, *sin tokens*).)"_qs.arg(prompt);
    }
    return uR"(Has dicho: «%1».

Soy el agente de demostración de Zorv: no pienso de verdad, pero sé enseñarte todo lo que Zorv muestra en una conversación. Escribe un mensaje con una de estas palabras:

- **demo** o **markdown**: texto con formato, una tabla, una lista de tareas, código, una imagen y enlaces.
- **herramienta**: una llamada a una herramienta con sus argumentos y un resultado JSON.
- **error**: una herramienta que falla, y la ejecución con ella.
- **imagen**: imágenes dibujadas por el agente.
- **largo**: una respuesta muy larga, de unos 20.000 caracteres.
- **falla**: la ejecución termina con un error.
- **sin tokens**: gasta todo tu saldo y la ejecución se queda sin tokens; puedes recargar desde el aviso.

También valen en inglés (*tool*, *image*, *long*, *fail*, *out of tokens*).)"_qs.arg(prompt);
}

// base is the service's own address, put before the path of the cover picture; with an empty base
// the link would be a relative one.
QString markdownDemo(const QString &base)
{
    return uR"md(## Lo que puedo mostrar

Un párrafo con **negrita**, *cursiva*, ~~tachado~~, `código` y un [enlace](https://example.com). Las direcciones sueltas también se enlazan: https://example.com/zorv.

### Listas

- Primer punto
- Segundo punto
  1. Anidado
  2. Otro anidado
- Tercer punto, con **énfasis**

### Tareas

- [x] Instalar Zorv
- [x] Elegir un agente
- [ ] Probar el editor de imágenes
- [ ] Recargar tokens

### Tabla

| Modelo | Contexto | Precio por millón |
|---|:---:|---:|
| gpt-5.4-mini | 128 k | 0,15 € |
| zorv-large | 200 k | 1,20 € |
| gemini-3-pro | 1 M | 2,50 € |

### Código

```python
def saludo(nombre: str) -> str:
    return f"hola, {nombre}"

print(saludo("Zorv"))
```

```json
{"agente": "zorv", "paquetes": ["web", "files"]}
```

> Una cita: los agentes trabajan mejor con instrucciones claras.

Y una nota al pie[^1].

![Portada de novedades](%1/news/zorv-0.2.2/cover.png)

¿Te quedas sin tokens? [Recarga aquí](zorv://recharge).

[^1]: Las notas al pie van al final.)md"_qs.arg(base);
}

// Sentences the long answers are made of; enough of them that neighbouring paragraphs differ.
const QStringList &sentences()
{
    // paragraph() walks this list in steps of 7, so its length, now 12, must not become a multiple
    // of 7.
    static const QStringList list{
        u"Antes de cambiar nada conviene saber qué hace hoy cada parte y quién depende de ella."_qs,
        u"Los cambios pequeños y frecuentes se revisan mejor que una entrega enorme a final de mes."_qs,
        u"Cada módulo tiene su carpeta, sus pruebas y una sola forma de hablar con los demás."_qs,
        u"Si un paso tarda más de lo esperado, mide primero: la intuición suele apuntar al sitio equivocado."_qs,
        u"Las configuraciones se guardan junto al código para que cualquiera pueda repetir el resultado."_qs,
        u"Un error que se explica bien en el registro ahorra horas a quien lo encuentre después."_qs,
        u"La interfaz no debería esperar nunca a la red: lo que tarda se hace aparte y se muestra al llegar."_qs,
        u"Las pruebas de extremo a extremo son pocas y lentas; las de cada pieza, muchas y rápidas."_qs,
        u"Documentar las decisiones, no solo el código, evita repetir discusiones que ya se cerraron."_qs,
        u"Cuando dos equipos tocan la misma pieza, un contrato escrito entre ambos vale más que una reunión."_qs,
        u"Los datos de ejemplo deben parecerse a los reales, con sus textos largos y sus casos raros."_qs,
        u"Lo que no se puede desplegar con un solo comando acaba desplegándose mal un viernes por la tarde."_qs};
    return list;
}

// The same seed and count give the same text. Seed 1 with two sentences picks entries 5 and 0,
// since 5 + 7 = 12 wraps round. Above 12 sentences the entries would start to repeat.
QString paragraph(int seed, int count)
{
    const QStringList &list = sentences();
    QStringList picked;
    for (int i = 0; i < count; ++i) // 7 and the list's length share no divisor: no sentence twice
        picked << list.at((seed * 5 + i * 7) % list.size());
    return picked.join(u' ');
}

// The minor version runs from 2 to 10 and then starts over: seed 8 gives 0.10, seed 9 gives 0.2.
QString taskList(int seed)
{
    return u"- [x] Revisar la tarea %1\n- [x] Escribir sus pruebas\n- [ ] Pedir una revisión\n- [ ] Publicar la versión 0.%2\n"_qs
        .arg(seed + 1).arg(seed % 9 + 2);
}

// One section of a long answer; each kind of block comes back every four sections.
QString longSection(int index)
{
    static const QStringList topics{u"Preparar el entorno"_qs, u"Organizar el proyecto"_qs, u"El camino de los datos"_qs,
                                    u"Pruebas"_qs, u"Rendimiento"_qs, u"Despliegue"_qs, u"Errores frecuentes"_qs,
                                    u"Siguientes pasos"_qs};
    // The heading number is index + 1 and the topic wraps after eight sections. The opening
    // paragraph has three, four or five sentences, depending on index % 3.
    QString text = u"## %1. %2\n\n%3\n\n"_qs.arg(index + 1).arg(topics.at(index % topics.size()), paragraph(index, 3 + index % 3));
    switch (index % 4) {
    case 0:
        text += u"- Instala las dependencias con `make deps`\n- Comprueba la versión: **%1.%2** o posterior\n"
                "  - en Linux, desde el gestor de paquetes\n  - en Windows, con el instalador\n"
                "- Abre el proyecto y ejecuta las pruebas\n\n"_qs.arg(index % 3 + 1).arg(index % 10);
        break;
    case 1:
        text += u"```cpp\n// Paso %1: lee la configuración y avisa si falta algo\n"
                "std::optional<Config> readConfig(const QString &path)\n{\n"
                "    QFile file(path);\n    if (!file.open(QIODevice::ReadOnly))\n        return std::nullopt;\n"
                "    return Config::parse(file.readAll());\n}\n```\n\n"_qs.arg(index + 1);
        break;
    case 2:
        // The times grow with the index so that tables differ: section index 2 shows 14, 46 and
        // 109 ms.
        text += u"| Parte | Estado | Tiempo |\n|---|---|---:|\n| Cliente | listo | %1 ms |\n"
                "| Servicio | en pruebas | %2 ms |\n| Base de datos | pendiente | %3 ms |\n\n"_qs
                    .arg(12 + index).arg(40 + index * 3).arg(95 + index * 7);
        break;
    default:
        text += u"> %1\n\n%2\n"_qs.arg(paragraph(index + 1, 1), taskList(index));
        break;
    }
    // Seed index + 3 starts 15 entries further on, which is 3 in a list of 12. The closing
    // sentences then sit at offsets 3 and 10, while the opening paragraph uses 0, 7, 2, 9 and 4 at
    // most, so a section does not repeat itself there.
    return text + paragraph(index + 3, 2) + u"\n\n"_qs;
}

QString longAnswer()
{
    const QString opening = u"# Guía completa del proyecto\n\nMe pediste una respuesta larga, así que aquí va todo, "
                            "sección por sección.\n\n"_qs;
    // Built before the loop because its length counts towards the target.
    const QString closing = u"---\n\n**En resumen:** %1\n"_qs.arg(paragraph(1, 2));
    QString text = opening;
    // Adds whole sections until the answer with its closing reaches longAnswerCharacters. The
    // result is therefore at least that long and exceeds it by less than one section.
    for (int index = 0; text.size() + closing.size() < ChatStandIn::longAnswerCharacters; ++index)
        text += longSection(index);
    return text + closing;
}

// The messages of a seeded chat: questions and answers of many lengths and kinds.
QString seededQuestion(int index)
{
    static const QStringList questions{
        u"¿Me explicas cómo se organiza el proyecto?"_qs,
        u"Escribe una función que lea la configuración y avise si falta algo."_qs,
        u"Compara las tres partes en una tabla, por favor."_qs,
        u"¿Qué me queda pendiente para la entrega del viernes?"_qs,
        u"Vale, sigue con la siguiente parte."_qs,
        u"Tengo este error al arrancar:\n\n    Config: missing key \"port\"\n\n¿Qué hago? Ya he probado a borrar la caché "
        "y a reinstalar, y sigue igual. Uso la versión de la semana pasada."_qs,
        u"Gracias. ¿Y si el archivo no existe?"_qs};
    // Seven questions rotate against the six kinds of answer in seededAnswer(), so the same
    // pairing comes back only after 42 exchanges.
    return questions.at(index % questions.size());
}

QString seededAnswer(int index)
{
    // Cases 1, 3 and the default use one, two and three sections, so that seeded threads mix short
    // and tall messages. The sections are numbered on from index.
    switch (index % 6) {
    case 0: return paragraph(index, 2);
    case 1: return longSection(index);
    case 2: return paragraph(index, 1) + u"\n\n"_qs + taskList(index);
    case 3: return longSection(index) + longSection(index + 1);
    case 4:
        return u"Claro, algo así:\n\n```python\ndef lee(ruta):\n    with open(ruta) as f:\n        return f.read()\n```\n\n"_qs
            + paragraph(index, 1);
    default: return longSection(index) + longSection(index + 1) + longSection(index + 2);
    }
}

// Where a chunk that should end at `end` ends: never between the halves of a surrogate pair.
qsizetype chunkEnd(const QString &text, qsizetype end)
{
    end = std::min(end, text.size());
    // If the cut would fall before the second half of a pair, it moves one unit on. In "a", an
    // emoji and "b" the units are a, high, low, b: a wanted end of 2 becomes 3. The end of the
    // text needs no such step.
    if (end > 0 && end < text.size() && text.at(end).isLowSurrogate())
        ++end;
    return end;
}

// A call starts unresolved with a null output. The ResolveTool step in advance() later overwrites
// tool_output and resolved in the stored message, so the key names have to agree.
object toolCall(const QString &callId, const char *name, object input)
{
    return object{{"tool_call_id", json::fromQString(callId)}, {"tool_name", name}, {"tool_input", std::move(input)},
                  {"tool_output", nullptr}, {"resolved", false}};
}

} // namespace

ChatStandIn::ChatStandIn(QHttpServer &server, AccountAccess account, Faults *faults, QObject *parent)
    : QObject(parent), m_server(server), m_account(std::move(account)), m_faults(faults)
{
    addChatRoutes(server);
    addRunRoutes(server);
    addTestControlRoutes(server);
    connect(&server, &QHttpServer::newWebSocketConnection, this, [this] {
        // Takes all the connections that are waiting, so none is left behind if several arrived
        // before the signal was handled.
        while (m_server.hasPendingWebSocketConnections())
            acceptSocket(m_server.nextPendingWebSocketConnection());
    });
}

ChatStandIn::Demo ChatStandIn::demoFor(const QString &prompt)
{
    // The first match wins: "la herramienta falla" fails the run, "herramienta de imagen" draws.
    static const std::pair<Demo, QStringList> triggers[] = {
        {Demo::OutOfTokens, {u"sin tokens"_qs, u"out of tokens"_qs}},
        {Demo::Failure, {u"falla"_qs, u"fail"_qs}},
        {Demo::ToolError, {u"error"_qs}},
        {Demo::Image, {u"imagen"_qs, u"image"_qs}},
        {Demo::Tool, {u"herramienta"_qs, u"tool"_qs}},
        {Demo::Long, {u"largo"_qs, u"larga"_qs, u"long"_qs}},
        {Demo::Markdown, {u"markdown"_qs, u"demo"_qs}},
    };
    // Triggers are matched as parts of words, not whole words, so "toolbox" counts as tool and
    // "longitud" as long. New triggers have to be in lower case, and their place in the table
    // decides which demo wins.
    const QString lower = prompt.toLower();
    for (const auto &[demo, words] : triggers) {
        for (const QString &word : words) {
            if (lower.contains(word))
                return demo;
        }
    }
    return Demo::Echo;
}

// Turns a rate into a chunk size and an interval near chunkTargetMs. 100 tokens a second give 2
// tokens every 20 ms. At 10 a second the rounding gives 0, which is raised to 1 token, and the
// interval grows to 100 ms instead.
ChatStandIn::StreamPace ChatStandIn::paceFor(double tokensPerSecond)
{
    // Written as a negated comparison so that NaN, like zero and negative rates, falls back to
    // 100.
    if (!(tokensPerSecond > 0))
        return paceFor(100);
    const double tokens = std::max(1.0, std::round(tokensPerSecond * chunkTargetMs / 1000));
    // Very slow rates stop at one chunk a minute. The limit on characters in the next line keeps
    // the product within the range of int.
    const double interval = std::clamp(std::round(1000 * tokens / tokensPerSecond), 1.0, 60'000.0);
    return StreamPace{int(interval), int(std::min(tokens * charactersPerToken, 1e8))};
}

// advance() reads both values at each step, so runs already under way take on the new pace too.
void ChatStandIn::setStreamRate(double tokensPerSecond)
{
    const StreamPace pace = paceFor(tokensPerSecond);
    chunkIntervalMs = pace.intervalMs;
    chunkCharacters = pace.characters;
}

// Null when there is no such chat. Look the chat up again in each request or timer step, because
// it may have been deleted in between.
ChatStandIn::Chat *ChatStandIn::chat(const QString &id)
{
    auto it = m_chats.find(id);
    return it == m_chats.end() ? nullptr : &*it;
}

// A branch stores only its own messages; its entrypoint names the last message it shares with its
// parent, or root-message if it shares none. With main holding msg-2, msg-3 and msg-4, a branch
// entered at msg-2 that owns msg-5 reads msg-2, msg-5. An unknown branch gives an empty list.
QStringList ChatStandIn::conversation(const Chat &chat, const QString &branchId) const
{
    const auto branch = chat.branches.constFind(branchId);
    if (branch == chat.branches.constEnd())
        return {};
    QStringList before;
    if (branch->entrypoint != u"root-message") {
        for (auto it = chat.branches.constBegin(); it != chat.branches.constEnd(); ++it) {
            // The parent is not stored but found as the branch that owns the entrypoint; message
            // ids come from one counter, so a message is added to one branch only. That parent may
            // be a branch itself, hence the recursion.
            if (it.key() != branchId && it->messages.contains(branch->entrypoint)) {
                const QStringList parent = conversation(chat, it.key());
                // The + 1 keeps the entrypoint message itself in the shared part.
                before = parent.mid(0, parent.indexOf(branch->entrypoint) + 1);
                break;
            }
        }
    }
    return before + branch->messages;
}

boost::json::object ChatStandIn::entry(const Chat &chat, const QString &messageId) const
{
    const object message = chat.messages.value(messageId);
    // The fingerprint is the first 16 hexadecimal digits of a SHA-256 over the serialized message,
    // so a change in its text, tool output or artifacts gives a new one.
    const QByteArray digest = QCryptographicHash::hash(json::serialize(message).toUtf8(), QCryptographicHash::Sha256);
    return object{{"message", message}, {"fingerprint", json::fromQString(QString::fromLatin1(digest.toHex().left(16)))}};
}

boost::json::array ChatStandIn::entries(const Chat &chat, const QString &branchId) const
{
    array list;
    for (const QString &id : conversation(chat, branchId))
        list.push_back(entry(chat, id));
    return list;
}

// Combines the fingerprints of the whole conversation, inherited messages included. It hashes each
// message afresh, so the cost grows with the thread; advance() asks for it when a message is added
// or completed, not for each chunk.
QString ChatStandIn::branchFingerprint(const Chat &chat, const QString &branchId) const
{
    QStringList fingerprints;
    for (const QString &id : conversation(chat, branchId))
        fingerprints << json::stringOr(entry(chat, id).at("fingerprint"));
    return RunStream::branchFingerprint(fingerprints);
}

// The id is written into the message as well as used as its key. The caller has to know that the
// branch exists, because operator[] would create an entry missing from branchOrder. No signal is
// sent from here; publish() or the caller does that.
QString ChatStandIn::addMessage(Chat &chat, const QString &branchId, boost::json::object message)
{
    // One counter numbers chats, messages, pictures and runs, so a new chat may be chat-1 and its
    // first message msg-2.
    const QString id = QStringLiteral("msg-%1").arg(++m_counter);
    message["id"] = json::fromQString(id);
    chat.messages.insert(id, std::move(message));
    chat.branches[branchId].messages.append(id);
    return id;
}

QString ChatStandIn::createChat()
{
    const QString id = QStringLiteral("chat-%1").arg(++m_counter);
    Chat created;
    // A branch has to be entered in both branchOrder and branches: the tree and the saved state
    // follow the order list, the lookups use the map.
    created.branchOrder << QStringLiteral("main");
    created.branches.insert(QStringLiteral("main"), Branch{{}, QStringLiteral("root-message")});
    m_chats.insert(id, created);
    m_chatOrder.append(id); // oldest first: the history shows them the other way round
    return id;
}

// Even positions are questions and odd ones answers, so an odd count ends on a question. With an
// empty title the chat is named after its number of messages. No run is involved, so nothing is
// charged and no events are published.
QString ChatStandIn::seedChat(int messages, const QString &title, int longEvery)
{
    const QString id = createChat();
    Chat &seeded = m_chats[id];
    seeded.title = !title.isEmpty() ? title
        : messages == 1            ? QStringLiteral("Conversación de prueba (1 mensaje)")
                                   : QStringLiteral("Conversación de prueba (%1 mensajes)").arg(messages);
    for (int i = 0; i < messages; ++i) {
        const bool human = i % 2 == 0;
        // With longEvery, every longEvery-th answer and the last one are the demo's long answer.
        const bool lastAnswer = i == messages - 1 || i == messages - 2;
        // The answers are numbered by i / 2. With 8 messages and longEvery 3, the answer at i = 5
        // is long as the third one, and the one at i = 7 as the last. With 7 messages the last
        // answer is at i = 5, which is why two positions are compared above.
        const bool long_ = !human && longEvery > 0 && ((i / 2) % longEvery == longEvery - 1 || lastAnswer);
        const QString text = human ? seededQuestion(i / 2) : long_ ? longAnswer() : seededAnswer(i / 2);
        addMessage(seeded, QStringLiteral("main"),
                   object{{"role", human ? "human" : "ai"}, {"content", object{{"text", json::fromQString(text)}}},
                          {"artifacts", array()}, {"metadata", object()}});
    }
    // Sent once for the whole chat, not for each message.
    emit changed();
    return id;
}

// Stores the picture as a JPEG under a new id. The order list, the type and the data belong
// together: the first drives the tree and the saved state, the other two answer the download.
QString ChatStandIn::addPicture(Chat &chat, const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 88);
    const QString id = QStringLiteral("art-%1").arg(++m_counter);
    chat.artifactOrder << id;
    chat.artifactTypes.insert(id, QStringLiteral("image/jpeg"));
    chat.artifactData.insert(id, bytes);
    emit changed();
    return id;
}

QString ChatStandIn::artifactUrl(const QString &chatId, const QString &artifactId) const
{
    // The address is built when the link is made and may become part of a message text, so a saved
    // chat keeps the port it was written with.
    return QStringLiteral("%1/chats/%2/artifacts/%3").arg(m_base, chatId, artifactId);
}

// These handlers do not ask for a signed-in account; that check is made when a run is started.
// Most look the chat up first and answer 404 before they touch anything.
void ChatStandIn::addChatRoutes(QHttpServer &server)
{
    server.route(QStringLiteral("/chats/new"), Method::Post, [this] { return jsonReply(json::fromQString(createChat())); });
    server.route(QStringLiteral("/chats/chat_ids"), Method::Get, [this] {
        array ids;
        for (const QString &id : std::as_const(m_chatOrder))
            ids.push_back(json::fromQString(id));
        return jsonReply(ids);
    });
    // Without a method filter one route serves both uses: a POST renames the chat, anything else
    // reads its title. A body that fails the check leaves the title as it was.
    server.route(QStringLiteral("/chats/<arg>/metadata"), [this](const QString &id, const QHttpServerRequest &request) {
        Chat *found = chat(id);
        if (!found)
            return errorReply(Status::NotFound, QStringLiteral("No such chat"));
        if (request.method() == Method::Post) {
            const auto body = jsonBody(request);
            if (!body || !body->contains("title") || !body->at("title").is_string())
                return errorReply(Status::UnprocessableEntity, QStringLiteral("title must be a text"));
            found->title = json::stringOr(body->at("title"));
            return emptyReply();
        }
        return jsonReply(object{{"chat_id", json::fromQString(id)}, {"title", json::fromQString(found->title)}});
    });
    server.route(QStringLiteral("/chats/<arg>"), Method::Delete, [this](const QString &id) {
        // A run working on the chat is not stopped here. Its next advance() finds the chat gone
        // and ends with run.failed.
        if (!m_chats.remove(id))
            return errorReply(Status::NotFound, QStringLiteral("No such chat"));
        // The order list has to follow the map, because saveState() and chat_ids go through it.
        m_chatOrder.removeAll(id);
        return emptyReply();
    });
    server.route(QStringLiteral("/chats/<arg>/state"), Method::Get, [this](const QString &id) {
        Chat *found = chat(id);
        if (!found)
            return errorReply(Status::NotFound, QStringLiteral("No such chat"));
        return jsonReply(object{{"branch_id", json::fromQString(found->currentBranch)}});
    });
    server.route(QStringLiteral("/chats/<arg>/messages"), [this](const QString &id, const QHttpServerRequest &request) {
        Chat *found = chat(id);
        if (!found)
            return errorReply(Status::NotFound, QStringLiteral("No such chat"));
        // Leaving out the branch means the chat's current one. Naming another reads or writes that
        // branch without switching to it.
        const QString branch = queryValue(request, QStringLiteral("branch")).value_or(found->currentBranch);
        if (!found->branches.contains(branch))
            return errorReply(Status::NotFound, QStringLiteral("No such branch"));
        if (request.method() == Method::Post) {
            const auto body = jsonBody(request);
            // Both pointers are null when the body is not an object, and they point into body,
            // which outlives their use. Everything is checked before a message is stored, so a
            // refused request leaves the chat unchanged.
            const value *content = body ? body->if_contains("content") : nullptr;
            const value *artifacts = body ? body->if_contains("artifacts") : nullptr;
            if (!content || !content->is_object() || !content->get_object().contains("text")
                || !content->get_object().at("text").is_string() || (artifacts && !artifacts->is_array()))
                return errorReply(Status::UnprocessableEntity, QStringLiteral("content.text must be a text and artifacts a list"));
            // The role is set here whatever the body says. Only content and artifacts are taken
            // from the client, and missing artifacts become an empty list.
            object message{{"role", "human"},
                           {"content", body->at("content")},
                           {"artifacts", body->contains("artifacts") ? body->at("artifacts") : value(array())},
                           {"metadata", object()}};
            addMessage(*found, branch, std::move(message));
            // A run working on this branch did not write that message: its watchers should reload.
            for (const auto &run : std::as_const(m_runs)) {
                if (!run->finished && run->chatId == id && run->branchId == branch)
                    publish(*run, QStringLiteral("run.sync_required"), nullptr);
            }
            return emptyReply();
        }
        // Carries the whole conversation with the inherited part, unlike the tree route, and a
        // fingerprint over the same messages.
        return jsonReply(object{{"branch_id", json::fromQString(branch)},
                                {"messages", entries(*found, branch)},
                                {"branch_fingerprint", json::fromQString(branchFingerprint(*found, branch))}});
    });
    server.route(QStringLiteral("/chats/<arg>/artifacts"), Method::Post, [this](const QString &id, const QHttpServerRequest &request) {
        Chat *found = chat(id);
        const auto body = jsonBody(request);
        if (!found)
            return errorReply(Status::NotFound, QStringLiteral("No such chat"));
        if (!body || !body->contains("loader"))
            return errorReply(Status::UnprocessableEntity, QStringLiteral("loader is required"));
        // The number is used up even if the data is refused below, so artifact ids can have gaps.
        const QString artifactId = QStringLiteral("art-%1").arg(++m_counter);
        const auto &loader = body->at("loader");
        // A loader without a MIME type is taken to hold a JPEG.
        const QString mime = loader.is_object() && loader.get_object().contains("mime_type")
                                 ? json::stringOr(loader.at("mime_type")) : QStringLiteral("image/jpeg");
        // fromBase64() skips characters outside its alphabet by default, so what is refused is a
        // text that decodes to nothing, not one with stray characters in it.
        const QByteArray data = QByteArray::fromBase64(
            (loader.is_object() && loader.get_object().contains("base64") ? json::stringOr(loader.at("base64")) : QString()).toLatin1());
        if (data.isEmpty())
            return errorReply(Status::UnprocessableEntity, QStringLiteral("loader.base64 holds no data"));
        found->artifactOrder << artifactId;
        found->artifactTypes.insert(artifactId, mime);
        found->artifactData.insert(artifactId, data);
        emit changed();
        return jsonReply(json::fromQString(artifactId));
    });
    server.route(QStringLiteral("/chats/<arg>/artifacts/<arg>"), Method::Get, [this](const QString &id, const QString &artifactId) {
        Chat *found = chat(id);
        if (!found || !found->artifactData.contains(artifactId))
            return errorReply(Status::NotFound, QStringLiteral("No such artifact"));
        // The type given at upload goes back as the content type, and the bytes are returned as
        // they were stored.
        return QHttpServerResponse(found->artifactTypes.value(artifactId).toLatin1(), found->artifactData.value(artifactId));
    });
    server.route(QStringLiteral("/chats/<arg>/tree"), Method::Get, [this](const QString &id) {
        Chat *found = chat(id);
        if (!found)
            return errorReply(Status::NotFound, QStringLiteral("No such chat"));
        object branches;
        for (const QString &branchId : std::as_const(found->branchOrder)) {
            // Lists a branch's own messages and its entrypoint, from which a client can put the
            // full conversation together as conversation() does.
            const Branch &branch = found->branches[branchId];
            array messages;
            for (const QString &message : branch.messages)
                messages.push_back(json::fromQString(message));
            branches[json::fromQString(branchId)] = object{{"messages", messages}, {"entrypoint", json::fromQString(branch.entrypoint)}};
        }
        object artifacts;
        // All artifacts are listed with the type "image", whatever their MIME type says.
        for (const QString &artifactId : std::as_const(found->artifactOrder))
            artifacts[json::fromQString(artifactId)] = object{
                {"type", "image"},
                {"content", object{{"url", json::fromQString(artifactUrl(id, artifactId))},
                                   {"mime_type", json::fromQString(found->artifactTypes.value(artifactId))}}}};
        return jsonReply(object{{"branches", branches}, {"artifacts", artifacts}});
    });
    server.route(QStringLiteral("/chats/<arg>/branch"), Method::Post, [this](const QString &id, const QHttpServerRequest &request) {
        Chat *found = chat(id);
        if (!found)
            return errorReply(Status::NotFound, QStringLiteral("No such chat"));
        const QString from = queryValue(request, QStringLiteral("branch_id")).value_or(found->currentBranch);
        const QString messageId = queryValue(request, QStringLiteral("message_id")).value_or(QString());
        // The search covers the inherited messages too, so a branch can start from a message that
        // belongs to a parent. A missing message_id is an empty text, is not found, and answers
        // 404.
        const QStringList path = conversation(*found, from);
        const qsizetype at = path.indexOf(messageId);
        if (at < 0)
            return errorReply(Status::NotFound, QStringLiteral("The message is not on that branch"));
        QString reason = queryValue(request, QStringLiteral("reason")).value_or(QStringLiteral("branch"));
        if (reason != u"edit" && reason != u"retry")
            reason = QStringLiteral("branch");
        // The counter keeps two branches from the same message apart, as in edit-1-msg-4 and
        // edit-2-msg-4.
        const QString branchId = QStringLiteral("%1-%2-%3").arg(reason, QString::number(++found->branchCounter), messageId);
        found->branchOrder << branchId;
        // The new branch starts before the given message, which is left out so that an edited or
        // repeated one can take its place. On msg-2, msg-3, msg-4, branching at msg-4 enters at
        // msg-3; branching at msg-2 enters at root-message.
        found->branches.insert(branchId, Branch{{}, at == 0 ? QStringLiteral("root-message") : path.at(at - 1)});
        // Only the literal text true switches the chat to the new branch.
        if (queryValue(request, QStringLiteral("change_branch")) == u"true")
            found->currentBranch = branchId;
        return jsonReply(json::fromQString(branchId));
    });
    server.route(QStringLiteral("/utilities/title"), Method::Get, [](const QHttpServerRequest &request) {
        QStringList words = queryValue(request, QStringLiteral("text")).value_or(QString()).simplified().split(u' ', Qt::SkipEmptyParts);
        // Keeps the first five words: "write a poem about the sea" becomes "Write a poem about
        // the". A text of nothing but white space gives Untitled.
        words = words.mid(0, 5);
        QString title = words.join(u' ');
        if (!title.isEmpty())
            title[0] = title[0].toUpper();
        return jsonReply(object{{"title", json::fromQString(title.isEmpty() ? QStringLiteral("Untitled") : title)}});
    });
}

void ChatStandIn::addTestControlRoutes(QHttpServer &server)
{
    // A chat of many messages at once (alternately the user's and the agent's, varied Markdown),
    // for benchmarks and tests of long threads; answers its id. With long_every=N, every N-th
    // answer and the last one are the ~20,000-character answer.
    server.route(QStringLiteral("/_standin/seed-chat"), Method::Post, [this](const QHttpServerRequest &request) {
        bool ok = false;
        // A missing parameter becomes an empty text and fails to convert, so it is refused like
        // any other bad number.
        const int messages = queryValue(request, QStringLiteral("messages")).value_or(QString()).toInt(&ok);
        if (!ok || messages < 1 || messages > maxSeededMessages)
            return errorReply(Status::UnprocessableEntity,
                              QStringLiteral("messages must be a whole number from 1 to %1").arg(maxSeededMessages));
        // Leaving long_every out means 0, which switches the long answers off; ok is set afresh by
        // this second conversion.
        const int longEvery = queryValue(request, QStringLiteral("long_every")).value_or(QStringLiteral("0")).toInt(&ok);
        if (!ok || longEvery < 0)
            return errorReply(Status::UnprocessableEntity, QStringLiteral("long_every must be a whole number"));
        return jsonReply(json::fromQString(seedChat(messages, {}, longEvery)));
    });
    // A long history: N titled chats of two messages each; answers their ids, oldest first.
    server.route(QStringLiteral("/_standin/seed-chats"), Method::Post, [this](const QHttpServerRequest &request) {
        bool ok = false;
        const int count = queryValue(request, QStringLiteral("count")).value_or(QString()).toInt(&ok);
        if (!ok || count < 1 || count > maxSeededChats)
            return errorReply(Status::UnprocessableEntity,
                              QStringLiteral("count must be a whole number from 1 to %1").arg(maxSeededChats));
        array ids;
        // Counts from 1 because the number appears in the title. Chats are created in this order,
        // so the last one is the newest in the history.
        for (int i = 1; i <= count; ++i)
            ids.push_back(json::fromQString(seedChat(2, QStringLiteral("Conversación archivada %1").arg(i))));
        return jsonReply(ids);
    });
}

void ChatStandIn::addRunRoutes(QHttpServer &server)
{
    server.route(QStringLiteral("/runs/"), [this](const QHttpServerRequest &request) {
        if (request.method() == Method::Get) {
            object runs;
            for (auto it = m_runs.constBegin(); it != m_runs.constEnd(); ++it) {
                // Finished runs stay in m_runs, so that a late client can still replay their
                // events, but they are not listed here.
                if (!(*it)->finished)
                    runs[json::fromQString(it.key())] = object{{"chat_id", json::fromQString((*it)->chatId)},
                                                                {"branch_id", json::fromQString((*it)->branchId)}};
            }
            return jsonReply(runs);
        }
        if (!m_account.signedIn())
            return errorReply(Status::BadRequest, QStringLiteral("You must be signed in to start a run"));
        const auto body = jsonBody(request);
        // The agent has to be present but its value is not read: the prompt alone chooses the
        // demo.
        if (!body || !body->contains("chat_id") || !body->contains("branch_id") || !body->contains("agent"))
            return errorReply(Status::UnprocessableEntity, QStringLiteral("chat_id, branch_id and agent are required"));
        const QString chatId = json::stringOr(body->at("chat_id"));
        const QString branchId = json::stringOr(body->at("branch_id"));
        Chat *found = chat(chatId);
        if (!found || !found->branches.contains(branchId))
            return errorReply(Status::NotFound, QStringLiteral("No such chat or branch"));
        QString prompt;
        // Each human message overwrites the one before, so prompt ends up as the latest on the
        // branch, inherited ones included, or empty if there is none.
        for (const QString &id : conversation(*found, branchId)) {
            if (json::stringOr(found->messages.value(id).at("role")) == u"human")
                prompt = textOf(found->messages.value(id));
        }
        auto run = std::make_shared<Run>();
        run->id = QStringLiteral("run-%1").arg(++m_counter);
        run->chatId = chatId;
        run->branchId = branchId;
        m_runs.insert(run->id, run);
        // Starting through the event loop lets this reply with the run's id be made before the
        // first event. The timer carries the id rather than the run, so a run forgotten meanwhile
        // is simply not found.
        QTimer::singleShot(0, this, [this, id = run->id, prompt] { startDemo(id, prompt); });
        return jsonReply(json::fromQString(run->id));
    });
    // The run streams: the upgrade to a WebSocket is taken over by acceptSocket(); the route only
    // has to exist (and stay silent) for the server to hand the connection on.
    server.route(QStringLiteral("/runs/<arg>/events"),
                 [](const QString &, const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                     // A plain request gets a 400 explaining itself. For an upgrade nothing is
                     // written, which leaves the connection to the WebSocket handover.
                     if (request.value(QByteArrayLiteral("upgrade")).compare("websocket", Qt::CaseInsensitive) != 0)
                         responder.write(QByteArrayLiteral("{\"detail\":\"This address takes a WebSocket\"}"),
                                         QByteArrayLiteral("application/json"),
                                         QHttpServerResponder::StatusCode::BadRequest);
                 });
    server.route(QStringLiteral("/runs/<arg>/stop"), Method::Post, [this](const QString &id) {
        const auto run = m_runs.value(id);
        if (!run)
            return errorReply(Status::NotFound, QStringLiteral("No such run"));
        // Only raises a flag. The next advance() ends the run, so during a tool call that can take
        // up to toolWorkMs, and text already written stays in the chat.
        run->stopRequested = true;
        return emptyReply();
    });
}

// Ownership passes from the unique_ptr to the Qt parent, and the socket deletes itself after
// disconnecting. Replay and joining the live sockets happen in one call, without returning to the
// event loop, so no event is lost or doubled between the two.
void ChatStandIn::acceptSocket(std::unique_ptr<QWebSocket> socket)
{
    QWebSocket *raw = socket.release();
    raw->setParent(this);
    connect(raw, &QWebSocket::disconnected, raw, &QObject::deleteLater);
    const QUrl url = raw->requestUrl();
    const QStringList parts = url.path().split(u'/', Qt::SkipEmptyParts); // runs, {id}, events
    const auto run = parts.size() == 3 && parts[0] == u"runs" && parts[2] == u"events" ? m_runs.value(parts[1]) : nullptr;
    // Also reached by a client that returns after forgetRuns(): its run id is unknown by then and
    // the socket is closed.
    if (!run) {
        raw->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no such run"));
        return;
    }
    ++m_streamStats.connections;
    // Connections of a run are numbered from 0. The number stays on the socket as a property
    // because sendRunFrame() needs it later for the fault after the last event.
    const int connection = run->connections++;
    raw->setProperty("zorvConnection", connection);
    const qint64 since = QUrlQuery(url).queryItemValue(QStringLiteral("since")).toLongLong();
    // since is the last seq the client has. Event seq n is stored at index n - 1, so index since
    // is the first one missing: with 5 events and since = 3, events 4 and 5 are sent. A malformed
    // value counts as 0 and replays everything; one beyond the end replays nothing.
    const qsizetype first = qsizetype(std::clamp<qint64>(since, 0, run->events.size()));
    const auto replayCut = m_faults ? m_faults->replayCut(run->id, connection, run->events.size() - first) : std::nullopt;
    // While this is set, cut() puts off the abort. The rollback clears it on each way out of the
    // function.
    const QScopedValueRollback accepting(m_accepting, true);
    for (qsizetype i = first; i < run->events.size(); ++i) {
        // Cuts once that many events have been replayed; i is then the seq of the last one sent.
        // The return keeps the socket out of the run's list.
        if (replayCut && i - first == *replayCut) {
            cut(raw, Faults::CutPlace::Replay, *run, i);
            return;
        }
        // False means that the connection has just been broken, so the socket must neither get
        // more frames nor join the run.
        if (!sendRunFrame(*run, raw, i + 1))
            return;
    }
    if (run->finished)
        QTimer::singleShot(0, raw, [raw] { raw->close(); }); // once the socket has finished its own start
    else
        run->sockets << raw;
}

// Numbers the event from 1 without gaps, stores its text and sends it to the sockets listening
// now. An empty fingerprint or a null reason is left out of the frame, while data is present even
// when it is null.
void ChatStandIn::publish(Run &run, const QString &type, const value &data, const QString &fingerprint, const value &reason)
{
    object frame{{"seq", run.events.size() + 1}, {"event_type", json::fromQString(type)}, {"data", data}};
    if (!fingerprint.isEmpty())
        frame["branch_fingerprint"] = json::fromQString(fingerprint);
    if (!reason.is_null())
        frame["event_reason"] = reason;
    const QString text = json::serialize(frame);
    // Stored before it is sent, because sendRunFrame() reads the text back by seq and later
    // connections replay it from here.
    run.events << text;
    const qsizetype seq = run.events.size();
    for (const auto &socket : std::as_const(run.sockets)) {
        if (socket)
            sendRunFrame(run, socket, seq);
    }
    emit changed();
}

// Sends one stored event and applies the faults tied to its place in the run. False tells the
// caller that the socket was cut or dropped.
bool ChatStandIn::sendRunFrame(Run &run, QWebSocket *socket, qsizetype seq)
{
    if (!sendFrame(socket, run.events.at(seq - 1)))
        return false;
    if (!m_faults)
        return true;
    // The closing event has a fault of its own, decided for each connection, so a client that
    // reconnects and gets it again can be cut again.
    if (seq == run.terminalSeq) {
        if (!m_faults->cutsAfterTerminal(run.id, socket->property("zorvConnection").toInt()))
            return true;
        cut(socket, Faults::CutPlace::Terminal, run, seq);
        return false;
    }
    // Decided once a frame, as it first goes out, so that the cuts do not hang on the timing of
    // the reconnections.
    if (seq <= run.frameCutsDecided)
        return true;
    // Recorded before asking, so a frame is put to the fault rules once. After frame 5 has gone
    // out, a replay of 1 to 5 is not cut here again, and with several sockets only the first to
    // get a frame can be cut after it.
    run.frameCutsDecided = seq;
    if (!m_faults->cutsAfterFrame(run.id, seq))
        return true;
    cut(socket, Faults::CutPlace::Frame, run, seq);
    return false;
}

void ChatStandIn::cut(QWebSocket *socket, Faults::CutPlace place, const Run &run, qint64 seq)
{
    // Captures the run's id, not the run, since the deferred call may come after the run has been
    // forgotten. The cut is counted when it takes place, not when it is decided.
    const auto now = [this, socket, place, runId = run.id, seq] {
        // Pushes out the frames already queued, so the client gets the event the cut is meant to
        // follow; abort() then drops the connection without a closing handshake.
        socket->flush();
        socket->abort();
        if (m_faults)
            m_faults->countCut(place, runId, seq);
    };
    // A socket still being taken over is cut once it has finished its own start: the server
    // goes on reading it right after handing it over.
    if (m_accepting)
        QTimer::singleShot(0, socket, now);
    else
        now();
}

bool ChatStandIn::sendFrame(QWebSocket *socket, const QString &text)
{
    socket->sendTextMessage(text);
    // The count belongs to the socket, so it starts again with each connection and includes
    // replayed events.
    const int sent = socket->property("zorvFramesSent").toInt() + 1;
    socket->setProperty("zorvFramesSent", sent);
    // The broken frame follows the N-th good one, once per connection, and is not counted itself.
    if (m_faults && m_faults->malformedAfter() > 0 && sent == m_faults->malformedAfter()) {
        socket->sendTextMessage(QStringLiteral("{\"seq\": this is not JSON"));
        ++m_streamStats.malformedFrames;
    }
    // With dropEvery at 3 the connection breaks right after its third frame. A client that resumes
    // with since gets on by three events per connection.
    if (m_faults && m_faults->dropEvery() > 0 && sent % m_faults->dropEvery() == 0) {
        ++m_streamStats.drops;
        socket->flush();
        socket->abort();
        return false;
    }
    return true;
}

// Acts like a crash of the service: sockets are aborted without a closing event, and the runs can
// no longer be found for a replay. Messages written so far stay in their chats. Timers still
// pending hold only run ids and come to nothing.
void ChatStandIn::forgetRuns()
{
    for (const auto &run : std::as_const(m_runs)) {
        // Marks the run for code that still holds a shared pointer to it after m_runs has been
        // cleared.
        run->forgotten = true;
        for (const auto &socket : std::as_const(run->sockets)) {
            if (socket)
                socket->abort();
        }
        run->sockets.clear();
    }
    m_runs.clear();
}

void ChatStandIn::finish(Run &run, const QString &type, const value &reason)
{
    // Has to be set before publish(), which compares each frame with it while sending. With 7
    // events so far, the closing one will be 8.
    run.terminalSeq = run.events.size() + 1;
    publish(run, type, nullptr, {}, reason);
    // From here the run is no longer listed, advance() ignores it, and a new socket gets the
    // replay and is then closed.
    run.finished = true;
    for (const auto &socket : std::as_const(run.sockets)) {
        if (socket)
            socket->close();
    }
    run.sockets.clear();
}

// Describes a run as a list of steps for advance() to play. Building the list has no side effect
// except for the image demo, which stores its pictures in the chat straight away.
QList<ChatStandIn::DemoStep> ChatStandIn::demoScript(Demo demo, const QString &chatId, const QString &prompt)
{
    using Kind = DemoStep::Kind;
    const auto reply = [](QString text, array artifacts = {}) {
        return DemoStep{Kind::Reply, std::move(text), {}, std::move(artifacts)};
    };
    const auto call = [](object content) { return DemoStep{Kind::CallTool, {}, std::move(content), {}}; };
    const auto result = [](object output) { return DemoStep{Kind::ResolveTool, {}, std::move(output), {}}; };

    switch (demo) {
    case Demo::Markdown:
        return {reply(markdownDemo(m_base))};
    case Demo::Long:
        return {reply(longAnswer())};
    case Demo::Failure:
        // The failure comes as a second step, so the client sees a complete reply before the run
        // ends with an error.
        return {reply(u"Empiezo a trabajar en ello…"_qs), DemoStep{Kind::Fail, u"The demo agent failed, as you asked."_qs, {}, {}}};
    case Demo::OutOfTokens:
        return {DemoStep{Kind::OutOfTokens, {}, {}, {}}};
    case Demo::Tool: {
        const auto found = [](const char *title, const char *url, const char *snippet) {
            return object{{"title", title}, {"url", url}, {"snippet", snippet}};
        };
        // The call is published unresolved, then resolved with this output after the tool delay,
        // and then the reply is streamed. The id call-1 is the same in each run that uses a tool.
        return {call(toolCall(u"call-1"_qs, "web_search", object{{"query", json::fromQString(prompt)}, {"limit", 3}})),
                result(object{{"results", array{found("Guía de Zorv", "https://example.com/zorv/guia", "Cómo sacar partido a los agentes."),
                                                found("Novedades 0.2.2", "https://example.com/zorv/0.2.2", "El panel que se desliza y las ramas."),
                                                found("Preguntas frecuentes", "https://example.com/zorv/faq", "Atajos y recargas de tokens.")}},
                              {"took_ms", 412}}),
                reply(uR"(He buscado «%1» y esto es lo más útil de los 3 resultados:

1. [Guía de Zorv](https://example.com/zorv/guia): cómo sacar partido a los agentes.
2. [Novedades 0.2.2](https://example.com/zorv/0.2.2): el panel que se desliza y las ramas.
3. [Preguntas frecuentes](https://example.com/zorv/faq): atajos y recargas de tokens.

¿Quieres que abra alguno?)"_qs.arg(prompt))};
    }
    case Demo::ToolError: {
        const QString path = u"C:\\Users\\ana\\Documentos\\presupuesto-2026.xlsx"_qs;
        return {reply(u"Voy a abrir el archivo para comprobarlo."_qs),
                call(toolCall(u"call-1"_qs, "read_file",
                              object{{"path", json::fromQString(path)}, {"sheet", "Resumen"}, {"max_rows", 200}})),
                result(object{{"error", object{{"type", "FileNotFoundError"},
                                               {"message", json::fromQString(u"No such file or directory: '%1'"_qs.arg(path))}}}}),
                // The call's output is nothing but its error, as the service sends a failed tool;
                // the run ends on it.
                DemoStep{Kind::Fail, u"read_file: FileNotFoundError: No such file or directory: '%1'"_qs.arg(path), {}, {}}};
    }
    case Demo::Image: {
        Chat *found = chat(chatId);
        // The empty script is not played: advance(), called right after this, misses the chat as
        // well and fails the run.
        if (!found)
            return {};
        const QSize size(768, 432);
        array images;
        array artifacts;
        QStringList urls;
        for (const QString &variant : {u"de día"_qs, u"de noche"_qs}) {
            // Both pictures are stored before the first step is published, so their links can be
            // fetched as soon as a client sees them.
            const QString id = addPicture(*found, picturing::generated(prompt + u", "_qs + variant, u"zorv/sketch"_qs, size, {}));
            urls << artifactUrl(chatId, id);
            images.push_back(object{{"artifact_id", json::fromQString(id)}, {"url", json::fromQString(urls.last())},
                                    {"width", size.width()}, {"height", size.height()}});
            artifacts.push_back(object{{"id", json::fromQString(id)}, {"direction", "output"}});
        }
        // The last link points to art-borrada on purpose. Stored pictures are named art- and a
        // number, so that address answers 404 and shows how a missing image looks.
        return {call(toolCall(u"call-1"_qs, "generate_image",
                              object{{"prompt", json::fromQString(prompt)}, {"aspect_ratio", "16:9"}, {"variants", 2}})),
                result(object{{"images", images}}),
                reply(uR"(Aquí tienes dos versiones:

![De día](%1)
![De noche](%2)

También puedo enseñarte imágenes de otros sitios, como la portada de las novedades:

![Portada de novedades](%3/news/zorv-0.2.2/cover.png)

Y una que ya no está, para que veas cómo se avisa:

![Imagen borrada](%4))"_qs.arg(urls[0], urls[1], m_base, artifactUrl(chatId, u"art-borrada"_qs)),
                      artifacts)};
    }
    case Demo::Echo:
        break;
    }
    return {reply(helpText(prompt))};
}

// Checks the balance, takes the charge, builds the script and plays the first step. The order
// matters: a run that cannot be paid for ends before anything is charged or written to the chat.
void ChatStandIn::startDemo(const QString &runId, const QString &prompt)
{
    const auto run = m_runs.value(runId);
    if (!run || run->forgotten)
        return;
    // Also covers a user who signed out after starting the run, since the balance then reads as 0.
    if (m_account.balance() < minimumTokens) {
        finish(*run, QStringLiteral("run.unsufficient_tokens"));
        return;
    }
    const Demo demo = demoFor(prompt);
    // The failing demo is free, and the out-of-tokens demo takes the whole balance at its own step
    // instead.
    if (demo != Demo::Failure && demo != Demo::OutOfTokens)
        m_account.spend(runCost);
    run->script = demoScript(demo, run->chatId, prompt);
    // The clock has to run before advance(), whose scheduleAdvance() measures the timeline against
    // it.
    run->clock.start();
    advance(runId);
}

// Plays at most one step or one chunk, then either ends the run or sets a timer for the next call.
// Chat, stop flag and run are checked again each time, because requests are handled between two
// calls.
void ChatStandIn::advance(const QString &runId)
{
    // Holds a shared pointer, so the run stays alive to the end of the call even if it is removed
    // from m_runs meanwhile.
    const auto run = m_runs.value(runId);
    if (!run || run->forgotten || run->finished)
        return;
    Chat *found = chat(run->chatId);
    if (!found) {
        finish(*run, QStringLiteral("run.failed"), object{{"metadata", object{{"error", "The chat was deleted."}}}});
        return;
    }
    if (run->stopRequested) {
        finish(*run, QStringLiteral("run.stopped"));
        return;
    }
    int delay = chunkIntervalMs;
    if (run->step < run->script.size()) {
        const DemoStep &step = run->script.at(run->step);
        switch (step.kind) {
        case DemoStep::Kind::CallTool:
            // The message id is remembered in the run, because the ResolveTool step changes this
            // same message. The fingerprint below is taken after the message was added and so
            // covers it.
            run->toolMessage = addMessage(*found, run->branchId,
                                          object{{"role", "tool"}, {"content", step.record}, {"artifacts", array()}, {"metadata", object()}});
            publish(*run, QStringLiteral("message.created"), entry(*found, run->toolMessage), branchFingerprint(*found, run->branchId));
            ++run->step;
            // The pause before the next step stands for the tool's working time.
            delay = toolWorkMs;
            break;
        case DemoStep::Kind::ResolveTool: {
            // Changes the stored message in place. Its id stays the same while its fingerprint
            // changes, which is why message.updated is sent and not message.created.
            auto &content = found->messages[run->toolMessage]["content"].as_object();
            content["tool_output"] = step.record;
            content["resolved"] = true;
            publish(*run, QStringLiteral("message.updated"), entry(*found, run->toolMessage), branchFingerprint(*found, run->branchId));
            ++run->step;
            break;
        }
        case DemoStep::Kind::Reply:
            // The reply is created empty at its first chunk and already carries its artifacts.
            // Later calls find the id set and go on with the same message.
            if (run->replyMessage.isEmpty()) {
                run->replyMessage = addMessage(*found, run->branchId,
                                               object{{"role", "ai"}, {"content", object{{"text", ""}}},
                                                      {"artifacts", step.artifacts}, {"metadata", object()}});
            }
            // Moves on by one chunk, by at least one character, so a reply cannot stall. With
            // chunks of 8, a text of 20 characters is shown up to 8, 16 and 20.
            run->written = chunkEnd(step.text, run->written + std::max(1, chunkCharacters));
            found->messages[run->replyMessage]["content"].as_object()["text"] = json::fromQString(step.text.left(run->written));
            if (run->written < step.text.size()) {
                // A chunk event holds the message with all its text so far, not just the new
                // piece, so a client needs only the latest one. It has no branch fingerprint, and
                // the step stays the same until the text is complete.
                publish(*run, QStringLiteral("message.chunk"), entry(*found, run->replyMessage));
                break;
            }
            publish(*run, QStringLiteral("message.updated"), entry(*found, run->replyMessage), branchFingerprint(*found, run->branchId));
            // Cleared so that a later Reply step would start a message of its own from its first
            // character.
            run->replyMessage.clear();
            run->written = 0;
            ++run->step;
            break;
        case DemoStep::Kind::Fail:
            finish(*run, QStringLiteral("run.failed"), object{{"metadata", object{{"error", json::fromQString(step.text)}}}});
            return;
        case DemoStep::Kind::OutOfTokens:
            // Spending exactly the balance leaves 0, so the next run is refused until tokens are
            // added.
            m_account.spend(m_account.balance());
            finish(*run, QStringLiteral("run.unsufficient_tokens"));
            return;
        }
    }
    // Checked in the same call as the last step, so completion follows its event at once. An empty
    // script completes here too.
    if (run->step >= run->script.size()) {
        finish(*run, QStringLiteral("run.completed"));
        return;
    }
    scheduleAdvance(*run, delay);
}

void ChatStandIn::scheduleAdvance(Run &run, int delayMs)
{
    // Steps fall due on a fixed timeline, so the pace holds when a timer fires late; after a long
    // stall (a debugger, a suspended machine) the timeline restarts from now instead of bursting.
    const qint64 now = run.clock.elapsed();
    // With dueMs 100, a delay of 20 and a timer that fires late at 135, the step is due at 120 and
    // runs at once; the one after is due at 140, 5 ms later. After a stall to 10,000 the timeline
    // jumps to 9000, so at most a second of steps is caught up.
    run.dueMs = std::max(run.dueMs + delayMs, now - 1000);
    QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(0, run.dueMs - now)), Qt::PreciseTimer, this,
                       [this, id = run.id] { advance(id); });
}

// Saves the chats in order with their branches, messages and pictures. Runs and their events are
// not included, so a reply cut short by a restart stays as far as it was written.
object ChatStandIn::saveState() const
{
    array chats;
    for (const QString &id : m_chatOrder) {
        const Chat &item = m_chats[id];
        object branches;
        // Written in branchOrder; loadState() takes the order back from the order of the keys in
        // this object.
        for (const QString &branchId : item.branchOrder) {
            const Branch &branch = item.branches[branchId];
            array messages;
            for (const QString &message : branch.messages)
                messages.push_back(json::fromQString(message));
            branches[json::fromQString(branchId)] = object{{"messages", messages}, {"entrypoint", json::fromQString(branch.entrypoint)}};
        }
        object messages;
        // Only messages listed by some branch are written. The reading order lies in the branch
        // lists, so the order in this object does not matter.
        for (const QString &branchId : item.branchOrder) {
            for (const QString &message : item.branches[branchId].messages)
                messages[json::fromQString(message)] = item.messages.value(message);
        }
        array artifacts;
        for (const QString &artifactId : item.artifactOrder) {
            artifacts.push_back(object{{"id", json::fromQString(artifactId)},
                                       {"mime_type", json::fromQString(item.artifactTypes.value(artifactId))},
                                       {"base64", json::fromQString(QString::fromLatin1(item.artifactData.value(artifactId).toBase64()))}});
        }
        chats.push_back(object{{"id", json::fromQString(id)},
                               {"title", json::fromQString(item.title)},
                               {"current_branch", json::fromQString(item.currentBranch)},
                               {"branch_counter", item.branchCounter},
                               {"branches", branches},
                               {"messages", messages},
                               {"artifacts", artifacts}});
    }
    // The counter goes along so that ids given after a restart do not meet those of loaded chats.
    return object{{"counter", m_counter}, {"chats", chats}};
}

// Adds the saved chats to those present and skips damaged entries instead of failing. No signal is
// sent, so loading by itself does not cause a save.
void ChatStandIn::loadState(const object &state)
{
    // Taking the larger value keeps the counter from going back, which would hand out ids a second
    // time.
    if (const auto *counter = state.if_contains("counter"); counter && counter->is_int64())
        m_counter = std::max(m_counter, int(counter->get_int64()));
    const auto *chats = state.if_contains("chats");
    if (!chats || !chats->is_array())
        return;
    const auto text = [](const object &record, const char *name) {
        const auto *found = record.if_contains(name);
        return found ? json::stringOr(*found) : QString();
    };
    for (const auto &entry : chats->get_array()) {
        if (!entry.is_object())
            continue;
        const object &record = entry.get_object();
        const QString id = text(record, "id");
        // A chat without an id cannot be addressed, and one whose id is already taken keeps the
        // version in memory.
        if (id.isEmpty() || m_chats.contains(id))
            continue;
        Chat item;
        item.title = text(record, "title");
        item.currentBranch = text(record, "current_branch");
        if (const auto *counter = record.if_contains("branch_counter"); counter && counter->is_int64())
            item.branchCounter = int(counter->get_int64());
        if (const auto *branches = record.if_contains("branches"); branches && branches->is_object()) {
            for (const auto &[branchId, branch] : branches->get_object()) {
                if (!branch.is_object())
                    continue;
                Branch loaded{{}, text(branch.get_object(), "entrypoint")};
                if (const auto *messages = branch.get_object().if_contains("messages"); messages && messages->is_array()) {
                    for (const auto &message : messages->get_array())
                        loaded.messages << json::stringOr(message);
                }
                // The order list and the map are filled together, as the other methods expect both
                // to name the same branches.
                item.branchOrder << json::toQString(branchId);
                item.branches.insert(json::toQString(branchId), loaded);
            }
        }
        if (const auto *messages = record.if_contains("messages"); messages && messages->is_object()) {
            for (const auto &[messageId, message] : messages->get_object()) {
                if (message.is_object())
                    item.messages.insert(json::toQString(messageId), message.get_object());
            }
        }
        if (const auto *artifacts = record.if_contains("artifacts"); artifacts && artifacts->is_array()) {
            for (const auto &artifact : artifacts->get_array()) {
                if (!artifact.is_object())
                    continue;
                const QString artifactId = text(artifact.get_object(), "id");
                item.artifactOrder << artifactId;
                item.artifactTypes.insert(artifactId, text(artifact.get_object(), "mime_type"));
                item.artifactData.insert(artifactId, QByteArray::fromBase64(text(artifact.get_object(), "base64").toLatin1()));
            }
        }
        if (!item.branches.contains(item.currentBranch))
            continue; // a chat without its current branch would answer nothing sensible
        m_chats.insert(id, item);
        // Appended only once the chat is accepted, in the saved order, so the list stays oldest
        // first and names only chats that exist.
        m_chatOrder << id;
    }
}

} // namespace zorv::standin
