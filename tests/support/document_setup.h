#pragma once
// Bringing an editor document into a state through the model's ordinary entry points. The
// model opens, saves and copies off the GUI thread; these start the work and let the event
// loop run until its outcome has been applied.
#include "editor/editor.h"

#include <QImage>
#include <QPointF>
#include <QString>

namespace skivo::test {

// Loads the image (as PNG bytes) into the model; true when it became the document.
bool loadImage(Editor& model, const QImage& image);
// The model's load of that source / openFile of that path; true when it opened.
bool loadAndWait(Editor& model, const ImageSource& source);
bool openAndWait(Editor& model, const QString& path);
// savePNG; true when the file was written. copyImage; true when the clipboard was filled.
// Both false at once when the model refused to start.
bool saveAndWait(Editor& model, const QString& path);
bool copyAndWait(Editor& model);

// One painted disc (a stroke of one sample), recorded as one undo step.
bool paintStroke(Editor& model, QPointF centre, double radius);

} // namespace skivo::test
