#pragma once

#include "texts.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

// The page's texts in one of its languages, read from the product's dictionary, so what a view
// shows reads as the product does.
class DictionaryTexts : public zorv::Texts {
public:
    explicit DictionaryTexts(QString language = QStringLiteral("en")) : m_language(std::move(language))
    {
        QFile file(QStringLiteral(ZORV_SOURCE_DIR "/assets/i18n/%1.json").arg(m_language));
        if (file.open(QIODevice::ReadOnly))
            m_texts = QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
    }
    QString language() const override { return m_language; }

protected:
    QString lookup(const QString &key) const override { return m_texts.value(key, key).toString(); }

private:
    QString m_language;
    QVariantMap m_texts;
};

// The English dictionary.
class EnglishTexts : public DictionaryTexts {
public:
    EnglishTexts() : DictionaryTexts(QStringLiteral("en")) {}
};
