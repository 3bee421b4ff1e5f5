// CanvasWidget: painting. Background, shadow, photo, overlay and ring (or the comparison)
// are drawn from pictures cached at view scale, so a stroke repaints only the few view
// points it changed and a repaint is a blit, not a scaled draw of the whole photo.
#include "canvas_decorations.h"
#include "canvas_widget.h"
#include "canvas_widget_p.h"
#include "skivo_model.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace skivo {

namespace {

SourcePixels sourceOf(const QImage& image) {
    return {image.constBits(), image.width(), image.height(), image.bytesPerLine(), true};
}

SourcePixels sourceOf(const MaskStore& mask) {
    return {mask.overlay(), int(mask.width()), int(mask.height()), qsizetype(mask.width() * 4),
            false};
}

qint64 keyOf(const MaskStore* mask) {
    return qint64(reinterpret_cast<quintptr>(mask));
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

} // namespace

void CanvasWidget::repaintMaskPixels(QRect changed) {
    const MaskStore* mask = d->model->mask();
    const auto g = geometry();
    if (!mask || !g || changed.isEmpty())
        return;
    const CacheLayout layout = cacheLayout(*g, QSize(int(mask->width()), int(mask->height())),
                                           QSizeF(size()), devicePixelRatioF());
    if (!d->overlay.holds(layout, keyOf(mask))) {
        update(); // the next paint rebuilds the overlay
        return;
    }
    const QRect device = d->overlay.refresh(changed, sourceOf(*mask));
    if (device.isEmpty())
        return;
    const qreal dpr = layout.dpr;
    const QRectF points(device.x() / dpr, device.y() / dpr, device.width() / dpr,
                        device.height() / dpr);
    update(points.toAlignedRect());
}

void CanvasWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor background = underPageColor(palette());
    const auto g = geometry();
    const QImage& current = d->model->currentQImage();
    if (!g || current.isNull()) {
        painter.fillRect(rect(), background);
        return;
    }
    const qreal dpr = devicePixelRatioF();
    const CacheLayout layout = cacheLayout(*g, current.size(), QSizeF(size()), dpr);
    const QRectF photoRect = snappedRect(layout);
    // The opaque photo covers its rectangle: fill only around it.
    const QRect covered(
        QPoint(int(std::ceil(photoRect.left())), int(std::ceil(photoRect.top()))),
        QPoint(int(std::floor(photoRect.right())) - 1, int(std::floor(photoRect.bottom())) - 1));
    painter.save();
    painter.setClipRegion(QRegion(rect()).subtracted(covered), Qt::IntersectClip);
    painter.fillRect(rect(), background);
    d->shadow.draw(painter, photoRect, dpr);
    painter.restore();

    const QImage& original = d->model->originalQImage();
    if (d->model->compare() && !original.isNull()) {
        const QRectF& r = g->rect;
        const double s = r.x() + r.width() * d->model->compareSplit;
        d->original.ensure(layout, sourceOf(original), original.cacheKey(), QImage::Format_RGB32);
        d->photo.ensure(layout, sourceOf(current), current.cacheKey(), QImage::Format_RGB32);
        painter.save();
        painter.setClipRect(QRectF(r.x(), r.y(), s - r.x(), r.height()), Qt::IntersectClip);
        d->original.draw(painter);
        painter.restore();
        painter.save();
        painter.setClipRect(QRectF(s, r.y(), r.right() - s, r.height()), Qt::IntersectClip);
        d->photo.draw(painter);
        painter.restore();
        painter.setRenderHint(QPainter::Antialiasing);
        drawSplitHandle(painter, r, s);
        const double top = std::max(r.y(), 0.0) + 10;
        drawCaption(painter, tr("Before"), QPointF(std::max(r.x(), 0.0) + 10, top), true);
        drawCaption(painter, tr("After"), QPointF(std::min(double(width()), r.right()) - 10, top),
                    false);
        return;
    }

    d->photo.ensure(layout, sourceOf(current), current.cacheKey(), QImage::Format_RGB32);
    d->photo.draw(painter);
    if (const MaskStore* mask = d->model->mask()) {
        // Kept up to date even while blank, so the first stamp of a stroke repaints little.
        if (!mask->hasPaint()) {
            d->overlay.ensureBlank(layout, keyOf(mask));
        } else {
            d->overlay.ensure(layout, sourceOf(*mask), keyOf(mask),
                              QImage::Format_ARGB32_Premultiplied);
            d->overlay.draw(painter);
        }
    }
    if (d->mousePoint && !d->panning) {
        painter.setRenderHint(QPainter::Antialiasing);
        drawBrushRing(painter, *d->mousePoint, ringRadius(*g), d->model->feather());
    }
}

} // namespace skivo
