#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("agenttext.h")

namespace zorv {

class AgentTextDocument;

// How much of a stream typewriter's closed prefix the formatted text above it already shows: the
// typewriter lets go of exactly that much (its base). The document above is given the reported
// prefix to render; a prefix is handed back only once the document shows it whole, so no block is
// missing while a long prefix renders and none is shown twice. An empty prefix (the typewriter
// started over) hands nothing back, and neither does a document that is gone.
//
// One lives in each typing row, beside the document and the typewriter it connects: its
// connections end with it, so nothing that arrives later reaches a row that is gone.
class ClosedPrefixHandBack : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorv::AgentTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    // The closed prefix the typewriter reported last; the document above renders it.
    Q_PROPERTY(QString prefix READ prefix WRITE setPrefix NOTIFY prefixChanged)
    // The beginning of the prefix that the document shows whole: the typewriter's base.
    Q_PROPERTY(QString handed READ handed NOTIFY handedChanged)
public:
    explicit ClosedPrefixHandBack(QObject *parent = nullptr);

    AgentTextDocument *document() const { return m_document; }
    void setDocument(AgentTextDocument *document);
    QString prefix() const { return m_prefix; }
    void setPrefix(const QString &prefix);
    QString handed() const { return m_handed; }

signals:
    void documentChanged();
    void prefixChanged();
    void handedChanged();

private:
    void update();

    QPointer<AgentTextDocument> m_document;
    QString m_prefix;
    QString m_handed;
};

} // namespace zorv
