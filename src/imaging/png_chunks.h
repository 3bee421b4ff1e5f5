#pragma once
// A tidy-up of the PNG files libvips 8.14 writes: through libpng it writes the eXIf chunk (the
// EXIF) twice, before the pixels and again after them, and a PNG may hold only one (readers
// warn about the second or take it over the first). The chunks after the last IDAT that
// repeat ones before the first are dropped by ending the file with IEND right after the
// pixels; a file laid out in any other way is left as it is.
#include <QString>

namespace skivo {

// Returns 0, or the errno of the read or write that failed.
int dropRepeatedTrailingChunks(const QString& file);

} // namespace skivo
