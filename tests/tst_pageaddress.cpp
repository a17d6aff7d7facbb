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
};

QTEST_GUILESS_MAIN(PageAddressTest)
#include "tst_pageaddress.moc"
