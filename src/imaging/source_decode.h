#pragma once
// The steps every decode of an ImageSource starts with: the header read (no pixels), the
// refusal of absurd sizes, and libvips' upright thumbnail of page 0 at the capped side.
#include "expected.h"
#include "image_source.h"
#include "vips_wrap.h"

namespace skivo {

// The lazily decoded image; pixel errors surface later, when it is written out. Errors:
// kCouldntReadImage when the header (pixel width and height) cannot be read,
// kCouldntDecodeImage when the image is too large, maxSide < 1, or the thumbnail fails.
Expected<VipsImagePtr> decodeUpright(const ImageSource& source, int maxSide);

} // namespace skivo
