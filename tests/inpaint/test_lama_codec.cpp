// Encoding the photo and the mask for every feature kind, decoding every output kind, and
// the errors of one prediction. The models echo what they were handed, so the encoded
// bytes can be read back through the decoded result.
#include "inpaint_support.h"
#include "inpaint/lama.h"

#include <QTest>

using testing::kPixels;
using Bytes = std::vector<uint8_t>;

namespace {

// `pixel` is an index into the pixels, not a byte offset. The alpha is left out because the tests
// check it separately.
Bytes rgbOf(const Bytes& result, size_t pixel) {
    return {result[4 * pixel], result[4 * pixel + 1], result[4 * pixel + 2]};
}

// Both buffers go in as bare pointers, so no length reaches predict: `photo` must hold 4 * kPixels
// bytes and `mask` kPixels.
skivo::Expected<Bytes> predictFixture(const QString& model, const Bytes& photo, const Bytes& mask) {
    return skivo::Lama::predict(*testing::loadFixture(model), photo.data(), mask.data());
}

} // namespace

// Nothing looks at the encoded input directly. Each test picks a fixture whose output depends on
// the input in a known way, so a wrong byte may come from the encoder or the decoder; the output
// tests pin the decoder by itself.
class TestLamaCodec : public QObject {
    Q_OBJECT

  private slots:
    void encodesPhotoPixels_data();
    void encodesPhotoPixels();
    void encodesMask_data();
    void encodesMask();
    void arrayMaskIsHalfThreshold();
    void arrayPhotoIsScaledTo01();
    void decodesImageOutputs_data();
    void decodesImageOutputs();
    void decodesArrayValues_data();
    void decodesArrayValues();
    void readsOtherNumericTypes_data();
    void readsOtherNumericTypes();
    void fourierRoundTrip();
    void refusesOutputs_data();
    void refusesOutputs();
    void runtimeErrorKeepsItsMessage();
};

void TestLamaCodec::encodesPhotoPixels_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<Bytes>("bytes"); // the pixel as the network receives it
    // The four rows use the same photo pixel, R 10, G 20, B 30, so they differ in byte order
    // alone. The fixture's name is built from the format column.
    QTest::newRow("BGRA (metadata Bgra8)") << "bgra8" << Bytes{30, 20, 10, 255};
    QTest::newRow("BGRA (no metadata)") << "default" << Bytes{30, 20, 10, 255};
    QTest::newRow("32ARGB") << "argb8" << Bytes{255, 10, 20, 30};
    QTest::newRow("RGBA") << "rgba8" << Bytes{10, 20, 30, 255};
}

void TestLamaCodec::encodesPhotoPixels() {
    QFETCH(QString, format);
    QFETCH(Bytes, bytes);
    // A = 0: the photo's fourth byte is never read.
    const Bytes photo = testing::uniformPhoto(10, 20, 30, 0);
    const Bytes mask(kPixels, 0);
    // Each model echoes three of the four bytes, from offset 0 or 1.
    for (int offset = 0; offset < 2; ++offset) {
        // For BGRA, offset 0 shows 30, 20, 10 and offset 1 shows 20, 10, 255; together they cover
        // the four bytes, which one three-channel output could not.
        const auto result =
            predictFixture(QStringLiteral("image_%1_%2.onnx").arg(format).arg(offset), photo, mask);
        // error() is read just for a failed result; on success the message is an empty string.
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().message));
        const Bytes expected(bytes.begin() + offset, bytes.begin() + offset + 3);
        QCOMPARE(rgbOf(result.value(), 0), expected);
        // The last pixel as well as the first, so a wrong row length or an early stop is noticed.
        QCOMPARE(rgbOf(result.value(), kPixels - 1), expected);
        QCOMPARE(result->at(3), uint8_t(255));
    }
}

void TestLamaCodec::encodesMask_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<Bytes>("echoed");
    // 200 is above half but arrives as 200, not 255: image inputs get the mask's own byte, while
    // array inputs get it cut to 0 or 1, as arrayMaskIsHalfThreshold shows.
    QTest::newRow("L008: the byte itself") << "mask_gray8.onnx" << Bytes{200, 200, 200};
    QTest::newRow("BGRA: m, m, m (from 0)") << "mask_bgra_0.onnx" << Bytes{200, 200, 200};
    // Read from offset 1, the last echoed byte is the alpha, which is 255 and does not follow the
    // mask.
    QTest::newRow("BGRA: m, m, 255 (from 1)") << "mask_bgra_1.onnx" << Bytes{200, 200, 255};
}

void TestLamaCodec::encodesMask() {
    QFETCH(QString, model);
    const auto result =
        predictFixture(model, testing::uniformPhoto(1, 2, 3, 4), Bytes(kPixels, 200));
    QVERIFY(result.ok());
    // QTEST compares with the named column of the current row, so that column needs no QFETCH.
    QTEST(rgbOf(result.value(), 12345), "echoed");
}

void TestLamaCodec::arrayMaskIsHalfThreshold() {
    // 127 and 128 stand on either side of the cut: 127 must become 0 and 128 must become 1. The
    // 255 checks the top end.
    Bytes mask(kPixels, 127);
    mask[1] = 128;
    mask[2] = 255;
    // The model returns the float mask: 0 / 1, stretched to 0 / 255.
    const auto result = predictFixture("mask_echo.onnx", testing::uniformPhoto(9, 9, 9, 9), mask);
    QVERIFY(result.ok());
    QCOMPARE(rgbOf(result.value(), 0), (Bytes{0, 0, 0}));
    QCOMPARE(rgbOf(result.value(), 1), (Bytes{255, 255, 255}));
    QCOMPARE(rgbOf(result.value(), 2), (Bytes{255, 255, 255}));
}

void TestLamaCodec::arrayPhotoIsScaledTo01() {
    Bytes photo = testing::uniformPhoto(255, 51, 0, 0);
    // output = image (0..1): 1.0 and 0.2 come back as 255 and 51.
    const auto result = predictFixture("lama_identity01.onnx", photo, Bytes(kPixels, 0));
    QVERIFY(result.ok());
    QCOMPARE(rgbOf(result.value(), 77), (Bytes{255, 51, 0}));
    QCOMPARE(result->at(4 * 77 + 3), uint8_t(255));
}

void TestLamaCodec::decodesImageOutputs_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<Bytes>("rgb");
    // The models answer photo R 1, G 2, B 3 with the pixel bytes 1, 2, 3, 3.
    QTest::newRow("BGRA") << "out_bgra.onnx" << Bytes{3, 2, 1};
    QTest::newRow("RGBA") << "out_rgba.onnx" << Bytes{1, 2, 3};
    QTest::newRow("32ARGB") << "out_argb.onnx" << Bytes{2, 3, 3};
}

void TestLamaCodec::decodesImageOutputs() {
    QFETCH(QString, model);
    const auto result = predictFixture(model, testing::uniformPhoto(1, 2, 3, 0), Bytes(kPixels, 0));
    QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().message));
    QTEST(rgbOf(result.value(), 0), "rgb");
    QTEST(rgbOf(result.value(), kPixels - 1), "rgb");
    // This is the alpha of the last pixel. The model's own fourth (or, for 32ARGB, first) byte is
    // 3 or 1, so 255 shows that the decoder sets it itself.
    QCOMPARE(result->at(4 * kPixels - 1), uint8_t(255));
}

void TestLamaCodec::decodesArrayValues_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<Bytes>("rgb");
    // Planes of constant values; the largest value decides the scale (255 unless above 1.5).
    QTest::newRow("0.5, 1.0, -0.1 stretched") << "values_unit.onnx" << Bytes{127, 255, 0};
    // The limit itself still belongs to the 0..1 range: 1.5 x 255 = 382.5 is clamped to 255. Just
    // above it, in the next row, 1.51 is taken as a byte value and truncated to 1.
    QTest::newRow("largest exactly 1.5 is stretched") << "values_1_5.onnx" << Bytes{255, 51, 0};
    QTest::newRow("largest 1.51 is taken as it is") << "values_1_51.onnx" << Bytes{1, 1, 0};
    QTest::newRow("0..255 truncated, clamped") << "values_255.onnx" << Bytes{200, 255, 255};
}

void TestLamaCodec::decodesArrayValues() {
    QFETCH(QString, model);
    const auto result = predictFixture(model, testing::uniformPhoto(0, 0, 0, 0), Bytes(kPixels, 0));
    QVERIFY(result.ok());
    QTEST(rgbOf(result.value(), 4321), "rgb");
    QCOMPARE(result->at(4 * 4321 + 3), uint8_t(255));
}

void TestLamaCodec::readsOtherNumericTypes_data() {
    QTest::addColumn<QString>("model");
    // Each model returns the photo in another element type or layout, and the decoded bytes must
    // not depend on which. The interleaved row also needs its channels found side by side, not in
    // three planes.
    QTest::newRow("uint8 array [1, 3, 512, 512]") << "lama_identity_u8_array.onnx";
    QTest::newRow("float64 array") << "lama_identity_double.onnx";
    QTest::newRow("float32, image x 255") << "lama_identity.onnx";
    QTest::newRow("float32 interleaved [1, 512, 512, 3]") << "lama_identity_nhwc.onnx";
}

void TestLamaCodec::readsOtherNumericTypes() {
    QFETCH(QString, model);
    // A uniform photo would hide pixels that end up in the wrong place, so a pattern is used and
    // every pixel is compared.
    const Bytes photo = testing::patternPhoto(testing::kSide, testing::kSide);
    const auto result = predictFixture(model, photo, Bytes(kPixels, 0));
    QVERIFY(result.ok());
    for (size_t p = 0; p < kPixels; ++p) {
        // Exact equality, despite the truncation: dividing by 255 and multiplying back must not
        // lose a step for the bytes in the pattern.
        QCOMPARE(rgbOf(result.value(), p), rgbOf(photo, p));
        QCOMPARE(result->at(4 * p + 3), uint8_t(255));
    }
}

void TestLamaCodec::fourierRoundTrip() {
    // A DFT and its inverse along both axes, from Cos / Sin matrices with MatMul and Einsum:
    // the photo comes back within one step of truncation.
    const Bytes photo = testing::patternPhoto(testing::kSide, testing::kSide);
    const auto result = predictFixture("lama_fourier.onnx", photo, Bytes(kPixels, 0));
    QVERIFY(result.ok());
    for (size_t p = 0; p < kPixels; ++p)
        for (int c = 0; c < 3; ++c)
            QVERIFY(std::abs(int(result->at(4 * p + c)) - int(photo[4 * p + c])) <= 1);
}

void TestLamaCodec::refusesOutputs_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("message");
    QTest::newRow("256 x 256 image") << "out_small.onnx"
                                     << "Unexpected output size.";
    // L008 is accepted for the mask input, as encodesMask shows, but not as a result, which needs
    // three colours.
    QTest::newRow("L008 image") << "out_gray8.onnx"
                                << "Unsupported output pixel format.";
    QTest::newRow("3 x 512 x 512 - 1 elements") << "short_output.onnx"
                                                << "Unsupported model output.";
    // 3 x 256 x 1024 = 786432 is exactly 3 x 512 x 512, so a check of the element count alone
    // would let this through and scramble the picture. The message names both shapes.
    QTest::newRow("3 x 512 x 512 elements in another shape")
        << "output_1x3x256x1024.onnx"
        << "The model's output has shape [1, 3, 256, 1024]; Skivo needs [1, 3, 512, 512].";
    // NaN compares false with every number, so looking for the largest value or clamping can't be
    // relied on to notice it.
    QTest::newRow("not a number") << "values_nan.onnx"
                                  << "The model produced invalid values.";
    QTest::newRow("infinity") << "values_inf.onnx"
                              << "The model produced invalid values.";
    // Needs its own row because minus infinity is never the largest value, and clamping would turn
    // it into a plain 0.
    QTest::newRow("minus infinity") << "values_minus_inf.onnx"
                                    << "The model produced invalid values.";
    QTest::newRow("a sequence, no tensor") << "sequence_output.onnx"
                                           << "The model returned no output.";
    QTest::newRow("binding fails first") << "bind_two_rgb.onnx"
                                         << "Unexpected model inputs (need an image and a mask).";
}

void TestLamaCodec::refusesOutputs() {
    QFETCH(QString, model);
    const auto result = predictFixture(model, testing::uniformPhoto(1, 2, 3, 4), Bytes(kPixels, 0));
    QVERIFY(!result.ok());
    // The exact text is compared, so rewording a message in the library means changing the table
    // too.
    QTEST(result.error().message, "message");
}

void TestLamaCodec::runtimeErrorKeepsItsMessage() {
    // The mask is declared 256 x 256 while the side is 512: ONNX Runtime refuses the run.
    const skivo::runtime::ModelHandle model = testing::loadFixture("mask_shape_mismatch.onnx");
    const Bytes photo = testing::uniformPhoto(1, 2, 3, 4);
    const Bytes mask(kPixels, 0);
    const auto result = skivo::Lama::predict(*model, photo.data(), mask.data());
    // error() below is meaningful for a failed result alone, so this check comes first.
    QVERIFY(!result.ok());

    // Repeats by hand the call that predict makes for this model: the same input names and the
    // same 512 x 512 shapes. The shapes have to match, since they may appear in the runtime's
    // text; the pixel values don't matter to a run refused for its shape.
    std::map<std::string, skivo::runtime::InputValue> inputs;
    inputs["image"].shape = {1, 3, 512, 512};
    inputs["image"].floats.assign(3 * kPixels, 1.0f / 255);
    inputs["mask"].shape = {1, 1, 512, 512};
    inputs["mask"].floats.assign(kPixels, 0.0f);
    const skivo::Expected<skivo::runtime::Outputs> run = model->predict(inputs);
    QVERIFY(!run);
    const QString direct = run.error().message;
    // Two empty messages would compare equal and prove nothing.
    QVERIFY(!direct.isEmpty());
    // The expected text comes from the runtime itself and is not written here, so the test doesn't
    // depend on ONNX Runtime's wording. It fails if predict adds to the message or replaces it.
    QCOMPARE(result.error().message, direct);
}

SKIVO_TEST_MAIN(QCoreApplication, TestLamaCodec)
#include "test_lama_codec.moc"
