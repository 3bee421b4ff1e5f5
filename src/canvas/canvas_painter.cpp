/*
 * Paints the canvas from cached pictures: the surroundings first, then either the split comparison
 * or the photo with its mask overlay and brush ring. Each paint brings the caches it needs up to
 * date with ensure before drawing from them. Between paints, maskChanged patches the overlay cache
 * for the changed mask pixels and returns the view points to repaint. In magnified views both
 * paths go through compose, which keeps photo and overlay blended in one picture and uses the
 * caches' revisions to tell when it is stale.
 */
#include "canvas/canvas_painter.h"

#include "canvas/canvas_decorations.h"
#include "editor/editor.h"

#include <QCoreApplication>
#include <QPainter>
#include <cmath>

namespace skivo {

namespace {

SourcePixels sourceOf(const QImage& image) {
    // constBits leaves shared pixels shared, where bits would detach and copy them. The result
    // holds a bare pointer, so the image must outlive its use.
    return {image.constBits(), image.width(), image.height(), image.bytesPerLine(), true};
}

SourcePixels sourceOf(const MaskStore& mask) {
    // Rows are packed at four bytes a pixel: a mask 100 wide has a stride of 400.
    return {mask.overlay(), int(mask.width()), int(mask.height()), qsizetype(mask.width() * 4),
            false};
}

// The toolkit's under-page colour: the window colour a little darker, a neutral dark grey
// in dark themes and a light grey in light ones.
QColor underPageColor(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    return window.lightnessF() < 0.5 ? window.darker(140) : window.darker(112);
}

// The rectangle the cached pictures cover: the photo snapped to device pixels.
QRectF snappedRect(const CacheLayout& l) {
    return QRectF(l.origin.x() / l.dpr, l.origin.y() / l.dpr, l.span.width() / l.dpr,
                  l.span.height() / l.dpr);
}

QString tr(const char* text) {
    // A free function has no class context of its own, so the one the captions are looked up under
    // is spelled out.
    return QCoreApplication::translate("skivo::CanvasWidget", text);
}

} // namespace

void CanvasPainter::paint(QPainter& painter, const Editor& editor, const View& view,
                          const QRegion& region) {
    if (!view.geometry || !editor.document().current()) {
        painter.fillRect(QRectF(QPointF(), view.size), underPageColor(view.palette));
        return;
    }
    const QImage& current = editor.document().current()->drawable();
    const CacheLayout layout = cacheLayout(*view.geometry, current.size(), view.size, view.dpr);
    paintSurroundings(painter, view, layout);
    if (editor.compare() && editor.document().original()) {
        paintComparison(painter, editor, view, layout, region);
        return;
    }
    paintPhotoAndOverlay(painter, editor, layout, region);
    paintBrushRing(painter, editor, view, region);
}

void CanvasPainter::paintSurroundings(QPainter& painter, const View& view,
                                      const CacheLayout& layout) {
    const QRectF photoRect = snappedRect(layout);
    const QRect whole(QPoint(), view.size.toSize());
    // The opaque photo covers its rectangle: fill only around it.
    const QRect covered(
        QPoint(int(std::ceil(photoRect.left())), int(std::ceil(photoRect.top()))),
        QPoint(int(std::floor(photoRect.right())) - 1, int(std::floor(photoRect.bottom())) - 1));
    painter.save();
    // The shadow is drawn under this clip too, and the restore below lifts it before the photo is
    // drawn.
    painter.setClipRegion(QRegion(whole).subtracted(covered), Qt::IntersectClip);
    painter.fillRect(whole, underPageColor(view.palette));
    shadow_.draw(painter, photoRect, view.dpr);
    painter.restore();
}

void CanvasPainter::paintComparison(QPainter& painter, const Editor& editor, const View& view,
                                    const CacheLayout& layout, const QRegion& region) {
    const QImage& original = editor.document().original()->drawable();
    const QImage& current = editor.document().current()->drawable();
    const QRectF& r = view.geometry->rect;
    // The split is a fraction of the photo's width, not the view's: x = 100, width 400 and split
    // 0.25 put the line at 200, original to its left and current to its right.
    const double s = r.x() + r.width() * view.split;
    original_.ensure(layout, sourceOf(original), original.cacheKey(), QImage::Format_RGB32);
    photo_.ensure(layout, sourceOf(current), current.cacheKey(), QImage::Format_RGB32);
    painter.save();
    // Intersecting keeps any clip the painter already has. Each half needs its own save and
    // restore, since the two clips intersected would leave nothing to draw.
    painter.setClipRect(QRectF(r.x(), r.y(), s - r.x(), r.height()), Qt::IntersectClip);
    original_.draw(painter, region);
    painter.restore();
    painter.save();
    painter.setClipRect(QRectF(s, r.y(), r.right() - s, r.height()), Qt::IntersectClip);
    photo_.draw(painter, region);
    painter.restore();
    painter.setRenderHint(QPainter::Antialiasing);
    drawSplitHandle(painter, r, s);
    // Keeps the captions in view when the photo runs past its edges: a top at -50 still gives 10.
    const double top = std::max(r.y(), 0.0) + 10;
    drawCaption(painter, tr("Before"), QPointF(std::max(r.x(), 0.0) + 10, top), true);
    drawCaption(painter, tr("After"), QPointF(std::min(view.size.width(), r.right()) - 10, top),
                false);
}

void CanvasPainter::paintPhotoAndOverlay(QPainter& painter, const Editor& editor,
                                         const CacheLayout& layout, const QRegion& region) {
    const QImage& current = editor.document().current()->drawable();
    photo_.ensure(layout, sourceOf(current), current.cacheKey(), QImage::Format_RGB32);
    const MaskStore* mask = editor.document().mask();
    if (!mask) {
        photo_.draw(painter, region);
        return;
    }
    const qint64 key = maskGeneration_.of(mask);
    // Kept up to date even while blank, so the first stamp of a stroke repaints little.
    if (!mask->hasPaint())
        overlay_.ensureBlank(layout, key);
    else
        overlay_.ensure(layout, sourceOf(*mask), key, QImage::Format_ARGB32_Premultiplied);
    // The empty region reports no new changes, so this rebuilds a stale picture whole or accepts
    // the one at hand. On false the two layers are drawn one over the other instead.
    if (compose(QRegion())) {
        photo_.draw(painter, composed_, region);
        return;
    }
    photo_.draw(painter, region);
    overlay_.draw(painter, region);
}

// Brings composed_ up to date, with `device` the changed area in the view's device pixels. Returns
// false when there is no usable composite, and the caller must then draw the layers itself.
bool CanvasPainter::compose(const QRegion& device) {
    // Only magnified views, whose caches cover no more than the view: a reduced photo may be
    // cached whole, several times the view's size, and is cheap to draw as it is.
    if (!photo_.magnified()) {
        // Besides freeing the pixels, the null image has a size no valid photo cache matches, so
        // the next magnified view starts with a whole rebuild.
        composed_ = QImage();
        return false;
    }
    if (!photo_.valid() || !overlay_.valid() || photo_.image().size() != overlay_.image().size())
        return false;
    const bool whole = composed_.size() != photo_.image().size() ||
                       composedPhoto_ != photo_.revision() ||
                       composedOverlay_ != overlay_.revision();
    if (!whole && device.isEmpty())
        return true;
    if (whole) {
        // A deep copy, so that blending the overlay in leaves the photo cache as it was.
        composed_ = photo_.image().copy();
        composed_.setDevicePixelRatio(1); // drawn into and from by device pixels
        composedPhoto_ = photo_.revision();
        composedOverlay_ = overlay_.revision();
    }
    QPainter painter(&composed_);
    const QRect all(QPoint(), composed_.size());
    // Shifts view device pixels to the cache's own origin and trims what falls outside: with the
    // cache starting at x = 480, a change at 500 lands at 20.
    const QRegion parts = whole ? QRegion(all) : device.translated(-photo_.deviceTopLeft()) & all;
    for (const QRect& part : parts) {
        if (!whole) {
            // Puts the bare photo back before blending. Blending onto the old composite would add
            // to the overlay already there, and erased paint would never disappear. A whole
            // rebuild starts from the bare photo and skips this.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(part, photo_.image(), part);
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(part, overlay_.image(), part);
    }
    return true;
}

void CanvasPainter::paintBrushRing(QPainter& painter, const Editor& editor, const View& view,
                                   const QRegion& region) {
    if (!view.ring)
        return;
    // Only where the ring's strokes reach: most of a stroke's region is where the ring was.
    const BrushRing ring{view.ringRadius, editor.brush().feather(), view.ringErases};
    const QRegion reach = region & brushRingRegion(*view.ring, ring);
    ring_.draw(painter, *view.ring, ring, view.dpr, reach);
}

// An empty region means nothing needs repainting. No value means the overlay cache does not match
// this layout and mask, so the caller has to repaint the view and let the next paint rebuild it.
std::optional<QRegion> CanvasPainter::maskChanged(const Editor& editor, const View& view,
                                                  const QRegion& pixels) {
    const MaskStore* mask = editor.document().mask();
    if (!mask || !view.geometry || pixels.isEmpty())
        return QRegion();
    const CacheLayout layout = cacheLayout(
        *view.geometry, QSize(int(mask->width()), int(mask->height())), view.size, view.dpr);
    if (!overlay_.holds(layout, maskGeneration_.current()))
        return std::nullopt;
    const QRegion device = overlay_.refresh(pixels, sourceOf(*mask));
    // Must follow refresh, because it blends from the refreshed overlay image. The result is not
    // needed here: without a composite, the next paint draws the layers separately.
    compose(device);
    // The stamps may have moved the coverage into storage of its own; the cache follows it.
    maskGeneration_.adopt(mask);
    QRegion points;
    // Converts each rectangle by itself, so distant changes stay separate, and rounds outwards to
    // whole points: at a ratio of 2, device x 5 and width 4 span 2.5 to 4.5 and become 2 to 5.
    for (const QRect& r : device)
        points +=
            QRectF(r.x() / view.dpr, r.y() / view.dpr, r.width() / view.dpr, r.height() / view.dpr)
                .toAlignedRect();
    return points;
}

void CanvasPainter::noteModelChange(const Editor& editor) {
    // Called for its effect on maskGeneration_; the key it returns is not needed here.
    maskGeneration_.of(editor.document().mask());
}

} // namespace skivo
