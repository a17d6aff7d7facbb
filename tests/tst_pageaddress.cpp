#include "pageaddress.h"

#include <QTest>

using zorv::PageAddress;
using zorv::PageRole;
using zorv::PreviewRoute;

Q_DECLARE_METATYPE(PageRole)
Q_DECLARE_METATYPE(PreviewRoute)

class PageAddressTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<PageRole>("role");
        QTest::addColumn<PreviewRoute>("preview");

        QTest::newRow("widget") << "index.html?window=widget" << PageRole::Widget << PreviewRoute::None;
        QTest::newRow("overlay") << "index.html?window=overlay" << PageRole::Overlay << PreviewRoute::None;
        QTest::newRow("no parameter") << "index.html" << PageRole::Overlay << PreviewRoute::None;
        QTest::newRow("other value") << "index.html?window=popup" << PageRole::Overlay << PreviewRoute::None;
        QTest::newRow("case matters") << "index.html?window=Widget" << PageRole::Overlay << PreviewRoute::None;
        QTest::newRow("empty value") << "index.html?window=" << PageRole::Overlay << PreviewRoute::None;
        QTest::newRow("other parameters too") << "index.html?a=1&window=widget&b=2" << PageRole::Widget
                                              << PreviewRoute::None;
        QTest::newRow("settings preview on the widget address")
            << "index.html?window=widget#settings-preview" << PageRole::Widget << PreviewRoute::Settings;
        QTest::newRow("core preview") << "index.html#core-preview" << PageRole::Overlay << PreviewRoute::Core;
        QTest::newRow("editor preview") << "index.html#editor-preview" << PageRole::Overlay << PreviewRoute::Editor;
        QTest::newRow("recharge preview") << "index.html#recharge-preview" << PageRole::Overlay
                                          << PreviewRoute::Recharge;
        QTest::newRow("unknown fragment") << "index.html?window=widget#whatever" << PageRole::Widget
                                          << PreviewRoute::None;
    }

    void parse()
    {
        QFETCH(QString, address);
        const PageAddress parsed = PageAddress::parse(address);
        QTEST(parsed.role, "role");
        QTEST(parsed.preview, "preview");
    }

    // The widget's own parameters: its initial core state and the emblem size.
    void widgetParameters_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<double>("coreSize");

        QTest::newRow("host's address: neither") << "window=widget" << false << 60.0;
        QTest::newRow("loading=true works") << "window=widget&loading=true" << true << 60.0;
        QTest::newRow("loading other than true") << "window=widget&loading=1" << false << 60.0;
        QTest::newRow("loading case matters") << "window=widget&loading=TRUE" << false << 60.0;
        QTest::newRow("size within range") << "window=widget&coreSize=100" << false << 100.0;
        QTest::newRow("fractional size") << "window=widget&coreSize=72.5" << false << 72.5;
        QTest::newRow("10 is raised to 32") << "window=widget&coreSize=10" << false << 32.0;
        QTest::newRow("500 is lowered to 240") << "window=widget&coreSize=500" << false << 240.0;
        QTest::newRow("negative is raised to 32") << "window=widget&coreSize=-5" << false << 32.0;
        QTest::newRow("edges kept") << "window=widget&coreSize=240" << false << 240.0;
        QTest::newRow("not a number gives 60") << "window=widget&coreSize=big" << false << 60.0;
        QTest::newRow("empty gives 60") << "window=widget&coreSize=" << false << 60.0;
        QTest::newRow("infinity is not finite") << "window=widget&coreSize=inf" << false << 60.0;
        QTest::newRow("both") << "loading=true&coreSize=10&window=widget" << true << 32.0;
    }

    void widgetParameters()
    {
        QFETCH(QString, query);
        const PageAddress parsed = PageAddress::parse(QStringLiteral("index.html?") + query);
        QTEST(parsed.loading, "loading");
        QTEST(parsed.coreSize, "coreSize");
    }
};

QTEST_GUILESS_MAIN(PageAddressTest)
#include "tst_pageaddress.moc"
