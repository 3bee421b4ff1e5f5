#pragma once
// JPEG's extended XMP, written into a JPEG Skivo has just written: a packet over the 64 KB of
// one APP1 segment is split by Adobe's rule into the main packet (in its own segment, naming
// the rest by its GUID, the MD5 of the extension) and the extension, carried in further APP1
// segments that each give their offset in it. exiv2 writes the main packet only, so the
// extension's segments are added here, after the file's other APPn segments.
#include <QByteArray>
#include <QString>

namespace skivo {

// The GUID that names an extension: its MD5 as 32 upper-case hexadecimal digits.
QByteArray extendedXmpGuid(const QByteArray& extension);

// Adds the extension's segments. A file whose segments cannot be followed is left as it is.
// Returns 0, or the errno of the read or write that failed.
int insertExtendedXmp(const QString& file, const QByteArray& extension);

} // namespace skivo
