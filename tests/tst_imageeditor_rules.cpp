#include "editorreasons.h"
#include "imagemodels.h"
#include "imagereferences.h"
#include "maskbinarisation.h"
#include "presets.h"
#include "texts.h"

#include <QPainter>
#include <QTest>

#include <boost/json.hpp>

#include <cmath>

using namespace zorv;
using namespace Qt::StringLiterals;

namespace {

// Labels shown as their keys, so a test reads which label was picked.
class KeyTexts : public Texts {
public:
    QString language() const override { return u"en"_s; }

protected:
    QString lookup(const QString &key) const override { return u"<"_s + key + u">"_s; }
};

ImageModel model(const QString &name, const QStringList &usage, const QStringList &ratios = {},
                 const QStringList &resolutions = {})
{
    return {name, usage, ratios, resolutions};
}

QStringList list(const QString &text)
{
    return text.isEmpty() ? QStringList() : text.split(u' ');
}

} // namespace

class ImageEditorRulesTest : public QObject {
    Q_OBJECT

private slots:
    void catalogueReadsModelsWithoutUsageCases()
    {
        const auto reply = boost::json::parse(R"([
            {"name":"a/one"},
            {"name":"b/two","usage_cases":["inpainting",3],"allowed_values":{"aspect_ratio":["1:1"],"resolution":"2K"}},
            {"usage_cases":["image_generation"]},
            7])");
        const ImageModels models = imagemodels::parseCatalogue(reply);
        QCOMPARE(models.size(), 2);
        QCOMPARE(models[0].name, u"a/one"_s);
        QVERIFY(models[0].usageCases.isEmpty());
        QCOMPARE(models[1].usageCases, QStringList{u"inpainting"_s});
        QCOMPARE(models[1].aspectRatios, QStringList{u"1:1"_s});
        QVERIFY(models[1].resolutions.isEmpty());
        QCOMPARE(models[1].shortName(), u"two"_s);
        QVERIFY(imagemodels::parseCatalogue(boost::json::parse(R"({"name":"x"})")).isEmpty());
    }

    void defaultChoice_data()
    {
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("first when none preferred") << "x/a y/b" << "x/a";
        QTest::newRow("banana 2 first") << "google/nano-banana google/nano-banana-pro google/nano-banana-2" << "google/nano-banana-2";
        QTest::newRow("pro before plain") << "google/nano-banana x/a google/nano-banana-pro" << "google/nano-banana-pro";
        QTest::newRow("plain") << "x/a google/nano-banana" << "google/nano-banana";
    }
    void defaultChoice()
    {
        QFETCH(QString, names);
        QFETCH(QString, expected);
        ImageModels models;
        for (const QString &name : list(names))
            models.append(model(name, {}));
        QCOMPARE(imagemodels::defaultChoice(models), expected);
    }

    void usageCase_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("submenu");
        QTest::addColumn<QString>("usage");
        QTest::newRow("home") << "" << "" << "";
        QTest::newRow("generation") << "generation" << "" << "image_generation";
        QTest::newRow("effects") << "effects" << "genres" << "image_generation";
        QTest::newRow("edit alone") << "edit" << "" << "";
        QTest::newRow("resize") << "edit" << "resize" << "aspect_ratio";
        QTest::newRow("background") << "edit" << "background" << "transparency";
        QTest::newRow("perspective") << "edit" << "perspective" << "perspective";
        QTest::newRow("area") << "edit" << "area" << "inpainting";
        QTest::newRow("prompting") << "prompting" << "metaprompting" << "";
    }
    void usageCase()
    {
        QFETCH(QString, category);
        QFETCH(QString, submenu);
        QFETCH(QString, usage);
        QCOMPARE(imagemodels::usageCase(category, submenu), usage);
    }

    void options_data()
    {
        QTest::addColumn<QString>("allowed");
        QTest::addColumn<QString>("resolutions");
        QTest::addColumn<bool>("attachments");
        QTest::addColumn<QString>("gen");
        QTest::addColumn<QString>("resize");
        QTest::addColumn<QString>("preferredGen");
        const QString standard = u"1:1 16:9 9:16 4:3 3:2 2:3 3:4"_s;
        QTest::newRow("no list") << "" << "" << false << standard << u"match_input_image "_s + standard << "16:9";
        QTest::newRow("no list, attachments") << "" << "" << true << standard << u"match_input_image "_s + standard << "16:9";
        QTest::newRow("match dropped without attachments")
            << "match_input_image 4:3 1:1" << "1K 2K" << false << "4:3 1:1" << "match_input_image 4:3 1:1" << "1:1";
        QTest::newRow("match kept with attachments")
            << "match_input_image 4:3 1:1" << "1K 2K" << true << "match_input_image 4:3 1:1"
            << "match_input_image 4:3 1:1" << "1:1";
        QTest::newRow("neither 16:9 nor 1:1") << "3:2 2:3" << "" << false << "3:2 2:3" << "3:2 2:3" << "3:2";
        QTest::newRow("only match") << "match_input_image" << "" << true << "match_input_image" << "match_input_image"
                                    << "match_input_image";
    }
    void options()
    {
        QFETCH(QString, allowed);
        QFETCH(QString, resolutions);
        QFETCH(bool, attachments);
        QFETCH(QString, gen);
        QFETCH(QString, resize);
        QFETCH(QString, preferredGen);
        const ImageModel chosen = model(u"m"_s, {}, list(allowed), list(resolutions));
        QCOMPARE(imagemodels::genAspectOptions(&chosen, attachments), list(gen));
        QCOMPARE(imagemodels::resizeAspectOptions(&chosen), list(resize));
        QCOMPARE(imagemodels::resolutionOptions(&chosen), list(resolutions));
        QCOMPARE(imagemodels::preferredEntry(list(gen)), preferredGen);
    }

    void noSelectedModelOffersTheStandardLists()
    {
        QCOMPARE(imagemodels::genAspectOptions(nullptr, true), imagemodels::standardAspectRatios());
        QCOMPARE(imagemodels::resizeAspectOptions(nullptr).first(), u"match_input_image"_s);
        QVERIFY(imagemodels::resolutionOptions(nullptr).isEmpty());
    }

    void fallbackAspectRatio_data()
    {
        QTest::addColumn<QString>("allowed");
        QTest::addColumn<bool>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no list, input") << "" << true << "match_input_image";
        QTest::newRow("no list, no input") << "" << false << "1:1";
        QTest::newRow("match offered, input") << "16:9 match_input_image 1:1" << true << "match_input_image";
        QTest::newRow("match offered, no input") << "16:9 match_input_image 1:1" << false << "1:1";
        QTest::newRow("square offered") << "16:9 1:1" << true << "1:1";
        QTest::newRow("first otherwise") << "21:9 16:9" << true << "21:9";
    }
    void fallbackAspectRatio()
    {
        QFETCH(QString, allowed);
        QFETCH(bool, input);
        QFETCH(QString, expected);
        QCOMPARE(imagemodels::fallbackAspectRatio(model(u"m"_s, {}, list(allowed)), input), expected);
    }

    void resizeFollowers_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("resolutions");
        QTest::addColumn<QString>("proportion");
        QTest::addColumn<QString>("resolution");
        QTest::newRow("match and 2K") << "1:1 match_input_image" << "1K 2K" << "match_input_image" << "2K";
        QTest::newRow("square, first resolution") << "4:3 1:1" << "4K 1K" << "1:1" << "4K";
        QTest::newRow("first") << "4:3 3:2" << "1K" << "4:3" << "1K";
    }
    void resizeFollowers()
    {
        QFETCH(QString, options);
        QFETCH(QString, resolutions);
        QFETCH(QString, proportion);
        QFETCH(QString, resolution);
        QCOMPARE(imagemodels::resizeProportionFallback(list(options)), proportion);
        QCOMPARE(imagemodels::resolutionFallback(list(resolutions)), resolution);
    }

    void modelForOperation_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("usage");
        QTest::addColumn<QString>("expected");
        QTest::newRow("selected supports it") << "x/paint" << "inpainting" << "x/paint";
        QTest::newRow("selected lacks it: preferred of those that do")
            << "x/paint" << "image_generation" << "google/nano-banana-pro";
        QTest::newRow("first of those that do") << "google/nano-banana-pro" << "transparency" << "x/clear";
        QTest::newRow("none") << "x/paint" << "perspective" << "";
    }
    void modelForOperation()
    {
        QFETCH(QString, selected);
        QFETCH(QString, usage);
        QFETCH(QString, expected);
        const ImageModels models{model(u"x/paint"_s, {u"inpainting"_s}),
                                 model(u"x/clear"_s, {u"transparency"_s, u"image_generation"_s}),
                                 model(u"google/nano-banana-pro"_s, {u"image_generation"_s})};
        const auto chosen = imagemodels::modelForOperation(models, selected, usage);
        QCOMPARE(chosen ? chosen->name : QString(), expected);
    }

    void reasons_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("saveName");
        QTest::newRow("generation") << "generation" << "generation" << "<editor.cat.generation>" << "zorv-generation";
        QTest::newRow("resize with resolution") << editorreasons::resize(u"16:9"_s, u"2K"_s) << "resize"
                                                << "<editor.sub.resize> · 16:9 · 2K" << "zorv-resize";
        QTest::newRow("resize without") << editorreasons::resize(u"1:1"_s, {}) << "resize" << "<editor.sub.resize> · 1:1"
                                        << "zorv-resize";
        QTest::newRow("case and blanks") << "  Perspective :  Trasera " << "perspective"
                                         << "<editor.sub.perspective> · Trasera" << "zorv-perspective";
        QTest::newRow("effect") << "effect: Anime" << "effect" << "<editor.history.reason.effect> · Anime" << "zorv-effect";
        QTest::newRow("empty detail") << "area:  " << "area" << "<editor.sub.area>" << "zorv-area";
        QTest::newRow("unknown kind") << "  upscale: 4x " << "" << "upscale: 4x" << "zorv-image";
        QTest::newRow("empty") << "" << "" << "" << "zorv-image";
    }
    void reasons()
    {
        QFETCH(QString, reason);
        QFETCH(QString, kind);
        QFETCH(QString, label);
        QFETCH(QString, saveName);
        const KeyTexts texts;
        QCOMPARE(editorreasons::read(reason).kind, kind);
        QCOMPARE(editorreasons::label(reason, texts), label);
        QCOMPARE(editorreasons::saveBaseName(reason), saveName);
    }

    void writtenResizeReason()
    {
        QCOMPARE(editorreasons::resize(u"16:9"_s, u"2K"_s), u"resize: 16:9 · 2K"_s);
        QCOMPARE(editorreasons::resize(u"16:9"_s, {}), u"resize: 16:9"_s);
        QCOMPARE(editorreasons::write(u"background"_s), u"background"_s);
    }

    void savedImageUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("id");
        const QString id = u"0a1b2c3d-4e5f-6789-abcd-ef0123456789"_s;
        QTest::newRow("service url") << u"http://127.0.0.1:37548/image-editor/persistence/"_s + id + u"/image"_s << id;
        QTest::newRow("upper case") << u"HTTP://HOST/IMAGE-EDITOR/PERSISTENCE/"_s + id.toUpper() + u"/IMAGE"_s
                                    << id.toUpper();
        QTest::newRow("35 characters") << u"http://h/image-editor/persistence/"_s + id.left(35) + u"/image"_s << "";
        QTest::newRow("37 characters") << u"http://h/image-editor/persistence/"_s + id + u"0/image"_s << "";
        QTest::newRow("thumbnail") << u"http://h/image-editor/persistence/"_s + id + u"/thumbnail"_s << "";
        QTest::newRow("not hexadecimal") << u"http://h/image-editor/persistence/"_s + id.left(35) + u"g/image"_s << "";
        QTest::newRow("trailing text") << u"http://h/image-editor/persistence/"_s + id + u"/image?x=1"_s << "";
        QTest::newRow("data url") << "data:image/png;base64,AAAA" << "";
    }
    void savedImageUrls()
    {
        QFETCH(QString, url);
        QFETCH(QString, id);
        QCOMPARE(imagereferences::savedImageId(url), id);
    }

    void savedImageUrlsEncodeTheirIds()
    {
        const QUrl base(u"http://127.0.0.1:37548"_s);
        const QString id = u"0a1b2c3d-4e5f-6789-abcd-ef0123456789"_s;
        const QUrl url = imagereferences::savedImageUrl(base, id);
        QCOMPARE(url.toString(), u"http://127.0.0.1:37548/image-editor/persistence/"_s + id + u"/image"_s);
        QCOMPARE(imagereferences::savedImageId(url.toString()), id);
        QCOMPARE(imagereferences::savedThumbnailUrl(base, u"a/b?c"_s).toString(QUrl::FullyEncoded),
                 u"http://127.0.0.1:37548/image-editor/persistence/a%2Fb%3Fc/thumbnail"_s);
    }

    void mediaTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("normalised");
        QTest::addColumn<QString>("extension");
        QTest::newRow("png") << "image/png" << "image/png" << ".png";
        QTest::newRow("upper jpeg") << "IMAGE/JPEG" << "image/jpeg" << ".jpg";
        QTest::newRow("jpg") << "image/jpg" << "image/jpg" << ".jpg";
        QTest::newRow("webp") << "image/webp" << "image/webp" << ".webp";
        QTest::newRow("gif") << "image/gif" << "image/jpeg" << ".gif";
        QTest::newRow("bmp") << "image/bmp" << "image/jpeg" << ".bmp";
        QTest::newRow("tiff") << "image/tiff" << "image/jpeg" << ".tiff";
        QTest::newRow("avif") << "image/avif" << "image/jpeg" << ".avif";
        QTest::newRow("text") << "text/html" << "image/jpeg" << ".png";
        QTest::newRow("empty") << "" << "image/jpeg" << ".png";
    }
    void mediaTypes()
    {
        QFETCH(QString, type);
        QFETCH(QString, normalised);
        QFETCH(QString, extension);
        QCOMPARE(imagereferences::normalizeMediaType(type), normalised);
        QCOMPARE(imagereferences::fileExtension(type), extension);
    }

    void dataUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("png") << "data:image/png;base64,aGVsbG8=" << true << "image/png" << QByteArray("hello");
        QTest::newRow("no type") << "data:;base64,aGVsbG8=" << true << "image/jpeg" << QByteArray("hello");
        QTest::newRow("odd type") << "data:image/x-icon;base64,aGVsbG8=" << true << "image/jpeg" << QByteArray("hello");
        QTest::newRow("not base64") << "data:image/png,he%6Clo" << true << "image/png" << QByteArray("hello");
        QTest::newRow("broken base64") << "data:image/png;base64,a$b" << false << "" << QByteArray();
        QTest::newRow("no comma") << "data:image/png;base64" << false << "" << QByteArray();
        QTest::newRow("not data") << "http://x/y.png" << false << "" << QByteArray();
    }
    void dataUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, read);
        QFETCH(QString, mimeType);
        QFETCH(QByteArray, bytes);
        const auto reference = imagereferences::fromDataUrl(url);
        QCOMPARE(reference.has_value(), read);
        if (!reference)
            return;
        QVERIFY(reference->persistedId.isEmpty());
        QCOMPARE(reference->mimeType, mimeType);
        QCOMPARE(QByteArray::fromBase64(reference->base64.toLatin1()), bytes);
    }

    void referencesAsJson()
    {
        QCOMPARE(boost::json::serialize(ImageReference::persisted(u"abc"_s).toJson()), R"({"persisted_id":"abc"})");
        QCOMPARE(boost::json::serialize(ImageReference::bytes("hi", u"image/png"_s).toJson()),
                 R"({"base64":"aGk=","mime_type":"image/png"})");
    }

    void saveNames_data()
    {
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "zorv-resize" << "image/webp" << "zorv-resize.webp";
        QTest::newRow("extension replaced") << "photo.jpeg" << "image/png" << "photo.png";
        QTest::newRow("folders dropped") << "../../etc/passwd" << "image/png" << "passwd.png";
        QTest::newRow("windows folders") << "C:\\Users\\x\\a.b.png" << "image/jpeg" << "a.b.jpg";
        QTest::newRow("refused characters") << "a<b>:c?*|\"" << "image/gif" << "abc.gif";
        QTest::newRow("hidden") << ".bashrc" << "image/png" << "bashrc.png";
        QTest::newRow("nothing left") << "../" << "image/png" << "zorv-image.png";
        QTest::newRow("empty") << "" << "text/plain" << "zorv-image.png";
    }
    void saveNames()
    {
        QFETCH(QString, suggested);
        QFETCH(QString, type);
        QFETCH(QString, name);
        QCOMPARE(imagereferences::suggestedFileName(suggested, type), name);
    }

    void perspectivePrompts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("start");
        QTest::addColumn<double>("axDegrees");
        QTest::addColumn<double>("ayDegrees");
        QTest::newRow("frontal") << "frontal" << "Frontal" << "Vuelve a representar el sujeto" << 0.0 << 0.0;
        QTest::newRow("picado") << "picado" << "Picado" << "Representa el sujeto de la primera imagen en picado" << 30.0 << 0.0;
        QTest::newRow("iso") << "iso_derecha" << "Iso der." << "Adopta una vista isométrica" << 35.26439 << 45.0;
        QTest::newRow("trasera") << "trasera" << "Trasera"
                                 << "Muestra el sujeto de la primera imagen desde atrás, girando la cámara casi 180°." << 10.0
                                 << 180.0;
    }
    void perspectivePrompts()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(QString, start);
        QFETCH(double, axDegrees);
        QFETCH(double, ayDegrees);
        const auto &table = presets::perspectives();
        QCOMPARE(table.size(), 12);
        const auto preset = std::find_if(table.begin(), table.end(), [&](const auto &p) { return p.key == key; });
        QVERIFY(preset != table.end());
        QCOMPARE(preset->name, name);
        QVERIFY2(preset->prompt.startsWith(start), qPrintable(preset->prompt));
        QVERIFY(preset->prompt.endsWith(u". La segunda imagen es solo una guía del ángulo de cámara deseado."_s));
        QVERIFY(std::abs(preset->ax * 180 / M_PI - axDegrees) < 1e-4);
        QVERIFY(std::abs(preset->ay * 180 / M_PI - ayDegrees) < 1e-9);
        QCOMPARE(preset->reference(), u"editor/perspective/"_s + key + u".png"_s);
    }

    void rearPromptIsExact()
    {
        QCOMPARE(presets::perspectives().last().prompt,
                 u"Muestra el sujeto de la primera imagen desde atrás, girando la cámara casi 180°. La segunda imagen es solo una guía del ángulo de cámara deseado."_s);
    }

    void filledFaces_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QList<QList<int>>>("faces");
        QTest::newRow("frontal") << "frontal" << QList<QList<int>>{{1, 0, 3, 2}};
        QTest::newRow("picado") << "picado" << QList<QList<int>>{{1, 0, 3, 2}, {0, 1, 5, 4}};
        QTest::newRow("trasera") << "trasera" << QList<QList<int>>{{4, 5, 6, 7}, {0, 1, 5, 4}};
        QTest::newRow("contrapicado") << "contrapicado" << QList<QList<int>>{{1, 0, 3, 2}, {7, 6, 2, 3}};
        QTest::newRow("shift") << "shift_derecha" << QList<QList<int>>{{1, 0, 3, 2}};
    }
    void filledFaces()
    {
        QFETCH(QString, key);
        QFETCH(QList<QList<int>>, faces);
        const auto &table = presets::perspectives();
        const auto preset = std::find_if(table.begin(), table.end(), [&](const auto &p) { return p.key == key; });
        const CubeDrawing drawing = presets::cube(preset->ax, preset->ay, preset->dx);
        QList<QList<int>> filled;
        for (const auto &face : drawing.faces)
            filled.append(face.corners);
        QCOMPARE(filled, faces);
        QCOMPARE(drawing.edges.size(), 12);
    }

    void frontalCubeGeometry()
    {
        // Unrotated, the near face (z = -1) is drawn larger than the far one: f = 3.2 / 2.2.
        const CubeDrawing drawing = presets::cube(0, 0, 0);
        const double near = 24 * 3.2 / 2.2;
        QCOMPARE(drawing.faces.first().outline.at(0), QPointF(50 + near, 50 - near)); // corner 1
        QCOMPARE(drawing.faces.first().opacity, 0.2);
        const CubeDrawing shifted = presets::cube(0, 0, -15);
        QCOMPARE(shifted.edges.first().p1(), drawing.edges.first().p1() - QPointF(15, 0));
    }

    void effectTables()
    {
        QCOMPARE(presets::genres().size(), 8);
        QCOMPARE(presets::lighting().size(), 12);
        for (const auto *table : {&presets::genres(), &presets::lighting()}) {
            for (const auto &preset : *table)
                QVERIFY2(preset.prompt.endsWith(
                             u". Conserva el sujeto principal, la composición y el encuadre de la imagen original."_s),
                         qPrintable(preset.key));
        }
        QVERIFY(presets::findEffect(presets::lighting(), u"silhouetted-agains-the-bright-window"_s));
        QVERIFY(!presets::findEffect(presets::genres(), u"backlight"_s));
        QCOMPARE(presets::genreFile(u"pixel-art"_s), u"editor/effects/genres/pixel-art.png"_s);
    }

    void instructions_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("intensity");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("detail low") << "detail" << "low"
                                    << "Añade unos pocos detalles concretos al prompt sin cambiar su intención.";
        QTest::newRow("stylize medium") << "stylize" << "medium"
                                        << "Refuerza el estilo, la paleta y el acabado artístico del prompt de forma clara.";
        QTest::newRow("simplify high") << "simplify" << "high"
                                       << "Reduce el prompt a lo mínimo imprescindible: una sola frase directa con lo esencial.";
        QTest::newRow("reimagine low") << "reimagine" << "low"
                                       << "Propón una variación creativa leve del prompt manteniendo el concepto.";
        QTest::newRow("unknown style") << "shout" << "low" << "";
        QTest::newRow("unknown intensity") << "detail" << "extreme" << "";
    }
    void instructions()
    {
        QFETCH(QString, style);
        QFETCH(QString, intensity);
        QFETCH(QString, sentence);
        QCOMPARE(presets::instruction(style, intensity), sentence);
    }

    void binarisation_data()
    {
        QTest::addColumn<QColor>("stroke");
        QTest::addColumn<bool>("painted");
        QTest::newRow("mask colour") << QColor(93, 210, 255) << true;
        QTest::newRow("dark strokes") << QColor(100, 127, 60) << false;
        QTest::newRow("one bright channel") << QColor(0, 0, 128) << true;
        QTest::newRow("half transparent mask colour") << QColor(93, 210, 255, 100) << false;
    }
    void binarisation()
    {
        QFETCH(QColor, stroke);
        QFETCH(bool, painted);
        QImage mask(40, 20, QImage::Format_ARGB32);
        mask.fill(Qt::transparent);
        QPainter(&mask).fillRect(QRect(10, 5, 10, 10), stroke);
        const QImage binary = maskbinarisation::binarise(mask, QSize(80, 40));
        QCOMPARE(!binary.isNull(), painted);
        if (!painted)
            return;
        QCOMPARE(binary.size(), QSize(80, 40));
        QCOMPARE(qGray(binary.pixel(30, 20)), 255);
        QCOMPARE(qGray(binary.pixel(5, 5)), 0);
        QCOMPARE(qGray(binary.pixel(70, 35)), 0);
    }

    void coverageMaskBinarisesAtItsThreshold()
    {
        QImage coverage(4, 1, QImage::Format_Grayscale8);
        uchar *row = coverage.scanLine(0);
        row[0] = 0;
        row[1] = 127;
        row[2] = 128;
        row[3] = 255;
        const QImage binary = maskbinarisation::binarise(coverage, coverage.size());
        QCOMPARE(binary.format(), QImage::Format_Grayscale8);
        const uchar *out = binary.constScanLine(0);
        QCOMPARE(QList<int>({out[0], out[1], out[2], out[3]}), QList<int>({0, 0, 255, 255}));
        QImage empty(4, 4, QImage::Format_Grayscale8);
        empty.fill(127);
        QVERIFY(maskbinarisation::binarise(empty, QSize(8, 8)).isNull());
    }
};

QTEST_GUILESS_MAIN(ImageEditorRulesTest)
#include "tst_imageeditor_rules.moc"
