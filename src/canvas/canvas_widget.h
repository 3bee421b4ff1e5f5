#pragma once
// CanvasWidget: the view in the middle of the main window that shows the photo, the mask
// overlay, the brush ring and the before/after split, and turns pointer, wheel, gesture and
// key input into strokes, zoom and pan. It owns the view's state (zoom, pan, split) and
// repaints when that, the document, the brush or the compare mode changes.
#include "canvas/canvas_geometry.h"
#include "canvas/canvas_painter.h"
#include "editor/document.h"
#include "canvas/view_state.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QWidget>
#include <optional>

namespace skivo {

class MaskStore;
class Editor;

class CanvasWidget : public QWidget {
    Q_OBJECT
  public:
    explicit CanvasWidget(Editor* editor, QWidget* parent = nullptr);
    ~CanvasWidget() override;

    using Geometry = CanvasGeometry;
    // How this view shows the photo, with every view command.
    ViewState& view();
    const ViewState& view() const;
    // The photo's rectangle and scale in this view; nothing without a photo.
    std::optional<Geometry> geometry() const { return view().geometry(); }
    // Stamps the brush along a to b (image pixels) and repaints what it changed.
    void paintSegment(QPointF a, QPointF b);
    // The same with the eraser: takes paint away along a to b.
    void eraseSegment(QPointF a, QPointF b);

    // Pointer state, for the window and for tests.
    std::optional<QPointF> mousePoint() const;
    bool isPainting() const;
    bool isPanning() const;

    QSize sizeHint() const override { return {840, 540}; }

  signals:
    // The view's scale or the photo's size may have changed: what the zoom readout shows.
    void viewScaleChanged();

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    struct Private;
    // Repaints and re-chooses the cursor after the picture or the compare mode changed.
    void refreshLook();
    // The document changed: a new photo resets the view; another picture or mask is drawn.
    void onDocumentChange(Document::Changes changes);
    // Tells the readout when the scale or the photo's size differs from what it last heard.
    void noteScale();
    // The hand while Space is held or a drag pans, else the mode's cursor.
    void chooseCursor();
    // Space held or released: the hand replaces the brush ring meanwhile.
    void setSpaceHeld(bool held);
    // A drag that moves the view (Space, Alt or the middle button) is under way.
    bool dragPans() const;
    // Records the pointer (absent: outside) and repaints the brush ring where it was and is.
    void movePointer(std::optional<QPointF> p);
    void setSplitAt(QPointF p);
    // A stroke held by `button` from the view point p, painting or erasing; refused as the
    // editor refuses it. Its undo step is recorded as it begins.
    void startStroke(QPointF p, Qt::MouseButton button, bool erases);
    void strokeSegment(QPointF a, QPointF b); // the stroke's way
    void endStroke();
    void brushSegment(QPointF a, QPointF b,
                      QRect (MaskStore::*disc)(double, double, double, double));
    // Whether the ring shows the eraser: the stroke's way while one is held, else the mode.
    bool ringErases() const;
    // What the painter paints: this view's size, scale, photo place and brush ring.
    CanvasPainter::View paintedView() const;
    // Brings the overlay at view scale up to date over the image pixels `changed` and
    // repaints just that part of the view.
    void repaintMaskPixels(const QRegion& changed);
    QRegion brushRingRegion() const;
    // The brush ring's radius in view points.
    double ringRadius(const Geometry& g) const;

    Private* d;
};

} // namespace skivo
