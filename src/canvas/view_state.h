#pragma once
// ViewState: how the canvas shows the photo: the zoom (a factor of the fitted scale), the pan
// (view points the photo's centre lies off the view's) and where the before/after split
// stands (a share of the photo's width from its left edge). It knows the view's size and the
// photo's, so every view command is its own: Zoom In, Zoom Out, Fit, Actual Size, zooming
// about a point and panning, each keeping the zoom within range. The canvas owns it and
// tells it the sizes; the menus, the toolbar and the canvas's input run its commands.
// GUI thread.
#include "canvas/canvas_geometry.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <optional>

namespace skivo {

class ViewState : public QObject {
    Q_OBJECT
  public:
    explicit ViewState(QObject* parent = nullptr) : QObject(parent) {}

    double zoom() const { return zoom_; }
    QPointF pan() const { return pan_; }
    double compareSplit() const { return split_; }
    // The photo's rectangle and scale in the view; nothing without a photo.
    std::optional<CanvasGeometry> geometry() const;

    void setViewSize(QSizeF size);
    void setPhotoSize(std::optional<QSizeF> size); // nothing: no photo

    // A new photo: fitted, centred, the split in the middle.
    void reset();
    // By a step about the view's centre, which stays on the same photo point; without a
    // photo the zoom alone changes.
    void zoomIn();
    void zoomOut();
    // Fitted and centred.
    void fit();
    // One pixel of the photo as taken per view point, about the view's centre; nothing
    // without a photo. `enlarged`: how many times the photo's size is the picture's shown
    // (the working picture of a large photo is smaller), so the picture shows enlarged by it.
    void actualSize(double enlarged = 1.0);
    // Multiplies the zoom by `factor` keeping the photo point under `around` (view points)
    // in place; nothing without a photo.
    void zoomBy(double factor, QPointF around);
    void panBy(QPointF delta);
    // Shows the photo at that zoom (held within range) and pan.
    void show(double zoom, QPointF pan);
    void setCompareSplit(double share); // held within [0, 1]

  signals:
    void changed();

  private:
    void set(double zoom, QPointF pan);
    QPointF viewCentre() const { return {view_.width() * 0.5, view_.height() * 0.5}; }

    double zoom_ = 1.0;
    QPointF pan_{0, 0};
    double split_ = 0.5;
    QSizeF view_;
    std::optional<QSizeF> photo_;
};

} // namespace skivo
