#pragma once
// CanvasWidget: the view in the middle of the main window that shows the photo, the mask
// overlay, the brush ring and the before/after split, and turns pointer, wheel, gesture and
// key input into strokes, zoom and pan. It installs the editor model's redraw hook and
// refreshes on every published change of the model.
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace skivo {

class SkivoModel;

class CanvasWidget : public QWidget {
    Q_OBJECT
  public:
    explicit CanvasWidget(SkivoModel* model, QWidget* parent = nullptr);
    ~CanvasWidget() override;

    struct Geometry {
        QRectF rect;  // the photo in view coordinates
        double scale; // view points per image pixel
    };
    std::optional<Geometry> geometry() const;
    void zoom(double factor, QPointF around);

  private:
    struct Private;
    Private* d;
};

} // namespace skivo
