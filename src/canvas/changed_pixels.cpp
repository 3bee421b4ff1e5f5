/*
 * Copies a clamped rectangle of the mask's coverage, then scans the mask against that copy and
 * turns the differences into a region. The copy is packed at the rectangle's width while the
 * mask's rows lie a full mask width apart, so both methods convert between the strides. The mask
 * compared must keep the copied one's dimensions, as the rectangle isn't clamped again.
 */
#include "canvas/changed_pixels.h"

#include "imaging/mask_store.h"

#include <cstring>
#include <utility>

namespace skivo {

namespace {

using Runs = std::vector<std::pair<int, int>>; // [first, end) columns

// The runs of differing bytes in one row; columns relative to the row's start.
void differingRuns(const uint8_t* a, const uint8_t* b, int width, Runs& out) {
    // Differences at columns 2, 3 and 6 give [2, 4) and [6, 7).
    out.clear();
    int x = 0;
    while (x < width) {
        while (x < width && a[x] == b[x])
            ++x;
        if (x == width)
            break;
        const int first = x;
        while (x < width && a[x] != b[x])
            ++x;
        out.emplace_back(first, x);
    }
}

} // namespace

ChangedPixels::ChangedPixels(const MaskStore& mask, QRect rect)
    : rect_(rect & QRect(0, 0, int(mask.width()), int(mask.height()))) {
    if (rect_.isEmpty())
        return;
    before_.resize(size_t(rect_.width()) * rect_.height());
    const uint8_t* gray = mask.gray().data();
    for (int y = 0; y < rect_.height(); ++y)
        std::memcpy(before_.data() + size_t(y) * rect_.width(),
                    gray + (rect_.top() + y) * mask.width() + rect_.left(), size_t(rect_.width()));
}

QRegion ChangedPixels::changed(const MaskStore& mask) const {
    if (rect_.isEmpty())
        return {};
    // Rows with the same runs are joined into one band, so the region stays banded as
    // QRegion::setRects requires.
    std::vector<QRect> rects;
    Runs runs, band;
    int bandTop = 0;
    const auto closeBand = [&](int end) {
        for (const auto& [first, last] : band)
            rects.emplace_back(rect_.left() + first, rect_.top() + bandTop, last - first,
                               end - bandTop);
    };
    const uint8_t* gray = mask.gray().data();
    for (int y = 0; y < rect_.height(); ++y) {
        differingRuns(before_.data() + size_t(y) * rect_.width(),
                      gray + (rect_.top() + y) * mask.width() + rect_.left(), rect_.width(), runs);
        // Unchanged rows give an empty band, which closes without adding rectangles. If only rows
        // 2 to 4 differ, row 2 closes nothing and row 5 closes a band 3 high.
        if (runs != band) {
            closeBand(y);
            band.swap(runs);
            bandTop = y;
        }
    }
    // No later row closes the last band.
    closeBand(rect_.height());
    if (rects.empty())
        return {};
    QRegion region;
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

} // namespace skivo
