#pragma once
// The middle of the window: the canvas, with the placeholder, the busy panel and the drop
// highlight layered over it. It is the drop target for photos.
#include <QWidget>

namespace skivo {

class BusyOverlay;
class CanvasWidget;
class DropHighlight;
class Placeholder;
class SkivoModel;

class CanvasArea : public QWidget {
    Q_OBJECT
  public:
    explicit CanvasArea(SkivoModel* model, QWidget* parent = nullptr);

    CanvasWidget* canvas() const { return canvas_; }
    Placeholder* placeholder() const { return placeholder_; }
    BusyOverlay* busyOverlay() const { return busy_; }
    DropHighlight* dropHighlight() const { return highlight_; }
    bool dropTargeted() const { return dropTargeted_; }

  signals:
    void openRequested();

  protected:
    void resizeEvent(QResizeEvent*) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void refresh();
    void setDropTargeted(bool on);
    void placeOverlays();

    SkivoModel* model_;
    CanvasWidget* canvas_;
    Placeholder* placeholder_;
    BusyOverlay* busy_;
    DropHighlight* highlight_;
    bool dropTargeted_ = false;
};

} // namespace skivo
