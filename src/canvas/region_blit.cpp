/*
 * Copies a device-pixel picture onto the view one rectangle of the region at a time, each rounded
 * outward to whole device pixels and cut to the picture.
 */
#include "canvas/region_blit.h"

#include <QPainter>

namespace skivo {

void blitOver(QPainter& painter, const QImage& picture, QPoint topLeft, qreal dpr,
              const QRegion& region) {
    const QRect covered(topLeft, picture.size());
    for (const QRect& part : region) {
        // At dpr 1.5 a part at x 1 with width 1 spans 1.5 to 3 and becomes 1 to 3, so a partly
        // covered device pixel is still painted.
        const QRect target =
            QRectF(part.x() * dpr, part.y() * dpr, part.width() * dpr, part.height() * dpr)
                .toAlignedRect() &
            covered;
        if (target.isEmpty())
            continue;
        painter.drawImage(
            QRectF(target.x() / dpr, target.y() / dpr, target.width() / dpr, target.height() / dpr),
            picture, QRectF(target.translated(-topLeft)));
    }
}

} // namespace skivo
