#pragma once
// Opening a photo dropped on the canvas. Only the first dragged item counts: a local file's
// address is preferred over image bytes of any image/* type; anything else is refused.
// Something that is no image (by its first bytes) is refused at once, before the
// unsaved-work question; an image is loaded on the GUI thread after the drop returns, through
// that question.
#include <QString>

class QMimeData;

namespace skivo {

class Editor;
class UnsavedWorkGuard;

inline const char* const kCouldntReadDroppedImage = "Couldn't read that image.";
inline const char* const kNoImageOnClipboard = "The clipboard holds no image.";

// Whether a drag carries something a drop could open (drives the highlight).
bool dropIsAcceptable(const QMimeData* mime);

// Accepts (true) or refuses (false) the drop; an accepted one asks the guard and loads later,
// through a queued call (no dialog runs inside the drop).
bool handleDrop(const QMimeData* mime, Editor* editor, UnsavedWorkGuard* guard);

// Edit > Paste: the clipboard's content opens as a drop of it would; with nothing to open
// the window says so.
void pasteClipboard(Editor* editor, UnsavedWorkGuard* guard);

} // namespace skivo
