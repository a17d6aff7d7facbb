// Opens one page address in one window, outside the desktop host: previews of single screens
// and screenshots without starting the whole product.
//
//   zorv-preview "index.html#core-preview"
//   zorv-preview "index.html?window=overlay" --locale en --screenshot overlay.png --delay 1500
//   zorv-preview "index.html?window=overlay" --click customizeLink --click configureAgent --screenshot editor.png

#include "i18nprovider.h"
#include "logging.h"
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QMouseEvent>
#include <QTimer>

namespace {

// An item by object name, searched through the visual tree (view delegates have no object parent).
QQuickItem *findItem(QQuickView &view, const QString &name)
{
    QList<QQuickItem *> queue{view.contentItem()};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (item->objectName() == name && item->isVisible())
            return item;
        queue += item->childItems();
    }
    return nullptr;
}

} // namespace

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
    const QCommandLineOption clickOption(QStringLiteral("click"),
                                         QStringLiteral("click the item of this object name once it shows (repeatable, in order)"),
                                         QStringLiteral("name"));
    parser.addOptions({sizeOption, localeOption, agentOption, shotOption, delayOption, clickOption});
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

    // Clicks wait for their item, each after the one before; the screenshot's delay starts after the last.
    QStringList clicks = parser.values(clickOption);
    auto shoot = [&view, &parser, &shotOption, &delayOption] {
        if (!parser.isSet(shotOption))
            return;
        QTimer::singleShot(parser.value(delayOption).toInt(), &view, [&view, &parser, &shotOption] {
            const QString file = parser.value(shotOption);
            if (!view.grabWindow().save(file)) {
                qWarning("[zorv] could not save %s", qPrintable(file));
                QGuiApplication::exit(1);
                return;
            }
            QGuiApplication::quit();
        });
    };
    QTimer clicker;
    clicker.setInterval(100);
    int waited = 0;
    QObject::connect(&clicker, &QTimer::timeout, &view, [&] {
        if (clicks.isEmpty()) {
            clicker.stop();
            shoot();
            return;
        }
        if (QQuickItem *item = findItem(view, clicks.first())) {
            const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent event(type, centre, view.mapToGlobal(centre), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
                QCoreApplication::sendEvent(&view, &event);
            }
            clicks.removeFirst();
            waited = 0;
        } else if (++waited > 100) {
            qWarning("[zorv] nothing named %s to click", qPrintable(clicks.first()));
            QGuiApplication::exit(1);
        }
    });
    clicker.start();
    return QGuiApplication::exec();
}
