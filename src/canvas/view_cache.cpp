/*
 * Decides which part of the scaled photo to keep and holds it as an image in device pixels. ensure
 * and ensureBlank either just move the cached picture or go through reshape, which renews the taps
 * and the image before pixels are written. refresh reuses those taps to redo the pixels behind
 * changed source areas, so it does nothing until a layout has been set.
 */
#include "canvas/view_cache.h"

#include "canvas/region_blit.h"

#include <QPainter>
#include <cmath>

namespace skivo {

namespace {
// Caching the whole reduced photo costs at most this many times the view's own pixels.
constexpr qint64 kWholeCacheFactor = 4;
} // namespace

CacheLayout cacheLayout(const CanvasGeometry& g, QSize photo, QSizeF view, qreal dpr) {
    CacheLayout l;
    l.origin = QPoint(int(std::lround(g.rect.x() * dpr)), int(std::lround(g.rect.y() * dpr)));
    l.span = QSize(std::max(1, int(std::lround(g.rect.width() * dpr))),
                   std::max(1, int(std::lround(g.rect.height() * dpr))));
    l.source = photo;
    l.nearest = g.scale >= 1.0;
    l.dpr = dpr;
    const QSize viewDevice(int(std::ceil(view.width() * dpr)), int(std::ceil(view.height() * dpr)));
    const QRect whole(QPoint(0, 0), l.span);
    const qint64 spanArea = qint64(l.span.width()) * l.span.height();
    const qint64 viewArea = qint64(viewDevice.width()) * viewDevice.height();
    // A reduced photo spanning 2000 x 1500 in a 1000 x 800 view has 3,000,000 pixels against a
    // limit of 3,200,000 and is kept whole. Otherwise the view is moved into the photo's
    // coordinates: an origin at x = -300 makes the window start at 300.
    if (!l.nearest && spanArea <= kWholeCacheFactor * std::max<qint64>(viewArea, 1))
        l.window = whole;
    else
        l.window = whole & QRect(-l.origin, viewDevice);
    return l;
}

bool ViewCache::rebuildNeeded(const CacheLayout& layout, qint64 sourceKey,
                              QImage::Format format) const {
    return !holds(layout, sourceKey) || image_.format() != format;
}

void ViewCache::reshape(const CacheLayout& layout, qint64 sourceKey, QImage::Format format) {
    ++revision_;
    layout_ = layout;
    key_ = sourceKey;
    valid_ = true;
    const QRect w = layout.window;
    // The taps cover the window alone, so their indices are also pixel coordinates in image_;
    // refresh relies on this.
    tx_ = AxisTaps(layout.span.width(), w.x(), std::max(w.width(), 0), layout.source.width(),
                   layout.nearest);
    ty_ = AxisTaps(layout.span.height(), w.y(), std::max(w.height(), 0), layout.source.height(),
                   layout.nearest);
    // An image of the right size and format is reused with its old pixels, so the caller has to
    // overwrite all of it.
    if (image_.size() != w.size() || image_.format() != format)
        image_ = w.isEmpty() ? QImage() : QImage(w.size(), format);
    image_.setDevicePixelRatio(layout.dpr);
}

void ViewCache::ensure(const CacheLayout& layout, const SourcePixels& src, qint64 sourceKey,
                       QImage::Format format) {
    if (!rebuildNeeded(layout, sourceKey, format)) {
        // The origin is no part of sameSampling, so it must be stored here or the picture would be
        // drawn at its former place.
        layout_.origin = layout.origin;
        return;
    }
    reshape(layout, sourceKey, format);
    if (!image_.isNull())
        resampleRegion(src, tx_, ty_, image_.rect(), image_);
}

void ViewCache::ensureBlank(const CacheLayout& layout, qint64 sourceKey) {
    constexpr QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    if (!rebuildNeeded(layout, sourceKey, format)) {
        layout_.origin = layout.origin;
        return;
    }
    reshape(layout, sourceKey, format);
    if (!image_.isNull())
        image_.fill(Qt::transparent);
}

QRegion ViewCache::refresh(const QRegion& imageRegion, const SourcePixels& src) {
    if (!valid_ || image_.isNull() || imageRegion.isEmpty())
        return {};
    // Neighbouring source pixels share destination pixels when the picture is reduced: gather
    // the destination first so that none is resampled twice.
    QRegion region;
    for (const QRect& r : imageRegion) {
        // QRect::right() is inclusive while dependents takes a half-open range, hence the + 1. An
        // empty result means these sources touch nothing in the window.
        const auto [x0, x1] = tx_.dependents(r.left(), r.right() + 1);
        const auto [y0, y1] = ty_.dependents(r.top(), r.bottom() + 1);
        if (x0 < x1 && y0 < y1)
            region += QRect(x0, y0, x1 - x0, y1 - y0);
    }
    for (const QRect& r : region)
        resampleRegion(src, tx_, ty_, r, image_);
    // From window indices to device pixels of the view.
    return region.translated(layout_.origin + layout_.window.topLeft());
}

void ViewCache::draw(QPainter& painter, const QImage& picture, const QRegion& region) const {
    if (valid_ && !picture.isNull())
        blitOver(painter, picture, deviceTopLeft(), layout_.dpr, region);
}

} // namespace skivo
