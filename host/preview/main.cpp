// Opens one page address in one window, outside the desktop host: previews of single screens
// and screenshots without starting the whole product.
//
//   zorv-preview "index.html#core-preview"
//   zorv-preview "index.html?window=overlay" --locale en --screenshot overlay.png --delay 1500

#include "i18nprovider.h"
#include "logging.h"
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQuickView>
#include <QTimer>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    zorv::installMessageFormat();
    zorv::registerPageModules();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows one Zorv page address in a window."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("address"), QStringLiteral("page address, e.g. index.html#core-preview"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("window size"), QStringLiteral("WxH"),
                                        QStringLiteral("1280x800"));
    const QCommandLineOption localeOption(QStringLiteral("locale"), QStringLiteral("es or en"), QStringLiteral("code"));
    const QCommandLineOption agentOption(QStringLiteral("agent"), QStringLiteral("agent service address"),
                                         QStringLiteral("url"));
    const QCommandLineOption shotOption(QStringLiteral("screenshot"), QStringLiteral("save a PNG and quit"),
                                        QStringLiteral("file"));
    const QCommandLineOption delayOption(QStringLiteral("delay"), QStringLiteral("milliseconds before the screenshot"),
                                         QStringLiteral("ms"), QStringLiteral("1500"));
    parser.addOptions({sizeOption, localeOption, agentOption, shotOption, delayOption});
    parser.process(app);

    const QString address = parser.positionalArguments().value(0, QStringLiteral("index.html"));
    const QStringList size = parser.value(sizeOption).split(u'x');
    zorv::ServiceAddresses services;
    if (parser.isSet(agentOption))
        services.agent = QUrl(parser.value(agentOption));

    QQuickView view;
    view.resize(size.value(0).toInt(), size.value(1).toInt());
    view.setColor(QColor(QStringLiteral("#050505")));
    zorv::Page *page = zorv::loadPage(&view, address, nullptr, services);
    if (parser.isSet(localeOption))
        page->i18n()->setLocale(parser.value(localeOption));
    view.show();

    if (parser.isSet(shotOption)) {
        QTimer::singleShot(parser.value(delayOption).toInt(), &view, [&view, &parser, &shotOption] {
            const QString file = parser.value(shotOption);
            if (!view.grabWindow().save(file)) {
                qWarning("[zorv] could not save %s", qPrintable(file));
                QGuiApplication::exit(1);
                return;
            }
            QGuiApplication::quit();
        });
    }
    return QGuiApplication::exec();
}
