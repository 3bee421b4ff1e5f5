#pragma once
// Which mask pixels a run of brush stamps changed: the coverage inside a rectangle is kept
// before the stamps and compared after them, row by row. A stamp raises only part of its
// disc (the leading edge of a stroke), so repainting just those pixels instead of the
// stamps' bounding box is what keeps a magnified stroke cheap.
#include <QRect>
#include <QRegion>
#include <cstdint>
#include <vector>

namespace skivo {

class MaskStore;

class ChangedPixels {
  public:
    // Keeps the coverage of `mask` inside `rect` (image pixels; clamped to the mask).
    ChangedPixels(const MaskStore& mask, QRect rect);

    QRect rect() const { return rect_; }
    // The pixels inside the rectangle whose coverage differs now (image pixels).
    QRegion changed(const MaskStore& mask) const;

  private:
    QRect rect_;
    std::vector<uint8_t> before_;
};

} // namespace skivo
