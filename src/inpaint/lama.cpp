// One prediction: the photo and the mask encoded as the network declares them (pixel
// buffers or float arrays), the run, and the chosen output decoded back to RGBA bytes.
#include "inpaint/lama.h"

#include "inpaint/lama_io.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <new>

namespace skivo::Lama {
namespace {

using runtime::FeatureDescription;
using runtime::InputValue;

const FeatureDescription* findInput(const runtime::Model& model, const QString& name) {
    const std::string key = name.toStdString();
    for (const FeatureDescription& d : model.inputs())
        if (d.name == key)
            return &d;
    return nullptr;
}

// A dense n x n pixel buffer [1, n, n, C] in the constraint's format.
Expected<InputValue> encodeImage(uint32_t format, int64_t n, const uint8_t* rgba,
                                 const uint8_t* mask) {
    const size_t pixels = static_cast<size_t>(n * n);
    const int components = format == runtime::kL008 ? 1 : 4;
    if (rgba && components != 4) // a one-byte pixel cannot hold a colour
        return LamaError(QStringLiteral("Unsupported input pixel format."));
    InputValue v;
    v.isImage = true;
    v.shape = {1, n, n, components};
    try {
        v.bytes.resize(pixels * components);
    } catch (const std::bad_alloc&) {
        return LamaError(QStringLiteral("Couldn't allocate an input buffer."));
    }
    uint8_t* out = v.bytes.data();
    if (rgba) {
        // Byte positions of R, G, B and the opaque byte within one pixel.
        int r = 2, g = 1, b = 0, a = 3; // BGRA and every other four-byte format
        if (format == runtime::kRGBA) {
            r = 0, g = 1, b = 2, a = 3;
        } else if (format == runtime::kARGB32) {
            a = 0, r = 1, g = 2, b = 3;
        }
        for (size_t p = 0; p < pixels; ++p) {
            const uint8_t* in = rgba + 4 * p;
            uint8_t* px = out + 4 * p;
            px[r] = in[0];
            px[g] = in[1];
            px[b] = in[2];
            px[a] = 255;
        }
    } else if (components == 1) {
        std::copy(mask, mask + pixels, out);
    } else {
        for (size_t p = 0; p < pixels; ++p) {
            const uint8_t m = mask[p];
            uint8_t* px = out + 4 * p;
            px[0] = m;
            px[1] = m;
            px[2] = m;
            px[3] = 255;
        }
    }
    return v;
}

// A dense float array [1, channels, n, n]: the photo's planes in 0..1, or the mask as 0 / 1.
InputValue encodeArray(int64_t n, int channels, const uint8_t* rgba, const uint8_t* mask) {
    const size_t pixels = static_cast<size_t>(n * n);
    InputValue v;
    v.shape = {1, channels, n, n};
    v.floats.resize(pixels * channels);
    float* out = v.floats.data();
    if (rgba) {
        for (int c = 0; c < 3; ++c)
            for (size_t p = 0; p < pixels; ++p)
                out[c * pixels + p] = static_cast<float>(rgba[4 * p + c]) / 255.0f;
    } else {
        for (size_t p = 0; p < pixels; ++p)
            out[p] = mask[p] >= 128 ? 1.0f : 0.0f;
    }
    return v;
}

Expected<InputValue> feature(const FeatureDescription& d, int64_t n, int channels,
                             const uint8_t* rgba, const uint8_t* mask) {
    if (d.imageConstraint)
        return encodeImage(d.imageConstraint->pixelFormat, n, rgba, mask);
    return encodeArray(n, channels, rgba, mask);
}

Expected<std::vector<uint8_t>> decodeImage(const runtime::OutputValue& o, int64_t n) {
    const runtime::ImageConstraint& c = *o.image;
    const int64_t width = c.pixelFormat == runtime::kL008 ? 1 : 4;
    if (c.pixelsWide != n || c.pixelsHigh != n || o.bytes.empty() || o.bytesPerRow < n * width ||
        o.bytes.size() < static_cast<size_t>(o.bytesPerRow * n))
        return LamaError(QStringLiteral("Unexpected output size."));
    int r, g, b;
    switch (c.pixelFormat) {
    case runtime::kARGB32:
        r = 1, g = 2, b = 3;
        break;
    case runtime::kRGBA:
        r = 0, g = 1, b = 2;
        break;
    case runtime::kBGRA:
        r = 2, g = 1, b = 0;
        break;
    default:
        return LamaError(QStringLiteral("Unsupported output pixel format."));
    }
    std::vector<uint8_t> result(static_cast<size_t>(n * n * 4), 255);
    for (int64_t y = 0; y < n; ++y) {
        const uint8_t* row = o.bytes.data() + y * o.bytesPerRow;
        uint8_t* dst = result.data() + y * n * 4;
        for (int64_t x = 0; x < n; ++x) {
            const uint8_t* q = row + 4 * x;
            dst[4 * x] = q[r];
            dst[4 * x + 1] = q[g];
            dst[4 * x + 2] = q[b];
        }
    }
    return result;
}

uint8_t toByte(float x) {
    if (!(x < 255.0f))
        return 255;
    if (x < 0.0f)
        return 0;
    return static_cast<uint8_t>(x); // truncation toward zero
}

QString shapeText(const std::vector<int64_t>& shape) {
    QStringList dims;
    for (int64_t d : shape)
        dims.append(QString::number(d));
    return QLatin1Char('[') + dims.join(QLatin1String(", ")) + QLatin1Char(']');
}

// Planar [1, 3, n, n] (how the network is bound) or interleaved [1, n, n, 3]; any other
// shape would put the pixels in the wrong places, so it is refused.
Expected<std::vector<uint8_t>> decodeArray(const runtime::OutputValue& o, int64_t n) {
    const std::vector<float>& v = *o.array;
    const size_t plane = static_cast<size_t>(n * n);
    if (v.size() < 3 * plane)
        return LamaError(QStringLiteral("Unsupported model output."));
    const bool planar = o.shape == std::vector<int64_t>{1, 3, n, n};
    if (!planar && o.shape != std::vector<int64_t>{1, n, n, 3})
        return LamaError(QStringLiteral("The model's output has shape %1; Skivo needs %2.")
                             .arg(shapeText(o.shape), shapeText({1, 3, n, n})));
    // A broken network answers NaN or infinity; painted as white or black it would pass for
    // a result.
    if (!std::all_of(v.begin(), v.begin() + 3 * plane, [](float x) { return std::isfinite(x); }))
        return LamaError(QStringLiteral("The model produced invalid values."));
    // Outputs in 0..1 are stretched to 0..255; outputs already in 0..255 are taken as they are.
    const float largest = *std::max_element(v.begin(), v.begin() + 3 * plane);
    const float scale = largest > 1.5f ? 1.0f : 255.0f;
    std::vector<uint8_t> result(plane * 4, 255);
    for (size_t p = 0; p < plane; ++p)
        for (size_t c = 0; c < 3; ++c)
            result[4 * p + c] = toByte(scale * (planar ? v[c * plane + p] : v[3 * p + c]));
    return result;
}

} // namespace

Expected<std::vector<uint8_t>> predict(const runtime::Model& model, const uint8_t* rgba,
                                       const uint8_t* mask, const runtime::StopSwitch* stop) {
    Expected<LamaIO> io = LamaIO::bind(model);
    if (!io)
        return io.error();
    const int64_t n = io->size;
    const FeatureDescription* imageInput = findInput(model, io->imageName);
    const FeatureDescription* maskInput = findInput(model, io->maskName);
    if (!imageInput || !maskInput) // bind took the names from these very descriptions
        return LamaError(QStringLiteral("Unexpected model inputs (need an image and a mask)."));

    Expected<InputValue> image = feature(*imageInput, n, 3, rgba, nullptr);
    if (!image)
        return image.error();
    Expected<InputValue> maskValue = feature(*maskInput, n, 1, nullptr, mask);
    if (!maskValue)
        return maskValue.error();

    std::map<std::string, InputValue> inputs;
    inputs.emplace(io->imageName.toStdString(), std::move(image).value());
    inputs.emplace(io->maskName.toStdString(), std::move(maskValue).value());

    const Expected<runtime::Outputs> outputs = model.predict(inputs, stop);
    if (!outputs)
        return outputs.error();

    const auto found = outputs->find(io->outputName.toStdString());
    if (found == outputs->end())
        return LamaError(QStringLiteral("The model returned no output."));
    const runtime::OutputValue& out = found->second;
    if (out.image)
        return decodeImage(out, n);
    if (out.array)
        return decodeArray(out, n);
    return LamaError(QStringLiteral("Unsupported model output."));
}

} // namespace skivo::Lama
