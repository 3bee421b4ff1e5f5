/*
 * Hands out a number for a mask that goes up by one whenever the mask's address or its coverage
 * storage differs from the pair last adopted.
 */
#include "canvas/mask_generation.h"

#include "imaging/mask_store.h"

namespace skivo {

bool MaskGeneration::seen(const MaskStore* mask) const {
    if (mask != store_)
        return false;
    if (!mask)
        return true;
    const auto storage = mask->gray().storage();
    // Neither ordering before the other means one control block, even if the remembered storage
    // has expired.
    return !storage_.owner_before(storage) && !storage.owner_before(storage_);
}

qint64 MaskGeneration::of(const MaskStore* mask) {
    if (!seen(mask)) {
        adopt(mask);
        ++generation_;
    }
    return generation_;
}

void MaskGeneration::adopt(const MaskStore* mask) {
    store_ = mask;
    storage_ = mask ? mask->gray().storage() : nullptr;
}

} // namespace skivo
