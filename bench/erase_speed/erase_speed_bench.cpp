// Times Skivo's side of an erase for bench/erase_speed/run.py: model load and compile,
// Lama::predict, a raw session run, a large MatMul as the machine's achievable rate, and the
// whole Inpainter::run on a large photo. Each command prints `key=value` lines.
//
//   erase_speed_bench prepare PHOTO OUT_DIR          512 x 512 input (rgba.raw, mask.raw)
//                                                    and a 3072 x 2304 photo (photo.raw)
//   erase_speed_bench predict MODEL IN_DIR [knobs]   load, first + median of five predictions
//   erase_speed_bench load MODEL [knobs]             the load alone (session made, nothing run)
//   erase_speed_bench check MODEL IN_DIR OUT.f32 [knobs]
//                                                    one raw float prediction, for comparison
//   erase_speed_bench compile ONNX ORT [knobs]       compile time, as the installation
//                                                    compiles (einsum=0: without its pass)
//   erase_speed_bench matmul MODEL [knobs]           GFLOP/s of an n x n x n MatMul model
//   erase_speed_bench pipeline MODEL IN_DIR [knobs]  Inpainter::run on photo.raw
//   erase_speed_bench compare IN_DIR ROUNDS SPEC...  sessions predicting in turn; SPEC is
//                                                    MODEL[,knob=value...]
// knobs: threads=N level=0|1|2|99 spin=0|1 arena=0|1 interop=N parallel=0|1 profile=PREFIX
//        pin=0|1 mempattern=0|1 ftz=0|1 einsum=0|1 (compile only)
#include "bench_io.h"
#include "bench_smoke.h"
#include "imaging/image_source.h"
#include "inpaint/inpainter.h"
#include "inpaint/lama.h"
#include "model/model_compiler.h"
#include "inpaint/model_runtime.h"
#include "imaging/resample.h"

#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace skivo;
using namespace skivo::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSide = 512; // the network's input
const int kPhotoWidth = sized(3072, 768);
const int kPhotoHeight = sized(2304, 576);
const int kRepeats = sized(5, 1);
const int kRawRuns = sized(3, 1);
const int kPipelineRuns = sized(4, 2); // the first warms up
const auto kIdleWait = sized(std::chrono::milliseconds(1000), std::chrono::milliseconds(50));

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The result, or its error thrown for main to report.
template <class T> T valueOf(Expected<T> result) {
    if (!result)
        throw std::runtime_error(result.error().message.toStdString());
    return std::move(result).value();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The compile pass's switch; the other knobs are session settings.
bool rewriteEinsums = true;

void parseKnob(runtime::SessionSettings& s, const std::string& arg) {
    const size_t eq = arg.find('=');
    if (eq == std::string::npos)
        throw std::runtime_error("knob without '=': " + arg);
    const std::string key = arg.substr(0, eq);
    if (key == "profile") {
        s.profilePrefix = arg.substr(eq + 1);
        return;
    }
    const int value = std::stoi(arg.substr(eq + 1));
    if (key == "threads")
        s.intraOpThreads = value;
    else if (key == "level")
        s.optimizationLevel = value;
    else if (key == "spin")
        s.allowSpinning = value != 0;
    else if (key == "arena")
        s.memoryArena = value != 0;
    else if (key == "interop")
        s.interOpThreads = value;
    else if (key == "parallel")
        s.parallelExecution = value != 0;
    else if (key == "pin")
        s.pinThreads = value != 0;
    else if (key == "mempattern")
        s.memoryPattern = value != 0;
    else if (key == "ftz")
        s.denormalsAsZero = value != 0;
    else if (key == "einsum")
        rewriteEinsums = value != 0;
    else
        throw std::runtime_error("unknown knob: " + key);
}

runtime::SessionSettings parseKnobs(int argc, char** argv, int first) {
    runtime::SessionSettings s;
    for (int i = first; i < argc; ++i)
        parseKnob(s, argv[i]);
    return s;
}

runtime::ModelHandle timedLoad(const char* path, const runtime::SessionSettings& settings) {
    const auto start = Clock::now();
    runtime::ModelHandle model = valueOf(runtime::load(QString::fromLocal8Bit(path), settings));
    printValue("load_s", secondsSince(start));
    printValue("rss_after_load_gb", residentGb());
    return model;
}

// A soft elliptical brush stroke: 255 inside, fading to 0 over `feather` pixels.
std::vector<uint8_t> softEllipse(int width, int height, double cx, double cy, double rx, double ry,
                                 double feather) {
    std::vector<uint8_t> mask(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            const double inside = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry);
            const double v = std::clamp(inside / feather, 0.0, 1.0);
            mask[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v * 255.0);
        }
    return mask;
}

PixelImage decodeOrThrow(const char* path, int maxSide) {
    auto source = ImageSource::fromFile(QString::fromLocal8Bit(path));
    if (!source)
        throw std::runtime_error(std::string("not an image: ") + path);
    Expected<PixelImage> image = decodeImage(*source, maxSide);
    if (!image)
        throw std::runtime_error(image.error().message.toStdString());
    return image.value();
}

// The photo's central crop of the given aspect, scaled to width x height.
std::vector<uint8_t> centredScaled(const PixelImage& photo, int width, int height) {
    int64_t cw = photo.width, ch = photo.width * height / width;
    if (ch > photo.height) {
        ch = photo.height;
        cw = photo.height * width / height;
    }
    const int64_t x0 = (photo.width - cw) / 2, y0 = (photo.height - ch) / 2;
    std::vector<uint8_t> crop(static_cast<size_t>(cw * ch * 4));
    const uint8_t* src = photo.data.data();
    for (int64_t y = 0; y < ch; ++y)
        std::memcpy(crop.data() + y * cw * 4, src + ((y0 + y) * photo.width + x0) * 4,
                    static_cast<size_t>(cw * 4));
    Expected<std::vector<uint8_t>> scaled =
        resampleBands(crop.data(), static_cast<int>(cw), static_cast<int>(ch), 4, width, height);
    if (!scaled)
        throw std::runtime_error(scaled.error().message.toStdString());
    return std::move(scaled).value();
}

int prepare(const char* photoPath, const std::string& dir) {
    const PixelImage photo = decodeOrThrow(photoPath, 1 << 14);
    writeFile(dir + "/rgba.raw", centredScaled(photo, kSide, kSide));
    // The network's mask as the pipeline hands it over: 0 or 255.
    std::vector<uint8_t> mask = softEllipse(kSide, kSide, 270, 240, 110, 150, 1);
    for (uint8_t& m : mask)
        m = m > 10 ? 255 : 0;
    writeFile(dir + "/mask.raw", mask);
    writeFile(dir + "/photo.raw", centredScaled(photo, kPhotoWidth, kPhotoHeight));
    // An object of about 420 x 640 pixels painted with a soft edge (on the full-size photo).
    const double k = kPhotoWidth / 3072.0;
    writeFile(dir + "/photo_mask.raw",
              softEllipse(kPhotoWidth, kPhotoHeight, 1900 * k, 1300 * k, 210 * k, 320 * k, 24));
    printValue("photo_source", std::string(photoPath));
    return 0;
}

std::map<std::string, runtime::InputValue> floatInputs(const std::string& dir) {
    const std::vector<uint8_t> rgba = readFile(dir + "/rgba.raw", kSide * kSide * 4);
    const std::vector<uint8_t> mask = readFile(dir + "/mask.raw", kSide * kSide);
    runtime::InputValue image, hole;
    image.shape = {1, 3, kSide, kSide};
    hole.shape = {1, 1, kSide, kSide};
    image.floats.resize(3 * kSide * kSide);
    hole.floats.resize(kSide * kSide);
    for (size_t p = 0; p < mask.size(); ++p) {
        for (int c = 0; c < 3; ++c)
            image.floats[c * mask.size() + p] = static_cast<float>(rgba[4 * p + c]) / 255.0f;
        hole.floats[p] = mask[p] >= 128 ? 1.0f : 0.0f;
    }
    return {{"image", std::move(image)}, {"mask", std::move(hole)}};
}

int predict(const char* modelPath, const std::string& dir, const runtime::SessionSettings& s) {
    const std::vector<uint8_t> rgba = readFile(dir + "/rgba.raw", kSide * kSide * 4);
    const std::vector<uint8_t> mask = readFile(dir + "/mask.raw", kSide * kSide);
    runtime::ModelHandle model = timedLoad(modelPath, s);
    std::vector<double> times;
    double cpuAfterFirst = 0;
    for (int i = 0; i <= kRepeats; ++i) {
        if (i == 1)
            cpuAfterFirst = processCpuSeconds();
        const auto start = Clock::now();
        Expected<std::vector<uint8_t>> out = Lama::predict(*model, rgba.data(), mask.data());
        times.push_back(secondsSince(start));
        if (!out)
            throw std::runtime_error(out.error().message.toStdString());
    }
    // CPU time of all threads: the work itself, less swayed by other load than wall time.
    printValue("cpu_per_predict_s", (processCpuSeconds() - cpuAfterFirst) / kRepeats);
    printValue("first_s", times.front());
    printValue("median_s", median({times.begin() + 1, times.end()}));
    printValue("min_s", *std::min_element(times.begin() + 1, times.end()));
    // The session alone, without Skivo's encoding and decoding around it.
    const auto inputs = floatInputs(dir);
    std::vector<double> raw;
    for (int i = 0; i < kRawRuns; ++i) {
        const auto start = Clock::now();
        valueOf(model->predict(inputs));
        raw.push_back(secondsSince(start));
    }
    printValue("session_run_s", median(raw));
    printValue("peak_rss_gb", peakResidentGb());
    // What the session's threads burn while the app waits for the next erase.
    const double cpuBefore = processCpuSeconds();
    const auto idleStart = Clock::now();
    std::this_thread::sleep_for(kIdleWait);
    printValue("idle_cpu_pct", 100.0 * (processCpuSeconds() - cpuBefore) / secondsSince(idleStart));
    return 0;
}

int load(const char* modelPath, const runtime::SessionSettings& s) {
    timedLoad(modelPath, s);
    printValue("peak_rss_gb", peakResidentGb());
    return 0;
}

int check(const char* modelPath, const std::string& dir, const std::string& outPath,
          const runtime::SessionSettings& s) {
    runtime::ModelHandle model = valueOf(runtime::load(QString::fromLocal8Bit(modelPath), s));
    const runtime::Outputs out = valueOf(model->predict(floatInputs(dir)));
    const auto it = out.find("output");
    if (it == out.end() || !it->second.array)
        throw std::runtime_error("the model returned no array named output");
    const std::vector<float>& v = *it->second.array;
    writeFile(outPath, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(v.data()),
                                            reinterpret_cast<const uint8_t*>(v.data() + v.size())));
    printValue("output_max", *std::max_element(v.begin(), v.end()));
    return 0;
}

int compile(const char* onnxPath, const char* ortPath, const runtime::SessionSettings& s) {
    const auto start = Clock::now();
    CompileOptions options;
    options.rewriteEinsums = rewriteEinsums;
    options.session = s;
    valueOf(
        compileModel(QString::fromLocal8Bit(onnxPath), QString::fromLocal8Bit(ortPath), options));
    printValue("compile_s", secondsSince(start));
    return 0;
}

int matmul(const char* modelPath, const runtime::SessionSettings& s) {
    runtime::ModelHandle model = valueOf(runtime::load(QString::fromLocal8Bit(modelPath), s));
    const int64_t n = model->inputs().at(0).multiArrayConstraint->shape.at(0);
    std::map<std::string, runtime::InputValue> inputs;
    for (const char* name : {"A", "B"}) {
        runtime::InputValue v;
        v.shape = {n, n};
        v.floats.resize(static_cast<size_t>(n * n));
        for (size_t i = 0; i < v.floats.size(); ++i)
            v.floats[i] = static_cast<float>((i * 7919) % 1000) / 1000.0f - 0.5f;
        inputs[name] = std::move(v);
    }
    valueOf(model->predict(inputs)); // warm-up
    std::vector<double> times;
    for (int i = 0; i < 2 * kRepeats; ++i) {
        const auto start = Clock::now();
        valueOf(model->predict(inputs));
        times.push_back(secondsSince(start));
    }
    // The best run: the machine's achievable rate, the least disturbed by other work.
    const double best = *std::min_element(times.begin(), times.end());
    printValue("matmul_n", static_cast<double>(n));
    printValue("matmul_gflops", 2.0 * n * n * n / best / 1e9);
    printValue("matmul_median_gflops", 2.0 * n * n * n / median(times) / 1e9);
    return 0;
}

int pipeline(const char* modelPath, const std::string& dir, const runtime::SessionSettings& s) {
    const std::vector<uint8_t> pixels =
        readFile(dir + "/photo.raw", static_cast<size_t>(kPhotoWidth) * kPhotoHeight * 4);
    const PixelImage photo = pixelImageFromPacked(pixels.data(), kPhotoWidth, kPhotoHeight, 4);
    const std::vector<uint8_t> maskBytes =
        readFile(dir + "/photo_mask.raw", static_cast<size_t>(kPhotoWidth) * kPhotoHeight);
    const SharedBytes mask(maskBytes);
    runtime::ModelHandle model = valueOf(runtime::load(QString::fromLocal8Bit(modelPath), s));
    std::vector<double> totals, predicts, outside;
    Inpainter::Timings last;
    for (int i = 0; i < kPipelineRuns; ++i) {
        Inpainter::Timings t;
        const auto start = Clock::now();
        Expected<Inpainter::Result> out = Inpainter::run(photo, mask, *model, &t);
        const double total = secondsSince(start);
        if (!out)
            throw std::runtime_error(out.error().message.toStdString());
        if (i == 0)
            continue; // warm-up
        totals.push_back(total);
        predicts.push_back(t.predict);
        outside.push_back(total - t.predict);
        last = t;
    }
    printValue("pipeline_total_s", median(totals));
    printValue("pipeline_predict_s", median(predicts));
    printValue("pipeline_outside_s", median(outside));
    printValue("pipeline_crop_scale_s", last.cropAndScale);
    printValue("pipeline_scale_back_s", last.scaleBack);
    printValue("pipeline_blend_s", last.blend);
    printValue("pipeline_overhead_pct", 100.0 * median(outside) / median(predicts));
    return 0;
}

// Several sessions in one process, predicting in turn round after round, so that the load
// of other work on the machine falls on all of them alike. spec: "MODEL[,knob=value...]".
int compare(const std::string& dir, int rounds, const std::vector<std::string>& specs) {
    const std::vector<uint8_t> rgba = readFile(dir + "/rgba.raw", kSide * kSide * 4);
    const std::vector<uint8_t> mask = readFile(dir + "/mask.raw", kSide * kSide);
    std::vector<runtime::ModelHandle> models;
    for (const std::string& spec : specs) {
        std::vector<std::string> parts;
        for (size_t start = 0, end; start <= spec.size(); start = end + 1) {
            end = std::min(spec.find(',', start), spec.size());
            parts.push_back(spec.substr(start, end - start));
        }
        runtime::SessionSettings s;
        for (size_t i = 1; i < parts.size(); ++i)
            parseKnob(s, parts[i]);
        models.push_back(valueOf(runtime::load(QString::fromLocal8Bit(parts[0].c_str()), s)));
    }
    std::vector<std::vector<double>> times(models.size());
    for (int round = 0; round <= rounds; ++round)
        for (size_t k = 0; k < models.size(); ++k) {
            const size_t i = (k + round) % models.size(); // a different order every round
            const auto start = Clock::now();
            if (!Lama::predict(*models[i], rgba.data(), mask.data()))
                throw std::runtime_error("prediction failed: " + specs[i]);
            if (round > 0) // the first round warms every session up
                times[i].push_back(secondsSince(start));
        }
    for (size_t i = 0; i < models.size(); ++i) {
        const std::string key = "compare" + std::to_string(i);
        printValue((key + "_min_s").c_str(), *std::min_element(times[i].begin(), times[i].end()));
        printValue((key + "_median_s").c_str(), median(times[i]));
    }
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: erase_speed_bench prepare|predict|check|compile|matmul|"
                         "pipeline ... (see the source)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    initImaging();
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    try {
        if (command == "prepare" && argc == 4)
            return prepare(argv[2], argv[3]);
        if (command == "predict" && argc >= 4)
            return predict(argv[2], argv[3], parseKnobs(argc, argv, 4));
        if (command == "load")
            return load(argv[2], parseKnobs(argc, argv, 3));
        if (command == "check" && argc >= 5)
            return check(argv[2], argv[3], argv[4], parseKnobs(argc, argv, 5));
        if (command == "compile" && argc >= 4)
            return compile(argv[2], argv[3], parseKnobs(argc, argv, 4));
        if (command == "matmul")
            return matmul(argv[2], parseKnobs(argc, argv, 3));
        if (command == "compare" && argc >= 5)
            return compare(argv[2], std::stoi(argv[3]), {argv + 4, argv + argc});
        if (command == "pipeline" && argc >= 4)
            return pipeline(argv[2], argv[3], parseKnobs(argc, argv, 4));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erase_speed_bench: %s\n", e.what());
        return 1;
    }
    return usage();
}
