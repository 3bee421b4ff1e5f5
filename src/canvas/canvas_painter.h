#pragma once
// What the canvas paints, step by step: the under-page background and the photo's shadow,
// then the photo with the mask overlay and the brush ring, or the before/after comparison.
// Photo, original and overlay are drawn from pictures cached at view scale, so a stroke
// repaints only the few view points it changed and a repaint is a blit, not a scaled draw
// of the whole photo. Each cache is kept until what it shows changes: another picture,
// another mask content, another zoom, pan, view size or scale factor.
#include "canvas/canvas_geometry.h"
#include "canvas/drop_shadow.h"
#include "canvas/mask_generation.h"
#include "canvas/ring_picture.h"
#include "canvas/view_cache.h"

#include <QPalette>
#include <QPointF>
#include <QRegion>
#include <QSizeF>
#include <optional>

class QPainter;

namespace skivo {

class Editor;

class CanvasPainter {
  public:
    // The view being painted.
    struct View {
        QSizeF size; // points
        qreal dpr = 1;
        QPalette palette;
        std::optional<CanvasGeometry> geometry; // none without a photo
        double split = 0.5;                     // the before/after split, a share of the width
        std::optional<QPointF> ring;            // the brush ring's centre, while it shows
        double ringRadius = 0;                  // points
        bool ringErases = false;                // the ring of the eraser
    };

    // Paints `region` (view points) of the view.
    void paint(QPainter& painter, const Editor& editor, const View& view, const QRegion& region);
    // After the canvas's own stamps changed the mask pixels `pixels`: brings the overlay up
    // to date there and returns the view points to repaint. Nothing when the overlay is not
    // current (the next paint rebuilds it, so everything is to be repainted).
    std::optional<QRegion> maskChanged(const Editor& editor, const View& view,
                                       const QRegion& pixels);
    // The document changed its picture or its mask (not by the canvas's own stamps).
    void noteModelChange(const Editor& editor);

  private:
    void paintSurroundings(QPainter& painter, const View& view, const CacheLayout& layout);
    void paintComparison(QPainter& painter, const Editor& editor, const View& view,
                         const CacheLayout& layout, const QRegion& region);
    void paintPhotoAndOverlay(QPainter& painter, const Editor& editor, const CacheLayout& layout,
                              const QRegion& region);
    void paintBrushRing(QPainter& painter, const Editor& editor, const View& view,
                        const QRegion& region);

    // Brings the photo with the overlay over it up to date: wholly after either cache was
    // rebuilt, else over `device` (device pixels of the view) only. False when there is no
    // composition: a reduced view, or nothing of the photo cached.
    bool compose(const QRegion& device);

    ViewCache photo_;
    ViewCache original_;
    ViewCache overlay_;
    // The photo with the overlay over it, in the caches' place, so that a magnified repaint
    // is one plain blit per rectangle instead of a blit and a blend.
    QImage composed_;
    quint64 composedPhoto_ = 0; // the caches' revisions it was composed from
    quint64 composedOverlay_ = 0;
    MaskGeneration maskGeneration_;
    DropShadow shadow_;
    RingPicture ring_;
};

} // namespace skivo
