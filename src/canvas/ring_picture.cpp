#include "canvas/ring_picture.h"

#include "canvas/canvas_decorations.h"
#include "canvas/region_blit.h"

#include <QPainter>
#include <cmath>

namespace skivo {

namespace {
// Larger pictures are not kept: 4096 x 4096 device pixels, 64 MB.
constexpr double kLargestSide = 4096;
// The strokes' reach beyond the radius in points: half the 3-point rim and antialiasing.
constexpr double kRim = 3.0;
} // namespace

bool RingPicture::prepare(const BrushRing& ring, qreal dpr) {
    if (ring == ring_ && dpr == dpr_)
        return !image_.isNull();
    ring_ = ring;
    dpr_ = dpr;
    reach_ = std::ceil((ring.radius + kRim) * dpr) + 1;
    const int side = int(2 * reach_) + 1;
    if (side > kLargestSide) {
        image_ = QImage();
        return false;
    }
    image_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
    image_.setDevicePixelRatio(dpr);
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    drawBrushRing(painter, QPointF(reach_, reach_) / dpr, ring);
    return true;
}

void RingPicture::draw(QPainter& painter, QPointF p, const BrushRing& ring, qreal dpr,
                       const QRegion& region) {
    // The centre goes to the nearest device pixel corner (a shift of at most half a device
    // pixel), so that one picture serves every pointer position.
    const QPointF whole(std::round(p.x() * dpr), std::round(p.y() * dpr));
    if (!prepare(ring, dpr)) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        drawBrushRing(painter, whole / dpr, ring);
        painter.restore();
        return;
    }
    blitOver(painter, image_, (whole - QPointF(reach_, reach_)).toPoint(), dpr, region);
}

} // namespace skivo
