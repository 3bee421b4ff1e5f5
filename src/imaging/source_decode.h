#pragma once
// The steps every decode of an ImageSource starts with: the header read (no pixels), the
// refusal of absurd sizes, and libvips' upright thumbnail of page 0 at the capped side, or
// page 0 at its full size.
#include "base/expected.h"
#include "imaging/image_source.h"
#include "imaging/vips_wrap.h"

namespace skivo {

// The lazily decoded image; pixel errors surface later, when it is written out. Errors:
// kCouldntReadImage when the header (pixel width and height) cannot be read,
// kCouldntDecodeImage when the image is too large, maxSide < 1, or the thumbnail fails.
Expected<VipsImagePtr> decodeUpright(const ImageSource& source, int maxSide);

// Page 0 at full size, upright, in its own bands, depth and colour space, with its metadata
// (the orientation tag removed once applied), held to the same pixel budgets. `readOnce`:
// the caller reads the image once from top to bottom, so an upright photo is decoded while
// it is read; otherwise it is decoded into memory first, and crops can be cut out of it.
// Errors as decodeUpright's; decoding errors of a lazily read photo surface when it is read.
Expected<VipsImagePtr> decodeFullSize(const ImageSource& source, bool readOnce);

} // namespace skivo
