#pragma once
// Help > About Skivo: Skivo's version, ONNX Runtime's and where the model is kept.
#include <QString>

class QWidget;

namespace skivo {

// The box's text (rich text, one fact per line).
QString aboutText();
void showAbout(QWidget* parent);

} // namespace skivo
