/*
 * Checks how a model id becomes a provider slug, label, model name, monogram, picture path and
 * radar values, and how free pricing text becomes a tier and a meter fill. The free functions are
 * tested directly, and for several of them ModelInfo's static calls are then held to the same
 * results, so the two layers cannot drift apart. The hash and radar checks compare against a
 * second implementation kept here, which has to change together with the seed format or the
 * scaling. The tests share no state and do not depend on their order.
 */
#include "modelinfo.h"

#include <QImage>
#include <QSet>
#include <QtTest>

#include <string>

using namespace zorv;

namespace {

// FNV-1a written another way than the product's: over a std::u16string, in 64-bit arithmetic
// reduced by hand, so a slip in the wrap-around or the unit width shows.
quint32 referenceFnv(const std::u16string &text)
{
    std::uint64_t hash = 0x811c9dc5ull;
    for (char16_t unit : text) {
        // The XOR comes before the multiply, as FNV-1a requires. The hash is below 2^32 and the
        // prime below 2^25, so the product stays under 2^57 and cannot overflow 64 bits; the mask
        // alone does the wrap-around.
        hash = hash ^ std::uint64_t(unit);
        hash = (hash * 0x01000193ull) & 0xffffffffull;
    }
    return quint32(hash);
}

double referenceRadarValue(const QString &id, const char *axis, int position)
{
    std::u16string seed = id.toStdU16String();
    seed += u"::";
    for (const char *letter = axis; *letter; ++letter)
        seed.push_back(char16_t(*letter));
    seed += u"::";
    seed.push_back(char16_t(u'0' + position)); // five axes: one digit
    // The remainder runs from 0 to 999, so a value falls on one of 1000 steps of 0.00068 between
    // 0.32 and 0.99932.
    return 0.32 + double(referenceFnv(seed) % 1000) / 1000.0 * 0.68;
}

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus "_data", so a new case is
// usually just a new row. A failed QCOMPARE or QVERIFY returns from the slot and ends that row
// alone.
class Test : public QObject {
    Q_OBJECT
private slots:
    void identity_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name");
        QTest::newRow("colon") << "openai:gpt-4.1-nano" << "openai" << "OPENAI" << "gpt-4.1-nano";
        QTest::newRow("slash") << "google/gemini-3-pro" << "google" << "GOOGLE" << "gemini-3-pro";
        QTest::newRow("dash in provider") << "x-ai:grok-4.5" << "x-ai" << "X AI" << "grok-4.5";
        QTest::newRow("no separator") << "My Model 2" << "my-model-2" << "MY MODEL 2" << "My Model 2";
        // A separator at the very start does not split the id. Here the colon is passed over, the
        // slash splits, and the provider part ":abc" loses its colon when it is made into a slug.
        QTest::newRow("leading colon") << ":abc/def" << "abc" << "ABC" << "def";
        // The earlier of the two separators splits, whichever kind it is; the later one stays in
        // the model name, as "gpt:x" here and "b/c" in the next row.
        QTest::newRow("slash before colon") << "openai/gpt:x" << "openai" << "OPENAI" << "gpt:x";
        QTest::newRow("colon before slash") << "a:b/c" << "a" << "A" << "b/c";
        // With no usable separator the whole id serves as both provider and model name. The slug
        // drops the slash, but the name keeps it.
        QTest::newRow("leading slash only") << "/x" << "x" << "X" << "/x";
        QTest::newRow("runs collapse, ends trimmed") << "--Meta__Llama!!:m" << "meta-llama" << "META LLAMA" << "m";
        QTest::newRow("non-latin letters are separators") << "Ünï:x" << "n" << "N" << "x";
        // Nothing is left for the slug or the label, yet the model name still shows the id as it
        // was given instead of going blank.
        QTest::newRow("only separators") << "::" << "" << "" << "::";
        QTest::newRow("empty provider name") << "!!/m" << "" << "" << "m";
        QTest::newRow("empty id") << "" << "" << "" << "";
    }
    void identity()
    {
        QFETCH(QString, id);
        QFETCH(QString, slug);
        QFETCH(QString, label);
        QFETCH(QString, name);
        const ModelIdentity identity = modelIdentity(id);
        QCOMPARE(identity.slug, slug);
        QCOMPARE(identity.providerLabel, label);
        QCOMPARE(identity.modelName, name);
        QCOMPARE(ModelInfo::slug(id), identity.slug);
        QCOMPARE(ModelInfo::providerLabel(id), label);
        QCOMPARE(ModelInfo::modelName(id), name);
    }

    void monogram_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("monogram");
        QTest::newRow("from the slug") << "My Model 2" << "MY";
        // The monogram is the first two characters of the slug in upper case. The slug here is
        // "x-ai", so its dash counts as a character and the result is "X-".
        QTest::newRow("slug, not the id's first letters") << "--x-ai:grok" << "X-";
        QTest::newRow("one letter") << "q" << "Q";
        // "é" is a separator for slugs, so the slug is empty and the first two characters of the
        // raw id are used, still put in upper case.
        QTest::newRow("empty slug: the id") << "é/z" << "É/";
        QTest::newRow("separators only") << "::" << "::";
        QTest::newRow("empty") << "" << "";
    }
    void monogram()
    {
        QFETCH(QString, id);
        QFETCH(QString, monogram);
        QCOMPARE(modelMonogram(id), monogram);
    }

    void picture_data()
    {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<bool>("shipped");
        for (const char *slug : {"anthropic", "deepseek", "google", "openai", "poolside", "x-ai"})
            QTest::newRow(slug) << QString::fromLatin1(slug) << true;
        QTest::newRow("unknown provider") << "my-model-2" << false;
        QTest::newRow("empty slug") << "" << false;
        // Text that is not a known slug must give an empty source, so a "../" path never ends up
        // inside a resource address.
        QTest::newRow("not a slug") << "../i18n/en" << false;
    }
    void picture()
    {
        QFETCH(QString, slug);
        QFETCH(bool, shipped);
        const QString source = modelPictureSource(slug);
        if (!shipped) {
            QVERIFY2(source.isEmpty(), qPrintable(source));
            return;
        }
        // The source is a "qrc:/" URL, while QImage opens resources by a ":/" path; mid(3) below
        // drops just "qrc" and keeps the colon.
        QCOMPARE(source, QStringLiteral("qrc:/assets/models/%1.svg").arg(slug));
        // The picture must really draw: a broken file would leave the tile blank.
        const QImage image(source.mid(3));
        QVERIFY2(!image.isNull(), qPrintable(source));
        QCOMPARE(image.width(), image.height());
    }

    void pricingValue_data()
    {
        QTest::addColumn<QString>("pricing");
        QTest::addColumn<bool>("found");
        QTest::addColumn<double>("value");
        // Both dot and comma are read as a decimal mark, and the number ends at the second one.
        // "1.200,5" is therefore 1.2, neither 1200.5 nor 1.2005.
        QTest::newRow("thousands dot, decimal comma") << "1.200,5" << true << 1.2;
        QTest::newRow("decimal comma") << "3,75 €" << true << 3.75;
        // Spaces are ignored between digits, so the four digits join into 1200. The slash ends the
        // number and keeps the 1 of "1M" out of it.
        QTest::newRow("spaces inside the number") << "$ 1 2 0 0 / 1M" << true << 1200.0;
        QTest::newRow("no-break space") << QString::fromUtf16(u"\u00a0250\u00a0€") << true << 250.0;
        QTest::newRow("first number wins") << "0.15 € / 1M tokens, 0.60 out" << true << 0.15;
        QTest::newRow("negative") << "-3" << true << -3.0;
        QTest::newRow("dash after letters") << "from-5" << true << -5.0;
        // A number begins at a digit or a minus sign. The leading dot is skipped, which makes this
        // 5 and not 0.5.
        QTest::newRow("dot without digits before") << ".5" << true << 5.0;
        QTest::newRow("no digits") << "Contact sales" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        // 400 nines exceed the largest double, about 1.8e308, so there is no finite value to
        // return and the text counts as having no price.
        QTest::newRow("too large") << QString(400, u'9') << false << 0.0;
    }
    void pricingValue()
    {
        QFETCH(QString, pricing);
        QFETCH(bool, found);
        QFETCH(double, value);
        // The namespace is spelled out because this slot has the same name and would hide the free
        // function inside the class. The same goes for priceMeter, radarValues, radarPeak,
        // radarMoves and their calls below.
        const auto read = zorv::pricingValue(pricing);
        QCOMPARE(read.has_value(), found);
        if (found)
            QCOMPARE(*read, value);
    }

    void priceMeter_data()
    {
        QTest::addColumn<QString>("pricing");
        QTest::addColumn<QString>("tier");
        QTest::addColumn<double>("fill");
        // Inside a tier the fill grows linearly between the tier's two ends. For 1.2 that is 0.06
        // + 1.2 / 250 * 0.14 = 0.060672; zero has its own tier and a fixed fill of 0.04.
        QTest::newRow("1.200,5 reads 1.2") << "1.200,5" << "price.veryLow" << 0.06 + 1.2 / 250 * 0.14;
        QTest::newRow("per-million text") << "0.15 € / 1M tokens" << "price.veryLow" << 0.06 + 0.15 / 250 * 0.14;
        QTest::newRow("zero is free") << "0" << "price.free" << 0.04;
        QTest::newRow("zero with decimals") << "0,00 €" << "price.free" << 0.04;
        QTest::newRow("just below 250") << "249.5" << "price.veryLow" << 0.06 + 249.5 / 250 * 0.14;
        // A limit belongs to the tier it opens. 250 gives 0.20, the point the tier below was
        // approaching, so the bar does not jump; 375 is halfway to 500 and gives 0.28, halfway
        // between 0.20 and 0.36.
        QTest::newRow("250 starts low") << "250" << "price.low" << 0.20;
        QTest::newRow("inside low") << "375" << "price.low" << 0.28;
        QTest::newRow("500 starts standard") << "500" << "price.standard" << 0.36;
        QTest::newRow("inside standard") << "750" << "price.standard" << 0.45;
        QTest::newRow("1000 starts high") << "1 000" << "price.high" << 0.54;
        QTest::newRow("inside high") << "1500" << "price.high" << 0.63;
        QTest::newRow("2000 starts veryHigh") << "2000" << "price.veryHigh" << 0.72;
        QTest::newRow("3500 starts extreme") << "3500" << "price.extreme" << 0.88;
        QTest::newRow("inside extreme") << "4750" << "price.extreme" << 0.94;
        QTest::newRow("6000 is full") << "6000" << "price.extreme" << 1.0;
        QTest::newRow("beyond 6000 stays full") << "9000" << "price.extreme" << 1.0;
        QTest::newRow("no digits") << "Ask us" << "" << 0.0;
        QTest::newRow("negative") << "-3" << "" << 0.0;
        QTest::newRow("not finite") << QString(400, u'9') << "" << 0.0;
    }
    void priceMeter()
    {
        QFETCH(QString, pricing);
        QFETCH(QString, tier);
        QFETCH(double, fill);
        const auto meter = zorv::priceMeter(pricing);
        // An empty tier in the row stands for "no meter": the optional must be empty, and
        // ModelInfo::priceTier must report that as an empty string.
        QCOMPARE(meter.has_value(), !tier.isEmpty());
        QCOMPARE(ModelInfo::priceTier(pricing), tier);
        if (!meter)
            return;
        QCOMPARE(meter->tierKey, tier);
        QVERIFY2(qAbs(meter->fill - fill) < 1e-9, qPrintable(QString::number(meter->fill, 'g', 12)));
        QCOMPARE(ModelInfo::priceFill(pricing), meter->fill);
    }

    void fnv_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("hash");
        // Published FNV-1a test vectors: an ASCII text's UTF-16 units are its bytes.
        QTest::newRow("empty") << "" << quint32(0x811c9dc5u);
        QTest::newRow("a") << "a" << quint32(0xe40c292cu);
        QTest::newRow("foobar") << "foobar" << quint32(0xbf9cf968u);
        // These rows check text beyond ASCII, where bytes and UTF-16 units differ: "€" is one unit
        // above 0xff, and the emoji is two surrogate units hashed one after the other. The last
        // row has the shape of a real radar seed.
        for (const QString &text : {QStringLiteral("€ 16-bit unit"), QStringLiteral("emoji 🙂 pair"),
                                    QStringLiteral("openai:gpt-4.1-nano::code::2")})
            QTest::newRow(qPrintable(text)) << text << referenceFnv(text.toStdU16String());
    }
    void fnv()
    {
        QFETCH(QString, text);
        QFETCH(quint32, hash);
        QCOMPARE(fnv1a(text), hash);
    }

    void radarValues_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("usual id") << "openai:gpt-4.1-nano";
        QTest::newRow("empty id") << "";
        QTest::newRow("non-ASCII") << "mañana/ü-€";
    }
    void radarValues()
    {
        QFETCH(QString, id);
        const QList<double> values = zorv::radarValues(id);
        // The size is checked first because the loop below indexes five values.
        QCOMPARE(values.size(), 5);
        const char *axes[] = {"intelligence", "creativity", "code", "pragmatism", "efficiency"};
        for (int axis = 0; axis < 5; ++axis)
            QCOMPARE(values[axis], referenceRadarValue(id, axes[axis], axis));
        QCOMPARE(ModelInfo::radarValues(id).size(), values.size());
        QCOMPARE(ModelInfo::radarValues(id).constLast().toDouble(), values.constLast());
        QCOMPARE(ModelInfo().property("radarAxes").toStringList(),
                 QStringList({"intelligence", "creativity", "code", "pragmatism", "efficiency"}));
    }

    void radarRangeOverManyIds()
    {
        QSet<double> seen;
        for (int n = 0; n < 3000; ++n) {
            const QString id = QStringLiteral("provider-%1/model-%2").arg(n % 7).arg(n);
            const QList<double> values = zorv::radarValues(id);
            QCOMPARE(zorv::radarValues(id), values);
            for (double value : values) {
                QVERIFY2(value >= 0.32 && value <= 1.0, qPrintable(QString::number(value)));
                seen.insert(value);
            }
        }
        // Values spread over the range rather than repeating a few.
        QVERIFY2(seen.size() > 900, qPrintable(QString::number(seen.size())));
    }

    void radarPeak_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<int>("peak");
        QTest::newRow("middle") << QList<double>{0.5, 0.6, 0.9, 0.1, 0.2} << 2;
        // On a tie the lowest index wins, so the peak is 1 although axes 2 and 4 are just as high.
        QTest::newRow("first of equals") << QList<double>{0.5, 0.9, 0.9, 0.1, 0.9} << 1;
        QTest::newRow("all equal") << QList<double>{0.4, 0.4, 0.4, 0.4, 0.4} << 0;
        QTest::newRow("last") << QList<double>{0.4, 0.4, 0.4, 0.4, 0.41} << 4;
        QTest::newRow("none") << QList<double>{} << -1;
    }
    void radarPeak()
    {
        QFETCH(QList<double>, values);
        QFETCH(int, peak);
        QCOMPARE(zorv::radarPeak(values), peak);
    }

    void radarMoves_data()
    {
        QTest::addColumn<QList<double>>("from");
        QTest::addColumn<QList<double>>("to");
        QTest::addColumn<bool>("moves");
        const QList<double> base{0.5, 0.5, 0.5, 0.5, 0.5};
        QTest::newRow("same") << base << base << false;
        // Axes are judged one by one and not summed: the changes of 0.0019 and 0.0015 are each too
        // small, though together they exceed the 0.0025 that counts as a move in the next row.
        QTest::newRow("below the threshold") << base << QList<double>{0.5, 0.5019, 0.5, 0.4985, 0.5} << false;
        QTest::newRow("threshold on one axis") << base << QList<double>{0.5, 0.5, 0.5, 0.5, 0.4975} << true;
        QTest::newRow("large") << base << QList<double>{0.9, 0.5, 0.5, 0.5, 0.5} << true;
        // Lists of different length count as a move, so the first values to arrive are not taken
        // for unchanged ones.
        QTest::newRow("from nothing") << QList<double>{} << base << true;
    }
    void radarMoves()
    {
        QFETCH(QList<double>, from);
        QFETCH(QList<double>, to);
        QFETCH(bool, moves);
        QCOMPARE(zorv::radarMoves(from, to), moves);
    }

    void radarLayout_data()
    {
        QTest::addColumn<int>("axis");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("shift");
        // Angles are in degrees with y pointing down, so -90 is straight up and each axis adds 72:
        // -18, 54, 126, 198. The shift is 0 for labels right of the centre, 1 for those left of it
        // and 0.5 on the middle line.
        QTest::newRow("up, centred") << 0 << -90.0 << 0.5;
        QTest::newRow("upper right, from its start") << 1 << -18.0 << 0.0;
        QTest::newRow("lower right, from its start") << 2 << 54.0 << 0.0;
        QTest::newRow("lower left, to its end") << 3 << 126.0 << 1.0;
        QTest::newRow("upper left, to its end") << 4 << 198.0 << 1.0;
    }
    void radarLayout()
    {
        QFETCH(int, axis);
        QFETCH(double, angle);
        QFETCH(double, shift);
        QVERIFY(qAbs(radarAxisAngle(axis) - angle) < 1e-9);
        QCOMPARE(radarLabelShift(axis), shift);
    }
};

QTEST_MAIN(Test)
#include "tst_modelinfo.moc"
