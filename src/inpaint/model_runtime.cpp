// The one file of Skivo that talks to ONNX Runtime. Ort::Exception never leaves it: every
// public function catches it and returns an Error with ONNX Runtime's own message.
#include "inpaint/model_runtime.h"

#include "imaging/file_kind.h"
#include "imaging/image_source.h"
#include "inpaint/processor_features.h"
#include "inpaint/usable_processors.h"

#include <QFile>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <onnxruntime_cxx_api.h>
#include <thread>

namespace skivo::runtime {

struct StopSwitch::Options {
    Ort::RunOptions run;
    std::atomic<bool> stopped{false};
};

namespace {

// ONNX Runtime's own log would go to the terminal; Skivo reports failures as values instead.
void discardLog(void*, OrtLoggingLevel, const char*, const char*, const char*, const char*) {}

// The runtime's official build starts its telemetry with the first environment: it leaves
// mat-debug-<pid>.log and .ses files in the temporary folder and, online, sends usage events.
// Skivo works offline and sends nothing. The switch is read when the environment is made;
// it is set while the program starts, before any thread could be reading the environment.
[[maybe_unused]] const bool telemetryOff = qputenv("ORT_DISABLE_TELEMETRY", "1");

// One environment for the whole process; C++ makes its first use thread-safe.
Ort::Env& environment() {
    static Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "skivo", discardLog, nullptr);
    return env;
}

Ort::SessionOptions sessionOptions(const SessionSettings& settings, GraphOptimizationLevel level) {
    Ort::SessionOptions options;
    int threads = settings.intraOpThreads;
    if (threads <= 0)
        threads = usableProcessors();
    // Figures from bench/erase_speed (LaMa-sized network, 15 cores), best of the runs.
    // All cores: 1, 2, 4, 8, 15 threads took 5.15, 2.96, 1.93, 1.68, 1.33 s per prediction.
    options.SetIntraOpNumThreads(threads);
    // Spinning within a prediction: 1.90 s instead of 3.49 s when the cores are shared (it
    // was 1.49 s against 1.33 s on a busy guest), at 2.5x the CPU time of the run.
    options.AddConfigEntry("session.intra_op.allow_spinning", settings.allowSpinning ? "1" : "0");
    // Idle threads of a desktop app must not spin between predictions (idle CPU: 0.3 %).
    options.AddConfigEntry("session.force_spinning_stop", "1");
    // Arena on: without it 2.12 s and a higher peak (1.27 GB instead of 1.03 GB).
    if (settings.memoryArena)
        options.EnableCpuMemArena();
    else
        options.DisableCpuMemArena();
    if (settings.interOpThreads > 0)
        options.SetInterOpNumThreads(settings.interOpThreads);
    // Sequential: the parallel executor with 4 inter-op threads took 1.80 s.
    options.SetExecutionMode(settings.parallelExecution ? ORT_PARALLEL : ORT_SEQUENTIAL);
    if (!settings.profilePrefix.empty())
        options.EnableProfiling(settings.profilePrefix.c_str());
    if (settings.pinThreads && threads > 1) {
        std::string affinities; // one entry per pool thread: the caller's is not ONNX Runtime's
        for (int i = 1; i < threads; ++i)
            affinities += (i > 1 ? ";" : "") + std::to_string(i);
        options.AddConfigEntry("session.intra_op_thread_affinities", affinities.c_str());
    }
    if (!settings.memoryPattern)
        options.DisableMemPattern();
    if (settings.denormalsAsZero)
        options.AddConfigEntry("session.set_denormal_as_zero", "1");
    if (settings.optimizationLevel >= 0)
        level = static_cast<GraphOptimizationLevel>(settings.optimizationLevel);
    options.SetGraphOptimizationLevel(level);
    return options;
}

// The model's metadata entry, as the .onnx had it (the ORT format keeps them); nothing when
// it has none of that name.
std::optional<std::string> metadataValue(const Ort::Session& session, const char* key) {
    Ort::AllocatorWithDefaultOptions allocator;
    Ort::ModelMetadata metadata = session.GetModelMetadata();
    Ort::AllocatedStringPtr value = metadata.LookupCustomMetadataMapAllocated(key, allocator);
    if (!value)
        return std::nullopt;
    return std::string(value.get());
}

std::string pixelFormatKey(const Ort::Session& session) {
    return metadataValue(session, "Image.BitmapPixelFormat").value_or(std::string());
}

// Creating the session only reads the file and makes the kernels (the NCHWc ones read their
// attributes, nothing more), so the record is checked before anything has run.
std::optional<Error> processorMismatch(const Ort::Session& session) {
    const std::optional<std::string> recorded = metadataValue(session, kCompiledForKey);
    const std::string here = processorFeatures();
    if (!recorded || *recorded == here)
        return std::nullopt;
    return Error{QString::fromUtf8(kCompiledForAnotherProcessor),
                 QStringLiteral("Compiled for: %1. This processor: %2.")
                     .arg(QString::fromStdString(*recorded), QString::fromStdString(here))};
}

// The pixel format of a 4-component image feature, from the model's metadata. An unknown
// name gives 0, a code no codec accepts.
uint32_t fourComponentFormat(const std::string& key) {
    if (key.empty() || key == "Bgra8")
        return kBGRA;
    if (key == "Rgba8")
        return kRGBA;
    if (key == "Argb8")
        return kARGB32;
    return 0;
}

// A uint8 tensor [1, H, W, C] with C = 4 or 1 is an image feature.
bool isImageShape(ONNXTensorElementDataType type, const std::vector<int64_t>& shape) {
    return type == ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT8 && shape.size() == 4 && shape[0] == 1 &&
           (shape[3] == 4 || shape[3] == 1);
}

ImageConstraint imageConstraint(const std::vector<int64_t>& shape, uint32_t fourComponent) {
    ImageConstraint c;
    c.pixelFormat = shape[3] == 1 ? kL008 : fourComponent;
    c.pixelsHigh = shape[1];
    c.pixelsWide = shape[2];
    return c;
}

const char* typeName(ONNXTensorElementDataType type) {
    switch (type) {
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT:
        return "float32";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE:
        return "float64";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16:
        return "float16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_BFLOAT16:
        return "bfloat16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT8:
        return "uint8";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT8:
        return "int8";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT16:
        return "uint16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT16:
        return "int16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT32:
        return "uint32";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32:
        return "int32";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT64:
        return "uint64";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64:
        return "int64";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_BOOL:
        return "bool";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_STRING:
        return "string";
    default:
        return "other";
    }
}

FeatureDescription describe(std::string name, const Ort::TypeInfo& info, uint32_t fourComponent) {
    FeatureDescription d;
    d.name = std::move(name);
    if (info.GetONNXType() != ONNX_TYPE_TENSOR)
        return d; // sequences, maps, optionals: neither an image nor an array
    // `tensor` borrows from `info`, which the caller keeps alive.
    auto tensor = info.GetTensorTypeAndShapeInfo();
    d.dataType = typeName(tensor.GetElementType());
    std::vector<int64_t> shape = tensor.GetShape();
    for (int64_t& dim : shape)
        if (dim < 0)
            dim = -1; // symbolic and unknown dimensions alike
    if (isImageShape(tensor.GetElementType(), shape))
        d.imageConstraint = imageConstraint(shape, fourComponent);
    else
        d.multiArrayConstraint = MultiArrayConstraint{shape};
    return d;
}

// ONNX Runtime's 16-bit float types convert with ToFloat(); every other type by a cast.
template <class T> float toFloat(const T& v) {
    if constexpr (requires { v.ToFloat(); })
        return v.ToFloat();
    else
        return static_cast<float>(v);
}

template <class T>
void appendConverted(const Ort::Value& value, size_t count, std::vector<float>& out) {
    const T* p = value.GetTensorData<T>();
    out.reserve(count);
    for (size_t i = 0; i < count; ++i)
        out.push_back(toFloat(p[i]));
}

// Any numeric tensor, read in row-major order and converted to float; nothing for strings
// and other types without a number.
std::optional<std::vector<float>> readAsFloats(const Ort::Value& value,
                                               ONNXTensorElementDataType type, size_t count) {
    std::vector<float> out;
    switch (type) {
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT: {
        const float* p = value.GetTensorData<float>();
        out.assign(p, p + count);
        break;
    }
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE:
        appendConverted<double>(value, count, out);
        break;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT8:
        appendConverted<uint8_t>(value, count, out);
        break;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT8:
        appendConverted<int8_t>(value, count, out);
        break;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT16:
        appendConverted<uint16_t>(value, count, out);
        break;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT16:
        appendConverted<int16_t>(value, count, out);
        break;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT32:
        appendConverted<uint32_t>(value, count, out);
        break;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32:
        appendConverted<int32_t>(value, count, out);
        break;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT64:
        appendConverted<uint64_t>(value, count, out);
        break;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64:
        appendConverted<int64_t>(value, count, out);
        break;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_BOOL:
        appendConverted<bool>(value, count, out);
        break;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16:
        appendConverted<Ort::Float16_t>(value, count, out);
        break;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_BFLOAT16:
        appendConverted<Ort::BFloat16_t>(value, count, out);
        break;
    default:
        return std::nullopt;
    }
    return out;
}

// Nothing when a dimension is negative.
std::optional<size_t> elementCount(const std::vector<int64_t>& shape) {
    size_t n = 1;
    for (int64_t d : shape) {
        if (d < 0)
            return std::nullopt;
        n *= static_cast<size_t>(d);
    }
    return n;
}

// What kind of failure it was, in Skivo's words. ONNX Runtime's own text ("stoi",
// "inference_session.cc:1964 ...", protobuf's parser) means nothing to a user: it is kept as
// the detail, for skivo-cli --verbose and the window's details.
Error failure(const std::exception& e, bool predicting = false) {
    const QString detail = QString::fromUtf8(e.what()).trimmed();
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return Error{QString::fromUtf8(kNoMemory), detail};
    if (predicting)
        return Error{QString::fromUtf8(kPredictionFailed), detail};
    const auto* ort = dynamic_cast<const Ort::Exception*>(&e);
    if (ort && ort->GetOrtErrorCode() == ORT_NO_SUCHFILE)
        return Error{QString::fromUtf8(kModelFileMissing), detail};
    if (ort && ort->GetOrtErrorCode() == ORT_NOT_IMPLEMENTED)
        return Error{unsupportedModelMessage(runtimeVersion()), detail};
    return Error{QString::fromUtf8(kModelUnreadable), detail};
}

class OrtModel final : public Model {
  public:
    explicit OrtModel(Ort::Session session) : session_(std::move(session)) {
        fourComponent_ = fourComponentFormat(pixelFormatKey(session_));
        Ort::AllocatorWithDefaultOptions allocator;
        for (size_t i = 0; i < session_.GetInputCount(); ++i) {
            std::string name = session_.GetInputNameAllocated(i, allocator).get();
            inputs_.push_back(
                describe(std::move(name), session_.GetInputTypeInfo(i), fourComponent_));
        }
        for (size_t i = 0; i < session_.GetOutputCount(); ++i) {
            std::string name = session_.GetOutputNameAllocated(i, allocator).get();
            outputs_.push_back(
                describe(std::move(name), session_.GetOutputTypeInfo(i), fourComponent_));
        }
    }

    const std::vector<FeatureDescription>& inputs() const override { return inputs_; }
    const std::vector<FeatureDescription>& outputs() const override { return outputs_; }

    Expected<Outputs> predict(const std::map<std::string, InputValue>& inputs,
                              const StopSwitch* stop) const override {
        try {
            return run(inputs, stop);
        } catch (const std::exception& e) {
            // A terminated run fails with ONNX Runtime's own words; the switch says why.
            if (stop && stop->stopped())
                return Error{QString::fromUtf8(kPredictionStopped)};
            return failure(e, true);
        }
    }

  private:
    Expected<Outputs> run(const std::map<std::string, InputValue>& inputs,
                          const StopSwitch* stop) const {
        Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        std::vector<const char*> inputNames;
        std::vector<Ort::Value> inputValues;
        for (const auto& [name, in] : inputs) {
            const std::optional<size_t> count = elementCount(in.shape);
            if (!count)
                return Error{QStringLiteral("An input tensor has a negative dimension.")};
            // ONNX Runtime only reads the buffers; the API wants them non-const.
            if (in.isImage) {
                if (in.bytes.size() != *count)
                    return Error{QStringLiteral("An image input's bytes don't match its shape.")};
                inputValues.push_back(
                    Ort::Value::CreateTensor<uint8_t>(memory, const_cast<uint8_t*>(in.bytes.data()),
                                                      *count, in.shape.data(), in.shape.size()));
            } else {
                if (in.floats.size() != *count)
                    return Error{QStringLiteral("An array input's values don't match its shape.")};
                inputValues.push_back(
                    Ort::Value::CreateTensor<float>(memory, const_cast<float*>(in.floats.data()),
                                                    *count, in.shape.data(), in.shape.size()));
            }
            inputNames.push_back(name.c_str());
        }
        std::vector<const char*> outputNames;
        for (const FeatureDescription& d : outputs_)
            outputNames.push_back(d.name.c_str());

        const Ort::RunOptions unstoppable{nullptr};
        const Ort::RunOptions& options = stop ? stop->options().run : unstoppable;
        std::vector<Ort::Value> results =
            session_.Run(options, inputNames.data(), inputValues.data(), inputValues.size(),
                         outputNames.data(), outputNames.size());

        Outputs out;
        for (size_t i = 0; i < results.size(); ++i) {
            if (!results[i].IsTensor())
                continue; // not a value Skivo can read: as if the output were missing
            Expected<OutputValue> converted = convert(results[i]);
            if (!converted)
                return converted.error();
            out[outputs_[i].name] = std::move(converted).value();
        }
        return out;
    }

    Expected<OutputValue> convert(const Ort::Value& value) const {
        OutputValue o;
        auto info = value.GetTensorTypeAndShapeInfo();
        const std::vector<int64_t> shape = info.GetShape();
        const size_t count = info.GetElementCount();
        o.shape = shape;
        if (isImageShape(info.GetElementType(), shape)) {
            o.image = imageConstraint(shape, fourComponent_);
            const uint8_t* p = value.GetTensorData<uint8_t>();
            o.bytes.assign(p, p + count);
            o.bytesPerRow = shape[2] * shape[3];
        } else {
            o.array = readAsFloats(value, info.GetElementType(), count);
            if (!o.array)
                return Error{
                    QStringLiteral("The model's output has a data type Skivo can't read.")};
        }
        return o;
    }

    mutable Ort::Session session_; // Run is not const in the C++ API
    uint32_t fourComponent_ = kBGRA;
    std::vector<FeatureDescription> inputs_;
    std::vector<FeatureDescription> outputs_;
};

std::string nativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// An .ort file was optimised when it was compiled; an .onnx is optimised here at the
// portable level (ALL measured 1.44 s instead of 1.58 s but a 1.51 GB peak).
Ort::SessionOptions loadOptions(const SessionSettings& settings, bool ort) {
    Ort::SessionOptions options =
        sessionOptions(settings, ort ? ORT_ENABLE_ALL : ORT_ENABLE_EXTENDED);
    if (ort)
        options.AddConfigEntry("session.load_model_format", "ORT");
    return options;
}

// EXTENDED unless the settings say: level ALL bakes layouts tied to this machine into the
// file, and ONNX Runtime does not optimise an .ort further when loading it, so only a file
// that records the processor (model_compiler) is compiled at ALL.
Ort::SessionOptions compileOptions(const SessionSettings& settings, const std::string& out) {
    Ort::SessionOptions options = sessionOptions(settings, ORT_ENABLE_EXTENDED);
    options.SetOptimizedModelFilePath(out.c_str());
    options.AddConfigEntry("session.save_model_format", "ORT");
    return options;
}

} // namespace

StopSwitch::StopSwitch() : options_(std::make_unique<Options>()) {}

StopSwitch::~StopSwitch() = default;

void StopSwitch::stop() {
    options_->stopped = true;
    // Running predictions end after their current operator; later ones end at once.
    options_->run.SetTerminate();
}

bool StopSwitch::stopped() const {
    return options_->stopped;
}

bool isOrtFormat(const QString& path) {
    QFile file(path);
    if (!isRegularFile(path) || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(8);
    return head.size() == 8 && head.mid(4) == QByteArrayLiteral("ORTM");
}

QString runtimeVersion() {
    return QString::fromLatin1(OrtGetApiBase()->GetVersionString());
}

Expected<ModelHandle> load(const QString& path, const SessionSettings& settings) {
    if (fileKindOf(path) == FileKind::other)
        return Error{notRegularFileMessage(path)};
    try {
        const bool ort = isOrtFormat(path);
        Ort::SessionOptions options = loadOptions(settings, ort);
        const std::string file = nativePath(path);
        Ort::Session session(environment(), file.c_str(), options);
        // An .onnx is laid out for this machine as it loads, whatever it records.
        if (ort)
            if (std::optional<Error> mismatch = processorMismatch(session))
                return *mismatch;
        return ModelHandle(std::make_shared<OrtModel>(std::move(session)));
    } catch (const std::exception& e) {
        return failure(e);
    }
}

Expected<Done> compileToOrt(const QString& onnxPath, const QString& ortPath,
                            const SessionSettings& settings) {
    if (fileKindOf(onnxPath) == FileKind::other)
        return Error{notRegularFileMessage(onnxPath)};
    try {
        const std::string out = nativePath(ortPath);
        Ort::SessionOptions options = compileOptions(settings, out);
        const std::string in = nativePath(onnxPath);
        Ort::Session session(environment(), in.c_str(), options);
        return Done{};
    } catch (const std::exception& e) {
        return failure(e);
    }
}

Expected<Done> compileBytesToOrt(const QByteArray& onnxModel, const QString& ortPath,
                                 const SessionSettings& settings) {
    try {
        const std::string out = nativePath(ortPath);
        Ort::SessionOptions options = compileOptions(settings, out);
        Ort::Session session(environment(), onnxModel.constData(),
                             static_cast<size_t>(onnxModel.size()), options);
        return Done{};
    } catch (const std::exception& e) {
        return failure(e);
    }
}

} // namespace skivo::runtime
