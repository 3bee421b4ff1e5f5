#pragma once
// A number for the mask as the canvas last saw it, the overlay cache's key. It changes when the
// store or the storage of its coverage changes, as a new photo, an undo, a redo, a clear or an
// erase does (the canvas hears of those through the document's changes). The canvas's
// own stamps are adopted without a change, since the canvas brings the cache up to date
// itself.
#include <QtGlobal>
#include <cstdint>
#include <memory>
#include <vector>

namespace skivo {

class MaskStore;

class MaskGeneration {
  public:
    // The generation of `mask` (may be null) now: a new one when it is not the mask last seen.
    qint64 of(const MaskStore* mask);
    // The generation last handed out.
    qint64 current() const { return generation_; }
    // Takes `mask` as it is now for the current generation.
    void adopt(const MaskStore* mask);

  private:
    bool seen(const MaskStore* mask) const;

    const MaskStore* store_ = nullptr;
    // Weak, so that the cache keeps no coverage alive; while the control block lives no other
    // storage can be mistaken for this one.
    std::weak_ptr<const std::vector<uint8_t>> storage_;
    qint64 generation_ = 0;
};

} // namespace skivo
