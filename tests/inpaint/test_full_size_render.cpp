// The erase passes applied to the photo at its full size, on real files made here with
// libvips: the photo's own samples outside every pass's coverage, the prediction inside it
// in the photo's depth and colours, upright, alpha kept, passes in order.
#include "inpaint/full_size_render.h"
#include "imaging/image_source.h"
#include "inpaint_support.h"
#include "inpaint/inpainter.h"
#include "test_files.h"
#include "vips_fixtures.h"

#include <QTest>
#include <cmath>
#include <cstring>
// GLib's headers name a field `signals`, which Qt defines as a keyword.
#undef signals
#include <vips/vips.h>

using namespace skivo;
using fixtures::Kind;

namespace {

// The samples of an image as 16-bit values (8-bit ones as they are), with its shape.
struct Samples {
    int width = 0, height = 0, bands = 0;
    std::vector<uint16_t> v;
    uint16_t at(int x, int y, int b) const { return v[(size_t(y) * width + x) * bands + b]; }
};

Samples samplesOf(VipsImage* image) {
    Samples s;
    size_t size = 0;
    void* memory = vips_image_write_to_memory(image, &size);
    if (!memory)
        qFatal("vips: %s", vips_error_buffer());
    s.width = image->Xsize;
    s.height = image->Ysize;
    s.bands = image->Bands;
    const size_t count = size_t(s.width) * s.height * s.bands;
    s.v.resize(count);
    for (size_t i = 0; i < count; ++i)
        s.v[i] = image->BandFmt == VIPS_FORMAT_USHORT ? static_cast<uint16_t*>(memory)[i]
                                                      : static_cast<uint8_t*>(memory)[i];
    g_free(memory);
    return s;
}

// The photo's samples at full size as libvips decodes the file (upright).
Samples decodedSamples(const std::string& file) {
    VipsImage* loaded = vips_image_new_from_buffer(file.data(), file.size(), "", nullptr);
    VipsImage* upright = nullptr;
    if (!loaded || vips_autorot(loaded, &upright, nullptr) != 0)
        qFatal("vips: %s", vips_error_buffer());
    Samples s = samplesOf(upright);
    g_object_unref(upright);
    g_object_unref(loaded);
    return s;
}

// Samples that differ from pixel to pixel and band to band, over the whole range.
fixtures::Picture pattern(int width, int height, Kind kind, int bands) {
    fixtures::Picture p;
    p.width = width;
    p.height = height;
    p.kind = kind;
    p.bands = bands;
    const bool wide = kind == Kind::Rgb16 || kind == Kind::Grey16;
    p.samples.resize(size_t(width) * height * bands);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int b = 0; b < bands; ++b) {
                const unsigned v = unsigned(x * 7 + y * 13 + b * 50 + (x ^ y) * 3);
                p.samples[(size_t(y) * width + x) * bands + b] =
                    uint16_t(wide ? (v * 263u) % 65536u : v % 256u);
            }
    return p;
}

// The encoded picture as a photo opened from a file.
ImageSource openedFile(const std::string& encoded, const char* suffix) {
    static int count = 0;
    const QString path = skivo::test::scratchPath(
        QStringLiteral("photo-%1%2").arg(++count).arg(QLatin1String(suffix)));
    if (encoded.empty() ||
        !skivo::test::writeFile(path, QByteArray(encoded.data(), qsizetype(encoded.size()))))
        qFatal("couldn't write %s", qPrintable(path));
    Expected<ImageSource> source = ImageSource::fromFile(path);
    if (!source)
        qFatal("%s", qPrintable(source.error().message));
    return std::move(source).value();
}

// One erase of the working picture under a box of full coverage, with its pass.
Inpainter::Result erased(const PixelImage& working, const Inpainter::Box& box,
                         const QString& model) {
    std::vector<uint8_t> mask(size_t(working.width * working.height), 0);
    for (int64_t y = box.minY; y <= box.maxY; ++y)
        for (int64_t x = box.minX; x <= box.maxX; ++x)
            mask[size_t(y * working.width + x)] = 255;
    Expected<Inpainter::Result> result =
        Inpainter::run(working, SharedBytes(std::move(mask)), *testing::loadFixture(model));
    if (!result || !result->pass)
        qFatal("the erase failed");
    return std::move(result).value();
}

VipsImagePtr rendered(const FullSizeJob& job) {
    Expected<VipsImagePtr> image = renderFullSize(job);
    if (!image)
        qFatal("%s (%s)", qPrintable(image.error().message), qPrintable(image.error().detail));
    return std::move(image).value();
}

// libvips' widening of an 8-bit sample to 16 bits: shifted, the low bit repeated.
uint16_t widened(uint8_t v) {
    return uint16_t((v << 8) | ((v & 1) ? 0xff : 0));
}

// sRGB to Display P3 by the formulas: both use the sRGB curve and the D65 white point.
std::vector<double> srgbToP3(double r, double g, double b) {
    const auto linear = [](double v) {
        v /= 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const auto encoded = [](double v) {
        v = std::clamp(v, 0.0, 1.0);
        return 255.0 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
    };
    const double lr = linear(r), lg = linear(g), lb = linear(b);
    return {encoded(0.8224621 * lr + 0.1775380 * lg), encoded(0.0331941 * lr + 0.9668058 * lg),
            encoded(0.0170827 * lr + 0.0723974 * lg + 0.9105199 * lb)};
}

ErasePass constantPass(const Inpainter::Crop& crop, const QRect& covered,
                       std::vector<uint8_t> rgb) {
    ErasePass pass;
    pass.crop = crop;
    std::vector<uint8_t> prediction(testing::kPixels * 3);
    for (size_t p = 0; p < testing::kPixels; ++p)
        std::copy(rgb.begin(), rgb.end(), prediction.begin() + 3 * p);
    pass.prediction = SharedBytes(std::move(prediction));
    std::vector<uint8_t> coverage(size_t(crop.width * crop.height), 0);
    for (int y = covered.top(); y <= covered.bottom(); ++y)
        for (int x = covered.left(); x <= covered.right(); ++x)
            coverage[size_t(y * crop.width + x)] = 255;
    pass.coverage = SharedBytes(std::move(coverage));
    return pass;
}

} // namespace

class TestFullSizeRender : public QObject {
    Q_OBJECT

  private slots:
    void cropsMapToTheFullSize();
    void equalSizeIsTheWorkingPicture_data();
    void equalSizeIsTheWorkingPicture();
    void outsideTheCoverageStaysExact_data();
    void outsideTheCoverageStaysExact();
    void displayP3GetsThePredictionInP3();
    void passesApplyInOrder_data();
    void passesApplyInOrder();
    void withoutPassesThePhotoIsDecoded();
    void truncatedPhotoIsRefused();
    void exportWritesTheRender_data();
    void exportWritesTheRender();
};

void TestFullSizeRender::cropsMapToTheFullSize() {
    // Edges mapped and rounded each on its own axis; at equal size nothing moves.
    const Inpainter::Crop same = fullSizeCrop({10, 20, 512, 600}, 900, 700, 900, 700);
    QCOMPARE(same.x, int64_t(10));
    QCOMPARE(same.width, int64_t(512));
    QCOMPARE(same.height, int64_t(600));
    // 3072 x 2304 of 8064 x 6048 (2.625 on both axes): 100 * 2.625 = 262.5 rounds up,
    // 612 * 2.625 = 1606.5 as well.
    const Inpainter::Crop up = fullSizeCrop({100, 0, 512, 2304}, 3072, 2304, 8064, 6048);
    QCOMPARE(up.x, int64_t(263));
    QCOMPARE(up.width, int64_t(1607 - 263));
    QCOMPARE(up.y, int64_t(0));
    QCOMPARE(up.height, int64_t(6048));
}

void TestFullSizeRender::equalSizeIsTheWorkingPicture_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("suffix");
    // TIFF records the orientation tag; so does JPEG, whose decodes agree as well.
    for (int o = 1; o <= 8; ++o)
        QTest::addRow("TIFF, orientation %d", o) << o << QStringLiteral(".tif");
    QTest::addRow("JPEG, orientation 6") << 6 << QStringLiteral(".jpg");
}

void TestFullSizeRender::equalSizeIsTheWorkingPicture() {
    // A photo that fits the working size, in sRGB with 8 bits and no alpha: the full-size
    // result is the working picture byte for byte, upright whatever the orientation tag.
    QFETCH(int, orientation);
    QFETCH(QString, suffix);
    fixtures::Picture p = pattern(700, 500, Kind::Srgb, 3);
    p.orientation = orientation;
    const ImageSource source =
        openedFile(fixtures::encode(p, qPrintable(suffix)), qPrintable(suffix));
    const Expected<PixelImage> working = decodeImage(source);
    QVERIFY(working.ok());
    const bool turned = orientation >= 5;
    QCOMPARE(working->width, int64_t(turned ? 500 : 700));
    // mask_echo predicts its own hard mask: sharp edges that the resampling must carry alike.
    const Inpainter::Result result = erased(*working, {150, 120, 459, 329}, "mask_echo.onnx");
    QVERIFY(result.pass->crop.width != testing::kSide);

    const VipsImagePtr full =
        rendered({source, working->width, working->height, {*result.pass}, std::nullopt});
    const Samples s = samplesOf(full.get());
    QCOMPARE(s.width, int(working->width));
    QCOMPARE(s.height, int(working->height));
    QCOMPARE(s.bands, 3);
    const uint8_t* want = result.picture.data.data();
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int b = 0; b < 3; ++b)
                if (s.at(x, y, b) != want[(size_t(y) * s.width + x) * 4 + b])
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2 differs").arg(x).arg(y)));
}

void TestFullSizeRender::outsideTheCoverageStaysExact_data() {
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("bands");
    QTest::addColumn<bool>("fullSizeMask");
    const QList<std::tuple<const char*, const char*, Kind, int>> photos = {
        {"8-bit PNG", ".png", Kind::Srgb, 3},
        {"16-bit PNG", ".png", Kind::Rgb16, 3},
        {"8-bit TIFF", ".tif", Kind::Srgb, 3},
        {"16-bit TIFF", ".tif", Kind::Rgb16, 3},
        {"8-bit RGBA PNG", ".png", Kind::Srgb, 4},
        {"16-bit RGBA TIFF", ".tif", Kind::Rgb16, 4},
        {"16-bit grey PNG with alpha", ".png", Kind::Grey16, 2},
        {"CMYK TIFF", ".tif", Kind::Cmyk, 4}};
    for (const auto& [name, suffix, kind, bands] : photos)
        for (const bool mask : {false, true})
            QTest::addRow("%s, %s", name, mask ? "full-size mask" : "scaled coverage")
                << QString::fromLatin1(suffix) << int(kind) << bands << mask;
}

void TestFullSizeRender::outsideTheCoverageStaysExact() {
    // A 1500 x 1000 photo edited at 600 x 400: a pass over working pixels 200..299 x 150..229
    // covers 500..749 x 375..574 at full size (2.5 times), its scaled edge a few pixels
    // wider. Outside it (or outside the full-size mask) every sample is the decoded photo's.
    QFETCH(QString, suffix);
    QFETCH(int, kind);
    QFETCH(int, bands);
    QFETCH(bool, fullSizeMask);
    const fixtures::Picture p = pattern(1500, 1000, Kind(kind), bands);
    const std::string file = fixtures::encode(p, qPrintable(suffix));
    const ImageSource source = openedFile(file, qPrintable(suffix));
    const Expected<PixelImage> working = decodeImage(source, 600);
    QVERIFY(working.ok());
    QCOMPARE(working->width, int64_t(600));
    const Inpainter::Result result = erased(*working, {200, 150, 299, 229}, "lama_constant.onnx");

    FullSizeJob job{source, 600, 400, {*result.pass}, std::nullopt};
    const QRect masked(480, 360, 300, 240);
    QRect inside(520, 395, 210, 160), outside(490, 365, 270, 220);
    if (fullSizeMask) {
        std::vector<uint8_t> mask(1500 * 1000, 0);
        for (int y = masked.top(); y <= masked.bottom(); ++y)
            std::fill_n(mask.begin() + y * 1500 + masked.left(), masked.width(), 255);
        job.fullSizeMask = SharedBytes(std::move(mask));
        inside = outside = masked;
    }
    const Samples got = samplesOf(rendered(job).get());
    const Samples photo = decodedSamples(file);
    QCOMPARE(got.width, 1500);
    QCOMPARE(got.height, 1000);
    QCOMPARE(got.bands, photo.bands);
    const bool alpha = bands == 2 || (bands == 4 && Kind(kind) != Kind::Cmyk);
    const int colourBands = photo.bands - (alpha ? 1 : 0);
    const bool wide = Kind(kind) == Kind::Rgb16 || Kind(kind) == Kind::Grey16;
    const std::vector<uint16_t> prediction =
        wide ? std::vector<uint16_t>{widened(201), widened(17), widened(250)}
             : std::vector<uint16_t>{201, 17, 250};
    const bool knownColours = Kind(kind) == Kind::Srgb || Kind(kind) == Kind::Rgb16;
    int changed = 0;
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x) {
            const bool out = !outside.contains(x, y);
            for (int b = 0; b < got.bands; ++b) {
                const bool same = got.at(x, y, b) == photo.at(x, y, b);
                if ((out || b >= colourBands) && !same)
                    QFAIL(qPrintable(
                        QStringLiteral("pixel %1, %2 band %3 changed").arg(x).arg(y).arg(b)));
                if (knownColours && b < colourBands && inside.contains(x, y) &&
                    got.at(x, y, b) != prediction[size_t(b)])
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2 band %3 is %4, not the "
                                                    "prediction")
                                         .arg(x)
                                         .arg(y)
                                         .arg(b)
                                         .arg(got.at(x, y, b))));
                changed += same ? 0 : 1;
            }
        }
    QVERIFY(changed > inside.width() * inside.height() / 2); // the pass did change the photo
}

void TestFullSizeRender::displayP3GetsThePredictionInP3() {
    // A Display P3 photo: the sRGB prediction lands in it converted into P3; the rest keeps
    // the photo's own P3 samples.
    fixtures::Picture p = pattern(900, 700, Kind::Srgb, 3);
    p.profile = "p3";
    const std::string file = fixtures::encode(p, ".png");
    const ImageSource source = openedFile(file, ".png");
    const Expected<PixelImage> working = decodeImage(source);
    QVERIFY(working.ok());
    const Inpainter::Result result = erased(*working, {300, 200, 499, 399}, "lama_constant.onnx");
    const Samples got = samplesOf(rendered({source, 900, 700, {*result.pass}, {}}).get());
    const Samples photo = decodedSamples(file);
    const std::vector<double> want = srgbToP3(201, 17, 250);
    QVERIFY(std::abs(want[0] - 201) + std::abs(want[1] - 17) > 20); // P3 differs from sRGB
    const QRect painted(300, 200, 200, 200);
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x)
            for (int b = 0; b < 3; ++b) {
                if (!painted.contains(x, y) && got.at(x, y, b) != photo.at(x, y, b))
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2 changed").arg(x).arg(y)));
                if (painted.contains(x, y) && std::abs(got.at(x, y, b) - want[size_t(b)]) > 1)
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2 band %3 is %4, not %5")
                                         .arg(x)
                                         .arg(y)
                                         .arg(b)
                                         .arg(got.at(x, y, b))
                                         .arg(want[size_t(b)])));
            }
}

void TestFullSizeRender::passesApplyInOrder_data() {
    QTest::addColumn<bool>("reversed");
    QTest::newRow("red, then blue") << false;
    QTest::newRow("blue, then red") << true;
}

void TestFullSizeRender::passesApplyInOrder() {
    // Two overlapping passes: where both cover, the later one shows.
    QFETCH(bool, reversed);
    const ImageSource source =
        openedFile(fixtures::encode(pattern(900, 700, Kind::Srgb, 3), ".png"), ".png");
    const ErasePass red = constantPass({0, 0, 600, 600}, QRect(100, 100, 300, 300), {250, 0, 0});
    const ErasePass blue = constantPass({300, 100, 600, 600}, QRect(0, 100, 300, 300), {0, 0, 250});
    const ErasePasses passes = reversed ? ErasePasses{blue, red} : ErasePasses{red, blue};
    const Samples got = samplesOf(rendered({source, 900, 700, passes, {}}).get());
    const auto colourAt = [&](int x, int y) {
        return std::vector<int>{got.at(x, y, 0), got.at(x, y, 1), got.at(x, y, 2)};
    };
    const auto near = [](std::vector<int> c, std::vector<int> want) {
        for (size_t k = 0; k < 3; ++k)
            if (std::abs(c[k] - want[k]) > 1)
                return false;
        return true;
    };
    QVERIFY(near(colourAt(150, 150), {250, 0, 0})); // red alone
    QVERIFY(near(colourAt(550, 450), {0, 0, 250})); // blue alone
    QVERIFY(near(colourAt(350, 300),
                 reversed ? std::vector<int>{250, 0, 0} : std::vector<int>{0, 0, 250}));
}

void TestFullSizeRender::withoutPassesThePhotoIsDecoded() {
    // No pass: the photo itself, upright, its samples and alpha as decoded.
    fixtures::Picture p = pattern(300, 200, Kind::Rgb16, 4);
    p.orientation = 6;
    const std::string file = fixtures::encode(p, ".tif");
    const Samples got = samplesOf(rendered({openedFile(file, ".tif"), 200, 300, {}, {}}).get());
    const Samples photo = decodedSamples(file);
    QCOMPARE(got.width, 200);
    QCOMPARE(got.height, 300);
    QVERIFY(got.v == photo.v);
}

void TestFullSizeRender::truncatedPhotoIsRefused() {
    const std::string whole = fixtures::encode(fixtures::noise(400, 300, 7), ".png");
    const std::optional<ImageSource> source =
        ImageSource::fromBytes(QByteArray(whole.data(), qsizetype(whole.size() / 2)));
    QVERIFY(source.has_value());
    const ErasePass pass = constantPass({0, 0, 400, 300}, QRect(10, 10, 50, 50), {1, 2, 3});
    const Expected<VipsImagePtr> image = renderFullSize({*source, 400, 300, {pass}, {}});
    QVERIFY(!image.ok());
    QCOMPARE(image.error().message, QString::fromUtf8(kCouldntDecodeImage));
}

void TestFullSizeRender::exportWritesTheRender_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("PNG") << int(ImageFormat::png);
    QTest::newRow("TIFF") << int(ImageFormat::tiff);
}

void TestFullSizeRender::exportWritesTheRender() {
    // A lossless export holds the render's samples exactly: 16 bits, alpha, the pass.
    QFETCH(int, format);
    const fixtures::Picture p = pattern(640, 480, Kind::Rgb16, 4);
    const ImageSource source = openedFile(fixtures::encode(p, ".png"), ".png");
    const ErasePass pass = constantPass({0, 0, 640, 480}, QRect(100, 100, 200, 150), {9, 99, 199});
    const FullSizeJob job{source, 640, 480, {pass}, {}};
    const QString path =
        skivo::test::scratchPath(QStringLiteral("exported.") + suffixOf(ImageFormat(format)));
    const Expected<Done> exported = exportFullSize(job, path, {ImageFormat(format), 92});
    QVERIFY2(exported.ok(), exported.ok() ? "" : qPrintable(exported.error().message));
    const QByteArray written = skivo::test::readFile(path);
    const Samples got = decodedSamples(written.toStdString());
    const Samples want = samplesOf(rendered(job).get());
    QCOMPARE(got.width, 640);
    QCOMPARE(got.bands, 4);
    QVERIFY(got.v == want.v);
    QCOMPARE(got.at(200, 150, 1), widened(99));
}

SKIVO_TEST_MAIN(QCoreApplication, TestFullSizeRender)
#include "test_full_size_render.moc"
