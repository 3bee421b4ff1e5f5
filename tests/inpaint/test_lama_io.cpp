// Which input takes the photo, which the mask, which output is read, and the network side.
#include "inpaint_support.h"
#include "lama_io.h"

#include <QTest>

class TestLamaIO : public QObject {
    Q_OBJECT

  private slots:
    void binds_data();
    void binds();
    void refuses_data();
    void refuses();
};

void TestLamaIO::binds_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("output");

    // Arrays [1, 3, 512, 512] and [N, 1, 512, 512]: the side is the last dimension.
    QTest::newRow("arrays image and mask") << "lama_identity.onnx"
                                           << "image"
                                           << "mask"
                                           << "output";
    QTest::newRow("pixel buffers BGRA and L008") << "image_bgra_mask_gray8.onnx"
                                                 << "image"
                                                 << "mask"
                                                 << "output";
    QTest::newRow("one channel makes the mask") << "bind_img_m.onnx"
                                                << "img"
                                                << "m"
                                                << "output";
    QTest::newRow("name Mask, four channels") << "bind_mask_four.onnx"
                                              << "image"
                                              << "Mask"
                                              << "output";
    QTest::newRow("two-dimensional input ignored") << "bind_extra_2d.onnx"
                                                   << "image"
                                                   << "mask"
                                                   << "output";
    QTest::newRow("smallest output name") << "bind_output_alpha.onnx"
                                          << "image"
                                          << "mask"
                                          << "alpha";
    QTest::newRow("upper case sorts first") << "bind_Output_image.onnx"
                                            << "photo"
                                            << "mask"
                                            << "Output";
    QTest::newRow("dynamic sides keep 512") << "lama_dynamic.onnx"
                                            << "image"
                                            << "mask"
                                            << "output";
}

void TestLamaIO::binds() {
    QFETCH(QString, model);
    const skivo::Expected<skivo::LamaIO> io = skivo::LamaIO::bind(*testing::loadFixture(model));
    QVERIFY2(io.ok(), qPrintable(io.ok() ? QString() : io.error().message));
    QTEST(io->imageName, "image");
    QTEST(io->maskName, "mask");
    QTEST(io->outputName, "output");
    QCOMPARE(io->size, int64_t(512));
}

void TestLamaIO::refuses_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("message");
    const QString inputs = QStringLiteral("Unexpected model inputs (need an image and a mask).");
    QTest::newRow("two three-channel inputs") << "bind_two_rgb.onnx" << inputs;
    // The name test wins over the channel count; the one-channel "image" is a mask too,
    // so both are masks and nothing is an image.
    QTest::newRow("masked_image and a one-channel image") << "bind_masked_image.onnx" << inputs;
    QTest::newRow("only a scalar and a 2-D input") << "bind_no_valid_inputs.onnx" << inputs;
    QTest::newRow("no outputs") << "bind_no_outputs.onnx"
                                << "The model has no outputs.";
    // The inputs are checked before the outputs.
    QTest::newRow("no valid inputs, no outputs") << "bind_nothing.onnx" << inputs;
    QTest::newRow("side 256") << "lama_side_256.onnx"
                              << "The model's input side is 256 pixels; Skivo needs 512.";
}

void TestLamaIO::refuses() {
    QFETCH(QString, model);
    const skivo::Expected<skivo::LamaIO> io = skivo::LamaIO::bind(*testing::loadFixture(model));
    QVERIFY(!io.ok());
    QTEST(io.error().message, "message");
}

SKIVO_TEST_MAIN(QCoreApplication, TestLamaIO)
#include "test_lama_io.moc"
