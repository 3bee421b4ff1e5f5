// Which input takes the photo, which the mask, which output is read, and the network side.
#include "inpaint_support.h"
#include "inpaint/lama_io.h"
#include "test_files.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using skivo::runtime::FeatureDescription;

// A model that is only its description: a photo input, a mask input and one output.
class DescribedModel : public skivo::runtime::Model {
  public:
    // The photo input has three channels and the mask one, so the channel count already tells the
    // two apart. The names are kept as raw bytes, which lets a test give the model a name that no
    // valid text could hold.
    DescribedModel(std::string image, std::string mask, std::string output) {
        in = {array(std::move(image), 3), array(std::move(mask), 1)};
        out = {array(std::move(output), 3)};
    }
    const std::vector<FeatureDescription>& inputs() const override { return in; }
    const std::vector<FeatureDescription>& outputs() const override { return out; }
    // Binding needs the descriptions alone, so an answer is not prepared. A test that ran this
    // model by mistake would get an error and not a picture.
    skivo::Expected<skivo::runtime::Outputs>
    predict(const std::map<std::string, skivo::runtime::InputValue>&,
            const skivo::runtime::StopSwitch*) const override {
        return skivo::Error{QStringLiteral("not run")};
    }

  private:
    static FeatureDescription array(std::string name, int64_t channels) {
        FeatureDescription d;
        d.name = std::move(name);
        d.dataType = "float32";
        // Batch 1, then the channels, then height and width. The sides are 512, the size the other
        // binding tests expect, so a refusal of this model comes from its names and not from its
        // shape.
        d.multiArrayConstraint = skivo::runtime::MultiArrayConstraint{{1, channels, 512, 512}};
        return d;
    }
    // The accessors hand out references to these two lists, so what they return is valid as long
    // as the model lives.
    std::vector<FeatureDescription> in;
    std::vector<FeatureDescription> out;
};

} // namespace

// The tests reach LamaIO::bind in three ways. The binds and refuses pairs load prepared model
// files, namesMustBePlainText passes a DescribedModel with chosen names, and oddNameInARealModel
// changes the bytes of a real file. A function ending in _data fills the table from which the
// function of the same name is run, once per row.
class TestLamaIO : public QObject {
    Q_OBJECT

  private slots:
    void binds_data();
    void binds();
    void refuses_data();
    void refuses();
    void namesMustBePlainText_data();
    void namesMustBePlainText();
    void oddNameInARealModel();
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
    // Neither name says "mask", so the channel count has to decide.
    QTest::newRow("one channel makes the mask") << "bind_img_m.onnx"
                                                << "img"
                                                << "m"
                                                << "output";
    // The name decides here although four channels are no mask's count, and its capital M must not
    // matter.
    QTest::newRow("name Mask, four channels") << "bind_mask_four.onnx"
                                              << "image"
                                              << "Mask"
                                              << "output";
    QTest::newRow("two-dimensional input ignored") << "bind_extra_2d.onnx"
                                                   << "image"
                                                   << "mask"
                                                   << "output";
    // The output is chosen by its name's order, so that the choice doesn't hang on the order in
    // which the model lists them.
    QTest::newRow("smallest output name") << "bind_output_alpha.onnx"
                                          << "image"
                                          << "mask"
                                          << "alpha";
    // The comparison goes by character code: "O" is 79 and the small letters start at 97, so
    // "Output" comes before a name such as "image".
    QTest::newRow("upper case sorts first") << "bind_Output_image.onnx"
                                            << "photo"
                                            << "mask"
                                            << "Output";
    // A dynamic side has no number in the description, so the size can't be read from the last
    // dimension and 512 is taken.
    QTest::newRow("dynamic sides keep 512") << "lama_dynamic.onnx"
                                            << "image"
                                            << "mask"
                                            << "output";
}

void TestLamaIO::binds() {
    QFETCH(QString, model);
    const skivo::Expected<skivo::LamaIO> io = skivo::LamaIO::bind(*testing::loadFixture(model));
    // QVERIFY2 may evaluate its message even when the check holds, so the error is asked for only
    // when there is one.
    QVERIFY2(io.ok(), qPrintable(io.ok() ? QString() : io.error().message));
    // QTEST compares with the named column of the current row, which is why the three names need
    // no QFETCH.
    QTEST(io->imageName, "image");
    QTEST(io->maskName, "mask");
    QTEST(io->outputName, "output");
    QCOMPARE(io->size, int64_t(512));
}

void TestLamaIO::refuses_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("message");
    const QString inputs = QStringLiteral("Unexpected model inputs (need an image and a mask).");
    // Without a one-channel input or a name that says mask, nothing can be the mask.
    QTest::newRow("two three-channel inputs") << "bind_two_rgb.onnx" << inputs;
    // The name test wins over the channel count; the one-channel "image" is a mask too,
    // so both are masks and nothing is an image.
    QTest::newRow("masked_image and a one-channel image") << "bind_masked_image.onnx" << inputs;
    // Inputs of fewer dimensions are passed over, as in the row "two-dimensional input ignored"
    // above, which here leaves neither a photo nor a mask.
    QTest::newRow("only a scalar and a 2-D input") << "bind_no_valid_inputs.onnx" << inputs;
    QTest::newRow("no outputs") << "bind_no_outputs.onnx"
                                << "The model has no outputs.";
    // The inputs are checked before the outputs.
    QTest::newRow("no valid inputs, no outputs") << "bind_nothing.onnx" << inputs;
    // A fixed side other than 512 is refused, and the message quotes the side that was found.
    // Compare "dynamic sides keep 512", where no side is fixed.
    QTest::newRow("side 256") << "lama_side_256.onnx"
                              << "The model's input side is 256 pixels; Skivo needs 512.";
}

void TestLamaIO::refuses() {
    QFETCH(QString, model);
    const skivo::Expected<skivo::LamaIO> io = skivo::LamaIO::bind(*testing::loadFixture(model));
    // This check comes first because there is an error to read only when binding failed.
    QVERIFY(!io.ok());
    QTEST(io.error().message, "message");
}

void TestLamaIO::namesMustBePlainText_data() {
    // The names are byte arrays because a QString would replace the invalid bytes before they
    // reached the model.
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QByteArray>("mask");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("binds");
    // Names with characters of two, three and four bytes are accepted, so the rule is valid UTF-8
    // and not plain ASCII.
    QTest::newRow("UTF-8 beyond ASCII") << QByteArray("Bild \xc3\xa4") << QByteArray("\xe2\x96\xa0")
                                        << QByteArray("sortie \xf0\x9f\x96\xbc") << true;
    // The byte E4 announces a character of three bytes, but the "s" after it is no continuation
    // byte.
    QTest::newRow("a Latin-1 byte")
        << QByteArray("image") << QByteArray("m\xe4sk") << QByteArray("output") << false;
    // 80 can only continue a character, and none was begun.
    QTest::newRow("a lone continuation byte")
        << QByteArray("\x80image") << QByteArray("mask") << QByteArray("output") << false;
    // C0 AF spells the slash, 2F, in two bytes. UTF-8 allows just the shortest form, so a decoder
    // that took it would let a slash through in disguise.
    QTest::newRow("an overlong slash")
        << QByteArray("image") << QByteArray("mask") << QByteArray("..\xc0\xaf") << false;
    // ED A0 80 works out as D800, the first surrogate, which is half of a UTF-16 pair and no
    // character of its own.
    QTest::newRow("an encoded surrogate")
        << QByteArray("image\xed\xa0\x80") << QByteArray("mask") << QByteArray("output") << false;
    // E2 announces three bytes and the name ends after two.
    QTest::newRow("cut in a character")
        << QByteArray("image") << QByteArray("mask\xe2\x96") << QByteArray("output") << false;
    // Both would read as U+FFFD, and the photo and the mask would share a name.
    QTest::newRow("two bytes alike once decoded")
        << QByteArray("\xff") << QByteArray("\xfe") << QByteArray("output") << false;
    // From this row on the bytes are valid UTF-8. The names are refused for the control characters
    // in them, which could break up a message that shows the name.
    QTest::newRow("a line break") << QByteArray("image") << QByteArray("mask")
                                  << QByteArray("out\nput") << false;
    QTest::newRow("an escape") << QByteArray("\x1b[31mimage") << QByteArray("mask")
                               << QByteArray("output") << false;
    // C2 9B is the single character U+009B. Both of its bytes are above 7F, so a search for bytes
    // below 20 would miss it.
    QTest::newRow("a C1 control") << QByteArray("image") << QByteArray("mask\xc2\x9b")
                                  << QByteArray("output") << false;
}

void TestLamaIO::namesMustBePlainText() {
    QFETCH(QByteArray, image);
    QFETCH(QByteArray, mask);
    QFETCH(QByteArray, output);
    QFETCH(bool, binds);
    const DescribedModel model(image.toStdString(), mask.toStdString(), output.toStdString());
    const skivo::Expected<skivo::LamaIO> io = skivo::LamaIO::bind(model);
    QCOMPARE(io.ok(), binds);
    if (binds) {
        // Going back to UTF-8 must give the very bytes of the model, since a name that changed on
        // the way would no longer match the model's input.
        QCOMPARE(io->imageName.toUtf8(), image);
        QCOMPARE(io->maskName.toUtf8(), mask);
        QCOMPARE(io->outputName.toUtf8(), output);
    } else {
        QCOMPARE(io.error().message, QString::fromUtf8(skivo::kOddFeatureName));
    }
}

// A model file whose mask input is named in Latin-1 loads, and is refused with the sentence.
void TestLamaIO::oddNameInARealModel() {
    QByteArray bytes = skivo::test::readFile(testing::fixture("lama_identity.onnx"));
    // If the file did not hold the word, the replacement below would change nothing and the test
    // would try a good model.
    QVERIFY(bytes.contains("mask"));
    // Both spellings are four bytes long, so the lengths stored in the protobuf file stay right.
    // All occurrences are replaced, which keeps the input and the nodes that use it under the same
    // name.
    bytes.replace("mask", "m\xe4sk");
    QTemporaryDir dir;
    const QString path = dir.filePath("latin1.onnx");
    QVERIFY(skivo::test::writeFile(path, bytes));
    const auto model = skivo::runtime::load(path);
    // The runtime may turn the name down while loading. Then there is no model to bind, and the
    // test is skipped, not failed.
    if (!model)
        QSKIP(qPrintable("ONNX Runtime refuses the name itself: " + model.error().detail));
    const skivo::Expected<skivo::LamaIO> io = skivo::LamaIO::bind(**model);
    QVERIFY(!io.ok());
    QCOMPARE(io.error().message, QString::fromUtf8(skivo::kOddFeatureName));
}

SKIVO_TEST_MAIN(QCoreApplication, TestLamaIO)
#include "test_lama_io.moc"
