// The binding of a network's inputs and output over any description a model file can make:
// names of any bytes, image features of any size and format, arrays of any rank and shape.
#include "inpaint/lama_io.h"
#include "inpaint/model_runtime.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <set>
#include <string>
#include <vector>

namespace {

using skivo::runtime::FeatureDescription;

class DescribedModel : public skivo::runtime::Model {
  public:
    std::vector<FeatureDescription> in;
    std::vector<FeatureDescription> out;

    const std::vector<FeatureDescription>& inputs() const override { return in; }
    const std::vector<FeatureDescription>& outputs() const override { return out; }
    skivo::Expected<skivo::runtime::Outputs>
    predict(const std::map<std::string, skivo::runtime::InputValue>&,
            const skivo::runtime::StopSwitch*) const override {
        return skivo::Error{QStringLiteral("A described model does not predict.")};
    }
};

// Dimensions are mostly small or the ones that matter (-1, 1, 3, 512), sometimes anything.
int64_t dimension(FuzzedDataProvider& bytes) {
    static constexpr int64_t kTypical[] = {-1, 0, 1, 3, 4, 256, 512, 1024};
    if (bytes.ConsumeBool())
        return bytes.PickValueInArray(kTypical);
    return bytes.ConsumeIntegral<int64_t>();
}

FeatureDescription feature(FuzzedDataProvider& bytes) {
    FeatureDescription d;
    // Any bytes: ONNX Runtime hands on the names a model file holds (see uniqueNames).
    d.name = bytes.ConsumeRandomLengthString(24);
    d.dataType = bytes.ConsumeRandomLengthString(8);
    switch (bytes.ConsumeIntegralInRange(0, 2)) {
    case 0: {
        static constexpr uint32_t kFormats[] = {skivo::runtime::kARGB32, skivo::runtime::kRGBA,
                                                skivo::runtime::kBGRA, skivo::runtime::kL008};
        skivo::runtime::ImageConstraint image;
        image.pixelFormat = bytes.ConsumeBool() ? bytes.PickValueInArray(kFormats)
                                                : bytes.ConsumeIntegral<uint32_t>();
        image.pixelsHigh = dimension(bytes);
        image.pixelsWide = dimension(bytes);
        d.imageConstraint = image;
        break;
    }
    case 1: {
        skivo::runtime::MultiArrayConstraint array;
        const int rank = bytes.ConsumeIntegralInRange(0, 6);
        for (int i = 0; i < rank; ++i)
            array.shape.push_back(dimension(bytes));
        d.multiArrayConstraint = array;
        break;
    }
    default: // not a tensor
        break;
    }
    return d;
}

bool uniqueNames(const std::vector<FeatureDescription>& features) {
    std::set<std::string> names;
    for (const FeatureDescription& d : features)
        if (!names.insert(d.name).second)
            return false;
    return true;
}

bool namedIn(const std::vector<FeatureDescription>& features, const QString& name) {
    for (const FeatureDescription& d : features)
        if (d.name == name.toStdString())
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider bytes(data, size);
    DescribedModel model;
    const int inputs = bytes.ConsumeIntegralInRange(0, 6);
    const int outputs = bytes.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < inputs; ++i)
        model.in.push_back(feature(bytes));
    for (int i = 0; i < outputs; ++i)
        model.out.push_back(feature(bytes));
    if (!uniqueNames(model.in) || !uniqueNames(model.out))
        return -1; // ONNX Runtime refuses such a model before anything binds it

    const skivo::Expected<skivo::LamaIO> io = skivo::LamaIO::bind(model);
    // A binding names two different inputs and an existing output, at the pipeline's side,
    // each a name that goes back to the model's bytes unchanged.
    if (io) {
        if (io->size != skivo::kNetworkSide || io->imageName == io->maskName ||
            io->outputName.isNull() || !namedIn(model.in, io->imageName) ||
            !namedIn(model.in, io->maskName) || !namedIn(model.out, io->outputName))
            __builtin_trap();
    } else if (io.error().message.isEmpty()) {
        __builtin_trap();
    }
    return 0;
}
