#include "model/bound_model.h"

#include "inpaint/lama.h"
#include "inpaint/lama_io.h"

#include <vector>

namespace skivo {

Expected<runtime::ModelHandle> loadBoundModel(const QString& path) {
    Expected<runtime::ModelHandle> model = runtime::load(path);
    if (!model)
        return model.error();
    // Only success matters here; io itself is dropped.
    if (auto io = LamaIO::bind(**model); !io)
        return io.error();
    return model;
}

namespace {

// Whether the output declares exactly what a prediction's decode takes: an n x n picture, or
// an array [1, 3, n, n] or [1, n, n, 3], whose batch may be dynamic (one photo in, one out).
bool declaresTheSize(const runtime::FeatureDescription& output, int64_t n) {
    if (output.imageConstraint)
        return output.imageConstraint->pixelsHigh == n && output.imageConstraint->pixelsWide == n;
    if (!output.multiArrayConstraint)
        return false;
    std::vector<int64_t> shape = output.multiArrayConstraint->shape;
    if (shape.size() != 4 || (shape[0] != 1 && shape[0] != -1))
        return false;
    shape[0] = 1;
    return shape == std::vector<int64_t>{1, 3, n, n} || shape == std::vector<int64_t>{1, n, n, 3};
}

} // namespace

Expected<Done> checkOutputSize(const runtime::Model& model, const runtime::StopSwitch* stop) {
    Expected<LamaIO> io = LamaIO::bind(model);
    if (!io)
        return io.error();
    const std::string name = io->outputName.toStdString();
    for (const runtime::FeatureDescription& output : model.outputs())
        if (output.name == name && declaresTheSize(output, io->size))
            return Done{};
    const size_t pixels = size_t(io->size * io->size);
    const std::vector<uint8_t> photo(pixels * 4, 0);
    const std::vector<uint8_t> mask(pixels, 0);
    const Expected<std::vector<uint8_t>> tried =
        Lama::predict(model, photo.data(), mask.data(), stop);
    if (!tried)
        return tried.error();
    return Done{};
}

} // namespace skivo
