#pragma once
// The bar under the canvas: brush size and feather sliders with their readouts, the Paint /
// Erase paint toggle, Clear mask,
// the confirmation of finished work, and the status text (the model's message with what the
// system said, else the pass count).
#include <QSize>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace skivo {

class SkivoModel;

class BottomBar : public QWidget {
    Q_OBJECT
  public:
    explicit BottomBar(SkivoModel* model, QWidget* parent = nullptr);

    // Sliders step finely in integers; these map them to the model's doubles.
    static constexpr int kBrushSteps = 100; // per pixel
    static constexpr int kFeatherSteps = 1000;

    QSlider* brushSlider() const { return brush_; }
    QSlider* featherSlider() const { return feather_; }
    QLabel* brushReadout() const { return brushReadout_; }
    QLabel* featherReadout() const { return featherReadout_; }
    QToolButton* paintButton() const { return paint_; }
    QToolButton* eraserButton() const { return eraser_; }
    QPushButton* clearButton() const { return clear_; }
    QLabel* status() const { return status_; }
    QLabel* notice() const { return notice_; }
    QLabel* detail() const { return detail_; }
    // The view's zoom and the photo's size ("100%  3072 × 2048", or with the working size
    // when that is smaller, see photoSizeText); empty without a photo.
    QLabel* viewReadout() const { return view_; }
    // Shows the view's scale (view points per working pixel), the photo's full size and the
    // working picture's; nothing without a photo.
    void showView(std::optional<double> scale, QSize photo, QSize working);
    static QString zoomText(double scale); // elided to kDetailWidth; the tooltip has it all

    static constexpr int kDetailWidth = 240;

    static QString brushText(double brushSize);
    static QString featherText(double feather);
    static QString passesText(qint64 passes);

  private:
    void refresh();

    SkivoModel* model_;
    QSlider* brush_;
    QSlider* feather_;
    QLabel* brushReadout_;
    QLabel* featherReadout_;
    QToolButton* paint_;
    QToolButton* eraser_;
    QPushButton* clear_;
    QLabel* status_;
    QLabel* notice_;
    QLabel* detail_;
    QLabel* view_;
};

} // namespace skivo
