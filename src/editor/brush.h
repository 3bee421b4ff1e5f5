#pragma once
// Brush: what a stroke paints with, its diameter, its feather and whether it paints the mask
// or takes paint away. The one owner of these values and of their limits: every setter keeps
// what it is given within them, whoever gives it (the sliders, the bracket keys, the user's
// settings), and a value that is not a number leaves the brush as it was. GUI thread.
#include <QObject>

namespace skivo {

class Brush : public QObject {
    Q_OBJECT
  public:
    // The diameters (image pixels) a brush can have: what the slider and the bracket keys reach.
    static constexpr double kMinSize = 2.0;
    static constexpr double kMaxSize = 400.0;
    static constexpr double kDefaultSize = 48.0;
    // The soft share of the radius, from a hard edge (0) to soft all the way in (1).
    static constexpr double kMinFeather = 0.0;
    static constexpr double kMaxFeather = 1.0;
    static constexpr double kDefaultFeather = 0.35;

    explicit Brush(QObject* parent = nullptr) : QObject(parent) {}

    double size() const { return size_; }
    double feather() const { return feather_; }
    // Erase-paint mode: strokes take paint away from the mask instead of adding it.
    bool erases() const { return erases_; }

    // Within the limits: a smaller or larger value is the nearest limit; NaN changes nothing.
    void setSize(double size);
    void setFeather(double feather);
    void setErases(bool erases);

  signals:
    // Any of the three differs from before.
    void changed();

  private:
    double size_ = kDefaultSize;
    double feather_ = kDefaultFeather;
    bool erases_ = false;
};

} // namespace skivo
