#pragma once
// Shared by the inpainting tests: the common test support (isolated home, fixture paths),
// loaded fixture models, and uniform 512 x 512 buffers.
#include "isolated_test_main.h"
#include "inpaint/model_runtime.h"
#include "test_paths.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <vector>

namespace testing {

using skivo::test::fixture;

// The loaded model; a model that fails to load ends the test run with ONNX Runtime's message.
inline skivo::runtime::ModelHandle loadModel(const QString& path,
                                             const skivo::runtime::SessionSettings& settings = {}) {
    skivo::Expected<skivo::runtime::ModelHandle> model = skivo::runtime::load(path, settings);
    if (!model)
        qFatal("%s: %s", qPrintable(path), qPrintable(model.error().message));
    return std::move(model).value();
}

inline skivo::runtime::ModelHandle loadFixture(const QString& name) {
    return loadModel(fixture(name));
}

constexpr int kSide = 512;
constexpr size_t kPixels = size_t(kSide) * kSide;

// 512 x 512 RGBA bytes, every pixel (r, g, b, a).
inline std::vector<uint8_t> uniformPhoto(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> bytes(kPixels * 4);
    for (size_t p = 0; p < kPixels; ++p) {
        bytes[4 * p] = r;
        bytes[4 * p + 1] = g;
        bytes[4 * p + 2] = b;
        bytes[4 * p + 3] = a;
    }
    return bytes;
}

// A photo whose bytes vary from pixel to pixel and channel to channel.
inline std::vector<uint8_t> patternPhoto(int64_t width, int64_t height) {
    std::vector<uint8_t> bytes(size_t(width * height * 4));
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x) {
            uint8_t* px = bytes.data() + (y * width + x) * 4;
            px[0] = uint8_t(x * 7 + y);
            px[1] = uint8_t(y * 5 + 3 * x);
            px[2] = uint8_t((x ^ y) * 3);
            px[3] = uint8_t(x + 11 * y);
        }
    return bytes;
}

} // namespace testing
