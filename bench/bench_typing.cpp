// Typing into a long draft, in a real window (1600 x 1000) of a signed-in overlay page talking to
// the stand-in services: the composer holding a --draft character text, then a user message's
// editor holding the same. Keys are pressed --rate times a second at the end of the text, as a
// fast typist does; reported for each key: from the key press to the swap of the first frame
// that shows it, and how many frames that is at 60 Hz (target: within two, 33.3 ms). A bare window
// of the same size typed into alike, in the same run, shows what the machine itself allows.
//
//   DISPLAY=:71 build/bench/bench_typing [--draft 100000] [--keys 120] [--rate 12] [--standin PATH]
#include "benchsupport.h"
#include "chatviewmodel.h"
#include "conversationsession.h"
#include "conversationsprovider.h"
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"
#include "threadmodel.h"
#include "testprocess.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace zorv;

namespace {

// Prose in paragraphs, as a pasted document would be.
QString draft(int characters)
{
    const QString sentence = QStringLiteral("El informe de este trimestre recoge las ventas de cada tienda y sus "
                                            "devoluciones, con una nota sobre los plazos de entrega. ");
    QString text;
    text.reserve(characters);
    int sentences = 0;
    while (text.size() < characters) {
        text += sentence;
        if (++sentences % 5 == 0)
            text += QStringLiteral("\n\n");
    }
    text.truncate(characters);
    return text;
}

struct KeyTimes {
    std::vector<double> toFrame; // ms from the press to the swap of the frame showing it
    std::vector<double> handling; // ms the press and release took on the UI thread
    int missing = 0; // keys whose character never showed
};

// Presses `keys` letters into `field` (which has the keyboard, caret at its end), one every
// 1000 / rate ms; each is matched to the first frame swapped after the field's text held it.
KeyTimes typeInto(QQuickView *view, QQuickItem *field, int keys, double rate)
{
    KeyTimes times;
    QElapsedTimer clock;
    clock.start();
    qint64 changedAt = -1;
    qint64 shownAt = -1;
    const auto swapped = QObject::connect(view, &QQuickWindow::frameSwapped, view, [&] {
        if (changedAt >= 0 && shownAt < 0)
            shownAt = clock.nsecsElapsed();
    }, Qt::DirectConnection);
    // The frame that shows the key is one synchronised after the text changed; the render thread
    // (if any) swaps it later.
    const auto synced = QObject::connect(view, &QQuickWindow::beforeSynchronizing, view, [&] {
        if (changedAt == -2)
            changedAt = clock.nsecsElapsed();
    }, Qt::DirectConnection);
    const QString letters = QStringLiteral("abcdefghij ");
    for (int key = 0; key < keys; ++key) {
        const int before = field->property("length").toInt();
        changedAt = -1;
        shownAt = -1;
        const qint64 pressed = clock.nsecsElapsed();
        QTest::keyClick(view, letters.at(key % letters.size()).toLatin1());
        const qint64 handled = clock.nsecsElapsed();
        times.handling.push_back(double(handled - pressed) / 1e6);
        if (field->property("length").toInt() == before) {
            ++times.missing;
            continue;
        }
        changedAt = -2; // armed: the next sync carries the change
        view->update();
        bench::waitFor([&] { return shownAt >= 0; }, 5000, 1);
        if (shownAt < 0)
            ++times.missing;
        else
            times.toFrame.push_back(double(shownAt - pressed) / 1e6);
        const qint64 next = pressed + qint64(1e9 / rate);
        const qint64 left = (next - clock.nsecsElapsed()) / 1'000'000;
        if (left > 0)
            bench::wait(int(left));
    }
    QObject::disconnect(swapped);
    QObject::disconnect(synced);
    return times;
}

bool report(const char *where, int draftLength, const KeyTimes &times)
{
    const double twoFrames = 2 * 1000.0 / 60;
    const double p50 = bench::percentile(times.toFrame, 0.5);
    const double p99 = bench::percentile(times.toFrame, 0.99);
    const double worst = times.toFrame.empty() ? -1 : *std::max_element(times.toFrame.begin(), times.toFrame.end());
    const auto within = std::count_if(times.toFrame.begin(), times.toFrame.end(),
                                      [&](double ms) { return ms <= twoFrames; });
    const bool met = !times.toFrame.empty() && times.missing == 0 && p99 <= twoFrames;
    std::printf("%s, %d-character draft: key -> its frame p50 %.1f ms, p99 %.1f ms, max %.1f ms; %lld of %zu within "
                "two frames (%.1f ms); key handling p50 %.1f ms, max %.1f ms; %d keys not shown (target p99 within "
                "two frames, none lost): %s\n",
                where, draftLength, p50, p99, worst, static_cast<long long>(within), times.toFrame.size(), twoFrames,
                bench::percentile(times.handling, 0.5),
                times.handling.empty() ? -1 : *std::max_element(times.handling.begin(), times.handling.end()),
                times.missing, met ? "met" : "MISSED");
    std::fflush(stdout);
    return met;
}

// Puts `text` into the field, the caret at its end and the keyboard in it.
void fill(QQuickItem *field, const QString &text)
{
    field->setProperty("text", text);
    field->setProperty("cursorPosition", field->property("length"));
    field->forceActiveFocus();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "bench_typing: needs an X display (Xvfb is fine)\n");
        return 1;
    }
    // As the zorv program renders its windows.
    if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Typing into a long draft in the composer and the message editor."));
    parser.addHelpOption();
    const QCommandLineOption draftOption(QStringLiteral("draft"), QStringLiteral("characters of the draft"),
                                         QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption keysOption(QStringLiteral("keys"), QStringLiteral("keys typed into each"),
                                        QStringLiteral("n"), QStringLiteral("120"));
    const QCommandLineOption rateOption(QStringLiteral("rate"), QStringLiteral("keys a second"), QStringLiteral("n"),
                                        QStringLiteral("12"));
    const QCommandLineOption standinOption(
        QStringLiteral("standin"), QStringLiteral("the stand-in services program"), QStringLiteral("path"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/../standin/zorv-standin"));
    parser.addOptions({draftOption, keysOption, rateOption, standinOption});
    parser.process(app);
    const int draftLength = std::max(1, parser.value(draftOption).toInt());
    const int keys = std::max(1, parser.value(keysOption).toInt());
    const double rate = std::max(1.0, parser.value(rateOption).toDouble());

    QTemporaryDir data;
    QProcess standin;
    dieWithTest(standin);
    standin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const quint16 agentPort = bench::freePort();
    standin.start(parser.value(standinOption),
                  {QStringLiteral("--agent-port"), QString::number(agentPort), QStringLiteral("--tools-port"),
                   QString::number(bench::freePort()), QStringLiteral("--launcher-port"),
                   QString::number(bench::freePort()), QStringLiteral("--zorv-port"),
                   QString::number(bench::freePort()), QStringLiteral("--data-dir"), data.path()});
    const auto stop = qScopeGuard([&] {
        standin.kill();
        standin.waitForFinished();
    });
    if (!standin.waitForReadyRead(30000)) {
        std::fprintf(stderr, "bench_typing: the stand-in did not start\n");
        return 1;
    }
    const QString agent = QStringLiteral("http://127.0.0.1:%1").arg(agentPort);
    if (!bench::post(QUrl(agent + QStringLiteral("/cloud/signup?email=bench%40zorv.es&password=bench-secret"))) ||
        !bench::post(QUrl(agent + QStringLiteral("/_standin/verify")))) {
        std::fprintf(stderr, "bench_typing: no account in the stand-in\n");
        return 1;
    }

    registerPageModules();
    QQuickView view;
    view.resize(1600, 1000);
    ServiceAddresses services;
    services.agent = QUrl(agent);
    services.launcher = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(bench::freePort()));
    Page *page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, services);
    if (!page || !page->conversation()) {
        std::fprintf(stderr, "bench_typing: the overlay page did not load\n");
        return 1;
    }
    view.show();
    ConversationsProvider *chats = page->conversation()->chats();
    ChatViewModel *chat = page->conversation()->view();
    if (!bench::waitFor([&] { return chats->connected() && !chats->activeChatId().isEmpty() &&
                                     bench::findShownItem(view.contentItem(), QStringLiteral("composerField")); },
                        30000)) {
        std::fprintf(stderr, "bench_typing: not signed in with a chat after 30 s\n");
        return 1;
    }
    bench::wait(1500);
    const QString text = draft(draftLength);
    bool met = true;

    // For comparison, in the same run: a bare window of the same size with one TextEdit holding the
    // draft, typed into alike. It is what the rasteriser and Qt's own text editing cost a key.
    {
        QQuickView bare;
        bare.resize(1600, 1000);
        bare.setColor(QColor(0x05, 0x05, 0x05));
        QQmlComponent component(bare.engine());
        component.setData("import QtQuick\n"
                          "Flickable { width: 720; height: 200; x: 440; y: 760; clip: true;"
                          " contentHeight: edit.height; TextEdit { id: edit; objectName: \"bareField\"; width: 720;"
                          " wrapMode: TextEdit.Wrap; color: \"#e8e8ee\"; font.pixelSize: 15 } }",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        auto *item = qobject_cast<QQuickItem *>(root.get());
        if (item) {
            item->setParentItem(bare.contentItem());
            bare.show();
            bench::waitFor([&] { return bare.isExposed(); }, 5000);
            QQuickItem *field = bench::findShownItem(item, QStringLiteral("bareField"));
            fill(field, text);
            bench::wait(1000);
            report("bare window (for comparison)", draftLength, typeInto(&bare, field, keys, rate));
        }
    }

    // The composer.
    QQuickItem *composer = bench::findShownItem(view.contentItem(), QStringLiteral("composerField"));
    fill(composer, text);
    bench::wait(1500);
    met = report("composer", draftLength, typeInto(&view, composer, keys, rate)) && met;
    composer->setProperty("text", QString());
    bench::wait(500);

    // The message editor: a short message answered, then opened for editing with the draft in it.
    chats->send(QStringLiteral("hola"));
    if (!bench::waitFor([&] { return chat->items()->rowCount() >= 2 && !chat->working(); }, 30000)) {
        std::fprintf(stderr, "bench_typing: the message was not answered\n");
        return 1;
    }
    QString messageId;
    for (const ThreadItem &item : chat->items()->items()) {
        if (item.kind == ThreadItem::UserText)
            messageId = item.id;
    }
    chat->beginEdit(messageId);
    QQuickItem *editor = nullptr;
    if (!bench::waitFor([&] { return (editor = bench::findShownItem(view.contentItem(), QStringLiteral("messageEditorField"))); },
                        10000)) {
        std::fprintf(stderr, "bench_typing: no message editor\n");
        return 1;
    }
    fill(editor, text);
    bench::wait(1500);
    met = report("message editor", draftLength, typeInto(&view, editor, keys, rate)) && met;
    return met ? 0 : 1;
}
