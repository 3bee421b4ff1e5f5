#pragma once
// Every ONNX Runtime call of Skivo lives behind this interface (model_runtime.cpp): loading,
// compiling to the ORT format, reading input and output descriptions, making tensors and
// predicting. Failures are values carrying ONNX Runtime's own message.
#include "base/expected.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace skivo::runtime {

// Four-character pixel-format codes of image features.
enum PixelFormat : uint32_t {
    kARGB32 = 32,
    kRGBA = 0x52474241,
    kBGRA = 0x42475241,
    kL008 = 0x4C303038,
};

// An image feature: a uint8 tensor [1, H, W, C], C = 4 or 1 (NHWC, dense rows).
struct ImageConstraint {
    uint32_t pixelFormat = kBGRA; // C = 1: L008; C = 4: metadata "Image.BitmapPixelFormat"
    int64_t pixelsHigh = 0;       // H
    int64_t pixelsWide = 0;       // W
};

// Any other tensor. A dynamic dimension is -1.
struct MultiArrayConstraint {
    std::vector<int64_t> shape;
};

struct FeatureDescription {
    std::string name;
    std::string dataType; // the tensor's element type ("float32", "uint8", ...); "" if no tensor
    std::optional<ImageConstraint> imageConstraint;
    std::optional<MultiArrayConstraint> multiArrayConstraint;
};

// One input value handed to predict: either a dense uint8 pixel buffer (image feature) or a
// dense float32 array.
struct InputValue {
    std::vector<int64_t> shape;
    std::vector<uint8_t> bytes; // image feature
    std::vector<float> floats;  // multi-array
    bool isImage = false;
};

// One output value: a pixel buffer view or a multi-array (any numeric type read as float).
struct OutputValue {
    std::optional<ImageConstraint> image; // set when the output is an image feature
    std::vector<uint8_t> bytes;           // the image's pixels, dense rows
    int64_t bytesPerRow = 0;
    std::optional<std::vector<float>> array; // set when the output is a multi-array
    std::vector<int64_t> shape;              // the tensor's shape as the run produced it
};

using Outputs = std::map<std::string, OutputValue>;

// Session settings; the defaults are the ones Skivo uses.
struct SessionSettings {
    int intraOpThreads = 0; // 0 = the processors this process may use
    bool memoryArena = true;
    // Knobs the erase-speed benchmark sweeps (bench/erase_speed); Skivo keeps the defaults.
    int optimizationLevel = -1;     // -1 = Skivo's choice, else ONNX Runtime's 0, 1, 2 or 99
    bool allowSpinning = true;      // during a prediction only; threads sleep between them
    int interOpThreads = 0;         // 0 = ONNX Runtime's default
    bool parallelExecution = false; // ORT_PARALLEL instead of ORT_SEQUENTIAL
    std::string profilePrefix;      // non-empty: ONNX Runtime's per-node profile, JSON
    bool pinThreads = false;        // intra-op thread i on logical processor i (not the caller)
    bool memoryPattern = true;      // allocations planned from the first prediction
    bool denormalsAsZero = false;   // flush-to-zero and denormals-are-zero on the threads
};

// Ends a prediction early from another thread (ONNX Runtime's run termination): a prediction
// handed the switch fails with kPredictionStopped soon after stop(), at once when stop()
// came first. One switch serves one job; stop() and stopped() are safe from any thread.
class StopSwitch {
  public:
    StopSwitch();
    ~StopSwitch();
    StopSwitch(const StopSwitch&) = delete;
    StopSwitch& operator=(const StopSwitch&) = delete;

    void stop();
    bool stopped() const;

    struct Options; // ONNX Runtime's run options, known to model_runtime.cpp only
    Options& options() const { return *options_; }

  private:
    std::unique_ptr<Options> options_;
};

inline const char* const kPredictionStopped = "The prediction was stopped.";

// Failures of ONNX Runtime, told by their kind; the runtime's own text is the detail.
inline const char* const kModelUnreadable =
    "The file is damaged or isn't a model ONNX Runtime can read.";
inline const char* const kModelFileMissing = "The model file doesn't exist.";
inline const char* const kNoMemory = "There isn't enough memory for the model.";
inline const char* const kPredictionFailed = "The model failed while it ran.";
// A file compiled for a processor with other features (processor_features.h).
inline const char* const kCompiledForAnotherProcessor =
    "The model was compiled for another processor.";
inline QString unsupportedModelMessage(const QString& version) {
    return QStringLiteral("The model needs an operation that ONNX Runtime %1 doesn't support.")
        .arg(version);
}

class Model {
  public:
    virtual ~Model() = default;
    virtual const std::vector<FeatureDescription>& inputs() const = 0;
    virtual const std::vector<FeatureDescription>& outputs() const = 0;
    // Runs one prediction on the calling thread; safe to call from any one thread at a time.
    // Outputs that are not tensors are left out. `stop`, when given, can end it early.
    virtual Expected<Outputs> predict(const std::map<std::string, InputValue>& inputs,
                                      const StopSwitch* stop = nullptr) const = 0;
};

using ModelHandle = std::shared_ptr<const Model>;

// Whether the file is in the ORT format, by its content: its flatbuffer identifier "ORTM"
// at byte 4. A missing or unreadable file is not.
bool isOrtFormat(const QString& path);

// Loads an ONNX model (external-data files beside it allowed) or an ORT-format file on the
// CPU; the format is told by the content, not the name. An ORT-format file that records
// other processor features than this machine's is refused with kCompiledForAnotherProcessor
// before it could run; one without the record loads on any machine.
Expected<ModelHandle> load(const QString& path, const SessionSettings& settings = {});

// The version of the ONNX Runtime library loaded, e.g. "1.20.1".
QString runtimeVersion();

// Compiles an .onnx model into the ORT format at ortPath, at EXTENDED unless the settings
// name a level.
Expected<Done> compileToOrt(const QString& onnxPath, const QString& ortPath,
                            const SessionSettings& settings = {});

// The same for a whole serialised .onnx model in memory (one without external weights).
Expected<Done> compileBytesToOrt(const QByteArray& onnxModel, const QString& ortPath,
                                 const SessionSettings& settings = {});

} // namespace skivo::runtime
