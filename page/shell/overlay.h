#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

Q_MOC_INCLUDE("startupgate.h")

namespace zorv {

class Navigation;
class StartupGate;
class TutorialProvider;
class UpdatesProvider;

// The overlay root's behaviour: Escape order, the Back action, the navigation hint and the close
// button. Until the start-up gate opens the overlay shows its start-up notice alone.
class Overlay : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(StartupGate *startup READ startup CONSTANT)
    Q_PROPERTY(bool hintVisible READ hintVisible NOTIFY hintChanged)
    Q_PROPERTY(bool closeVisible READ closeVisible NOTIFY hintChanged)
    // The view offers "Cancel" beside Back in the hint (the new-agent wizard).
    Q_PROPERTY(bool cancelVisible READ cancelVisible NOTIFY hintChanged)
public:
    // Without a start-up gate (views tried on their own) the overlay counts as ready; without
    // updates there is no update dialog to close.
    Overlay(Navigation *navigation, StartupGate *startup, UpdatesProvider *updates = nullptr,
            QObject *parent = nullptr);

    StartupGate *startup() const { return m_startup; }

    bool hintVisible() const;
    bool closeVisible() const;
    bool cancelVisible() const;
    // A view that steps back within itself before Back leaves it: true when it did.
    void setStepBack(std::function<bool()> stepBack) { m_stepBack = std::move(stepBack); }
    // While the first-run tutorial runs, the close button hides and Escape on the home view waits.
    void setTutorial(TutorialProvider *tutorial);

    // The Back action given to screens and the hint.
    Q_INVOKABLE void goBack();
    // Escape anywhere in the overlay.
    Q_INVOKABLE void handleEscape();
    // Collapses the overlay to the widget.
    Q_INVOKABLE void collapse();
    // The hint's "Cancel".
    Q_INVOKABLE void cancel() { emit cancelRequested(); }

signals:
    void hintChanged();
    void collapseRequested();
    void cancelRequested();

private:
    bool ready() const;

    Navigation *m_navigation;
    StartupGate *m_startup;
    UpdatesProvider *m_updates;
    std::function<bool()> m_stepBack;
    TutorialProvider *m_tutorial = nullptr;
};

} // namespace zorv
