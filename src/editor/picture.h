#pragma once
// Picture: one picture of the document, as its pixels and as a drawable image of those very
// bytes, made together once and never changed; the same picture is the same storage, so
// telling two apart costs nothing. Undo steps keep the picture whole, so undoing brings back
// the drawable image the canvas has cached.
#include "imaging/pixel_image.h"

#include <QImage>

namespace skivo {

class Picture : public PixelImage {
  public:
    Picture() = default;
    // From the pixels, which the drawable image shares.
    Picture(PixelImage pixels) // NOLINT: a picture is its pixels
        : PixelImage(std::move(pixels)), drawable_(makeQImage(*this)) {}

    const QImage& drawable() const { return drawable_; }
    bool isSameAs(const PixelImage& other) const { return data.sharesStorageWith(other.data); }

  private:
    QImage drawable_;
};

} // namespace skivo
