/*
 * Holds the zoom, pan and split and emits changed only when a setter really alters something. The
 * zoom and pan commands end in set, which limits the zoom, while reset writes its fixed values
 * directly. Commands that hold a photo point in place get their pan from zoomedAbout.
 */
#include "canvas/view_state.h"

#include <algorithm>

namespace skivo {

namespace {
constexpr double kZoomStep = 1.25;
} // namespace

std::optional<CanvasGeometry> ViewState::geometry() const {
    if (!photo_)
        return std::nullopt;
    return canvasGeometry(view_, *photo_, zoom_, pan_);
}

void ViewState::setViewSize(QSizeF size) {
    if (size == view_)
        return;
    view_ = size;
    emit changed();
}

void ViewState::setPhotoSize(std::optional<QSizeF> size) {
    if (size == photo_)
        return;
    photo_ = size;
    emit changed();
}

void ViewState::set(double zoom, QPointF pan) {
    // Limiting comes before the comparison, so a further zoom step at the limit with an unchanged
    // pan emits nothing.
    zoom = clampedZoom(zoom);
    if (zoom == zoom_ && pan == pan_)
        return;
    zoom_ = zoom;
    pan_ = pan;
    emit changed();
}

void ViewState::reset() {
    // Compared before the fields are overwritten, so that one signal covers all three.
    const bool same = zoom_ == 1.0 && pan_.isNull() && split_ == 0.5;
    zoom_ = 1.0;
    pan_ = QPointF(0, 0);
    split_ = 0.5;
    if (!same)
        emit changed();
}

void ViewState::zoomIn() {
    if (photo_)
        zoomBy(kZoomStep, viewCentre());
    else
        set(zoom_ * kZoomStep, pan_);
}

void ViewState::zoomOut() {
    if (photo_)
        zoomBy(1 / kZoomStep, viewCentre());
    else
        set(zoom_ / kZoomStep, pan_);
}

void ViewState::fit() {
    set(1.0, QPointF(0, 0));
}

void ViewState::actualSize(double enlarged) {
    // The factor is relative to the present scale: at scale 0.25 and enlarged 1 it is 4.
    if (const std::optional<CanvasGeometry> g = geometry())
        zoomBy(enlarged / g->scale, viewCentre());
}

void ViewState::zoomBy(double factor, QPointF around) {
    if (!photo_)
        return;
    const ZoomAndPan next = zoomedAbout(view_, *photo_, zoom_, pan_, factor, around);
    set(next.zoom, next.pan);
}

void ViewState::panBy(QPointF delta) {
    set(zoom_, pan_ + delta);
}

void ViewState::show(double zoom, QPointF pan) {
    set(zoom, pan);
}

void ViewState::setCompareSplit(double share) {
    share = std::clamp(share, 0.0, 1.0);
    if (share == split_)
        return;
    split_ = share;
    emit changed();
}

} // namespace skivo
