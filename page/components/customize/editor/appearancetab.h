#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QSet>
#include <QVariantMap>

#include <chrono>

Q_MOC_INCLUDE("colorpicker.h")

namespace zorv {

class AgentEditor;
class AgentsProvider;
class ColorPicker;

// The colour saves of one page's agents, by agent: which run, and the colours wanted after
// them. It lives with the agents store, so a save that ends after its tab is gone (or shows
// another agent) still sends what was changed meanwhile.
class ColourSaves : public QObject {
    Q_OBJECT
public:
    static ColourSaves *of(AgentsProvider *agents);

    QSet<QString> running;
    QHash<QString, QVariantMap> wanted;

private:
    explicit ColourSaves(QObject *parent) : QObject(parent) {}
};

// The Appearance tab: the agent's name and description, saved field by field, and its three
// colours, saved by themselves shortly after they change. The draft is the editor's. A colour
// save still waiting belongs to the agent it was made for: it goes at once, to that agent, when
// the edited agent changes or the editor closes.
class AppearanceTab : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the agent editor")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY shownChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY shownChanged)
    Q_PROPERTY(QVariantMap visuals READ visuals NOTIFY shownChanged)
    Q_PROPERTY(bool canSaveName READ canSaveName NOTIFY shownChanged)
    Q_PROPERTY(bool canSaveDescription READ canSaveDescription NOTIFY shownChanged)
    Q_PROPERTY(Field savingField READ savingField NOTIFY savingChanged)
    Q_PROPERTY(bool colourSaving READ colourSaving NOTIFY savingChanged)
    Q_PROPERTY(bool savedTick READ savedTick NOTIFY savedTickChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(ColorPicker *picker READ picker CONSTANT)
public:
    enum Field { NoField, NameField, DescriptionField };
    Q_ENUM(Field)

    AppearanceTab(AgentEditor *editor, std::chrono::milliseconds saveDelay = std::chrono::milliseconds(450),
                  std::chrono::milliseconds tickFor = std::chrono::milliseconds(1600));
    ~AppearanceTab() override;

    QString name() const;
    void setName(const QString &name);
    QString description() const;
    void setDescription(const QString &description);
    QVariantMap visuals() const;
    // New colours, from the picker.
    void setColours(const QVariantMap &colours);
    // A changed field shows its "Save" button.
    bool canSaveName() const;
    bool canSaveDescription() const;
    Field savingField() const { return m_savingField; }
    bool colourSaving() const;
    bool savedTick() const { return m_tick.isActive(); }
    QString error() const { return m_error; }
    ColorPicker *picker() const { return m_picker; }

    // The colours that differ from the saved ones and are complete, upper-cased, as edit keys
    // in the order primary, secondary, glow.
    QList<std::pair<QString, QString>> changedColours() const;

    Q_INVOKABLE void saveName() { saveField(NameField); }
    Q_INVOKABLE void saveDescription() { saveField(DescriptionField); }
    QCoro::Task<> saveField(Field field);
    Q_INVOKABLE void dismissError() { setError({}); }

    // The editor is about to drop its drafts for another agent: what waits is saved now.
    void agentChanging();

signals:
    void shownChanged();
    void savingChanged();
    void savedTickChanged();
    void errorChanged();

private:
    QVariantMap saved() const;
    QVariantMap shown() const;
    void change(const QString &key, const QVariant &value);
    void scheduleColourSave();
    void flushColourSave();
    void startColourSave();
    static QCoro::Task<> saveColours(QPointer<AgentsProvider> agents, QPointer<AppearanceTab> tab, QString agentId,
                                     QList<std::pair<QString, QString>> colours);
    void setError(const QString &error);
    AgentsProvider *store() const;

    QPointer<AgentEditor> m_editor;
    ColorPicker *m_picker;
    QTimer m_colourWait;
    QTimer m_tick;
    QString m_agentId;
    Field m_savingField = NoField;
    QString m_error;
};

} // namespace zorv
