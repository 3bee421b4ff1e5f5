#pragma once
// Opening a photo dropped on the canvas. Only the first dragged item counts: a local file's
// address is preferred over image bytes of any image/* type; anything else is refused.
// The photo is loaded on the GUI thread after the drop returns.
#include <QString>

class QMimeData;

namespace skivo {

class SkivoModel;

inline const char* const kCouldntReadDroppedImage = "Couldn't read that image.";

// Whether a drag carries something a drop could open (drives the highlight).
bool dropIsAcceptable(const QMimeData* mime);

// Accepts (true) or refuses (false) the drop; an accepted one loads later through a queued
// call on the model.
bool handleDrop(const QMimeData* mime, SkivoModel* model);

} // namespace skivo
