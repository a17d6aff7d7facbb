/*
 * Connects a new page to a view's engine and shows it. Translator and language are set before the
 * source loads, so the first bindings already find their texts; start() follows once the root is
 * loaded.
 */
#include "pageloader.h"

#include "i18nprovider.h"
#include "page.h"
#include "shelllogging.h"
#include "translator.h"

#include <QQmlEngine>
#include <QQuickView>

namespace zorv {

Page *loadPage(QQuickView *view, const QString &address, HostBridge *host, const ServiceAddresses &services)
{
    QQmlEngine *engine = view->engine();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));

    auto *page = new Page(PageAddress::parse(address), host, services, view);
    Translator::provide(engine, page->i18n());
    auto applyLanguage = [engine, page] { engine->setUiLanguage(page->i18n()->locale()); };
    QObject::connect(page->i18n(), &I18nProvider::languageChanged, engine, applyLanguage);
    applyLanguage();

    view->setResizeMode(QQuickView::SizeRootObjectToView);
    // Initial properties take effect only when set before setSource().
    view->setInitialProperties({{QStringLiteral("page"), QVariant::fromValue(page)}});
    view->setSource(page->rootComponent());
    // Errors are logged but do not stop the boot, so the caller gets a page even then.
    for (const QQmlError &error : view->errors())
        qCWarning(lcShell).noquote() << "[zorv] page error:" << error.toString();
    page->start();
    return page;
}

} // namespace zorv
