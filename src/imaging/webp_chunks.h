#pragma once
// A tidy-up of the WebP files libvips 8.14 writes: their EXIF chunk starts with JPEG's "Exif"
// marker name, where a WebP holds the TIFF structure alone, so readers that follow the format
// find no EXIF there. The marker name is cut and the sizes mended. libvips puts the EXIF and
// XMP chunks after the pixels, so only that small tail is written again; a file laid out in
// any other way is left as it is.
#include <QString>

namespace skivo {

// Returns 0, or the errno of the read or write that failed.
int dropExifMarkerName(const QString& file);

} // namespace skivo
