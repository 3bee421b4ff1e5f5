#pragma once
// File > Export…: the save dialog of a full-size export. It offers PNG, JPEG, WebP and TIFF,
// proposes the photo's own folder (for image data, the last Open, Save or Export folder) and
// the photo's name with "-edited", keeps the name's suffix with the chosen filter, leaves the
// question before replacing a file to the dialog itself, and for JPEG and WebP asks for the
// quality (the last one chosen is proposed). With paint not yet erased it asks first whether
// to erase it or export without it. A folder that refuses the file (read-only, full) brings
// the dialog back, with its choice, to choose another. The editor does the writing.
#include <QString>

class QWidget;

namespace skivo {

class Editor;

inline const char* const kFolderRefusedTitle = "Can't Export Here";
// What the export says when the chosen folder refuses the file (read-only, full), with the
// reason; it offers to choose another folder.
QString folderRefusedMessage(const QString& path, const QString& reason);

inline const char* const kUnerasedPaintQuestion =
    "The painted area isn't erased yet: Erase first, or export without it?";

// The folder the dialog opens in for the photo at `photoPath` (empty for image data).
QString proposedExportFolder(const QString& photoPath);

// Whether an export started (false: the dialog or the quality was cancelled, or an export
// already runs); DocumentIO's exportFinished tells its outcome.
bool exportPanel(Editor* editor, QWidget* parent);

} // namespace skivo
