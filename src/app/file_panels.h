#pragma once
// The open and save dialogs of the window; the editor does the reading and writing.
#include <QSize>
#include <QString>

class QWidget;

namespace skivo {

class Editor;

// The name filter of the open dialog: the image types Skivo's decoder reads.
QString openFilter();

// What Save as PNG's dialog says when the working picture is smaller than the photo.
QString reducedCopyHint(QSize photo, QSize working);

void openPanel(Editor* editor, QWidget* parent);
// Whether a save started (false: the dialog was cancelled, or a save already runs); the
// DocumentIO's saveFinished tells its outcome.
bool savePanel(Editor* editor, QWidget* parent);

} // namespace skivo
