#include "translator.h"

#include "texts.h"

#include <QQmlEngine>

namespace zorv {
namespace {

constexpr const char *textsProperty = "_zorvTexts";
constexpr const char *instanceProperty = "_zorvTranslator";

} // namespace

void Translator::provide(QQmlEngine *engine, Texts *texts)
{
    engine->setProperty(textsProperty, QVariant::fromValue<QObject *>(texts));
    if (auto *instance = qobject_cast<Translator *>(engine->property(instanceProperty).value<QObject *>()))
        instance->setTexts(texts);
}

Translator *Translator::create(QQmlEngine *engine, QJSEngine *)
{
    auto *instance = new Translator(engine, qobject_cast<Texts *>(engine->property(textsProperty).value<QObject *>()));
    engine->setProperty(instanceProperty, QVariant::fromValue<QObject *>(instance));
    return instance;
}

Translator::Translator(QQmlEngine *engine, Texts *texts) : m_engine(engine)
{
    setTexts(texts);
}

void Translator::setTexts(Texts *texts)
{
    if (m_texts)
        disconnect(m_texts, nullptr, this, nullptr);
    m_texts = texts;
    if (texts)
        connect(texts, &Texts::languageChanged, this, &Translator::languageChanged);
    emit languageChanged();
}

QJSValue Translator::function() const
{
    // A plain function over translate(), made on first use (by then the engine holds this
    // singleton): reading the `t` property is what ties a binding to the language.
    if (m_function.isUndefined() && m_engine) {
        const QJSValue wrap = m_engine->evaluate(QStringLiteral(
            "(function (tr) { return function (key, args) { return tr.translate(key, args === undefined ? {} : args) } })"));
        m_function = wrap.call({m_engine->toScriptValue(const_cast<Translator *>(this))});
    }
    return m_function;
}

QString Translator::language() const
{
    return m_texts ? m_texts->language() : QString();
}

QString Translator::translate(const QString &key, const QVariantMap &args) const
{
    return m_texts ? m_texts->text(key, args) : Texts::fill(key, args);
}

} // namespace zorv
