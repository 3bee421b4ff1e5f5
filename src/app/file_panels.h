#pragma once
// The open and save dialogs of the window; the editor does the reading and writing.
#include <QString>

class QWidget;

namespace skivo {

class Editor;

// The name filter of the open dialog: the image types Skivo's decoder reads.
QString openFilter();
// A chosen save name with ".png" added unless it already ends so.
QString withPngSuffix(const QString& path);

// The question a save dialog asks before it replaces the file at `path`; true for Yes.
bool replaceConfirmed(const QString& path, QWidget* parent);

void openPanel(Editor* editor, QWidget* parent);
// Whether a save started (false: the dialog was cancelled, or a save already runs); the
// DocumentIO's saveFinished tells its outcome.
bool savePanel(Editor* editor, QWidget* parent);

} // namespace skivo
