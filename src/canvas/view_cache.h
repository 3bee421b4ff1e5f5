#pragma once
// A picture kept at view scale: the photo (or the mask overlay) resampled once to the device
// pixels its rectangle covers, so a redraw is a plain blit instead of a scaled draw of the
// whole photo. Reduced photos are cached whole (panning then needs no rebuild); magnified
// ones only where they are visible, which bounds the cache by the view's size.
#include "canvas/canvas_geometry.h"
#include "canvas/view_sampler.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

class QPainter;

namespace skivo {

struct CacheLayout {
    QPoint origin; // the photo's top-left corner in device pixels of the view
    QSize span;    // the photo's size in device pixels
    QRect window;  // the cached part, relative to origin
    QSize source;  // the photo's size in pixels
    bool nearest;  // magnified: pixels show as squares
    qreal dpr;

    // Same pixels in the cache; only the position on screen may differ.
    bool sameSampling(const CacheLayout& o) const {
        return span == o.span && window == o.window && source == o.source && nearest == o.nearest &&
               dpr == o.dpr;
    }
};

// The layout for a photo of `photo` pixels placed by `g` in a view of `view` points.
CacheLayout cacheLayout(const CanvasGeometry& g, QSize photo, QSizeF view, qreal dpr);

class ViewCache {
  public:
    // Makes the cache hold `src` (identified by `sourceKey`) under `layout`: a full rebuild
    // when the sampling, the source or the validity changed, else only the position moves.
    void ensure(const CacheLayout& layout, const SourcePixels& src, qint64 sourceKey,
                QImage::Format format);
    // Fills the cache with transparency (a source known to be blank) under `layout`.
    void ensureBlank(const CacheLayout& layout, qint64 sourceKey);
    bool holds(const CacheLayout& layout, qint64 sourceKey) const {
        return valid_ && key_ == sourceKey && layout_.sameSampling(layout);
    }
    void invalidate() { valid_ = false; }

    // Brings the pixels that depend on the source pixels of `imageRegion` up to date, each
    // once. Returns the changed part in device pixels of the view (empty when the cache holds
    // none of it).
    QRegion refresh(const QRegion& imageRegion, const SourcePixels& src);

    // Blits the cache 1:1 onto the view's device pixels, only over `region` (view points),
    // one blit per rectangle.
    void draw(QPainter& painter, const QRegion& region) const { draw(painter, image_, region); }
    // The same for a picture of the cache's size and place (one composed from caches).
    void draw(QPainter& painter, const QImage& picture, const QRegion& region) const;

    const QImage& image() const { return image_; }
    // Counts full rebuilds, so that a picture composed from caches knows when to follow.
    quint64 revision() const { return revision_; }
    bool valid() const { return valid_ && !image_.isNull(); }
    bool magnified() const { return valid_ && layout_.nearest; }
    // The cache's top-left corner in device pixels of the view.
    QPoint deviceTopLeft() const { return layout_.origin + layout_.window.topLeft(); }

  private:
    bool rebuildNeeded(const CacheLayout& layout, qint64 sourceKey, QImage::Format format) const;
    void reshape(const CacheLayout& layout, qint64 sourceKey, QImage::Format format);

    bool valid_ = false;
    quint64 revision_ = 0;
    qint64 key_ = 0;
    CacheLayout layout_{};
    AxisTaps tx_;
    AxisTaps ty_;
    QImage image_;
};

} // namespace skivo
