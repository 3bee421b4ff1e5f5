#pragma once
// A photo and its mask read for an erase: the working picture the network sees, the mask at
// that size, and the mask at the photo's full size when it was given so.
#include "base/expected.h"
#include "imaging/image_source.h"
#include "imaging/pixel_image.h"
#include "base/shared_bytes.h"

#include <QString>
#include <optional>

struct EraseInputs {
    skivo::ImageSource source;   // the photo as read, for the full-size result
    skivo::PixelImage photo;     // the working picture
    skivo::SharedBytes coverage; // photo.width x photo.height
    // The mask as given at the photo's upright full size, when that differs from the working
    // size; otherwise the working coverage is scaled up by the full-size render.
    std::optional<skivo::SharedBytes> fullSizeMask;
};

inline const char* const kEmptyMask = "The mask is empty; nothing to erase.";

// Whether the mask covers nothing at all (black, or transparent, everywhere): the erase would
// write the photo unchanged.
bool coversNothing(const EraseInputs& inputs);

// The photo first, then the mask: the first file that fails is the one reported. The mask
// must have the photo's upright full size or its working size; anything else is refused with
// both sizes named.
skivo::Expected<EraseInputs> readEraseInputs(const QString& image, const QString& mask);
