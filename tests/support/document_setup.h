#pragma once
// Bringing an editor document into a state through the model's ordinary entry points.
#include "skivo_model.h"

#include <QImage>
#include <QPointF>

namespace skivo::test {

// Loads the image (as PNG bytes) into the model; true when it became the document.
bool loadImage(SkivoModel& model, const QImage& image);

// One painted disc (a stroke of one sample), recorded as one undo step.
bool paintStroke(SkivoModel& model, QPointF centre, double radius);

} // namespace skivo::test
