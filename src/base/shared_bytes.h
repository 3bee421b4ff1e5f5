#pragma once
// A byte array with value semantics whose copies share storage until one of them is
// written (copy-on-write). Pictures, masks and undo snapshots are built on it, so
// recording a step or handing bytes to a worker copies nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace skivo {

class SharedBytes {
  public:
    SharedBytes() = default;
    explicit SharedBytes(size_t size, uint8_t fill = 0);
    explicit SharedBytes(std::vector<uint8_t> bytes);

    size_t size() const { return p_ ? p_->size() : 0; }
    bool empty() const { return size() == 0; }

    // Read access never copies. Returns nullptr when empty.
    const uint8_t* data() const { return p_ && !p_->empty() ? p_->data() : nullptr; }
    uint8_t operator[](size_t i) const { return (*p_)[i]; }

    // Write access: first detaches from every other copy (copies the bytes once when shared).
    uint8_t* mutableData();

    // The vector behind these bytes, for zero-copy wrappers that keep it alive.
    std::shared_ptr<const std::vector<uint8_t>> storage() const { return p_; }

    bool sharesStorageWith(const SharedBytes& other) const { return p_ && p_ == other.p_; }

    // Same length and same bytes.
    friend bool operator==(const SharedBytes& a, const SharedBytes& b);

  private:
    std::shared_ptr<std::vector<uint8_t>> p_;
};

} // namespace skivo
