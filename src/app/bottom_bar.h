#pragma once
// The bar under the canvas: brush size and feather sliders with their readouts, the Paint /
// Erase paint toggle, Clear mask, the confirmation of finished work, the status text (the
// activity's message with what the system said, else the pass count) and the view readout. At
// any width from the window's smallest up nothing overlaps and no readout is cut: the texts
// move under the controls when they do not fit beside them.
#include "app/elided_label.h"

#include <QSize>
#include <QWidget>
#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace skivo {

class Editor;

class BottomBar : public QWidget {
    Q_OBJECT
  public:
    explicit BottomBar(Editor* editor, QWidget* parent = nullptr);

    // Sliders step finely in integers; these map them to the brush's doubles.
    static constexpr int kBrushSteps = 100; // per pixel
    static constexpr int kFeatherSteps = 1000;

    QSlider* brushSlider() const { return brush_; }
    QSlider* featherSlider() const { return feather_; }
    QLabel* brushReadout() const { return brushReadout_; }
    QLabel* featherReadout() const { return featherReadout_; }
    QToolButton* paintButton() const { return paint_; }
    QToolButton* eraserButton() const { return eraser_; }
    QPushButton* clearButton() const { return clear_; }
    // The texts: each shows what fits of its text, cut at the end, and the whole in its
    // tooltip.
    ElidedLabel* status() const { return status_; }
    ElidedLabel* notice() const { return notice_; }
    ElidedLabel* detail() const { return detail_; }
    // The view's zoom and the photo's size ("100%  3072 × 2048", or with the working size
    // when that is smaller, see photoSizeText); empty without a photo.
    QLabel* viewReadout() const { return view_; }
    // Shows the view's scale (view points per working pixel), the photo's full size and the
    // working picture's; nothing without a photo.
    void showView(std::optional<double> scale, QSize photo, QSize working);
    // The readout: the zoom against the photo as taken (100%: one photo pixel per point),
    // the sizes, and past the working picture's own size that it shows enlarged.
    static QString viewText(double scale, QSize photo, QSize working);
    static QString zoomText(double scale); // elided to kDetailWidth; the tooltip has it all

    static constexpr int kDetailWidth = 240;
    static constexpr int kNoticeWidth = 280;
    // What a message gets at least beside the controls before the texts move under them.
    static constexpr int kMessageRoom = 200;
    static constexpr int kSpacing = 18;

    // Whether the texts share the controls' row (else they have one of their own below).
    bool oneRow() const;
    QSize minimumSizeHint() const override;

    static QString brushText(double brushSize);
    static QString featherText(double feather);
    static QString passesText(qint64 passes);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refreshBrush();
    void refreshStatus(); // the message or the pass count, the confirmation, what is enabled
    bool fitsOneRow(int width) const;
    void arrange();

    Editor* editor_;
    QBoxLayout* rows_;
    QBoxLayout* top_;
    QWidget* controls_;
    QWidget* texts_; // the notice, status, detail and view readout
    QSlider* brush_;
    QSlider* feather_;
    QLabel* brushReadout_;
    QLabel* featherReadout_;
    QToolButton* paint_;
    QToolButton* eraser_;
    QPushButton* clear_;
    ElidedLabel* status_;
    ElidedLabel* notice_;
    ElidedLabel* detail_;
    QLabel* view_;
};

} // namespace skivo
