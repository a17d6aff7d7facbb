#pragma once

#include "texts.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

// The English dictionary, so what a view shows reads as the product does.
class EnglishTexts : public zorv::Texts {
public:
    EnglishTexts()
    {
        QFile file(QStringLiteral(ZORV_SOURCE_DIR "/assets/i18n/en.json"));
        if (file.open(QIODevice::ReadOnly))
            m_texts = QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
    }
    QString language() const override { return QStringLiteral("en"); }

protected:
    QString lookup(const QString &key) const override { return m_texts.value(key, key).toString(); }

private:
    QVariantMap m_texts;
};
