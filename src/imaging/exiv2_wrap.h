#pragma once
// The one place where Skivo talks to exiv2 (0.27 and 0.28): a photo's EXIF, IPTC and XMP as
// an export keeps them, read from the photo's file, and written into the finished export.
// What crosses this boundary is plain bytes; no exiv2 type or exception leaves this file.
// Any thread (the calls are serialised: exiv2's XMP toolkit is process-wide).
#include "base/expected.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace skivo::exiv2 {

// The most an export keeps of each kind. The EXIF and the IPTC fit JPEG's segments (64 KB
// each with their headers), so every format can hold what was kept.
inline constexpr qsizetype kMaxExifBytes = 65000;
inline constexpr qsizetype kMaxIptcBytes = 60000;
inline constexpr qsizetype kMaxXmpBytes = qsizetype(4) << 20;

struct Kept {
    QByteArray exif; // a TIFF structure ("II*\0" or "MM\0*"), empty when none is kept
    QByteArray iptc; // IPTC-IIM records
    QByteArray xmp;  // an XMP packet
};

// What an export of the photo keeps, from the bytes of its file (a JPEG, PNG, WebP or TIFF
// whose blocks were checked against their bounds first) and, for a JPEG, the extension of its
// XMP (empty when there is none), which is merged into the packet:
//   EXIF: every tag, maker notes included, except the thumbnail directory, previews, the
//   source file's own layout (strips, tiles, sample format), the profile, XMP and IPTC kept
//   on their own; orientation 1; each tag once; at most kMaxExifBytes (the largest values
//   are left out until it fits).
//   IPTC: the records, at most kMaxIptcBytes. XMP: the packet with orientation 1 and without
//   thumbnails, at most kMaxXmpBytes.
// Error: exiv2 cannot read the file (its reason as the detail).
Expected<Kept> readKept(const QByteArray& file, const QByteArray& extendedXmp);

struct Target {
    int width = 0, height = 0;       // the export's pixels
    bool exif = true;                // false: the EXIF is left to the caller (PNG's eXIf chunk)
    bool pixelDimensions = true;     // the EXIF directory names the size (not in TIFF)
    bool iptcInXmp = false;          // the format has no place for IPTC records of its own (WebP)
    qsizetype maxXmp = kMaxXmpBytes; // JPEG's single APP1 segment holds less
    bool extendedXmp = false;        // the rest of a larger packet goes to an extension
    QByteArray profile; // the ICC profile the file should hold: added if the saver left it out
};

// Replaces the EXIF, IPTC and XMP of a file just written by libvips with `kept` (removing any
// the saver wrote), keeping its pixels and profile. An XMP packet over target.maxXmp loses its
// largest properties until it fits; with target.extendedXmp they make the extension returned
// (empty when there is none), which the main packet names. Errors: exiv2's reason as the
// detail.
Expected<QByteArray> writeInto(const QString& file, const Kept& kept, const Target& target);

struct Resolution {
    double x = 0, y = 0;
    bool inches = true;
};
// The resolution the EXIF states in inches or centimetres; none when it states none, or
// in no unit.
std::optional<Resolution> resolutionOf(const QByteArray& exif);

// The kept EXIF made ready for a file of width x height: the pixel dimensions in its EXIF
// directory (where it has one) set to those. Empty in, empty out.
QByteArray exifForSize(const QByteArray& exif, int width, int height);

} // namespace skivo::exiv2
