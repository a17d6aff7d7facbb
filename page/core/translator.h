#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zorv {

class Texts;

// How views get their texts: `Tr.t("key")` or `Tr.t("key", {name: value})`. One instance per QML
// engine, reading its own page's texts; bindings that call `Tr.t` are evaluated again when the
// language changes, because `t` is a property that notifies then.
class Translator : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Tr)
    QML_SINGLETON
    Q_PROPERTY(QJSValue t READ function NOTIFY languageChanged)
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
public:
    // Gives an engine's views their texts; call before the engine loads any view. Called again
    // for a page built afresh in the same engine, it hands the new texts to the views.
    static void provide(QQmlEngine *engine, Texts *texts);
    static Translator *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    QJSValue function() const;
    QString language() const;
    // The key itself when no texts were provided.
    Q_INVOKABLE QString translate(const QString &key, const QVariantMap &args = {}) const;

signals:
    void languageChanged();

private:
    Translator(QQmlEngine *engine, Texts *texts);
    void setTexts(Texts *texts);

    QPointer<QQmlEngine> m_engine;
    QPointer<Texts> m_texts;
    mutable QJSValue m_function;
};

} // namespace zorv
