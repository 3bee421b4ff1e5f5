/*
 * Derives fonts from the application font and dimmed colours from a widget's own palette, both
 * read at the moment of the call.
 */
#include "app/ui_style.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace skivo {

namespace {
QFont scaled(double factor) {
    QFont f = QApplication::font();
    // A font set in pixels reports a point size of -1, so its pixel size is scaled instead: 20
    // pixels at 0.9 becomes 18.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * factor);
    else
        f.setPixelSize(qRound(f.pixelSize() * factor));
    return f;
}
} // namespace

QFont calloutFont() {
    return scaled(1.0);
}
QFont captionFont() {
    return scaled(0.9);
}

QFont title2Font() {
    QFont f = scaled(1.45);
    f.setWeight(QFont::DemiBold);
    return f;
}

QColor secondaryTextColor(const QWidget* w) {
    const QPalette& p = w->palette();
    const QColor text = p.color(QPalette::WindowText);
    const QColor back = p.color(QPalette::Window);
    // Halfway between text and background reads as dimmed on light and dark palettes alike.
    return QColor((text.red() * 55 + back.red() * 45) / 100,
                  (text.green() * 55 + back.green() * 45) / 100,
                  (text.blue() * 55 + back.blue() * 45) / 100);
}

void setTextColor(QWidget* w, const QColor& c, bool keepWhenDisabled) {
    QPalette p = w->palette();
    // The disabled group is left alone, so a disabled widget still greys out unless the caller
    // asks otherwise.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, c);
        p.setColor(group, QPalette::Text, c);
    }
    if (keepWhenDisabled) {
        p.setColor(QPalette::Disabled, QPalette::WindowText, c);
        p.setColor(QPalette::Disabled, QPalette::Text, c);
    }
    w->setPalette(p);
}

// Call once per widget: a second call starts from the dimmed colour. Black on white gives 114 per
// channel, then 177.
void makeSecondary(QWidget* w) {
    setTextColor(w, secondaryTextColor(w));
}

} // namespace skivo
