// Binds a network's features to the photo, the mask and the result by fixed rules: the name
// "mask" (any case) or a single channel makes the mask, any other image or 3-D+ array input
// the photo, and the smallest output name is read.
#include "inpaint/lama_io.h"

#include <algorithm>
#include <optional>

namespace skivo {
namespace {

struct Examined {
    bool oneChannel = false;
};

// The role-relevant facts of one input, or nothing when the input takes no role. A
// dimension that is dynamic (-1) declares no size and leaves `size` as it was.
std::optional<Examined> examine(const runtime::FeatureDescription& d, int64_t& size) {
    if (d.imageConstraint) {
        if (d.imageConstraint->pixelsHigh >= 0)
            size = d.imageConstraint->pixelsHigh;
        return Examined{d.imageConstraint->pixelFormat == runtime::kL008};
    }
    if (d.multiArrayConstraint) {
        const std::vector<int64_t>& shape = d.multiArrayConstraint->shape;
        const size_t k = shape.size();
        if (k < 3)
            return std::nullopt;
        if (shape[k - 1] >= 0)
            size = shape[k - 1];
        return Examined{shape[k - 3] == 1};
    }
    return std::nullopt;
}

// A name Skivo can show and hand back to ONNX Runtime byte for byte: UTF-8 (so that it
// survives the trip through QString, and two names never become one) with no control
// characters (a line break or an escape in a message).
bool isPlainName(const std::string& name) {
    const QString text = QString::fromStdString(name);
    if (text.toStdString() != name)
        return false;
    return std::none_of(text.begin(), text.end(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool allPlainNames(const std::vector<runtime::FeatureDescription>& features) {
    return std::all_of(features.begin(), features.end(),
                       [](const auto& d) { return isPlainName(d.name); });
}

} // namespace

Expected<LamaIO> LamaIO::bind(const runtime::Model& model) {
    // Checked first: the other refusals may quote what the names told.
    if (!allPlainNames(model.inputs()) || !allPlainNames(model.outputs()))
        return LamaError(QString::fromUtf8(kOddFeatureName));
    LamaIO io;
    bool haveImage = false;
    bool haveMask = false;
    for (const runtime::FeatureDescription& d : model.inputs()) {
        const std::optional<Examined> e = examine(d, io.size);
        if (!e)
            continue;
        const QString name = QString::fromStdString(d.name);
        if (name.toLower().contains(QLatin1String("mask")) || e->oneChannel) {
            io.maskName = name;
            haveMask = true;
        } else {
            io.imageName = name;
            haveImage = true;
        }
    }
    if (!haveImage || !haveMask)
        return LamaError(QStringLiteral("Unexpected model inputs (need an image and a mask)."));

    const std::vector<runtime::FeatureDescription>& outputs = model.outputs();
    if (outputs.empty())
        return LamaError(QStringLiteral("The model has no outputs."));
    // std::string compares unsigned bytes, and UTF-8 byte order is code-point order.
    const auto smallest =
        std::min_element(outputs.begin(), outputs.end(),
                         [](const auto& a, const auto& b) { return a.name < b.name; });
    io.outputName = QString::fromStdString(smallest->name);
    // The pipeline always hands the network 512 x 512 buffers; a network of another side
    // would be fed the wrong amount of pixels, so it cannot be bound at all.
    if (io.size != kNetworkSide)
        return LamaError(QStringLiteral("The model's input side is %1 pixels; Skivo needs %2.")
                             .arg(io.size)
                             .arg(kNetworkSide));
    return io;
}

} // namespace skivo
