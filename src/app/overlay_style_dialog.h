#pragma once
// View > Mask Overlay…: the colour and opacity the painted mask shows in, for photos where the
// red at 60 % is hard to see. A choice applies at once to the open photo's mask and to every
// later one, and is kept in the settings ("view/maskColour", "view/maskOpacity").
#include <QDialog>

class QComboBox;
class QLabel;
class QSlider;

namespace skivo {

class Editor;

class OverlayStyleDialog : public QDialog {
    Q_OBJECT
  public:
    // `canvas` is repainted after each change.
    OverlayStyleDialog(Editor* editor, QWidget* canvas, QWidget* parent = nullptr);

    QComboBox* colourBox() const { return colour_; }
    QSlider* opacitySlider() const { return opacity_; }

    // The colours offered, by name; the first is the default.
    static QStringList colourNames();
    static constexpr int kMinOpacity = 20;
    static constexpr int kMaxOpacity = 100;
    static constexpr int kDefaultOpacity = 60;
    // Sets the overlay's tint from the settings (unknown or out-of-range values give the
    // default); at start.
    static void restore();

  private:
    void apply();

    Editor* editor_;
    QWidget* canvas_;
    QComboBox* colour_;
    QSlider* opacity_;
    QLabel* percent_;
};

} // namespace skivo
