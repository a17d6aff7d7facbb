#pragma once

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("appearancetab.h")
Q_MOC_INCLUDE("customizesession.h")
Q_MOC_INCLUDE("modelchooser.h")

namespace zorv {

class AgentsProvider;
class AppearanceTab;
class CustomizeSession;
class ModelChooser;

// The agent editor's frame while its view is shown: the tab, the edited agent, the drafts the
// tabs keep, the refresh, the core stage request, and the Settings tab's deletion.
class AgentEditor : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(CustomizeSession *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(Tab tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QString editedId READ editedId NOTIFY editedChanged)
    Q_PROPERTY(bool hasAgent READ hasAgent NOTIFY editedChanged)
    // Without an agent, the key of what the tab area says.
    Q_PROPERTY(QString noticeKey READ noticeKey NOTIFY editedChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY editedChanged)
    Q_PROPERTY(QString focusedPackage READ focusedPackage WRITE setFocusedPackage NOTIFY focusedPackageChanged)
    Q_PROPERTY(QStringList freshPackages READ freshPackages NOTIFY freshPackagesChanged)
    Q_PROPERTY(QString hoveredPackage READ hoveredPackage WRITE setHoveredPackage NOTIFY hoveredPackageChanged)
    Q_PROPERTY(QString coreCaption READ coreCaption NOTIFY coreChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(QVariant promptDraft READ promptDraft WRITE setPromptDraft NOTIFY draftsChanged)
    Q_PROPERTY(QVariant appearanceDraft READ appearanceDraft WRITE setAppearanceDraft NOTIFY draftsChanged)
    Q_PROPERTY(ModelChooser *chooser READ chooser NOTIFY sessionChanged)
    Q_PROPERTY(AppearanceTab *appearance READ appearance NOTIFY sessionChanged)
    // The core stage request.
    Q_PROPERTY(QVariantMap visuals READ visuals NOTIFY coreChanged)
    Q_PROPERTY(QVariantList pets READ pets NOTIFY coreChanged)
    Q_PROPERTY(QVariantMap petLabels READ petLabels NOTIFY coreChanged)
    Q_PROPERTY(bool petsForward READ petsForward NOTIFY tabChanged)
    // The Settings tab.
    Q_PROPERTY(QVariantMap record READ record NOTIFY editedChanged)
    Q_PROPERTY(bool armed READ armed NOTIFY deletionChanged)
    Q_PROPERTY(QString confirmText READ confirmText WRITE setConfirmText NOTIFY deletionChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY deletionChanged)
    Q_PROPERTY(bool deleting READ deleting NOTIFY deletionChanged)
    Q_PROPERTY(QString deleteError READ deleteError NOTIFY deletionChanged)
public:
    enum Tab { Model, Packages, Prompt, Appearance, Settings };
    Q_ENUM(Tab)
    // How long the packages handed in as fresh stay highlighted.
    static constexpr int FreshMs = 6000;

    explicit AgentEditor(QObject *parent = nullptr);
    ~AgentEditor() override;

    CustomizeSession *session() const { return m_session; }
    void setSession(CustomizeSession *session);
    void classBegin() override {}
    void componentComplete() override;

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    QString editedId() const;
    bool hasAgent() const { return !editedId().isEmpty(); }
    QString noticeKey() const;
    QString displayName() const;
    QString focusedPackage() const { return m_focusedPackage; }
    void setFocusedPackage(const QString &packageId);
    QStringList freshPackages() const { return m_freshPackages; }
    QString hoveredPackage() const { return m_hoveredPackage; }
    void setHoveredPackage(const QString &packageId);
    QString coreCaption() const;
    bool refreshing() const { return m_refreshing; }
    QVariant promptDraft() const { return m_promptDraft; }
    void setPromptDraft(const QVariant &draft);
    QVariant appearanceDraft() const { return m_appearanceDraft; }
    void setAppearanceDraft(const QVariant &draft);
    ModelChooser *chooser() const { return m_chooser; }
    // Lives as long as the editor, so a colour save still waiting is not lost with the tab.
    AppearanceTab *appearance() const { return m_appearance; }

    QVariantMap visuals() const;
    QVariantList pets() const;
    QVariantMap petLabels() const;
    bool petsForward() const { return m_tab == Packages; }

    QVariantMap record() const;
    bool armed() const { return m_armed; }
    QString confirmText() const { return m_confirmText; }
    void setConfirmText(const QString &text);
    bool canDelete() const;
    bool deleting() const { return m_deleting; }
    // The confirmation sentence as rich text: its "{id}" replaced by the agent id in `color`,
    // everything else escaped.
    Q_INVOKABLE QString confirmMarkup(const QString &sentence, const QColor &color) const;
    QString deleteError() const { return m_deleteError; }

    // Reloads the agents, the models (forced) and the packages together; ignored while one runs.
    Q_INVOKABLE void refresh() { refreshAll(); }
    QCoro::Task<> refreshAll();
    // A cube clicked on the stage: the Packages tab with that package in focus.
    Q_INVOKABLE void selectPet(const QString &packageId);

    Q_INVOKABLE void arm();
    Q_INVOKABLE void disarm();
    Q_INVOKABLE void dismissDeleteError();
    // "Delete forever", or Enter in the confirmation field.
    Q_INVOKABLE void confirmDelete() { deleteEdited(); }
    QCoro::Task<> deleteEdited();

signals:
    void sessionChanged();
    void tabChanged();
    void editedChanged();
    void focusedPackageChanged();
    void freshPackagesChanged();
    void hoveredPackageChanged();
    void coreChanged();
    void refreshingChanged();
    void draftsChanged();
    void deletionChanged();
    // The agent is gone: the view goes back to the stage.
    void deleted();

private:
    AgentsProvider *agents() const;
    void editedMaybeChanged();
    void resetSettings();

    CustomizeSession *m_session = nullptr;
    ModelChooser *m_chooser = nullptr;
    AppearanceTab *m_appearance = nullptr;
    Tab m_tab = Model;
    QString m_lastEditedId;
    QString m_focusedPackage;
    QStringList m_freshPackages;
    QTimer m_freshTimer;
    QString m_hoveredPackage;
    bool m_refreshing = false;
    QVariant m_promptDraft;
    QVariant m_appearanceDraft;
    bool m_armed = false;
    QString m_confirmText;
    bool m_deleting = false;
    QString m_deleteError;
};

} // namespace zorv
