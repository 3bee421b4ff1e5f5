#pragma once
// Chunks added to a PNG file Skivo has just written, where exiv2 has no way to write them:
// exiv2 writes EXIF into a PNG only as a text chunk of ImageMagick's raw profiles, which
// readers call non-standard, not as the eXIf chunk; and it has no notion of the colour chunks
// (gAMA, cHRM, cICP) that stand in for a profile. The chunks go before the first IDAT, where
// readers look for both.
#include <QByteArray>
#include <QList>
#include <QString>

namespace skivo {

// A whole chunk: length, type, data and CRC.
QByteArray pngChunk(const char* type, const QByteArray& data);

// Puts `chunks` (whole) before the file's first IDAT. A file laid out otherwise (no IDAT
// found by its chunk lengths) is left as it is. Returns 0, or the errno of the read or write
// that failed.
int insertBeforePixels(const QString& file, const QList<QByteArray>& chunks);

} // namespace skivo
