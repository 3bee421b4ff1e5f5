#include "canvas/drop_shadow.h"

#include <QPainter>
#include <cmath>

namespace skivo {

namespace {
constexpr double kSigma = 6.0;          // a blur of 12 points
constexpr double kReach = 3.0 * kSigma; // beyond this the shadow is invisible
constexpr double kOpacity = 0.35;
constexpr QPointF kOffset{0.0, 2.0};
} // namespace

void DropShadow::build(qreal dpr) {
    dpr_ = dpr;
    const int reach = int(std::ceil(kReach * dpr));
    edge_ = 2 * reach; // a corner piece: the fade outside the box and as much inside it
    const int size = 2 * edge_ + 1;
    // A box from `reach` to `size - reach`, blurred by a Gaussian: separable, in closed form.
    std::vector<double> profile(size);
    const double sigma = kSigma * dpr;
    const double b0 = reach, b1 = size - reach;
    for (int i = 0; i < size; ++i) {
        const double x = i + 0.5;
        profile[i] =
            0.5 * (std::erf((x - b0) / (sigma * M_SQRT2)) - std::erf((x - b1) / (sigma * M_SQRT2)));
    }
    tile_ = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(tile_.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const int a = int(std::lround(255.0 * kOpacity * profile[x] * profile[y]));
            row[x] = uint32_t(a) << 24;
        }
    }
}

void DropShadow::draw(QPainter& painter, QRectF box, qreal dpr) {
    if (tile_.isNull() || dpr_ != dpr)
        build(dpr);
    box.translate(kOffset);
    const double reach = std::ceil(kReach * dpr) / dpr;
    const double corner = edge_ / dpr;
    const QRectF outer = box.adjusted(-reach, -reach, reach, reach);
    const double e = edge_;
    const double n = tile_.width();
    if (outer.width() < 2 * corner || outer.height() < 2 * corner) {
        painter.drawImage(outer, tile_); // too small to split: a stretched blur is close enough
        return;
    }
    const double midW = outer.width() - 2 * corner;
    const double midH = outer.height() - 2 * corner;
    const double l = outer.left(), t = outer.top();
    const double r = outer.right() - corner, b = outer.bottom() - corner;
    // Corners, then the four edges stretched along their length; the centre lies under the photo.
    painter.drawImage(QRectF(l, t, corner, corner), tile_, QRectF(0, 0, e, e));
    painter.drawImage(QRectF(r, t, corner, corner), tile_, QRectF(n - e, 0, e, e));
    painter.drawImage(QRectF(l, b, corner, corner), tile_, QRectF(0, n - e, e, e));
    painter.drawImage(QRectF(r, b, corner, corner), tile_, QRectF(n - e, n - e, e, e));
    painter.drawImage(QRectF(l + corner, t, midW, corner), tile_, QRectF(e, 0, 1, e));
    painter.drawImage(QRectF(l + corner, b, midW, corner), tile_, QRectF(e, n - e, 1, e));
    painter.drawImage(QRectF(l, t + corner, corner, midH), tile_, QRectF(0, e, e, 1));
    painter.drawImage(QRectF(r, t + corner, corner, midH), tile_, QRectF(n - e, e, e, 1));
}

} // namespace skivo
