#pragma once
// ErasePass: what one successful erase did at working size, kept so that the same pass can
// be applied again to the photo at its full size.
#include "inpaint/crop_box.h"
#include "base/shared_bytes.h"

#include <vector>

namespace skivo {

struct ErasePass {
    Inpainter::Crop crop; // the crop the network saw, in working-picture pixels
    SharedBytes
        prediction;       // kNetworkSide x kNetworkSide x 3, the network's 8-bit sRGB output (RGB)
    SharedBytes coverage; // crop.width x crop.height: the user's soft mask over the crop,
                          // before thresholding (the bytes the blend weights came from)
};

using ErasePasses = std::vector<ErasePass>; // in the order they were made

} // namespace skivo
