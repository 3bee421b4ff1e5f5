#pragma once
// Resampling of a 4-byte-per-pixel photo buffer onto device pixels of the view, region by
// region, so the canvas can keep the photo and the mask overlay at view scale and bring a
// small part up to date after a brush stamp. Magnified pictures use nearest neighbour (pixels
// show as squares); reduced ones are area-averaged (bilinear where device pixels are finer
// than photo pixels), which is what high-quality downscaling gives.
#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <vector>

namespace skivo {

// Which source pixels, with which weights, make each destination pixel along one axis.
class AxisTaps {
  public:
    AxisTaps() = default;
    // Destination pixels [windowStart, windowStart + windowLength) of a span of `spanLength`
    // device pixels that shows `sourceLength` source pixels end to end.
    AxisTaps(int spanLength, int windowStart, int windowLength, int sourceLength, bool nearest);

    int length() const { return static_cast<int>(first_.size()); }
    bool nearest() const { return nearest_; }
    int first(int i) const { return first_[i]; }
    int count(int i) const { return count_[i]; }
    const float* weights(int i) const { return weights_.data() + offset_[i]; }
    int lastSource(int i) const { return first_[i] + count_[i] - 1; }
    // Destination pixels (window indices) whose value depends on sources [s0, s1).
    std::pair<int, int> dependents(int s0, int s1) const;

  private:
    bool nearest_ = true;
    std::vector<int> first_;
    std::vector<int> count_;
    std::vector<int> offset_;
    std::vector<float> weights_;
};

// A view of a source buffer: R, G, B, A (or X) bytes per pixel, rows `stride` bytes apart.
struct SourcePixels {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    qsizetype stride = 0;
    bool opaque = false; // the fourth byte is filler: the result is forced opaque
};

// Fills `region` (destination pixel coordinates, within dest's size) of `dest`
// (Format_RGB32 or Format_ARGB32_Premultiplied, sized tx.length() x ty.length()).
void resampleRegion(const SourcePixels& src, const AxisTaps& tx, const AxisTaps& ty, QRect region,
                    QImage& dest);

} // namespace skivo
