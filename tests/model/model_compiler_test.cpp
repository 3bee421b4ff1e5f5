// Compiling a model for this machine: the Einsum pass and the layout for this processor
// change how the model computes, never what it predicts; the processor the file was laid out
// for decides whether it loads.
#include "fixture_network.h"
#include "inpaint/lama.h"
#include "model/model_compiler.h"
#include "inpaint/model_runtime.h"
#include "model_test_env.h"
#include "model/onnx_graph.h"
#include "inpaint/processor_features.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace t = skivo::test;
using namespace skivo;

namespace {

runtime::ModelHandle compiled(const QString& onnx, bool rewrite) {
    const QString ort = t::scratchPath(QFileInfo(onnx).completeBaseName() +
                                       (rewrite ? "_rewritten.ort" : "_plain.ort"));
    CompileOptions options;
    options.rewriteEinsums = rewrite;
    if (Expected<Done> made = compileModel(onnx, ort, options); !made)
        qFatal("compile failed: %s", qPrintable(made.error().message));
    Expected<runtime::ModelHandle> model = runtime::load(ort);
    if (!model)
        qFatal("load failed: %s", qPrintable(model.error().message));
    return model.value();
}

// The largest difference between two predictions' array outputs; -1 when they don't match.
double largestDifference(const runtime::Outputs& a, const runtime::Outputs& b) {
    if (a.size() != b.size())
        return -1;
    double largest = 0;
    for (const auto& [name, value] : a) {
        const auto other = b.find(name);
        if (other == b.end() || other->second.shape != value.shape || !value.array ||
            !other->second.array)
            return -1;
        for (size_t i = 0; i < value.array->size(); ++i)
            largest = std::max(
                largest, std::abs(double((*value.array)[i]) - double((*other->second.array)[i])));
    }
    return largest;
}

// Every float input filled with values in [0, 1); a dynamic dimension is 1.
std::map<std::string, runtime::InputValue> randomInputs(const runtime::Model& model) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    std::map<std::string, runtime::InputValue> inputs;
    for (const runtime::FeatureDescription& d : model.inputs()) {
        runtime::InputValue in;
        size_t count = 1;
        for (int64_t dim : d.multiArrayConstraint->shape) {
            in.shape.push_back(std::max<int64_t>(dim, 1));
            count *= static_cast<size_t>(in.shape.back());
        }
        in.floats.resize(count);
        std::generate(in.floats.begin(), in.floats.end(), [&] { return value(random); });
        inputs[d.name] = std::move(in);
    }
    return inputs;
}

} // namespace

class ModelCompilerTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { t::resetHome(); }

    // The plain contractions become MatMul and every output stays what it was; a model
    // without them, or with external weights, is compiled as it is.
    void rewrittenModelPredictsTheSame_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("einsums");
        QTest::addColumn<double>("tolerance");
        // Six of the ten two-input equations are plain contractions; values about 0..5.
        QTest::newRow("equations") << "einsum_equations.onnx" << 6 << 1e-4;
        // The Fourier round trip: output on 0..255, up to the rounding of 512-term sums.
        QTest::newRow("fourier") << "lama_fourier.onnx" << 4 << 0.05;
        QTest::newRow("no einsum") << "lama_identity.onnx" << 0 << 0.0;
        QTest::newRow("external weights") << "external/model.onnx" << 0 << 0.0;
    }
    void rewrittenModelPredictsTheSame() {
        QFETCH(QString, fixture);
        QFETCH(int, einsums);
        QFETCH(double, tolerance);
        const QString onnx = t::fixture(fixture);
        const Expected<onnxgraph::Rewritten> rewritten = onnxgraph::rewriteEinsums(onnx);
        QVERIFY(rewritten);
        QCOMPARE(rewritten->einsums, einsums);
        QCOMPARE(rewritten->model.isEmpty(), einsums == 0);

        const runtime::ModelHandle plain = compiled(onnx, false);
        const runtime::ModelHandle matmul = compiled(onnx, true);
        const auto inputs = randomInputs(*plain);
        const Expected<runtime::Outputs> before = plain->predict(inputs);
        const Expected<runtime::Outputs> after = matmul->predict(inputs);
        QVERIFY(before && after);
        QCOMPARE(after->size(), before->size());
        for (const auto& [name, value] : *before) {
            const runtime::OutputValue& other = after->at(name);
            QCOMPARE(other.shape, value.shape);
            double largest = 0;
            for (size_t i = 0; i < value.array->size(); ++i)
                largest = std::max(largest,
                                   std::abs(double((*value.array)[i]) - double((*other.array)[i])));
            QVERIFY2(
                largest <= tolerance,
                qPrintable(
                    QStringLiteral("%1: %2 apart").arg(QString::fromStdString(name)).arg(largest)));
        }
    }

    // An erase with the rewritten model gives the unrewritten model's bytes, up to one step
    // of rounding where a value lies at a byte's edge.
    void eraseWithRewrittenModelIsTheSame() {
        const runtime::ModelHandle plain = compiled(t::fixture("lama_fourier.onnx"), false);
        const runtime::ModelHandle matmul = compiled(t::fixture("lama_fourier.onnx"), true);
        constexpr int side = 512;
        std::vector<uint8_t> rgba(side * side * 4), mask(side * side, 0);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                uint8_t* p = &rgba[(y * side + x) * 4];
                p[0] = uint8_t(x / 2), p[1] = uint8_t(y / 2), p[2] = uint8_t((x + y) % 256);
                p[3] = 255;
                mask[y * side + x] =
                    (x - 256) * (x - 256) + (y - 256) * (y - 256) < 90 * 90 ? 255 : 0;
            }
        const Expected<std::vector<uint8_t>> before =
            Lama::predict(*plain, rgba.data(), mask.data());
        const Expected<std::vector<uint8_t>> after =
            Lama::predict(*matmul, rgba.data(), mask.data());
        QVERIFY(before && after);
        QCOMPARE(after->size(), before->size());
        int largest = 0;
        for (size_t i = 0; i < before->size(); ++i)
            largest = std::max(largest, std::abs(int((*before)[i]) - int((*after)[i])));
        QVERIFY2(largest <= 1, qPrintable(QString::number(largest)));
    }

    // Compiled for this processor (level ALL), a model predicts what the portable compile
    // (EXTENDED) predicts; the convolutions are then laid out in blocks of channels.
    void layoutForThisProcessorPredictsTheSame_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<bool>("blocked"); // NCHWc nodes expected on x86
        QTest::newRow("convolutions") << "lama_conv.onnx" << 0.05 << true;
        QTest::newRow("fourier") << "lama_fourier.onnx" << 0.05 << false;
        QTest::newRow("equations") << "einsum_equations.onnx" << 1e-4 << false;
    }
    void layoutForThisProcessorPredictsTheSame() {
        QFETCH(QString, fixture);
        QFETCH(double, tolerance);
        QFETCH(bool, blocked);
        const QString onnx = t::fixture(fixture);
        const QString all = t::scratchPath("all.ort"), extended = t::scratchPath("extended.ort");
        QVERIFY(compileModel(onnx, all));
        CompileOptions portable;
        portable.session.optimizationLevel = 2;
        QVERIFY(compileModel(onnx, extended, portable));
#if defined(__x86_64__)
        QCOMPARE(t::readFile(all).contains("ReorderInput"), blocked);
#else
        Q_UNUSED(blocked);
#endif
        QVERIFY(!t::readFile(extended).contains("ReorderInput"));

        const Expected<runtime::ModelHandle> fast = runtime::load(all);
        const Expected<runtime::ModelHandle> plain = runtime::load(extended);
        QVERIFY(fast && plain);
        const auto inputs = randomInputs(**plain);
        const Expected<runtime::Outputs> before = (*plain)->predict(inputs);
        const Expected<runtime::Outputs> after = (*fast)->predict(inputs);
        QVERIFY(before && after);
        const double largest = largestDifference(*before, *after);
        QVERIFY2(largest >= 0 && largest <= tolerance, qPrintable(QString::number(largest)));
    }

    // The compiled file records the processor; only the one it names loads it, and a file
    // without the record (the portable compile, a user's own .ort) loads anywhere.
    void recordedProcessorDecidesTheLoad_data() {
        QTest::addColumn<QString>("record"); // "this": this machine's; "none": no record
        QTest::addColumn<bool>("loads");
        QTest::newRow("this processor") << "this" << true;
        QTest::newRow("no record") << "none" << true;
        QTest::newRow("a feature this one lacks") << "another" << false;
        QTest::newRow("another architecture") << "aarch64 asimddp" << false;
    }
    void recordedProcessorDecidesTheLoad() {
        QFETCH(QString, record);
        QFETCH(bool, loads);
        const QString ort = t::scratchPath("recorded.ort");
        std::string recorded = record.toStdString();
        if (record == "this")
            recorded = runtime::processorFeatures();
        else if (record == "another")
            recorded = t::anotherProcessor();
        if (record == "none")
            QVERIFY(runtime::compileToOrt(t::fixture("lama_conv.onnx"), ort));
        else
            QCOMPARE(t::compileFixtureFor("lama_conv.onnx", ort, recorded), QString());

        const Expected<runtime::ModelHandle> model = runtime::load(ort);
        QCOMPARE(bool(model), loads);
        if (loads) {
            QVERIFY((*model)->predict(randomInputs(**model)));
            return;
        }
        QCOMPARE(model.error().message, QString(runtime::kCompiledForAnotherProcessor));
        QVERIFY2(
            model.error().detail.contains(QString::fromStdString(recorded)) &&
                model.error().detail.contains(QString::fromStdString(runtime::processorFeatures())),
            qPrintable(model.error().detail));
    }

    // A file the graph pass cannot read is still ONNX Runtime's to refuse, in its words.
    void unreadableModelKeepsTheRuntimesMessage() {
        const QString junk = t::scratchPath("junk.onnx");
        t::writeFile(junk, QByteArray(300, '\xff')); // wire type 7: no protobuf
        QVERIFY(!onnxgraph::rewriteEinsums(junk));
        const QString ort = t::scratchPath("junk.ort");
        const Expected<Done> made = compileModel(junk, ort);
        QVERIFY(!made);
        QCOMPARE(made.error().message, runtime::compileToOrt(junk, ort).error().message);
    }
};

SKIVO_TEST_MAIN(QCoreApplication, ModelCompilerTest)
#include "model_compiler_test.moc"
