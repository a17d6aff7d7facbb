// A new user against the stand-in services, through the overlay's real screens: the tutorial's
// welcome, the reveal, the new-agent wizard step by step and the hand-off to the widget; then the
// editor's Packages, Prompt and Appearance tabs, and what they saved seen again by a new page.
// With ZORV_SCREENSHOT_DIR set, each screen is kept there as a picture.
#include "accountsession.h"
#include "agenteditor.h"
#include "agentsprovider.h"
#include "authprovider.h"
#include "catalogue.h"
#include "coro.h"
#include "customizesession.h"
#include "navigation.h"
#include "displaytest.h"
#include "fakehost.h"
#include "i18nprovider.h"
#include "modelchooser.h"
#include "newagentprovider.h"
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"
#include "standinsession.h"
#include "tutorialprovider.h"
#include "viewdriver.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace zorv;
using namespace viewdriver;

namespace {

// A missing item and an item without a text property both give an empty string, so a comparison
// with real text fails instead of crashing. The property is read at the moment of the call; checks
// that must wait put the call inside QTRY_COMPARE, which evaluates it again on each try.
QString textOf(QQuickView &view, const QString &name)
{
    QQuickItem *item = find(view, name);
    return item ? item->property("text").toString() : QString();
}

// Returns early when the variable is unset, so the settling wait costs nothing in a plain run. The
// data tag ends the file name, which keeps the two languages apart: "wizard-6-done" in the Spanish
// row becomes wizard-6-done-Spanish.png. Moments that pass quickly are kept with a shorter
// settleMs, 200 for the reveal and 250 for the collapse, since the default 400 ms could land after
// them.
void keep(QQuickView &view, const QString &name, int settleMs = 400)
{
    const QString folder = qEnvironmentVariable("ZORV_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QTest::qWait(settleMs); // let transitions settle
    view.grabWindow().save(folder + u'/' + name + u'-' + QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png"));
}

// Types any text, accents included, as key events that carry it.
void typeText(QQuickView &view, const QString &text)
{
    // The key code is Key_unknown because a letter such as "é" needs no key of its own here: the
    // text field inserts the text the event carries. Characters are sent one UTF-16 unit at a
    // time, so a symbol outside the basic plane would arrive as two halves.
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::Click, &view, Qt::Key_unknown, QString(character), Qt::NoModifier);
}

// A level that is absent gives an empty map, as toMap() does on an invalid variant, so a caller
// reading a colour from an agent without visuals compares against an empty string and fails there.
QVariantMap visualsOf(const QVariantMap &agent)
{
    return agent.value("frontend_info").toMap().value("visuals").toMap();
}

} // namespace

// Each test starts its own StandInSession with --no-agents, so an agent made in one is not there
// in the next, and the tutorial reaches its welcome. Within a test the order of the steps matters,
// because later checks rely on what earlier clicks saved.
class NewAgentEndToEndTest : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls a static initMain() before it constructs the application object, which
    // makes this the place for settings that must exist by then. In initTestCase() it would
    // already be too late.
    static void initMain() { displaytest::beforeApplication(); }

private slots:
    void initTestCase()
    {
        ZORV_SKIP_WITHOUT_DISPLAY();
        registerPageModules();
    }

    void fromTheWelcomeToTheWidgetAndBack_data()
    {
        QTest::addColumn<QString>("locale");
        // The texts are read by position, texts[0] to texts[4], so a new one belongs at the end of
        // both rows. texts[2] serves three times: as the wizard's template, as the template shown
        // again after the field was cleared, and as the saved description in the editor.
        QTest::addColumn<QStringList>("texts"); // subtitle, id placeholder, template, done hint, refusal
        QTest::newRow("Spanish") << "es"
                                 << QStringList{"Gracias por apoyar este proyecto", "el-id-aparecera-aqui",
                                                "Mi IA personal para tareas generales.", "Haz click para continuar",
                                                QString::fromUtf8("No puedes quitar «Browser»: lo activa el paquete «research».")};
        QTest::newRow("English") << "en"
                                 << QStringList{"Thanks for supporting this project", "the-id-will-show-here",
                                                "My personal AI for everyday tasks.", "Click to continue",
                                                QString::fromUtf8("Can't remove «Browser»: the package «research» enables it.")};
    }

    void fromTheWelcomeToTheWidgetAndBack()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, texts);
        StandInSession standin;
        QVERIFY(standin.start({QStringLiteral("--no-agents")}));

        auto view = std::make_unique<QQuickView>();
        view->resize(1440, 900);
        Page *page = loadPage(view.get(), QStringLiteral("index.html?window=overlay"), nullptr, standin.services());
        QVERIFY(page);
        // The language is set before the window is shown and before a text is compared, so the
        // row's own wording is expected from the first screen on.
        page->i18n()->setLocale(locale);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_VERIFY_WITH_TIMEOUT(shown(*view, QStringLiteral("appLayout")), 10000);
        TutorialProvider *tutorial = page->tutorial();
        AgentsProvider *agents = page->customize()->agents();
        NewAgentProvider *wizard = page->newAgent();

        // The welcome stands alone: no close button, and Escape waits.
        QTRY_COMPARE(tutorial->phase(), TutorialProvider::Welcome);
        QTRY_VERIFY(shown(*view, QStringLiteral("tutorialBegin")));
        QVERIFY(!shown(*view, QStringLiteral("closeButton")));
        // The button's parent fades in, and the button already counts as shown while it does.
        // Waiting for more than 0.99 puts the picture and the key press after the fade. The result
        // of find() is dereferenced directly because the line above has established that the
        // button exists.
        QTRY_VERIFY_WITH_TIMEOUT(find(*view, QStringLiteral("tutorialBegin"))->parentItem()->opacity() > 0.99, 8000);
        QCOMPARE(textOf(*view, QStringLiteral("tutorialSubtitle")), texts[0]);
        keep(*view, QStringLiteral("tutorial-1-welcome"));
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QCOMPARE(tutorial->phase(), TutorialProvider::Welcome);

        // The reveal uncovers the home view, with Customize picked out.
        click(*view, find(*view, QStringLiteral("tutorialBegin")));
        QTRY_COMPARE(tutorial->phase(), TutorialProvider::RevealHome);
        keep(*view, QStringLiteral("tutorial-2-reveal"), 200);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(*view, QStringLiteral("tutorialWelcome")), 3000);
        // Everything but the way to Customize steps back: the composer and the user chip to 30 %.
        QTRY_COMPARE(find(*view, QStringLiteral("composer"))->opacity(), 0.3);
        QTRY_COMPARE(find(*view, QStringLiteral("userChip"))->opacity(), 0.3);
        keep(*view, QStringLiteral("tutorial-3-home"));

        click(*view, find(*view, QStringLiteral("customizeLink")));
        QTRY_VERIFY(shown(*view, QStringLiteral("agentStage")));
        // Compared at once, without waiting: by the time the stage is on screen the tutorial must
        // already have moved from RevealHome to Guided.
        QCOMPARE(tutorial->phase(), TutorialProvider::Guided);
        QTRY_VERIFY(shown(*view, QStringLiteral("newAgentSpotlight")));
        keep(*view, QStringLiteral("tutorial-4-stage"));

        // The wizard, step by step.
        click(*view, find(*view, QStringLiteral("newAgent")));
        QTRY_VERIFY(shown(*view, QStringLiteral("wizardName")));
        QVERIFY(shown(*view, QStringLiteral("navigationCancel")));
        QCOMPARE(textOf(*view, QStringLiteral("wizardIdPreview")), texts[1]);
        // Nothing clicks the name field, so the step itself must give it focus. The key events
        // below go to the window and would be lost if they were sent earlier.
        QTRY_VERIFY(find(*view, QStringLiteral("wizardName"))->hasActiveFocus());
        // The id is derived while typing: "José Ruiz" loses its accent, goes to lower case and has
        // its space turned into a hyphen, which gives "jose-ruiz". The agent is looked up under
        // that id to the end of the test.
        typeText(*view, QString::fromUtf8("José Ruiz"));
        QTRY_COMPARE(textOf(*view, QStringLiteral("wizardIdPreview")), QStringLiteral("jose-ruiz"));
        keep(*view, QStringLiteral("wizard-1-identity"));
        QTest::keyClick(view.get(), Qt::Key_Return);
        QTRY_COMPARE(wizard->step(), NewAgentProvider::Description);
        QTRY_COMPARE(textOf(*view, QStringLiteral("wizardDescription")), texts[2]);
        keep(*view, QStringLiteral("wizard-2-description"));
        // A paste far beyond 400 characters is cut, and the field still follows the wizard: once
        // cleared, the step opened again shows the template.
        QQuickItem *descriptionField = find(*view, QStringLiteral("wizardDescription"));
        descriptionField->setProperty("text", QString(10000, u'x'));
        QTRY_COMPARE(wizard->description().size(), 400);
        QCOMPARE(descriptionField->property("length").toInt(), 400);
        descriptionField->setProperty("text", QString());
        QTRY_COMPARE(wizard->description(), QString());
        // Escape steps back inside the wizard before leaving it.
        QTest::keyClick(view.get(), Qt::Key_Escape);
        // Escape on the Description step leads to Identity, and the view must still be NewAgent. A
        // key press that also reached the overlay's navigation would have left the wizard
        // altogether.
        QTRY_COMPARE(wizard->step(), NewAgentProvider::Identity);
        QCOMPARE(page->navigation()->view(), Navigation::NewAgent);
        click(*view, find(*view, QStringLiteral("wizardNext")));
        QTRY_COMPARE(wizard->step(), NewAgentProvider::Description);
        QTRY_COMPARE(textOf(*view, QStringLiteral("wizardDescription")), texts[2]);
        click(*view, find(*view, QStringLiteral("wizardNext")));
        // Building is left without a click: the wizard goes on to Colors by itself within four
        // seconds. The powering-on screen therefore has to be caught while it lasts, before the
        // wait for the next step.
        QTRY_COMPARE(wizard->step(), NewAgentProvider::Building);
        QTRY_VERIFY(shown(*view, QStringLiteral("wizardPoweringOn")));
        keep(*view, QStringLiteral("wizard-3-building"));
        QTRY_COMPARE_WITH_TIMEOUT(wizard->step(), NewAgentProvider::Colors, 4000);
        QTRY_VERIFY(shown(*view, QStringLiteral("preset_magma")));
        click(*view, find(*view, QStringLiteral("preset_magma")));
        // One click on the preset sets several colours. The accent #FF6B4A is checked here in the
        // wizard, and the glow #FF3B30 of the same preset is checked later in the agent that was
        // created.
        QTRY_COMPARE(wizard->visuals().value("accent_color").toString(), QStringLiteral("#FF6B4A"));
        keep(*view, QStringLiteral("wizard-4-colors"));
        click(*view, find(*view, QStringLiteral("wizardNext")));
        QTRY_COMPARE(wizard->step(), NewAgentProvider::Model);
        QTRY_VERIFY(shown(*view, QStringLiteral("modelGrid")));
        keep(*view, QStringLiteral("wizard-5-model"));
        // The heading follows a change of language made on this step.
        const QString english = QStringLiteral("Choose your favorite AI Model");
        const QString spanish = QStringLiteral("Elige tu Modelo de IA favorito");
        QCOMPARE(wizard->chooser()->heading(), locale == u"es" ? spanish : english);
        // Switches to the other language and back; in the Spanish row the heading goes from
        // Spanish to English to Spanish. The way back is needed because texts[3] and texts[4] are
        // still to be compared in the row's language.
        page->i18n()->setLocale(locale == u"es" ? QStringLiteral("en") : QStringLiteral("es"));
        QTRY_COMPARE(wizard->chooser()->heading(), locale == u"es" ? english : spanish);
        page->i18n()->setLocale(locale);
        QTRY_COMPARE(wizard->chooser()->heading(), locale == u"es" ? spanish : english);
        // No model is clicked on this step, so the model found in the new agent's configuration
        // below is the one the chooser had selected by default.
        click(*view, find(*view, QStringLiteral("wizardNext")));
        QTRY_COMPARE_WITH_TIMEOUT(wizard->step(), NewAgentProvider::Done, 5000);
        QTRY_COMPARE(agents->currentId(), QStringLiteral("jose-ruiz"));
        // This is a copy taken as a value, so the checks that follow look at one state of the
        // agent, even if the provider refreshes its own in between.
        const QVariantMap created = agents->currentAgentVariant();
        QCOMPARE(created.value("frontend_info").toMap().value("display_name").toString(), QString::fromUtf8("José Ruiz"));
        QCOMPARE(visualsOf(created).value("glow_color").toString(), QStringLiteral("#FF3B30"));
        QCOMPARE(created.value("config").toMap().value("model").toString(), QStringLiteral("openai:gpt-5.4-mini"));
        QTRY_VERIFY(shown(*view, QStringLiteral("wizardDoneCore")));
        QCOMPARE(textOf(*view, QStringLiteral("wizardDoneHint")), texts[3]);
        keep(*view, QStringLiteral("wizard-6-done"));

        // The window is cleared to the backdrop's colour, except while the closing sweep clips
        // the overlay, which then paints it itself.
        const QColor backdrop = QColor::fromRgbF(0.02f, 0.02f, 0.03f, 0.94f);
        QCOMPARE(view->color().rgba(), backdrop.rgba());
        // The core's click folds the overlay into the widget; the tutorial ends at home.
        click(*view, find(*view, QStringLiteral("wizardDoneCore")));
        // The collapse origin is set while the closing sweep runs. The window's own colour has to
        // be fully transparent by then, or the area outside the shrinking circle would stay
        // covered; once the phase is Off the backdrop colour is expected again.
        QTRY_VERIFY(tutorial->hasCollapseOrigin());
        QCOMPARE(view->color().alpha(), 0);
        keep(*view, QStringLiteral("tutorial-5-collapse"), 250);
        QTRY_COMPARE_WITH_TIMEOUT(tutorial->phase(), TutorialProvider::Off, 5000);
        QCOMPARE(page->navigation()->view(), Navigation::Main);
        QTRY_VERIFY(shown(*view, QStringLiteral("closeButton")));
        QCOMPARE(view->color().rgba(), backdrop.rgba());

        // The editor: a package, the prompt, the name and the colours.
        click(*view, find(*view, QStringLiteral("customizeLink")));
        QTRY_VERIFY(shown(*view, QStringLiteral("configureAgent")));
        click(*view, find(*view, QStringLiteral("configureAgent")));
        QTRY_VERIFY(shown(*view, QStringLiteral("agentEditor")));
        click(*view, find(*view, QStringLiteral("editorTab1")));
        QTRY_VERIFY(shown(*view, QStringLiteral("package_research")));
        click(*view, find(*view, QStringLiteral("package_research")));
        // The stored list holds "research" alone. "browser" is shown as active because research
        // enables it, without being written to the configuration, and its refused click must leave
        // the list so: the second page still finds nothing but "research".
        QTRY_COMPARE(agents->currentAgentVariant().value("config").toMap().value("packages").toStringList(),
                     QStringList{"research"});
        // Brought along by research: a refusal, and nothing sent.
        QTRY_VERIFY(find(*view, QStringLiteral("package_browser"))->property("active").toBool());
        click(*view, find(*view, QStringLiteral("package_browser")));
        QTRY_COMPARE(textOf(*view, QStringLiteral("packagesError")), texts[4]);
        keep(*view, QStringLiteral("editor-1-packages"));

        click(*view, find(*view, QStringLiteral("editorTab2")));
        QTRY_VERIFY(shown(*view, QStringLiteral("promptText")));
        QQuickItem *promptText = find(*view, QStringLiteral("promptText"));
        click(*view, promptText);
        // The field must have focus before Ctrl+A, or the select-all would go elsewhere and the
        // new text would be mixed into the old prompt.
        QTRY_VERIFY(promptText->hasActiveFocus());
        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        type(*view, QStringLiteral("Habla claro."));
        // Home puts the cursor before "Habla claro." and Tab inserts two spaces there, giving "
        // Habla claro.". The focus check that follows proves that Tab was taken as text and did
        // not move on to the next control.
        QTest::keyClick(view.get(), Qt::Key_Home);
        QTest::keyClick(view.get(), Qt::Key_Tab);
        QTRY_COMPARE(promptText->property("text").toString(), QStringLiteral("  Habla claro."));
        QVERIFY(promptText->hasActiveFocus());
        QTRY_VERIFY(shown(*view, QStringLiteral("promptDirty")));
        keep(*view, QStringLiteral("editor-2-prompt"));
        // The dirty mark is seen before the save and the saved mark after it. The stored prompt is
        // compared with its two leading spaces, so trimming on the way to the service would fail
        // here.
        QTest::keyClick(view.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(agents->currentAgentVariant().value("config").toMap().value("prompt").toString(),
                     QStringLiteral("  Habla claro."));
        QTRY_VERIFY(shown(*view, QStringLiteral("promptSaved")));

        click(*view, find(*view, QStringLiteral("editorTab3")));
        QTRY_VERIFY(shown(*view, QStringLiteral("appearanceName")));
        QQuickItem *nameField = find(*view, QStringLiteral("appearanceName"));
        click(*view, nameField);
        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        type(*view, QStringLiteral("Pepe"));
        QTRY_VERIFY(shown(*view, QStringLiteral("appearanceNameSave")));
        // Return in the field saves the new display name. The id does not follow it: the second
        // page finds "Pepe" under jose-ruiz.
        QTest::keyClick(view.get(), Qt::Key_Return);
        QTRY_COMPARE(agents->currentAgentVariant().value("frontend_info").toMap().value("display_name").toString(),
                     QStringLiteral("Pepe"));
        // The same for the Appearance tab's description: cut to 400, and still showing the
        // saved text once the draft is dropped.
        QQuickItem *appearanceDescription = find(*view, QStringLiteral("appearanceDescription"));
        appearanceDescription->setProperty("text", QString(10000, u'y'));
        QTRY_COMPARE(textOf(*view, QStringLiteral("appearanceDescriptionCount")), QStringLiteral("400/400"));
        QCOMPARE(appearanceDescription->property("length").toInt(), 400);
        // value<AgentEditor *>() gives null when the property is missing or holds another type,
        // hence the check before the pointer is used.
        auto *editor = find(*view, QStringLiteral("agentEditor"))->property("editor").value<AgentEditor *>();
        QVERIFY(editor);
        // An empty variant drops the draft. The 400 characters typed over the field were not
        // saved, so it must return to the description the wizard stored, texts[2].
        editor->setAppearanceDraft(QVariant());
        QTRY_COMPARE(appearanceDescription->property("text").toString(), texts[2]);
        // Ctrl+Enter saves the description, from the keypad's Enter as well.
        click(*view, appearanceDescription);
        QTRY_VERIFY(appearanceDescription->hasActiveFocus());
        // Ctrl+End moves the cursor behind the last character, wherever the click placed it, so
        // the typed words are appended and the expected value is texts[2] followed by " Breve.".
        QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
        type(*view, QStringLiteral(" Breve."));
        QTRY_VERIFY(shown(*view, QStringLiteral("appearanceDescriptionSave")));
        QTest::keyClick(view.get(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
        QTRY_COMPARE(agents->currentAgentVariant().value("frontend_info").toMap().value("description").toString(),
                     texts[2] + QStringLiteral(" Breve."));
        click(*view, find(*view, QStringLiteral("preset_gold")));
        QTRY_COMPARE(visualsOf(agents->currentAgentVariant()).value("accent_color").toString(), QStringLiteral("#FFD166"));
        // Waiting until the gold preset is saved leaves no older colour pending, so what the next
        // step finds waiting at Escape is the forest preset.
        QTRY_VERIFY(shown(*view, QStringLiteral("appearanceSaved")));
        keep(*view, QStringLiteral("editor-3-appearance"));
        // A colour still waiting when the editor closes is saved all the same.
        click(*view, find(*view, QStringLiteral("preset_forest")));
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTRY_VERIFY(shown(*view, QStringLiteral("agentStage")));
        QTRY_COMPARE(visualsOf(agents->currentAgentVariant()).value("accent_color").toString(), QStringLiteral("#56E0A0"));

        // A new page sees it all.
        view.reset();
        QQuickView again;
        again.resize(1280, 800);
        Page *second = loadPage(&again, QStringLiteral("index.html?window=overlay"), nullptr, standin.services());
        QVERIFY(second);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QTRY_VERIFY_WITH_TIMEOUT(shown(again, QStringLiteral("appLayout")), 10000);
        AgentsProvider *seen = second->customize()->agents();
        // The catalogue loads asynchronously, and get() before it is Ready could miss the agent
        // although the service has it.
        QTRY_COMPARE(seen->agents()->status(), Catalogue::Ready);
        const QVariantMap agent = seen->agents()->get(QStringLiteral("jose-ruiz"));
        QCOMPARE(agent.value("frontend_info").toMap().value("display_name").toString(), QStringLiteral("Pepe"));
        QCOMPARE(visualsOf(agent).value("glow_color").toString(), QStringLiteral("#22C982"));
        QCOMPARE(agent.value("config").toMap().value("prompt").toString(), QStringLiteral("  Habla claro."));
        QCOMPARE(agent.value("config").toMap().value("packages").toStringList(), QStringList{"research"});
        // With an agent, no tutorial.
        QTest::qWait(200);
        QCOMPARE(second->tutorial()->phase(), TutorialProvider::Off);
    }

    // A sign-out during the closing sweep ends the tutorial at once: the sweep stops and nothing
    // is handed to the widget, now or when the sweep would have ended.
    void aSweepOvertakenBySignOutChangesNothing()
    {
        StandInSession standin;
        QVERIFY(standin.start({QStringLiteral("--no-agents")}));
        // The host records the commands it receives and what happens to its windows. That record
        // is how this test can tell that nothing was handed to the widget.
        FakeHost host;
        QQuickView view;
        view.resize(1280, 800);
        Page *page = loadPage(&view, QStringLiteral("index.html?window=overlay"), host.bridge(QStringLiteral("overlay")),
                              standin.services());
        QVERIFY(page);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        TutorialProvider *tutorial = page->tutorial();
        QTRY_COMPARE_WITH_TIMEOUT(tutorial->phase(), TutorialProvider::Welcome, 10000);
        // Starts the closing sweep straight from the welcome, without the wizard, from the middle
        // of the 1280 by 800 window.
        tutorial->finishTutorial(QPointF(640, 400));
        QTRY_VERIFY(view.rootObject()->property("collapseRadius").toDouble() > 0);
        // The radius is already above zero, and 200 ms more put the sign-out well inside the
        // sweep, not at its first frame.
        QTest::qWait(200);
        // Marks the baseline just before the sign-out: commands are counted, to be compared from
        // that position on, while the window logs are emptied. What the sweep had caused up to
        // here is not held against the sign-out.
        const qsizetype commandsBefore = host.commands.size();
        for (FakeHostWindow *window : std::as_const(host.windows))
            window->log.clear();
        runTask(page->account()->auth()->logout());
        QCOMPARE(tutorial->phase(), TutorialProvider::Off);
        QVERIFY(!tutorial->hasCollapseOrigin());
        // Past the sweep's end and the hand-off's glide.
        QTest::qWait(TutorialProvider::collapseDuration + 1500);
        for (FakeHostWindow *window : std::as_const(host.windows))
            QCOMPARE(window->log.join(u','), QString());
        QCOMPARE(host.commands.mid(commandsBefore), QStringList());
        QCOMPARE(tutorial->phase(), TutorialProvider::Off);
    }

    // The reveal's particles follow the system's motion setting, as the host reports it.
    void theSweepsParticlesFollowTheMotionSetting_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("full motion") << false;
        QTest::newRow("reduced motion") << true;
    }

    void theSweepsParticlesFollowTheMotionSetting()
    {
        QFETCH(bool, reduced);
        StandInSession standin;
        QVERIFY(standin.start({QStringLiteral("--no-agents")}));
        FakeHost host;
        // The host starts with the opposite of the value under test. In the "reduced motion" row
        // the page first reads false and must turn to true on the signal, so a page that read the
        // setting once at load would fail.
        host.reducedMotion = !reduced;
        FakeHost::Bridge *bridge = host.bridge(QStringLiteral("overlay"));
        QQuickView view;
        view.resize(1280, 800);
        Page *page = loadPage(&view, QStringLiteral("index.html?window=overlay"), bridge, standin.services());
        QVERIFY(page);
        QCOMPARE(page->tutorial()->reducedMotion(), !reduced);
        // A change of the setting reaches the page while it runs.
        host.reducedMotion = reduced;
        // The new value is in place before the signal goes out, since a page that reads the
        // setting in response must find it already changed.
        emit bridge->reducedMotionChanged();
        QCOMPARE(page->tutorial()->reducedMotion(), reduced);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE_WITH_TIMEOUT(page->tutorial()->phase(), TutorialProvider::Welcome, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(find(view, QStringLiteral("tutorialBegin"))->parentItem()->opacity() > 0.99, 8000);
        click(view, find(view, QStringLiteral("tutorialBegin")));
        QTRY_VERIFY(page->tutorial()->hasRevealOrigin());
        QQuickItem *sparks = find(view, QStringLiteral("tutorialSparks"));
        QVERIFY(sparks);
        // Checked while the reveal still has its origin, which is when particles would run. In
        // both rows the origin must then go away, so the reveal also ends when no particles are
        // shown.
        QCOMPARE(sparks->property("running").toBool(), !reduced);
        QTRY_VERIFY_WITH_TIMEOUT(!page->tutorial()->hasRevealOrigin(), 5000);
    }
};

// Generates main(), with the initMain() call. The moc output is included after the class because a
// Q_OBJECT class declared in a .cpp file needs its meta-object code compiled in the same file.
QTEST_MAIN(NewAgentEndToEndTest)
#include "tst_newagent_e2e.moc"
