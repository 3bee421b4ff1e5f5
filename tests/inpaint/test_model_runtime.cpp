// Loading, describing, compiling and running models through ONNX Runtime.
#include "inpaint_support.h"
#include "isolated_home.h"
#include "inpaint/lama.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace skivo::runtime;
using skivo::test::readFile;
using skivo::test::writeFile;
using Shape = std::vector<int64_t>;

// A test table can hold a column of this type only when Qt's meta-type system knows it.
Q_DECLARE_METATYPE(Shape)

namespace {

// The result refers into the list, so the model that owns the list has to outlive it. The callers
// keep their model handle in a variable for that reason.
const FeatureDescription& named(const std::vector<FeatureDescription>& list, const char* name) {
    for (const FeatureDescription& d : list)
        if (d.name == name)
            return d;
    // qFatal ends the process, so no value has to be returned for a name that isn't there.
    qFatal("no feature %s", name);
}

// The model answers the photo with the photo (image x 255 in 0..255).
void checkIdentity(const Model& model) {
    // The photo has four bytes per pixel and the mask one. The whole mask is zero.
    const std::vector<uint8_t> photo = testing::patternPhoto(testing::kSide, testing::kSide);
    const std::vector<uint8_t> mask(testing::kPixels, 0);
    const auto result = skivo::Lama::predict(model, photo.data(), mask.data());
    // A failed check leaves this helper but not the test that called it, so the tests call it as
    // their last step.
    QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().message));
    // Every fourth byte is alpha and comes back as 255 whatever the photo held. Byte 6 must equal
    // the photo's, byte 7 must be 255.
    for (size_t i = 0; i < photo.size(); ++i)
        QCOMPARE(result->at(i), i % 4 == 3 ? uint8_t(255) : photo[i]);
}

} // namespace

class TestModelRuntime : public QObject {
    Q_OBJECT

  private slots:
    // When this fails Qt runs none of the tests, so the others can write to home_ without checking
    // it.
    void initTestCase() { QVERIFY(home_.isValid()); }
    void describesImageFeatures_data();
    void describesImageFeatures();
    void describesArrays_data();
    void describesArrays();
    void describesImageOutputs();
    void compilesExternalWeightsToOrt();
    void loadsOnnxFiles();
    void sessionSettings();
    void failuresCarryOnnxRuntimeMessages();
    void failuresSayTheirKindInSkivosWords_data();
    void failuresSayTheirKindInSkivosWords();
    void predictChecksBufferSizes();
    void loadingLeavesNothingInTheTempFolder();

  private:
    // Compiled and damaged models are written here, and the folder is deleted with the test
    // object. The tests share it, so a file name used by more than one row has to be cleared or
    // overwritten.
    QTemporaryDir home_;
};

void TestModelRuntime::describesImageFeatures_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("input");
    // The format is kept as a plain uint, and the test converts the model's value to the same type
    // before comparing.
    QTest::addColumn<uint>("format");
    QTest::newRow("Bgra8") << "image_bgra8_0.onnx"
                           << "image" << uint(kBGRA);
    QTest::newRow("Rgba8") << "image_rgba8_0.onnx"
                           << "image" << uint(kRGBA);
    QTest::newRow("Argb8") << "image_argb8_0.onnx"
                           << "image" << uint(kARGB32);
    // Four components without a stated order are taken as BGRA.
    QTest::newRow("no metadata") << "image_default_0.onnx"
                                 << "image" << uint(kBGRA);
    // With one component there is no order of channels to state, so the result is the grey format.
    QTest::newRow("one component") << "mask_gray8.onnx"
                                   << "mask" << uint(kL008);
    QTest::newRow("one component beside Bgra8") << "image_bgra_mask_gray8.onnx"
                                                << "mask" << uint(kL008);
}

void TestModelRuntime::describesImageFeatures() {
    QFETCH(QString, model);
    QFETCH(QString, input);
    const ModelHandle m = testing::loadFixture(model);
    // The converted name lives until the end of this statement. That is enough, because the
    // reference returned points to the model's description and not to the name.
    const FeatureDescription& d = named(m->inputs(), input.toUtf8().constData());
    QVERIFY(d.imageConstraint.has_value());
    // A feature is described as an image or as an array, not as both. describesArrays checks the
    // opposite case.
    QVERIFY(!d.multiArrayConstraint.has_value());
    QTEST(uint(d.imageConstraint->pixelFormat), "format");
    QCOMPARE(d.imageConstraint->pixelsHigh, int64_t(512));
    QCOMPARE(d.imageConstraint->pixelsWide, int64_t(512));
    QCOMPARE(d.dataType, std::string("uint8"));
}

void TestModelRuntime::describesArrays_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("input");
    QTest::addColumn<Shape>("shape");
    // A dimension of -1 is one the model leaves open, here the batch.
    QTest::newRow("LaMa image, dynamic batch") << "lama_identity.onnx"
                                               << "image" << Shape{-1, 3, 512, 512};
    QTest::newRow("LaMa mask") << "lama_identity.onnx"
                               << "mask" << Shape{-1, 1, 512, 512};
    QTest::newRow("all dynamic") << "lama_dynamic.onnx"
                                 << "image" << Shape{-1, 3, -1, -1};
    QTest::newRow("two dimensions") << "bind_extra_2d.onnx"
                                    << "extra" << Shape{512, 512};
    // A scalar is still an array, one with an empty shape. The test therefore asks for the
    // constraint to be present and doesn't take an empty shape as a missing one.
    QTest::newRow("scalar") << "bind_no_valid_inputs.onnx"
                            << "scale" << Shape{};
}

void TestModelRuntime::describesArrays() {
    QFETCH(QString, model);
    QFETCH(QString, input);
    const ModelHandle m = testing::loadFixture(model);
    const FeatureDescription& d = named(m->inputs(), input.toUtf8().constData());
    QVERIFY(!d.imageConstraint.has_value());
    // The constraint is checked before it is read, since reading an empty optional is undefined.
    QVERIFY(d.multiArrayConstraint.has_value());
    QTEST(d.multiArrayConstraint->shape, "shape");
    QCOMPARE(d.dataType, std::string("float32"));
}

void TestModelRuntime::describesImageOutputs() {
    const ModelHandle small = testing::loadFixture("out_small.onnx");
    const FeatureDescription& out = named(small->outputs(), "output");
    QVERIFY(out.imageConstraint.has_value());
    // The output's own size is reported, here 256 and not the usual 512.
    QCOMPARE(out.imageConstraint->pixelsHigh, int64_t(256));
    QCOMPARE(out.imageConstraint->pixelFormat, uint32_t(kBGRA));
    // A uint8 array whose last dimension is not 1 or 4 is an array, not an image.
    const ModelHandle u8 = testing::loadFixture("lama_identity_u8_array.onnx");
    // Being uint8 is not enough to make an image: the last dimension has to fit as well.
    QVERIFY(named(u8->outputs(), "output").multiArrayConstraint.has_value());
    // A sequence is neither.
    const ModelHandle seq = testing::loadFixture("sequence_output.onnx");
    const FeatureDescription& s = named(seq->outputs(), "output");
    // Code that reads a description must be ready for a feature with no constraint at all.
    QVERIFY(!s.imageConstraint && !s.multiArrayConstraint);
}

void TestModelRuntime::compilesExternalWeightsToOrt() {
    // The weights live in model.onnx.data beside the model.
    const QString ort = home_.filePath(QStringLiteral("compiled.ort"));
    const skivo::Expected<skivo::Done> compiled =
        compileToOrt(testing::fixture("external/model.onnx"), ort);
    QVERIFY2(compiled, qPrintable(compiled ? QString() : compiled.error().message));
    const QByteArray bytes = readFile(ort);
    // The length is checked first so that a nearly empty file fails here, before its identifier is
    // read.
    QVERIFY(bytes.size() > 8);
    // An ORT file is a FlatBuffer: bytes 0 to 3 hold the offset of the root table and bytes 4 to 7
    // the identifier.
    QCOMPARE(bytes.mid(4, 4), QByteArray("ORTM"));
    // The compiled file lies in home_ without the weights file beside it, so a right answer shows
    // that the weights were taken into it.
    checkIdentity(*testing::loadModel(ort));
}

void TestModelRuntime::loadsOnnxFiles() {
    checkIdentity(*testing::loadFixture("lama_identity.onnx"));
}

// One thread and no memory arena may change speed and memory use, but not the answer.
void TestModelRuntime::sessionSettings() {
    SessionSettings settings;
    settings.intraOpThreads = 1;
    settings.memoryArena = false;
    checkIdentity(*testing::loadModel(testing::fixture("lama_identity.onnx"), settings));
}

void TestModelRuntime::failuresCarryOnnxRuntimeMessages() {
    // The lambda is generic because load and compileToOrt return different types. A success gives
    // an empty string, so a damaged file that loaded after all would fail the checks below.
    const auto messageOf = [](const auto& result) {
        return result ? QString() : result.error().message;
    };
    const QString missing = home_.filePath(QStringLiteral("missing.onnx"));
    QVERIFY(!messageOf(load(missing)).isEmpty());
    QVERIFY(!messageOf(load(home_.filePath(QStringLiteral("missing.ort")))).isEmpty());
    const QString garbage = home_.filePath(QStringLiteral("garbage.onnx"));
    QVERIFY(writeFile(garbage, QByteArray(100, 0x5a)));
    QVERIFY(!messageOf(load(garbage)).isEmpty());
    QVERIFY(!messageOf(compileToOrt(missing, home_.filePath(QStringLiteral("x.ort")))).isEmpty());
    // A failed compilation must not leave a file under the target's name, where it could be taken
    // for a finished model.
    QVERIFY(!QFile::exists(home_.filePath(QStringLiteral("x.ort"))));
}

void TestModelRuntime::failuresSayTheirKindInSkivosWords_data() {
    // The words in this column steer the test: the beginning "cut" halves the file, and the ending
    // "onnx" or "ort" tells which whole file is damaged.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");
    const QString unreadable = QString::fromUtf8(kModelUnreadable);
    QTest::newRow("missing file") << "missing" << QString::fromUtf8(kModelFileMissing);
    QTest::newRow("web page") << "html" << unreadable;
    QTest::newRow("cut onnx") << "cut onnx" << unreadable;
    QTest::newRow("cut ort") << "cut ort" << unreadable;
    QTest::newRow("ort with a flipped root offset") << "flipped ort" << unreadable;
    QTest::newRow("random bytes named ort") << "random ort" << unreadable;
}

// ONNX Runtime's words (source lines, "stoi", protobuf's parser) stay in the detail.
void TestModelRuntime::failuresSayTheirKindInSkivosWords() {
    QFETCH(QString, damage);
    QFETCH(QString, message);
    const QString onnx = testing::fixture("lama_identity.onnx");
    const QString ort = home_.filePath(QStringLiteral("whole.ort"));
    QVERIFY(compileToOrt(onnx, ort));
    // The rows "missing" and "html" read the compiled file too, but what was read is then not
    // written or is replaced.
    QByteArray bytes = readFile(damage.endsWith("onnx") ? onnx : ort);
    // Flipping 0x40 in byte 0 moves the root offset by 64 and leaves the identifier whole. The
    // random row keeps the first 8 bytes, offset and identifier, so the file still looks like ORT
    // from its start and the damage shows further in. Its bytes are computed from their position,
    // so they are the same in each run.
    if (damage == "html")
        bytes = "<!doctype html><html><body>Moved</body></html>";
    else if (damage.startsWith("cut"))
        bytes.truncate(bytes.size() / 2);
    else if (damage == "flipped ort")
        bytes[0] = char(bytes[0] ^ 0x40);
    else if (damage == "random ort")
        for (qsizetype i = 8; i < bytes.size(); ++i)
            bytes[i] = char((i * 2654435761u) >> 13);
    // The name ends in neither .onnx nor .ort, so the suffix gives no hint and the content has to
    // tell the format.
    const QString path = home_.filePath(QStringLiteral("damaged.model"));
    // The rows share this path, so a file written by another row must be gone before the missing
    // file is tried.
    QFile::remove(path);
    if (damage != "missing")
        QVERIFY(writeFile(path, bytes));

    // Loading and compiling must report the same damage in the same sentence.
    for (const bool compiling : {false, true}) {
        if (compiling && damage.endsWith("ort"))
            continue; // an ORT file is not compiled again
        skivo::Error error;
        if (compiling) {
            const auto compiled = compileToOrt(path, home_.filePath(QStringLiteral("out.ort")));
            QVERIFY(!compiled);
            error = compiled.error();
        } else {
            const auto loaded = load(path);
            QVERIFY(!loaded);
            error = loaded.error();
        }
        QCOMPARE(error.message, message);
        // The runtime's own words must not be lost: a message without a detail would hide the
        // cause.
        QVERIFY2(!error.detail.isEmpty(), qPrintable(damage));
    }
}

void TestModelRuntime::predictChecksBufferSizes() {
    const ModelHandle m = testing::loadFixture("lama_identity.onnx");
    std::map<std::string, InputValue> inputs;
    inputs["image"].shape = {1, 3, 512, 512};
    // The shape asks for 1 x 3 x 512 x 512 = 786432 values. Trusting it with these 10 would mean
    // reading far past the end of the vector, so predict has to compare the two before it runs the
    // model.
    inputs["image"].floats.assign(10, 0.0f); // far fewer values than the shape holds
    inputs["mask"].shape = {1, 1, 512, 512};
    // The mask is filled for its shape, so the image is the input that is refused.
    inputs["mask"].floats.assign(testing::kPixels, 0.0f);
    const skivo::Expected<Outputs> result = m->predict(inputs);
    QVERIFY(!result);
    QCOMPARE(result.error().message,
             QStringLiteral("An array input's values don't match its shape."));
}

// The window loads its model in its own process like this: the runtime's telemetry would leave
// mat-debug-<pid>.log and .ses in the temporary folder when it made its first environment.
void TestModelRuntime::loadingLeavesNothingInTheTempFolder() {
    QVERIFY(testing::loadFixture("lama_identity.onnx"));
    const QDir temp(skivo::test::isolatedHome().temp);
    // Without QDir::Hidden the list would leave out .ses, whose name begins with a dot, and the
    // test would pass with the file there.
    QCOMPARE(temp.entryList({"mat-debug-*", ".ses"}, QDir::AllEntries | QDir::Hidden),
             QStringList());
}

SKIVO_TEST_MAIN(QCoreApplication, TestModelRuntime)
#include "test_model_runtime.moc"
