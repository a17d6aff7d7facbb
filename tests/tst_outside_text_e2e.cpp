// Names, descriptions, reasons and errors that come from the services are shown as they are:
// a name holding markup reads as that markup, restyles nothing and makes the page fetch nothing.
// A scripted agent service puts markup in every such field; the overlay's real screens show them.
#include "displaytest.h"
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"
#include "accountsession.h"
#include "signinform.h"
#include "scriptedservice.h"
#include "serviceports.h"
#include "viewdriver.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace zorv;
using namespace viewdriver;

namespace {

// What a walk over the window's items found: how many texts held the markup, and which of them
// would render it.
struct Walk {
    int marked = 0;
    QStringList rendered;
};

Walk walk(QQuickView &view)
{
    Walk found;
    QList<QQuickItem *> queue{view.contentItem()};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        queue += item->childItems();
        if (!item->isVisible() || !(item->inherits("QQuickText") || item->inherits("QQuickTextEdit")))
            continue;
        const QString text = item->property("text").toString();
        if (!text.contains(QLatin1String("<img")))
            continue;
        ++found.marked;
        // 0 is PlainText for both Text and TextEdit.
        if (item->property("textFormat").toInt() != 0)
            found.rendered << QStringLiteral("%1 (%2): %3").arg(QString::fromLatin1(item->metaObject()->className()),
                                                               item->objectName(), text.left(60));
    }
    return found;
}

#define CHECK_SHOWN_LITERALLY(view, atLeast)                                                                          \
    do {                                                                                                               \
        const Walk found = walk(view);                                                                                 \
        QVERIFY2(found.rendered.isEmpty(), qPrintable(found.rendered.join(u'\n')));                                    \
        QVERIFY2(found.marked >= (atLeast), qPrintable(QStringLiteral("%1 texts with markup").arg(found.marked)));     \
    } while (false)

// A service whose every outside text carries an image that points back at it and a bold tag.
struct MarkupService {
    MarkupService()
    {
        markup = QStringLiteral("<img src=\"%1/fetched.png\"><b>bold</b>").arg(service.url().toString()).toUtf8();
        const QByteArray m = jsonText(markup);
        service.set("GET /health", 200, "{\"ok\":true}");
        service.set("GET /cloud/", 200, "{\"email\":\"ana@zorv.es\",\"email_verified\":true}");
        service.set("GET /tokens/", 200, "{\"tokens\":1200}");
        service.set("GET /chats/chat_ids", 200, "[]");
        service.set("GET /runs/", 200, "{}");
        service.set("GET /news/", 200, "{}");
        service.set("GET /agents/", 200,
                    "{\"helper\":{\"agent_id\":\"helper\",\"frontend_info\":{\"display_name\":\"Helper " + m
                        + "\",\"description\":\"Helps " + m + "\"},\"state\":{\"available\":true},"
                        "\"config\":{\"model\":\"openai:mini " + m + "\",\"type\":\"chat " + m
                        + "\",\"packages\":[\"pkg\"]}},"
                          "\"broken\":{\"agent_id\":\"broken\",\"frontend_info\":{\"display_name\":\"Broken " + m
                        + "\",\"description\":\"\"},\"state\":{\"available\":false,\"error_description\":\"Down " + m
                        + "\"},\"config\":{\"model\":\"openai:mini\",\"type\":\"chat\"}}}");
        service.set("GET /agents/models", 200,
                    "{\"openai:mini " + m + "\":{\"id\":\"openai:mini " + m + "\",\"description\":\"Fast " + m
                        + "\",\"pricing\":\"120 " + m + "\"},\"openai:other\":{\"id\":\"openai:other\",\"description\":\"Other "
                        + m + "\"}}");
        service.set("GET /agents/tools", 200, "{}");
        service.set("GET /agents/packages", 200,
                    "{\"pkg\":{\"package_id\":\"pkg\",\"display_name\":\"Package " + m + "\",\"description\":\"Does "
                        + m + "\",\"source\":\"mcp\",\"state\":{\"available\":false,\"error_description\":\"Missing "
                        + m + "\"},\"frontend_hints\":[]}}");
    }

    static QByteArray jsonText(const QByteArray &text)
    {
        QByteArray escaped = text;
        escaped.replace("\"", "\\\"");
        return escaped;
    }

    bool fetched() const { return service.calls.contains("GET /fetched.png"); }

    ServiceAddresses addresses() const
    {
        ServiceAddresses services;
        services.agent = service.url();
        services.tools.setPort(ServicePorts::unused().tools);
        services.launcher.setPort(ServicePorts::unused().launcher);
        return services;
    }

    ScriptedService service;
    QByteArray markup;
};

void hover(QQuickView &view, QQuickItem *item)
{
    QVERIFY(item);
    QTest::mouseMove(&view, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

} // namespace

class OutsideTextEndToEndTest : public QObject {
    Q_OBJECT
public:
    static void initMain() { displaytest::beforeApplication(); }

private slots:
    void initTestCase()
    {
        ZORV_SKIP_WITHOUT_DISPLAY();
        registerPageModules();
    }

    void catalogueTextsAreShownLiterally()
    {
        MarkupService markup;
        QQuickView view;
        view.resize(1280, 800);
        Page *page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, markup.addresses());
        QVERIFY(page);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("appLayout")), 10000);

        // The composer's agent select, open.
        QTRY_VERIFY(find(view, QStringLiteral("agentSelectTrigger"))->property("visible").toBool());
        click(view, find(view, QStringLiteral("agentSelectTrigger")));
        QTRY_VERIFY(find(view, QStringLiteral("agentSelect"))->property("menuOpen").toBool());
        QTest::qWait(100);
        CHECK_SHOWN_LITERALLY(view, 3); // the trigger and both rows
        QTest::keyClick(&view, Qt::Key_Escape);

        // The model chip, its tooltip and its open menu.
        QTRY_VERIFY(shown(view, QStringLiteral("modelChipTrigger")));
        hover(view, find(view, QStringLiteral("modelChipTrigger")));
        QTest::qWait(700);
        CHECK_SHOWN_LITERALLY(view, 2); // the trigger and its tooltip
        // The shared tooltip wears the app's dark colours, not the style's light ones.
        {
            QList<QObject *> candidates = view.engine()->findChildren<QObject *>();
            candidates += view.findChildren<QObject *>();
            QQuickItem *tipBackground = nullptr;
            for (QObject *object : candidates) {
                if (object->inherits("QQuickToolTip") && object->property("visible").toBool())
                    tipBackground = object->property("background").value<QQuickItem *>();
            }
            QVERIFY(tipBackground);
            QCOMPARE(tipBackground->property("color").value<QColor>().name(), QStringLiteral("#17171d"));
        }
        click(view, find(view, QStringLiteral("modelChipTrigger")));
        QTRY_VERIFY(shown(view, QStringLiteral("modelSearch")));
        QTest::qWait(100);
        CHECK_SHOWN_LITERALLY(view, 2);
        QTest::keyClick(&view, Qt::Key_Escape);
        QTRY_VERIFY(!shown(view, QStringLiteral("modelSearch")));

        // The stage: name, description and the rail's tooltips.
        click(view, find(view, QStringLiteral("customizeLink")));
        QTRY_VERIFY(shown(view, QStringLiteral("agentStage")));
        QTRY_VERIFY(find(view, QStringLiteral("stageHeading"))->property("text").toString().contains(u"Helper"));
        CHECK_SHOWN_LITERALLY(view, 2);
        hover(view, find(view, QStringLiteral("configureAgent")));

        // Every tab of the editor.
        click(view, find(view, QStringLiteral("configureAgent")));
        QTRY_VERIFY(shown(view, QStringLiteral("agentEditor")));
        for (int tab = 0; tab < 5; ++tab) {
            click(view, find(view, QStringLiteral("editorTab%1").arg(tab)));
            QTest::qWait(300);
            CHECK_SHOWN_LITERALLY(view, 1);
        }

        // Rich text loads its images as it lays out: give it the time to ask.
        QTest::qWait(500);
        QVERIFY2(!markup.fetched(), "a text shown as markup fetched its image");
    }

    void signInErrorIsShownLiterally()
    {
        MarkupService markup;
        markup.service.set("GET /cloud/", 401, "{\"detail\":\"Not signed in\"}");
        markup.service.set("POST /cloud/signin", 401, "{\"detail\":\"Wrong " + MarkupService::jsonText(markup.markup) + "\"}");
        QQuickView view;
        view.resize(1280, 800);
        Page *page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, markup.addresses());
        QVERIFY(page);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("signInScreen")), 10000);
        SignInForm *form = page->account()->signInForm();
        form->setEmail(QStringLiteral("ana@zorv.es"));
        form->setPassword(QStringLiteral("secreto"));
        form->submit();
        QTRY_VERIFY(form->formError().contains(u"Wrong"));
        QTest::qWait(200);
        CHECK_SHOWN_LITERALLY(view, 1);
        QTest::qWait(500);
        QVERIFY2(!markup.fetched(), "the sign-in error fetched its image");
    }
};

QTEST_MAIN(OutsideTextEndToEndTest)
#include "tst_outside_text_e2e.moc"
