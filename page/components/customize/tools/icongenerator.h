#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("mcpcreateform.h")
Q_MOC_INCLUDE("toolssession.h")

namespace zorv {

class McpCreateForm;
class ToolsSession;

// The icon generator while it is open: the image models, the prompt (following the MCP's
// description, name or servers until the user edits it), and one generation at a time, whose
// picture becomes the form's icon.
class IconGenerator : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(ToolsSession *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(McpCreateForm *form READ form WRITE setForm NOTIFY formChanged REQUIRED)
    Q_PROPERTY(QStringList models READ models NOTIFY modelsChanged)
    Q_PROPERTY(bool loadingModels READ loadingModels NOTIFY modelsChanged)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY modelsChanged)
    Q_PROPERTY(bool hasSubject READ hasSubject NOTIFY promptChanged)
    Q_PROPERTY(QString prompt READ prompt WRITE editPrompt NOTIFY promptChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY busyChanged)
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY busyChanged)
    Q_PROPERTY(bool canGenerate READ canGenerate NOTIFY canGenerateChanged)
public:
    // The subject of a prompt and the template that carries it.
    struct Subject {
        QString templateKey; // empty when there is nothing to say
        QString text;
    };
    static Subject subjectOf(const QString &name, const QString &description, const QString &servers);
    // A model's name as the selector lists it: after the last "/".
    Q_INVOKABLE static QString shortName(const QString &model);
    // Only addresses on the web are fetched for the generated picture.
    static bool isFetchable(const QUrl &url);

    explicit IconGenerator(QObject *parent = nullptr);

    ToolsSession *session() const { return m_session; }
    void setSession(ToolsSession *session);
    McpCreateForm *form() const { return m_form; }
    void setForm(McpCreateForm *form);
    void classBegin() override {}
    void componentComplete() override;

    QStringList models() const { return m_models; }
    bool loadingModels() const { return m_loadingModels; }
    QString model() const { return m_model; }
    void setModel(const QString &model);
    QCoro::Task<> loadModels();

    bool hasSubject() const { return !m_subject.templateKey.isEmpty(); }
    QString prompt() const { return m_prompt; }
    void editPrompt(const QString &prompt);
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    QString errorKey() const { return m_errorKey; }
    bool canGenerate() const { return hasSubject() && !m_model.isEmpty() && !m_busy; }

    Q_INVOKABLE void generate() { generateIcon(); }
    QCoro::Task<bool> generateIcon();

signals:
    void sessionChanged();
    void formChanged();
    void modelsChanged();
    void promptChanged();
    void busyChanged();
    void canGenerateChanged();
    // The picture became the icon: the generator closes.
    void generated();

private:
    void followSubject();
    void setBusy(bool busy, const QString &errorKey, const QString &error);

    ToolsSession *m_session = nullptr;
    McpCreateForm *m_form = nullptr;
    QStringList m_models;
    bool m_loadingModels = false;
    QString m_model;
    Subject m_subject;
    QString m_prompt;
    bool m_promptEdited = false;
    bool m_busy = false;
    QString m_error;
    QString m_errorKey;
};

} // namespace zorv
