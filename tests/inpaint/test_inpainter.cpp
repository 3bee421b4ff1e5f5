// The erase pipeline: where the crop goes, how the prediction is blended in, and what is
// left alone.
#include "inpaint_support.h"
#include "inpaint/inpainter.h"

#include <QTest>
#include <cstring>

using skivo::Inpainter::Box;
using skivo::Inpainter::Crop;
using Bytes = std::vector<uint8_t>;

namespace {

// The mask carries no width or height of its own, so the photo and the mask have to be built from
// the same w and h. shortMaskIsRefused breaks that rule on purpose.
struct Picture {
    skivo::PixelImage image;
    // One coverage byte per pixel, rows packed without padding: pixel (x, y) sits at y * width +
    // x. 0 means not painted, while a strength of 1 already counts for the crop.
    Bytes mask;
};

// A uniform photo (alpha `a`) and an empty mask.
Picture uniform(int64_t w, int64_t h, uint8_t value, uint8_t a) {
    // The fill also writes the fourth byte of each pixel, so the loop has to come after it to put
    // the alpha in.
    Bytes bytes(size_t(w * h * 4), value);
    for (size_t i = 3; i < bytes.size(); i += 4)
        bytes[i] = a;
    return {skivo::PixelImage{w, h, skivo::SharedBytes(std::move(bytes))}, Bytes(size_t(w * h), 0)};
}

// Both ends of the box are inclusive: Box{100, 100, 199, 149} covers 100 x 50 pixels. `width` is
// the photo's row length, not the box's, and the box must lie inside the photo because the indexes
// are not checked. Coverage is overwritten, not added, so the later of two paints wins.
void paint(Bytes& mask, int64_t width, const Box& box, uint8_t coverage) {
    for (int64_t y = box.minY; y <= box.maxY; ++y)
        for (int64_t x = box.minX; x <= box.maxX; ++x)
            mask[size_t(y * width + x)] = coverage;
}

// The pointer borrows the image's bytes, so the image must outlive it. In a photo 1000 wide, pixel
// (150, 120) starts at byte (120 * 1000 + 150) * 4 = 480600.
const uint8_t* pixel(const skivo::PixelImage& image, int64_t x, int64_t y) {
    return image.data.data() + (y * image.width + x) * 4;
}

// Copies the four bytes out, so one QCOMPARE checks colour and alpha together.
Bytes rgba(const skivo::PixelImage& image, int64_t x, int64_t y) {
    const uint8_t* p = pixel(image, x, y);
    return Bytes(p, p + 4);
}

// The fixture handle is a temporary that lives until the end of the return statement, which is
// long enough for the whole run. The mask goes in with whatever length it has, so it is run that
// has to judge it.
skivo::Expected<skivo::Inpainter::Result> runPass(const QString& model, const Picture& picture,
                                                  skivo::Inpainter::Timings* timings = nullptr) {
    return skivo::Inpainter::run(picture.image, skivo::SharedBytes(picture.mask),
                                 *testing::loadFixture(model), timings);
}

// The run's picture alone.
skivo::Expected<skivo::PixelImage> runWith(const QString& model, const Picture& picture,
                                           skivo::Inpainter::Timings* timings = nullptr) {
    skivo::Expected<skivo::Inpainter::Result> result = runPass(model, picture, timings);
    // The error is handed on as it is, so a test can compare the very message the run produced.
    // value() may be taken after this check.
    if (!result)
        return result.error();
    return std::move(result).value().picture;
}

// Visits bytes 3, 7, 11 and so on. The loop is bounded by `a`, so `b` must hold at least as many
// bytes.
bool alphaUnchanged(const skivo::PixelImage& a, const skivo::PixelImage& b) {
    for (size_t i = 3; i < a.data.size(); i += 4)
        if (a.data[i] != b.data[i])
            return false;
    return true;
}

} // namespace

// Qt Test keeps column values as meta-types, so addColumn<Box> and QFETCH need this declaration.
// It has to stand at global scope and before the first use.
Q_DECLARE_METATYPE(Box)
Q_DECLARE_METATYPE(Crop)

class TestInpainter : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs the private slots. One ending in _data is not a test itself: it fills the table
    // for the slot of the same name, which then runs once per row.
    void cropGeometry_data();
    void cropGeometry();
    void boundingBoxOfScatteredPixels();
    void emptyMaskReturnsThePhotoWithoutTheModel();
    void blendBytes_data();
    void blendBytes();
    void constantPredictionEndToEnd();
    void thresholdAndDilationOfTheNetworkMask();
    void identityLeavesThePhotoExactly();
    void scaledCropKeepsEverythingOutsideTheMask_data();
    void scaledCropKeepsEverythingOutsideTheMask();
    void thePassRecordsWhatTheBlendUsed();
    void errorsPassThroughAndThePhotoIsKept();
    void shortMaskIsRefused();
};

// The rows follow one rule: the crop's side is 1.8 times the longer side of the box, at least 512,
// then limited to the photo on each axis. The crop is centred on the box and pushed back inside.
// In the first row 100 x 1.8 = 180 gives 512, and the centre column 149 - 256 is negative, so x
// becomes 0.
void TestInpainter::cropGeometry_data() {
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<Box>("box");
    QTest::addColumn<Crop>("crop");
    QTest::newRow("small box, crop 512 at the corner")
        << qint64(1000) << qint64(800) << Box{100, 100, 199, 149} << Crop{0, 0, 512, 512};
    // g = 400 x 1.8 = 720; the centre column of 1000..1399 is 1199 (odd sum).
    QTest::newRow("g = 720") << qint64(4000) << qint64(3000) << Box{1000, 500, 1399, 649}
                             << Crop{839, 214, 720, 720};
    // Centred, the crop would start at 3949 - 256 = 3693 and end beyond column 3999, so x is held
    // at 4000 - 512 = 3488. In the same way y is held at 3000 - 512 = 2488.
    QTest::newRow("flush right and bottom")
        << qint64(4000) << qint64(3000) << Box{3900, 2950, 3999, 2999}
        << Crop{3488, 2488, 512, 512};
    // Each axis is limited by itself, so the crop need not be square: the width falls to 300 while
    // the height stays 512, with y = 510 - 256 = 254.
    QTest::newRow("narrow photo") << qint64(300) << qint64(1000) << Box{10, 500, 20, 520}
                                  << Crop{0, 254, 300, 512};
    // These two rows sit on either side of the point where the factor overtakes the minimum: 284 x
    // 1.8 = 511.2 still gives 512, 285 x 1.8 = 513 is used itself. The second box is tall rather
    // than wide, so the longer side has to be picked.
    QTest::newRow("side 284: g 511.2, crop 512")
        << qint64(2000) << qint64(2000) << Box{100, 600, 383, 610} << Crop{0, 349, 512, 512};
    QTest::newRow("side 285: g 513, crop 513")
        << qint64(2000) << qint64(2000) << Box{600, 600, 610, 884} << Crop{349, 486, 513, 513};
    // The smallest box, in the last corner: both axes are shorter than 512, so the crop is the
    // whole photo.
    QTest::newRow("one pixel, photo smaller than 512")
        << qint64(100) << qint64(60) << Box{99, 59, 99, 59} << Crop{0, 0, 100, 60};
}

void TestInpainter::cropGeometry() {
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(Box, box);
    QFETCH(Crop, crop);
    // The mask is allocated at the photo's full size, since cropFor takes a bare pointer and can't
    // know its length.
    Bytes mask(size_t(width * height), 0);
    paint(mask, width, box, 1); // strength 1 counts
    const std::optional<Crop> c = skivo::Inpainter::cropFor(width, height, mask.data());
    // An empty optional would make the reads below undefined; QVERIFY leaves the test here
    // instead.
    QVERIFY(c.has_value());
    QCOMPARE(c->x, crop.x);
    QCOMPARE(c->y, crop.y);
    QCOMPARE(c->width, crop.width);
    QCOMPARE(c->height, crop.height);
}

void TestInpainter::boundingBoxOfScatteredPixels() {
    // 37 columns: rows that do not fill whole 32-byte blocks.
    const int64_t w = 37, h = 40;
    Bytes mask(size_t(w * h), 0);
    // With nothing painted there is no box at all, rather than a box of zeros that could be taken
    // for pixel (0, 0).
    QVERIFY(!skivo::Inpainter::boundingBox(mask.data(), w, h).has_value());
    // Each extreme comes from a different pixel, so a scan that takes the columns from the first
    // or last painted row alone gives a wrong box. Column 36 lies in the five columns left over
    // after a 32-byte block.
    const auto set = [&](int64_t x, int64_t y) { mask[size_t(y * w + x)] = 10; };
    set(20, 3);  // top
    set(2, 9);   // leftmost, in a later row
    set(36, 15); // rightmost, last column
    set(5, 39);  // bottom row
    const std::optional<Box> b = skivo::Inpainter::boundingBox(mask.data(), w, h);
    QVERIFY(b.has_value());
    QCOMPARE(b->minX, int64_t(2));
    QCOMPARE(b->maxX, int64_t(36));
    QCOMPARE(b->minY, int64_t(3));
    QCOMPARE(b->maxY, int64_t(39));

    Bytes corners(size_t(w * h), 0);
    // The very last byte of the mask, at the weakest strength: a scan that stops early on the last
    // row or column finds nothing here.
    corners.back() = 1;
    const std::optional<Box> last = skivo::Inpainter::boundingBox(corners.data(), w, h);
    QVERIFY(last.has_value());
    QCOMPARE(last->minX, w - 1);
    QCOMPARE(last->minY, h - 1);
}

void TestInpainter::emptyMaskReturnsThePhotoWithoutTheModel() {
    // This model cannot be bound: calling it would fail the run.
    const Picture p = uniform(700, 600, 100, 9);
    // errorsPassThroughAndThePhotoIsKept shows the same fixture failing once something is painted,
    // so success here means the model was not used.
    const auto result = runWith("bind_two_rgb.onnx", p);
    QVERIFY(result.ok());
    QVERIFY(result->data == p.image.data);
    QCOMPARE(result->width, int64_t(700));

    // A photo without pixels also counts as an empty mask and comes back as a success, not as an
    // error.
    const Picture empty{skivo::PixelImage{0, 0, {}}, {}};
    const auto nothing = runWith("bind_two_rgb.onnx", empty);
    QVERIFY(nothing.ok());
    QCOMPARE(nothing->width, int64_t(0));
}

// The rows fit a smooth ramp: t = coverage / 170, at most 1, and F = t x t x (3 - 2t), rounded to
// nearest. For 85, t = 0.5 and F = 0.5, so red is 100 + 0.5 x 101 = 150.5, stored as 151. For 10,
// F is about 0.01, so blue is 100 + 1.5 = 101.5 before rounding down from 101.496.
void TestInpainter::blendBytes_data() {
    QTest::addColumn<int>("coverage");
    QTest::addColumn<Bytes>("rgb"); // photo 100, 100, 100; prediction 201, 17, 250
    QTest::newRow("85: F = 0.5") << 85 << Bytes{151, 59, 175};
    QTest::newRow("255: the prediction") << 255 << Bytes{201, 17, 250};
    QTest::newRow("170: the prediction") << 170 << Bytes{201, 17, 250};
    QTest::newRow("1: stays") << 1 << Bytes{100, 100, 100};
    QTest::newRow("10: counts, barely") << 10 << Bytes{101, 99, 101};
    QTest::newRow("128") << 128 << Bytes{186, 30, 227};
}

void TestInpainter::blendBytes() {
    QFETCH(int, coverage);
    Picture p = uniform(1000, 800, 100, 7);
    // The box is 100 pixels wide, so the crop is 512 and no scaling blurs the exact bytes expected
    // below.
    paint(p.mask, 1000, Box{100, 100, 199, 149}, uint8_t(coverage));
    const auto result = runWith("lama_constant.onnx", p);
    QVERIFY(result.ok());
    QFETCH(Bytes, rgb);
    Bytes expected = rgb;
    // The alpha must be the photo's own 7 at every strength, since the blend changes colour alone.
    expected.push_back(7);
    QCOMPARE(rgba(result.value(), 150, 120), expected);
    // The box's first and last pixels get the full blend as well: its border is not feathered
    // beyond what the coverage says.
    QCOMPARE(rgba(result.value(), 100, 100), expected);
    QCOMPARE(rgba(result.value(), 199, 149), expected);
}

void TestInpainter::constantPredictionEndToEnd() {
    Picture p = uniform(1000, 800, 100, 7);
    paint(p.mask, 1000, Box{100, 100, 199, 149}, 255);
    skivo::Inpainter::Timings timings;
    const auto result = runWith("lama_constant.onnx", p, &timings);
    QVERIFY(result.ok());
    const Bytes photo{100, 100, 100, 7};
    // Inside the dilated network mask but 0 in the user's mask: untouched.
    QCOMPARE(rgba(result.value(), 99, 120), photo);
    // One step diagonally past the box's last pixel (199, 149), so still within reach of the
    // widened network mask.
    QCOMPARE(rgba(result.value(), 200, 150), photo);
    // Inside the crop, outside the mask; and outside the crop.
    QCOMPARE(rgba(result.value(), 400, 400), photo);
    QCOMPARE(rgba(result.value(), 900, 700), photo);
    QCOMPARE(rgba(result.value(), 100, 100), (Bytes{201, 17, 250, 7}));
    QVERIFY(alphaUnchanged(result.value(), p.image));
    // The caller's picture is never written.
    QCOMPARE(rgba(p.image, 150, 120), photo);
    // The run has to fill the caller's struct when a pointer is given; the other tests leave it
    // null.
    QVERIFY(timings.predict > 0);
}

void TestInpainter::thresholdAndDilationOfTheNetworkMask() {
    // mask_echo predicts the network mask itself: 255 where the hardened, widened mask is
    // set, else 0. Coverage 10 is below the threshold, so those pixels show the network mask
    // around them: 102 inside the 7 x 7 dilation of the 255 pixel, 99 outside.
    Picture p = uniform(1000, 800, 100, 5);
    // The probes need coverage 10 rather than 0, because a pixel with coverage 0 keeps the photo's
    // byte whatever the network says. With F near 0.01, a prediction of 255 gives 100 + 1.55 = 102
    // and a prediction of 0 gives 100 - 1 = 99.
    const auto at = [&](int64_t x, int64_t y, uint8_t c) { p.mask[size_t(y * 1000 + x)] = c; };
    // The 7 x 7 window reaches three pixels each way: 203 is inside and 204 outside. (203, 123) is
    // a corner of the window, which a round one would miss.
    at(200, 120, 255);
    at(203, 120, 10);
    at(204, 120, 10);
    at(203, 123, 10);
    at(200, 124, 10);
    at(196, 117, 10);
    at(0, 0, 255); // the window is clipped at the photo's corner
    at(3, 3, 10);
    at(4, 0, 10);
    const auto result = runWith("mask_echo.onnx", p);
    QVERIFY(result.ok());
    const Bytes inside{102, 102, 102, 5};
    const Bytes outside{99, 99, 99, 5};
    QCOMPARE(rgba(result.value(), 203, 120), inside);
    QCOMPARE(rgba(result.value(), 204, 120), outside);
    QCOMPARE(rgba(result.value(), 203, 123), inside);
    QCOMPARE(rgba(result.value(), 200, 124), outside);
    QCOMPARE(rgba(result.value(), 196, 117), outside);
    QCOMPARE(rgba(result.value(), 3, 3), inside);
    QCOMPARE(rgba(result.value(), 4, 0), outside);
    // At full coverage the prediction replaces the photo, so the network mask's 255 shows
    // directly.
    QCOMPARE(rgba(result.value(), 200, 120), (Bytes{255, 255, 255, 5}));
}

void TestInpainter::identityLeavesThePhotoExactly() {
    // With the prediction equal to the crop, every blend gives the photo's byte back, for
    // every coverage (the crop is 512: no scaling).
    const int64_t w = 900, h = 700;
    Picture p{skivo::PixelImage{w, h, skivo::SharedBytes(testing::patternPhoto(w, h))},
              Bytes(size_t(w * h), 0)};
    paint(p.mask, w, Box{300, 300, 450, 400}, 200);
    // Row 310 of the block is overwritten with a ramp in which every strength from 0 to 255 occurs
    // once. The painted area is then 256 wide, and 256 x 1.8 = 460.8 keeps the crop at 512.
    for (int64_t x = 300; x <= 555; ++x)
        p.mask[size_t(310 * w + x)] = uint8_t(x - 300);
    const auto result = runWith("lama_identity.onnx", p);
    QVERIFY(result.ok());
    // The comparison spans the whole buffer, so alpha and the pixels outside the crop have to
    // match too.
    QVERIFY(result->data == p.image.data);
}

void TestInpainter::scaledCropKeepsEverythingOutsideTheMask_data() {
    QTest::addColumn<Box>("box");
    QTest::addColumn<qint64>("side");
    // Only the painted box is scaled back: it may lie anywhere in the crop, up to its edges.
    QTest::newRow("g = 720, inside") << Box{400, 300, 799, 449} << qint64(720);
    QTest::newRow("g = 720, flush right and bottom") << Box{800, 850, 1199, 999} << qint64(720);
    QTest::newRow("g = 720, at the corner") << Box{0, 0, 149, 399} << qint64(720);
    // The box is 566 wide: 566 x 1.8 = 1018.8, of which 1018 is kept. The photo is 1000 high, so
    // this crop is not square and the two axes scale by different factors.
    QTest::newRow("g = 1018 x 1000, beyond twice 512") << Box{300, 200, 865, 500} << qint64(1018);
}

void TestInpainter::scaledCropKeepsEverythingOutsideTheMask() {
    QFETCH(Box, box);
    QFETCH(qint64, side);
    const int64_t w = 1200, h = 1000;
    Picture p{skivo::PixelImage{w, h, skivo::SharedBytes(testing::patternPhoto(w, h))},
              Bytes(size_t(w * h), 0)};
    paint(p.mask, w, box, 255); // scaled to 512 and back
    // Confirms that the row really leads to a scaled crop; at 512 the test would pass without
    // touching the resampling.
    QCOMPARE(skivo::Inpainter::cropFor(w, h, p.mask.data())->width, side);
    const auto result = runWith("lama_constant.onnx", p);
    QVERIFY(result.ok());
    QVERIFY(alphaUnchanged(result.value(), p.image));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const bool painted = x >= box.minX && x <= box.maxX && y >= box.minY && y <= box.maxY;
            if (!painted) {
                // All four bytes must match exactly: scaling the crop down and back may not leak
                // into a pixel the user did not paint, even one right beside the box.
                if (std::memcmp(pixel(result.value(), x, y), pixel(p.image, x, y), 4) != 0)
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2 changed").arg(x).arg(y)));
            } else if (x % 50 == 0 && y % 50 == 0) {
                // A constant prediction stays constant through the resampling (within 1).
                const uint8_t* q = pixel(result.value(), x, y);
                // Coverage is 255 here, so the blend adds nothing of the photo and the tolerance
                // is for the resampling alone.
                QVERIFY(std::abs(q[0] - 201) <= 1 && std::abs(q[1] - 17) <= 1 &&
                        std::abs(q[2] - 250) <= 1);
            }
        }
}

void TestInpainter::thePassRecordsWhatTheBlendUsed() {
    // A soft, scaled pass: the record holds the crop, the network's own 512 x 512 output as
    // RGB, and the user's coverage over the crop as painted (not thresholded).
    const int64_t w = 1200, h = 1000;
    Picture p = uniform(w, h, 100, 3);
    for (int64_t y = 300; y <= 700; ++y)
        for (int64_t x = 400; x <= 799; ++x)
            p.mask[size_t(y * w + x)] = uint8_t((x + y) % 256);
    const auto result = runPass("lama_constant.onnx", p);
    QVERIFY(result.ok());
    QVERIFY(result->pass.has_value());
    const skivo::ErasePass& pass = *result->pass;
    // The expected crop is worked out from the same mask, so this test checks that the record
    // agrees with cropFor; cropGeometry checks the numbers.
    const Crop crop = *skivo::Inpainter::cropFor(w, h, p.mask.data());
    QCOMPARE(pass.crop.x, crop.x);
    QCOMPARE(pass.crop.y, crop.y);
    QCOMPARE(pass.crop.width, crop.width);
    QCOMPARE(pass.crop.height, crop.height);
    // The painted area is 401 high, which makes the crop larger than the network's side. Without
    // scaling, the prediction's size below could not be told from the crop's.
    QVERIFY(crop.width > testing::kSide);
    QCOMPARE(pass.prediction.size(), testing::kPixels * 3);
    for (size_t i = 0; i < pass.prediction.size(); i += 3)
        QVERIFY(pass.prediction[i] == 201 && pass.prediction[i + 1] == 17 &&
                pass.prediction[i + 2] == 250);
    // Cuts the crop out of the full mask row by row, giving crop.width x crop.height packed bytes
    // in the order the record must have.
    Bytes coverage;
    for (int64_t y = crop.y; y < crop.y + crop.height; ++y)
        coverage.insert(coverage.end(), p.mask.begin() + y * w + crop.x,
                        p.mask.begin() + y * w + crop.x + crop.width);
    QVERIFY(pass.coverage == skivo::SharedBytes(coverage));

    const auto nothing = runPass("lama_constant.onnx", uniform(700, 600, 100, 9));
    QVERIFY(nothing.ok());
    // An empty mask succeeds but leaves no record, so callers must test `pass` before reading it.
    QVERIFY(!nothing->pass.has_value());
}

void TestInpainter::errorsPassThroughAndThePhotoIsKept() {
    Picture p = uniform(600, 600, 100, 1);
    // Something has to be painted, or the run would return the photo before it reached the model
    // and none of these errors would appear.
    paint(p.mask, 600, Box{10, 10, 20, 20}, 255);
    const auto bound = runWith("bind_two_rgb.onnx", p);
    QVERIFY(!bound.ok());
    QCOMPARE(bound.error().message,
             QStringLiteral("Unexpected model inputs (need an image and a mask)."));
    const auto side = runWith("lama_side_256.onnx", p);
    QVERIFY(!side.ok());
    QCOMPARE(side.error().message,
             QStringLiteral("The model's input side is 256 pixels; Skivo needs 512."));
    const auto output = runWith("out_small.onnx", p);
    QVERIFY(!output.ok());
    QCOMPARE(output.error().message, QStringLiteral("Unexpected output size."));
    // Read from inside the painted box, where a failed run would have left its traces.
    QCOMPARE(rgba(p.image, 15, 15), (Bytes{100, 100, 100, 1}));
}

void TestInpainter::shortMaskIsRefused() {
    Picture p = uniform(600, 600, 100, 1);
    // 100 bytes for 360000 pixels. They are set to 255 so that the refusal can't be mistaken for
    // the empty-mask path, which succeeds.
    p.mask.assign(100, 255);
    QVERIFY(!runWith("lama_constant.onnx", p).ok());
}

// The moc include below belongs to this: a class with Q_OBJECT defined in a .cpp file needs its
// generated code in the same file.
SKIVO_TEST_MAIN(QCoreApplication, TestInpainter)
#include "test_inpainter.moc"
