#pragma once
// Help > About Skivo: Skivo's version, ONNX Runtime's, where the model is kept, and the
// credits and licences of the network and the runtime that erase.
#include <QString>

class QWidget;

namespace skivo {

// The box's text (rich text, one fact per line).
QString aboutText();
void showAbout(QWidget* parent);

} // namespace skivo
