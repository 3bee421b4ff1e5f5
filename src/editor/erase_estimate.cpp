#include "editor/erase_estimate.h"

#include <algorithm>

namespace skivo {

void EraseEstimate::record(qint64 milliseconds) {
    // A prediction that took no measurable time still names a scale to move on.
    expectedMs_ = std::max<qint64>(milliseconds, 1);
}

std::optional<double> EraseEstimate::fraction(qint64 elapsedMs) const {
    if (!expectedMs_)
        return std::nullopt;
    const double share = double(std::max<qint64>(elapsedMs, 0)) / double(*expectedMs_);
    return kCeiling * std::min(share, 1.0);
}

} // namespace skivo
