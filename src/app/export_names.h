#pragma once
// The names File > Export proposes and writes: the formats it offers with their dialog
// filters, the proposed file name beside the photo's own ("beach-edited.jpg"), and the suffix
// that follows the chosen format.
#include "imaging/image_writer.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace skivo {

// The formats an export writes, in the dialog's order.
const std::vector<ImageFormat>& exportFormats();
// The format's filter in the save dialog: "JPEG image (*.jpg *.jpeg)".
QString exportFilter(ImageFormat format);
QStringList exportFilters(); // every format's, in exportFormats' order
std::optional<ImageFormat> formatOfFilter(const QString& filter);

// The format an export of the photo proposes: its own when it is one of the four, else PNG
// (image data without a name included).
ImageFormat proposedExportFormat(const QString& photoPath);
// The photo's name with "-edited" before its suffix, in the proposed format: "beach.JPG"
// gives "beach-edited.JPG", "scan.heic" "scan-edited.png"; "Skivo-edited.png" without a path.
QString proposedExportName(const QString& photoPath);

// The path with the format's suffix: kept when it already names the format ("x.jpeg" for
// JPEG), put in place of another export format's ("x.jpg" for PNG gives "x.png"), added
// otherwise ("x" and "x.heic" for PNG give "x.png" and "x.heic.png").
QString withExportSuffix(const QString& path, ImageFormat format);

} // namespace skivo
