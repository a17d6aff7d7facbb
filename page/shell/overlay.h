#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

Q_MOC_INCLUDE("startupgate.h")

namespace zorv {

class Navigation;
class StartupGate;

// The overlay root's behaviour: Escape order, the Back action, the navigation hint and the close
// button. Until the start-up gate opens the overlay shows its start-up notice alone. Screens that
// arrive later plug into the Escape order through hooks.
class Overlay : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(StartupGate *startup READ startup CONSTANT)
    Q_PROPERTY(bool hintVisible READ hintVisible NOTIFY hintChanged)
    Q_PROPERTY(bool closeVisible READ closeVisible NOTIFY hintChanged)
public:
    // Each hook answers whether it handled the key (or, for the queries, whether it applies).
    struct Hooks {
        std::function<bool()> closeUpdateDialog;     // true when the dialog was open and closed
        std::function<bool()> closeAccountPopover;   // true when the pop-over was open and closed
        std::function<bool()> imageEditorUp;         // true when the editor went up a level
        std::function<bool()> wizardBack;            // true when the wizard went back a step
        std::function<bool()> tutorialActive;
        std::function<bool()> tutorialWelcome;
    };

    // Without a start-up gate (views tried on their own) the overlay counts as ready.
    Overlay(Navigation *navigation, StartupGate *startup, QObject *parent = nullptr);

    Hooks &hooks() { return m_hooks; }
    StartupGate *startup() const { return m_startup; }

    bool hintVisible() const;
    bool closeVisible() const;

    // The Back action given to screens and the hint.
    Q_INVOKABLE void goBack();
    // Escape anywhere in the overlay.
    Q_INVOKABLE void handleEscape();
    // Collapses the overlay to the widget.
    Q_INVOKABLE void collapse();

signals:
    void hintChanged();
    void collapseRequested();

private:
    static bool call(const std::function<bool()> &hook) { return hook && hook(); }
    bool ready() const;

    Navigation *m_navigation;
    StartupGate *m_startup;
    Hooks m_hooks;
};

} // namespace zorv
