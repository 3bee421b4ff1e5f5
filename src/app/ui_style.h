#pragma once
// The text styles and colours shared by the window's bars and panels, derived from the
// application font and palette so that they follow the user's desktop settings.
#include <QColor>
#include <QFont>

class QWidget;

namespace skivo {

QFont calloutFont(); // body text of bars and rows
QFont captionFont(); // small readouts
QFont title2Font();  // headings

// Dimmed text for secondary information.
QColor secondaryTextColor(const QWidget* w);
// keepWhenDisabled: the colour also holds in a disabled bar (messages stay red).
void setTextColor(QWidget* w, const QColor& c, bool keepWhenDisabled = false);
void makeSecondary(QWidget* w);

inline const QColor kWarningRed{0xd9, 0x30, 0x25};

} // namespace skivo
