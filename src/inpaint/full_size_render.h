#pragma once
// The erase passes made on the working picture, applied again to the photo at its full size:
// each pass's crop mapped onto the photo, its prediction and soft coverage resampled onto
// that crop, the prediction converted into the photo's colours and depth, and the same blend
// as the working picture's. Outside every pass's coverage the photo's decoded samples are
// kept exactly; its alpha band is never changed.
#include "inpaint/erase_pass.h"
#include "base/expected.h"
#include "imaging/image_source.h"
#include "imaging/image_writer.h"
#include "base/shared_bytes.h"
#include "imaging/vips_wrap.h"

#include <cstdint>
#include <optional>

namespace skivo {

inline const char* const kUnsupportedFullSize =
    "Skivo can't render this photo at its full size: only grey, RGB and CMYK photos with 8 or "
    "16 bits a sample can be.";
inline const char* const kCouldntRenderFullSize =
    "Couldn't apply the erase passes to the photo at its full size.";
inline const char* const kFullSizeMaskMismatch = "The mask doesn't match the photo's full size.";

struct FullSizeJob {
    ImageSource photo;                           // the photo as opened
    int64_t workingWidth = 0, workingHeight = 0; // the working picture the passes were made on
    ErasePasses passes;                          // the passes in effect, in order
    // skivo-cli with a mask at the photo's full size: the user's coverage at the upright full
    // size (one byte a pixel); when set it drives the blend of every pass in place of the
    // pass's scaled coverage.
    std::optional<SharedBytes> fullSizeMask;
};

// A pass's crop on the photo at full size. Working pixel i covers [i, i + 1) of the working
// picture, which is [i * fullWidth / workingWidth, ...) of the photo (each axis on its own):
// the crop's edges are mapped so and rounded to the nearest whole pixel, which keeps them
// within half a pixel of the exact ones, at least one pixel wide, inside the photo.
Inpainter::Crop fullSizeCrop(const Inpainter::Crop& crop, int64_t workingWidth,
                             int64_t workingHeight, int64_t fullWidth, int64_t fullHeight);

// The photo decoded at full size, upright, in its own colour space, depth and alpha, with
// each pass blended in; it carries the photo's metadata. Computed lazily where possible:
// with passes, the photo is decoded into memory once, each pass's crop is cut out, blended
// and inserted back, and the result is computed as it is written.
Expected<VipsImagePtr> renderFullSize(const FullSizeJob& job);

// renderFullSize, then writePhotoFile: the result written to `path` in the options' format
// with the photo's metadata, computed as it is written. Errors: the render's, or the
// writer's (each naming the file). Any thread.
Expected<Done> exportFullSize(const FullSizeJob& job, const QString& path,
                              const ExportOptions& options);

} // namespace skivo
