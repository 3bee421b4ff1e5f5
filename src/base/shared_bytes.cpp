#include "base/shared_bytes.h"

#include <cstring>

namespace skivo {

SharedBytes::SharedBytes(size_t size, uint8_t fill)
    : p_(std::make_shared<std::vector<uint8_t>>(size, fill)) {}

SharedBytes::SharedBytes(std::vector<uint8_t> bytes)
    : p_(std::make_shared<std::vector<uint8_t>>(std::move(bytes))) {}

uint8_t* SharedBytes::mutableData() {
    if (!p_ || p_->empty())
        return nullptr;
    // Any other holder (a copy, a snapshot, a QImage wrapping storage()) keeps the old bytes.
    if (p_.use_count() > 1)
        p_ = std::make_shared<std::vector<uint8_t>>(*p_);
    return p_->data();
}

bool operator==(const SharedBytes& a, const SharedBytes& b) {
    if (a.size() != b.size())
        return false;
    if (a.p_ == b.p_ || a.size() == 0)
        return true;
    return std::memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace skivo
