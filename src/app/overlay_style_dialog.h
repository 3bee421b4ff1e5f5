#pragma once
// View > Mask Overlay…: the colour and opacity the painted mask shows in. Until the user
// chooses a colour, each photo gets the one of the offered colours that its own pixels are
// furthest from, so the paint stands out on a red flower as on a green lawn. A choice applies
// at once to the open photo's mask and to every later one, and is kept in the settings
// ("view/maskColour", "view/maskOpacity").
#include "imaging/pixel_image.h"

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
    // The offered colour (an index of colourNames()) that the fewest of the picture's pixels
    // lie near: the overlay's colour for it while the user has chosen none.
    static int contrastingColour(const PixelImage& picture);
    // For a photo just opened: its contrasting colour, unless the user chose one, on its mask.
    static void suitPhoto(Editor& editor);

  private:
    void apply();

    Editor* editor_;
    QWidget* canvas_;
    QComboBox* colour_;
    QSlider* opacity_;
    QLabel* percent_;
};

} // namespace skivo
