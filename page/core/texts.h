#pragma once

#include <QObject>
#include <QVariantMap>

namespace zorv {

// The page's texts in its current language: every visible text is a dictionary key looked up
// here. Providers that need a text call text(); views use the `Tr` singleton of their engine,
// which reads the same object.
class Texts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The key's text in the current language, with the first occurrence of each "{name}"
    // replaced by args[name].
    QString text(const QString &key, const QVariantMap &args = {}) const { return fill(lookup(key), args); }
    virtual QString language() const = 0;

    static QString fill(QString text, const QVariantMap &args);

signals:
    void languageChanged();

protected:
    virtual QString lookup(const QString &key) const = 0;
};

} // namespace zorv
