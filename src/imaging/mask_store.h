#pragma once
// MaskStore: what the user painted over the open photo. `gray` holds one coverage byte per
// pixel (shared copy-on-write with undo snapshots); `overlay` is its premultiplied tint,
// R, G, B, A per pixel, kept in step at every write so drawing it costs no conversion.
#include "base/shared_bytes.h"

#include <QRect>
#include <cstdint>
#include <memory>

namespace skivo {

class MaskStore {
  public:
    MaskStore(int64_t width, int64_t height); // both >= 1
    MaskStore(const MaskStore&) = delete;
    MaskStore& operator=(const MaskStore&) = delete;

    int64_t width() const { return width_; }
    int64_t height() const { return height_; }
    const SharedBytes& gray() const { return gray_; }
    bool hasPaint() const { return hasPaint_; }

    // The overlay buffer (4 * width * height bytes, constant address for the store's life).
    const uint8_t* overlay() const { return overlay_.get(); }

    // One soft disc by maximum blending; (x, y) in image pixels, radius in pixels, feather a
    // fraction of the radius. Returns the clamped pixel rectangle visited (empty when the
    // disc lies wholly outside), so the canvas can repaint just that.
    QRect stamp(double x, double y, double radius, double feather);
    // The eraser: the same disc takes paint away, coverage c becoming c x (1 - d / 255) for
    // the disc's value d (truncated, as the brush's values are). Leaves hasPaint as it is,
    // since it is a stroke's end that tells whether anything is left; returns the visited
    // rectangle as stamp does.
    QRect unstamp(double x, double y, double radius, double feather);
    // hasPaint = some coverage byte is non-zero, as after set; for the end of an eraser stroke.
    void refreshHasPaint();
    // Takes a snapshot's mask (at least width * height bytes) as the coverage.
    void set(const SharedBytes& bytes);
    void clear();

    // How the overlay shows full coverage: a colour (each share in [0, 1]) at an opacity.
    // One for the whole program, the GUI thread's; the default is a red at 60 %.
    struct Tint {
        float red = 1.0f;
        float green = 0.15f;
        float blue = 0.25f;
        float opacity = 0.6f;
    };
    // Takes effect for stores made from now on and for each store's retint(); every share is
    // held within [0, 1].
    static void setTint(const Tint& tint);
    static Tint currentTint();
    // Rewrites the overlay in the current tint. The coverage moves to storage of its own
    // (same bytes), so whoever keys a picture of the overlay on that storage draws it again.
    void retint();

    // The premultiplied tint of coverage c: out = R, G, B, A.
    static void tint(uint8_t c, uint8_t out[4]);

  private:
    int64_t width_;
    int64_t height_;
    SharedBytes gray_;
    bool hasPaint_ = false;
    std::unique_ptr<uint8_t[]> overlay_;
};

} // namespace skivo
