// The full-size render. The blend is the working picture's (blend_rule.h): this file is
// compiled with -ffp-contract=off.
#include "inpaint/full_size_render.h"

#include "inpaint/blend_rule.h"
#include "inpaint/inpainter.h"
#include "inpaint/lama_io.h"
#include "imaging/resample.h"
#include "imaging/source_decode.h"

#include <QRect>
#include <algorithm>
#include <cstring>
#include <vector>

namespace skivo {

namespace {

constexpr int kSide = static_cast<int>(kNetworkSide);

// a * b / c rounded to the nearest whole number (halves up), for a, b >= 0 and c > 0.
int64_t scaledRounded(int64_t a, int64_t b, int64_t c) {
    return (2 * a * b + c) / (2 * c);
}

// The crop's edges [from, from + length) mapped from `working` pixels onto `full` ones.
std::pair<int64_t, int64_t> mappedSpan(int64_t from, int64_t length, int64_t working,
                                       int64_t full) {
    int64_t start = std::clamp(scaledRounded(from, full, working), int64_t(0), full - 1);
    int64_t end = std::clamp(scaledRounded(from + length, full, working), start + 1, full);
    return {start, end - start};
}

Error renderFailure(const Error& cause) {
    return Error{QString::fromUtf8(kCouldntRenderFullSize), cause.message};
}

// The pass's coverage on the full-size crop: the full-size mask cut to it, or the pass's own
// coverage resampled onto it as the working pipeline resamples.
Expected<std::vector<uint8_t>> coverageOn(const FullSizeJob& job, const ErasePass& pass,
                                          const Inpainter::Crop& full, int64_t fullWidth) {
    if (job.fullSizeMask) {
        std::vector<uint8_t> cut(size_t(full.width * full.height));
        const uint8_t* mask = job.fullSizeMask->data();
        for (int64_t j = 0; j < full.height; ++j)
            std::memcpy(cut.data() + j * full.width, mask + (full.y + j) * fullWidth + full.x,
                        size_t(full.width));
        return cut;
    }
    const Inpainter::Crop& c = pass.crop;
    if (c.width < 1 || c.height < 1 || pass.coverage.size() != size_t(c.width * c.height))
        return Error{QStringLiteral("an erase pass's coverage doesn't match its crop")};
    std::vector<uint8_t> scaled(size_t(full.width * full.height), 0);
    const std::optional<Inpainter::Box> painted =
        Inpainter::boundingBox(pass.coverage.data(), c.width, c.height);
    if (!painted)
        return scaled;
    // Only the painted box is resampled, widened by more than the kernels reach (three
    // source pixels): beyond it every source pixel read is 0, and so is the result.
    const auto reach = [](int64_t lo, int64_t hi, int64_t from, int64_t to) {
        constexpr int64_t kReach = 4;
        const int64_t start = std::max<int64_t>(0, (lo - kReach) * to / from - 2);
        const int64_t end = std::min<int64_t>(to, (hi + 1 + kReach) * to / from + 2);
        return std::pair<int, int>(int(start), int(end - start));
    };
    const auto [x, width] = reach(painted->minX, painted->maxX, c.width, full.width);
    const auto [y, height] = reach(painted->minY, painted->maxY, c.height, full.height);
    const QRect area(x, y, width, height);
    Expected<std::vector<uint8_t>> resampled =
        resampleBandsArea(pass.coverage.data(), int(c.width), int(c.height), 1, int(full.width),
                          int(full.height), area);
    if (!resampled)
        return resampled.error();
    for (int j = 0; j < height; ++j)
        std::memcpy(scaled.data() + size_t(y + j) * size_t(full.width) + size_t(x),
                    resampled->data() + size_t(j) * size_t(width), size_t(width));
    return scaled;
}

// The pass's prediction resampled onto the full-size crop, only over `box` of it, as packed
// 8-bit sRGB. The RGBX form is the one the working pipeline resamples: each band on its own,
// so R, G and B are the very bytes of the working picture's scaling.
Expected<std::vector<uint8_t>> predictionOn(const ErasePass& pass, const Inpainter::Crop& full,
                                            const QRect& box) {
    const size_t pixels = size_t(kSide) * kSide;
    if (pass.prediction.size() != pixels * 3)
        return Error{QStringLiteral("an erase pass's prediction isn't 512 x 512 RGB")};
    std::vector<uint8_t> rgbx(pixels * 4, 255);
    const uint8_t* rgb = pass.prediction.data();
    for (size_t p = 0; p < pixels; ++p)
        std::memcpy(rgbx.data() + 4 * p, rgb + 3 * p, 3);
    Expected<std::vector<uint8_t>> scaled =
        resampleBandsArea(rgbx.data(), kSide, kSide, 4, int(full.width), int(full.height), box);
    if (!scaled)
        return scaled.error();
    const size_t area = size_t(box.width()) * size_t(box.height());
    std::vector<uint8_t> packed(area * 3);
    for (size_t p = 0; p < area; ++p)
        std::memcpy(packed.data() + 3 * p, scaled->data() + 4 * p, 3);
    return packed;
}

// Blends `prediction` (colour bands only) into `photo` (every band) over the box, under the
// coverage of the whole full-size crop; alpha and pixels of coverage 0 keep their samples.
template <class Sample>
void blendBox(Sample* photo, const Sample* prediction, const vips::Layout& layout,
              const uint8_t* coverage, int64_t coverageWidth, const QRect& box) {
    const Blend::Weights& w = Blend::Weights::table();
    const int bands = layout.bands;
    const int colourBands = bands - (layout.alpha ? 1 : 0);
    for (int j = 0; j < box.height(); ++j) {
        const uint8_t* m = coverage + (box.y() + j) * coverageWidth + box.x();
        for (int l = 0; l < box.width(); ++l) {
            if (m[l] == 0)
                continue;
            const float f = w.f[m[l]];
            const float keep = w.keep[m[l]];
            const size_t p = size_t(j) * size_t(box.width()) + size_t(l);
            Sample* px = photo + p * bands;
            const Sample* pq = prediction + p * colourBands;
            for (int k = 0; k < colourBands; ++k)
                px[k] = Blend::blendSample<Sample>(f, keep, px[k], pq[k]);
        }
    }
}

// The area's samples blended in memory and a picture with them inserted; `photo` is the
// picture so far (every earlier pass in it).
template <class Sample>
Expected<VipsImagePtr>
blendedInto(VipsImage* photo, const vips::Layout& layout, const std::vector<uint8_t>& prediction,
            const std::vector<uint8_t>& coverage, const Inpainter::Crop& full, const QRect& box) {
    const int x = int(full.x) + box.x();
    const int y = int(full.y) + box.y();
    const size_t area = size_t(box.width()) * size_t(box.height());
    const int colourBands = layout.bands - (layout.alpha ? 1 : 0);

    const vips::Image srgb =
        vips::fromMemory(prediction.data(), prediction.size(), box.width(), box.height(), 3);
    if (!srgb)
        return srgb.error();
    const vips::Image converted = vips::srgbIntoSpaceOf(srgb->get(), photo);
    if (!converted)
        return converted.error();
    std::vector<Sample> predicted(area * size_t(colourBands));
    if (Expected<Done> done = vips::writeSamplesInto(converted->get(), predicted.data(),
                                                     predicted.size() * sizeof(Sample));
        !done)
        return done.error();

    const vips::Image cut = vips::extractArea(photo, x, y, box.width(), box.height());
    if (!cut)
        return cut.error();
    std::vector<Sample> samples(area * size_t(layout.bands));
    if (Expected<Done> done =
            vips::writeSamplesInto(cut->get(), samples.data(), samples.size() * sizeof(Sample));
        !done)
        return done.error();

    blendBox<Sample>(samples.data(), predicted.data(), layout, coverage.data(), full.width, box);

    const vips::Image blended =
        vips::fromSamplesCopy(samples.data(), samples.size() * sizeof(Sample), box.width(),
                              box.height(), layout.bands, int(sizeof(Sample)));
    if (!blended)
        return blended.error();
    return vips::insert(photo, blended->get(), x, y);
}

// The picture with one more pass in it; the same picture when the pass covers nothing here.
Expected<VipsImagePtr> withPass(VipsImagePtr picture, const vips::Layout& layout,
                                const FullSizeJob& job, const ErasePass& pass) {
    const vips::Shape shape = vips::shapeOf(picture.get());
    const Inpainter::Crop full =
        fullSizeCrop(pass.crop, job.workingWidth, job.workingHeight, shape.width, shape.height);
    Expected<std::vector<uint8_t>> coverage = coverageOn(job, pass, full, shape.width);
    if (!coverage)
        return coverage.error();
    const std::optional<Inpainter::Box> painted =
        Inpainter::boundingBox(coverage->data(), full.width, full.height);
    if (!painted)
        return picture;
    const QRect box(int(painted->minX), int(painted->minY), int(painted->maxX - painted->minX + 1),
                    int(painted->maxY - painted->minY + 1));
    Expected<std::vector<uint8_t>> prediction = predictionOn(pass, full, box);
    if (!prediction)
        return prediction.error();
    if (layout.sampleBytes == 2)
        return blendedInto<uint16_t>(picture.get(), layout, *prediction, *coverage, full, box);
    return blendedInto<uint8_t>(picture.get(), layout, *prediction, *coverage, full, box);
}

} // namespace

Inpainter::Crop fullSizeCrop(const Inpainter::Crop& crop, int64_t workingWidth,
                             int64_t workingHeight, int64_t fullWidth, int64_t fullHeight) {
    const auto [x, width] = mappedSpan(crop.x, crop.width, workingWidth, fullWidth);
    const auto [y, height] = mappedSpan(crop.y, crop.height, workingHeight, fullHeight);
    return Inpainter::Crop{x, y, width, height};
}

Expected<VipsImagePtr> renderFullSize(const FullSizeJob& job) {
    Expected<VipsImagePtr> decoded = decodeFullSize(job.photo, job.passes.empty());
    if (!decoded || job.passes.empty())
        return decoded;
    VipsImagePtr picture = std::move(decoded).value();
    const vips::Layout layout = vips::layoutOf(picture.get());
    if (layout.colours == vips::Colours::unsupported)
        return Error{QString::fromUtf8(kUnsupportedFullSize)};
    const vips::Shape shape = vips::shapeOf(picture.get());
    if (job.fullSizeMask && job.fullSizeMask->size() != size_t(shape.width) * size_t(shape.height))
        return Error{QString::fromUtf8(kFullSizeMaskMismatch)};
    if (job.workingWidth < 1 || job.workingHeight < 1)
        return renderFailure(Error{QStringLiteral("no working size")});
    for (const ErasePass& pass : job.passes) {
        Expected<VipsImagePtr> next = withPass(std::move(picture), layout, job, pass);
        if (!next)
            return renderFailure(next.error());
        picture = std::move(next).value();
    }
    return picture;
}

Expected<Done> exportFullSize(const FullSizeJob& job, const QString& path,
                              const ExportOptions& options) {
    const Expected<VipsImagePtr> photo = renderFullSize(job);
    if (!photo)
        return photo.error();
    return writePhotoFile(photo->get(), readPhotoMetadata(job.photo.bytes()), path, options);
}

} // namespace skivo
